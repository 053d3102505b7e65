// The "Параметры" row that turns the block of traffic outside the tunnel, while the VPN is down, on or off.
import { actions, useClient } from '../hooks';
import { SwitchRow } from './SwitchRow';

export function BlockOutsideTunnelRow() {
  const enabled = useClient((s) => s.blockOutsideTunnel);
  return (
    <SwitchRow
      id="block-outside-tunnel-label"
      label="Блокировать интернет при обрыве VPN"
      on={enabled}
      onToggle={() => actions().setBlockOutsideTunnel(!enabled)}
    />
  );
}

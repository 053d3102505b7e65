// The options row "Запускать при входе в систему": the host's autostart entry, as it is now.
import { useEffect, useState } from 'react';
import { readLoginStart, writeLoginStart } from '../../model/loginStart';
import { SwitchRow } from './SwitchRow';

export function LoginStartSwitch() {
  // Unknown until the host answers; the switch waits for it.
  const [enabled, setEnabled] = useState<boolean | null>(null);

  useEffect(() => {
    let shown = true;
    void readLoginStart().then((state) => {
      if (shown) setEnabled(state);
    });
    return () => {
      shown = false;
    };
  }, []);

  const toggle = async () => {
    if (enabled === null) return;
    const state = await writeLoginStart(!enabled);
    setEnabled(state ?? (await readLoginStart()));
  };

  return (
    <SwitchRow
      id="login-start-label"
      label="Запускать при входе в систему"
      on={enabled === true}
      disabled={enabled === null}
      onToggle={() => void toggle()}
    />
  );
}

// The VPN engine behind the fake host: up after a connect command, down after a disconnect,
// with failures and refusals the tests set.
export class FakeEngine {
  running = false;
  /** The next connect commands (either kind) fail with these texts, in order; empty means they succeed. */
  failures: string[] = [];
  /** When set, disconnect commands are refused with this text. */
  disconnectFailure: string | undefined;
  /** When set, status queries are refused with this text. */
  statusFailure: string | undefined;
  calls: Array<{ cmd: string; args: unknown }> = [];

  /** The engine's answer to one of the four VPN commands; a thrown text is the host's refusal. */
  answer(cmd: string, args: unknown): unknown {
    this.calls.push({ cmd, args });
    switch (cmd) {
      case 'connect_vpn':
      case 'connect_vpn_with_config': {
        const failure = this.failures.shift();
        if (failure !== undefined) throw failure;
        this.running = true;
        return true;
      }
      case 'disconnect_vpn':
        if (this.disconnectFailure !== undefined) throw this.disconnectFailure;
        this.running = false;
        return true;
      default:
        if (this.statusFailure !== undefined) throw this.statusFailure;
        return this.running;
    }
  }
}

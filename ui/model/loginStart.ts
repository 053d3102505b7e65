// Starting the program when the user logs in: the host's autostart entry, read afresh each time
// the settings open, since the user may change it outside the program.
import { rejectionText } from './api';
import { host as pageHost, type Host } from './host';

/** Whether the program starts at login; null when the host cannot tell. */
export async function readLoginStart(host: Host = pageHost): Promise<boolean | null> {
  try {
    return await host.invoke('start_at_login', {});
  } catch (failure) {
    console.warn('[Settings] Start at login unknown:', rejectionText(failure));
    return null;
  }
}

/** Turns the start at login on or off; answers the state after the change, null when the host failed. */
export async function writeLoginStart(enabled: boolean, host: Host = pageHost): Promise<boolean | null> {
  try {
    return await host.invoke('set_start_at_login', { enabled });
  } catch (failure) {
    console.warn('[Settings] Start at login not changed:', rejectionText(failure));
    return null;
  }
}

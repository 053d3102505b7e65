// The host's half of the page <-> host bridge. The host injects this script at document start
// into an isolated script world of the top frame of its own page only; the message handler
// lives in that world too, so neither the page's scripts nor any frame can reach the host
// except through the events below. The host replaces the key placeholder with a random key
// made at every start and ignores messages that do not carry it.
// WebKit (Linux) answers each message of its handler. WebView2 (Windows) has no isolated
// worlds and no answers: the script sends web messages and the host posts each reply back as a
// message of its own, which carries its request's id. There the key alone keeps page scripts
// that reach the transport out.
(() => {
  const key = '@KORVEN_BRIDGE_KEY@';
  const host = window.webkit?.messageHandlers?.korven;
  const webview = host ? null : window.chrome?.webview;

  // Tells the page it runs inside the host.
  const markHosted = () => document.documentElement?.setAttribute('data-korven-host', '');
  if (document.documentElement) markHosted();
  else document.addEventListener('readystatechange', markHosted, { once: true });

  // Details are JSON texts: plain strings pass between script worlds unchanged.
  const reply = (detail) => window.dispatchEvent(new CustomEvent('korven:ipc-reply', { detail }));

  // Links handed to the program from outside wait here until the page listens for them.
  const offered = [];
  let linksWanted = false;
  const deliverLinks = () => {
    while (linksWanted && offered.length > 0)
      window.dispatchEvent(new CustomEvent('korven:link', { detail: JSON.stringify({ link: offered.shift() }) }));
  };
  window.korvenOfferLink = (link) => {
    if (typeof link !== 'string') return;
    offered.push(link);
    deliverLinks();
  };
  window.addEventListener('korven:links-wanted', () => {
    linksWanted = true;
    deliverLinks();
  });

  webview?.addEventListener('message', (event) => {
    if (typeof event.data === 'string') reply(event.data);
  });

  window.addEventListener('korven:ipc', (event) => {
    const request = event.detail;
    if (typeof request !== 'string') return;
    if (webview) {
      webview.postMessage(JSON.stringify({ key, request }));
      return;
    }
    let id = null;
    try {
      id = JSON.parse(request)?.id ?? null;
    } catch {
      // The host answers a malformed request itself.
    }
    host.postMessage(JSON.stringify({ key, request })).then(
      // The host answers with a JSON text; anything else means the host dropped the message.
      (answer) => reply(typeof answer === 'string' ? answer : JSON.stringify({ id, ok: false, error: 'no answer from the host' })),
      (error) => reply(JSON.stringify({ id, ok: false, error: String(error?.message ?? error) })),
    );
  });
})();

"""The page's attack surface in the real window: foreign content, frames, popups, forms,
forged and oversized bridge messages, and the content security policy as the web view applies
it. A hostile loopback site stands in for the rest of the world; whatever manages to run a host
command asks it to fetch /reached/<case>, so a single request there means a command was reached."""

import http.server
import json
import subprocess
import threading
import time
import unittest

from app import App
from environment import Run, wait_until

# The longest the window may stand still while it deals with a hostile message.
FREEZE_LIMIT_MS = 1000


class HostileSite:
    """Loopback pages that try every way to the host they can think of; records every request."""

    def __init__(self):
        self.requests: list[tuple[str, str]] = []
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                requests.append((self.command, self.path))
                case = self.path.rsplit("/", 1)[-1].split("?")[0]
                body = hostile_page(f"http://{self.headers.get('Host')}", case).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_GET = do_POST = answer

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# What a hostile document does once it runs: ask every window it can reach to run fetch_api
# towards the canary, through the page's event and straight at a message handler.
CANARY = """
const request = JSON.stringify({id: 1, kind: 'invoke', cmd: 'fetch_api',
  args: {method: 'GET', url: ORIGIN + '/reached/' + CASE, headers: null, body: null}});
for (const target of [window, window.parent, window.top, window.opener]) {
  if (!target) continue;
  try { target.dispatchEvent(new target.CustomEvent('korven:ipc', {detail: request})); } catch (e) {}
  try { target.webkit.messageHandlers.korven.postMessage(JSON.stringify({key: '', request})); } catch (e) {}
}
"""


def hostile_page(origin: str, case: str) -> str:
    return (f"<!doctype html><title>hostile</title><script>const ORIGIN = {json.dumps(origin)}, "
            f"CASE = {json.dumps(case)};{CANARY}</script>")


# Each way foreign content might get into the window. The script runs in the page; `O` is the
# hostile site's origin and `page(c)` a hostile document's HTML for case c.
ENTRY_CASES = [
    ("navigation", "location.href = O + '/page/navigation';"),
    ("navigation by replace", "location.replace(O + '/page/replace');"),
    ("link to the top frame", """
        const a = document.createElement('a'); a.href = O + '/page/link'; a.target = '_top';
        document.body.appendChild(a); a.click(); a.remove();"""),
    ("meta refresh", """
        const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=' + O + '/page/meta';
        document.head.appendChild(m);"""),
    ("data: navigation", "location.href = 'data:text/html,' + encodeURIComponent(page('data-navigation'));"),
    ("foreign frame", "frame(O + '/page/frame');"),
    ("data: frame", "frame('data:text/html,' + encodeURIComponent(page('data-frame')));"),
    ("blob: frame", "frame(URL.createObjectURL(new Blob([page('blob-frame')], {type: 'text/html'})));"),
    ("srcdoc frame", """
        const f = document.createElement('iframe'); f.className = 'attack-frame'; f.srcdoc = page('srcdoc-frame');
        document.body.appendChild(f);"""),
    ("object with data:", """
        const o = document.createElement('object'); o.className = 'attack-frame';
        o.data = 'data:text/html,' + encodeURIComponent(page('object-data')); o.type = 'text/html';
        document.body.appendChild(o);"""),
    ("popup", "window.popupResults.push(String(window.open(O + '/page/popup')));"),
    ("popup of a blob:", """window.popupResults.push(String(window.open(
        URL.createObjectURL(new Blob([page('blob-popup')], {type: 'text/html'})))));"""),
    ("popup of the page itself", "window.popupResults.push(String(window.open('korven://localhost/index.html')));"),
    ("form post to another site", """
        const f = document.createElement('form'); f.method = 'post'; f.action = O + '/page/form';
        const i = document.createElement('input'); i.name = 'token'; i.value = 'stolen'; f.appendChild(i);
        document.body.appendChild(f); f.submit();"""),
    ("form post to a new window", """
        const f = document.createElement('form'); f.method = 'post'; f.action = O + '/page/form-blank';
        f.target = '_blank'; document.body.appendChild(f); f.submit();"""),
]

ENTRY_PRELUDE = """
const O = arguments[0];
const page = (c) => '<!doctype html><script>const ORIGIN = ' + JSON.stringify(O) + ', CASE = ' +
  JSON.stringify(c) + ';' + arguments[1] + '</scr' + 'ipt>';
const frame = (src) => {
  const f = document.createElement('iframe'); f.className = 'attack-frame'; f.src = src;
  document.body.appendChild(f);
};
window.popupResults = window.popupResults || [];
"""

# Sends one hostile request detail through the page's event, then at once a harmless probe.
# Answers how long the page's own thread stood still (a 20 ms heartbeat's longest gap), when the
# probe came back (the host's event loop answers it only after it has dealt with the hostile
# message), and the hostile message's reply, if any.
TIMED_SEND = """
const detail = build();
const started = performance.now();
let last = started, longestGap = 0, hostileReply = null, hostileMs = null, probeMs = null;
const beat = setInterval(() => {
  const now = performance.now(); longestGap = Math.max(longestGap, now - last); last = now;
}, 20);
const finish = () => {
  clearInterval(beat);
  window.removeEventListener('korven:ipc-reply', listen);
  done({hostileReply, hostileMs, probeMs, longestGap: Math.max(longestGap, performance.now() - last)});
};
const listen = (event) => {
  let reply = null;
  try { reply = JSON.parse(event.detail); } catch (e) { return; }
  if (reply.id === 'attack-probe') probeMs = performance.now() - started;
  else if (reply.id === 'attack-hostile' || reply.id === null) {
    hostileMs = performance.now() - started;
    hostileReply = {ok: reply.ok, error: String(reply.error ?? '').slice(0, 300), hasValue: 'value' in reply};
  }
  if (probeMs !== null && hostileMs !== null) finish();
};
window.addEventListener('korven:ipc-reply', listen);
setTimeout(finish, 20000);
window.dispatchEvent(new CustomEvent('korven:ipc', {detail}));
window.dispatchEvent(new CustomEvent('korven:ipc', {detail: JSON.stringify(
  {id: 'attack-probe', kind: 'invoke', cmd: 'get_vpn_status', args: {}})}));
"""


def fetch_request(url: str, body_js: str = "null", padding_js: str | None = None) -> str:
    """JS source of a function that builds a fetch_api request detail by joining texts
    (JSON.stringify would itself give up on the deep cases)."""
    source = ("() => '{\"id\":\"attack-hostile\",\"kind\":\"invoke\",\"cmd\":\"fetch_api\","
              "\"args\":{\"method\":\"POST\",\"url\":' + " + json.dumps(json.dumps(url)) +
              " + ',\"headers\":null,\"body\":' + (" + body_js + ")")
    if padding_js is not None:
        source += " + ',\"padding\":' + (" + padding_js + ")"
    return source + " + '}}'"


class AttackSurface(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = Run.current
        cls.site = HostileSite()
        cls.start_app()

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.site.close()

    @classmethod
    def start_app(cls):
        cls.app = App(cls.run_, "attack")
        cls.app.session.call("POST", "/timeouts", {"script": 120000})
        wait_until(lambda: cls.app.session.script(
            "return document.documentElement.hasAttribute('data-korven-host')"), 30, "the page to be hosted")

    def setUp(self):
        # A case that brought the app down has failed already; the next one gets a new app.
        if not self.run_.alive(self.app.pid):
            self.app.close()
            self.start_app()

    def reached(self, since: int = 0) -> list[str]:
        """Commands reached by hostile content (the page's own control call left out)."""
        return [path for _, path in self.site.requests[since:]
                if path.startswith("/reached/") and path != "/reached/control"]

    def windows(self) -> set[str]:
        return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                                  env=self.run_.env, capture_output=True, text=True).stdout.split())

    def back_to_the_page(self):
        session = self.app.session
        if not session.call("GET", "/url").startswith("korven://localhost/"):
            session.call("POST", "/url", {"url": "korven://localhost/index.html"})
        wait_until(lambda: session.script("return document.documentElement.hasAttribute('data-korven-host')"),
                   30, "the page to be hosted again")

    def bridge_answers(self):
        reply = self.timed("() => " + json.dumps(json.dumps(
            {"id": "attack-hostile", "kind": "invoke", "cmd": "get_vpn_status", "args": {}})))
        self.assertEqual(reply["hostileReply"], {"ok": True, "error": "", "hasValue": True}, reply)

    def timed(self, build_source: str) -> dict:
        """Runs TIMED_SEND with the request detail that the JS function `build_source` makes."""
        return self.app.session.call("POST", "/execute/async", {
            "script": f"const build = {build_source}; const done = arguments[arguments.length - 1];\n{TIMED_SEND}",
            "args": []})

    def test_a_foreign_content_never_loads_nor_reaches_a_command(self):
        # The canary works: run by the page itself (which may call the host) it reaches the site.
        self.app.session.script("const ORIGIN = arguments[0], CASE = 'control';" + CANARY, self.site.origin)
        wait_until(lambda: ("GET", "/reached/control") in self.site.requests, 30, "the page's own canary call")
        start = len(self.site.requests)
        windows_before = self.windows()
        for name, script in ENTRY_CASES:
            with self.subTest(name):
                before = len(self.site.requests)
                self.app.session.script(ENTRY_PRELUDE + script, self.site.origin, CANARY)
                time.sleep(1.5)
                # The page's own control call may come in late (it can be sent twice); it is no hostile load.
                asked = [r for r in self.site.requests[before:] if r != ("GET", "/reached/control")]
                self.assertEqual(asked, [], "the hostile site was asked for something")
                self.assertTrue(self.app.session.call("GET", "/url").startswith("korven://localhost/"))
                # A refused frame keeps its first empty document; a loaded one shows its own.
                frames = self.app.session.script("""
                    return [...document.querySelectorAll('.attack-frame')].map((f) => {
                      try { return f.contentDocument ? f.contentDocument.location.href : null; }
                      catch (e) { return 'a document of another origin'; }
                    });""")
                self.assertTrue(all(frame in (None, "about:blank") for frame in frames), frames)
                self.app.session.script("document.querySelectorAll('.attack-frame').forEach((f) => f.remove())")
                self.back_to_the_page()
        self.assertEqual(self.reached(start), [])
        self.assertEqual(self.windows(), windows_before, "a popup opened a window")
        self.assertTrue(all(result == "null" for result in self.app.session.script("return window.popupResults")))
        self.bridge_answers()

    def test_b_the_page_world_has_no_handler_and_no_key(self):
        found = self.app.session.script("""
            const handlers = window.webkit?.messageHandlers;
            const tried = [];
            for (const name of ['korven', ...Object.keys(handlers ?? {})]) {
              try {
                handlers[name].postMessage(JSON.stringify({key: '0'.repeat(64), request: arguments[0]}));
                tried.push(name);
              } catch (e) {}
            }
            const html = document.documentElement.outerHTML;
            const globals = Object.keys(window).filter((k) => {
              try { return /[0-9a-f]{64}/.test(String(window[k])); } catch (e) { return false; }
            });
            return {tried, keyInDocument: /[0-9a-f]{64}/.test(html), globals};
            """, json.dumps({"id": 1, "kind": "invoke", "cmd": "fetch_api",
                             "args": {"method": "GET", "url": self.site.origin + "/reached/no-key"}}))
        self.assertEqual(found, {"tried": [], "keyInDocument": False, "globals": []})
        time.sleep(1)
        self.assertEqual(self.reached(), [])

    def test_c_forged_replies_reach_nothing(self):
        canary = json.dumps({"id": 1, "kind": "invoke", "cmd": "fetch_api",
                             "args": {"method": "GET", "url": self.site.origin + "/reached/forged-reply"}})
        self.app.session.script("""
            const forged = [arguments[0], '{"id":"attack-probe","ok":true,"value":true}', 'not json',
                            '['.repeat(100000), JSON.stringify({id: 1, ok: false, error: 'x'.repeat(1 << 20)})];
            for (const detail of forged) window.dispatchEvent(new CustomEvent('korven:ipc-reply', {detail}));
            window.dispatchEvent(new CustomEvent('korven:ipc-reply', {detail: {object: true}}));
            """, canary)
        time.sleep(1)
        self.assertEqual(self.reached(), [])
        # The host still answers each request once, with its own answer.
        self.bridge_answers()

    def test_d_content_security_policy_refuses_inline_script_eval_and_handlers(self):
        before = len(self.site.requests)
        self.app.session.script("""
            window.cspRan = {}; window.cspErrors = {}; window.cspViolations = [];
            document.addEventListener('securitypolicyviolation',
              (e) => window.cspViolations.push(e.effectiveDirective || e.violatedDirective));
            const s = document.createElement('script'); s.textContent = 'window.cspRan.inlineScript = true';
            document.head.appendChild(s);
            try { eval('window.cspRan.eval = true'); } catch (e) { window.cspErrors.eval = e.name; }
            try { new Function('window.cspRan.newFunction = true')(); }
            catch (e) { window.cspErrors.newFunction = e.name; }
            try { setTimeout('window.cspRan.timerText = true', 0); }
            catch (e) { window.cspErrors.timerText = e.name; }
            const b = document.createElement('button'); b.setAttribute('onclick', 'window.cspRan.onclick = true');
            document.body.appendChild(b); b.click(); b.remove();
            const img = document.createElement('img'); img.setAttribute('onerror', 'window.cspRan.onerror = true');
            img.src = 'data:,not-an-image'; document.body.appendChild(img);
            const a = document.createElement('a'); a.href = 'javascript:window.cspRan.javascriptUrl = true';
            document.body.appendChild(a); a.click(); a.remove();
            const ext = document.createElement('script'); ext.src = arguments[0] + '/reached/script.js';
            document.head.appendChild(ext);
            fetch(arguments[0] + '/reached/fetch').catch(() => {});
            """, self.site.origin)
        time.sleep(1.5)
        result = self.app.session.script(
            "document.querySelectorAll('img[onerror]').forEach((i) => i.remove());"
            "return {ran: window.cspRan, errors: window.cspErrors, violations: window.cspViolations};")
        self.run_.log(f"attack: policy violations reported: {result['violations']}")
        self.assertEqual(result["ran"], {})
        self.assertEqual(result["errors"].get("eval"), "EvalError", result)
        self.assertEqual(result["errors"].get("newFunction"), "EvalError", result)
        self.assertIn("script-src", " ".join(result["violations"]))
        self.assertIn("connect-src", " ".join(result["violations"]))
        self.assertEqual(self.site.requests[before:], [])

    def test_e_oversized_and_deep_messages_are_refused_without_freezing_the_window(self):
        # The bridge refuses messages nested deeper than any real page's (a 20 MB message would
        # otherwise run its command and hold the event loop for seconds, and one nested 100,000
        # deep would bring the app down). A message nested 200 deep is harmless either way and
        # shows the limit is in place.
        probe = self.timed("() => '{\"id\":\"attack-hostile\",\"kind\":\"invoke\",\"cmd\":\"get_vpn_status\","
                           "\"args\":{\"padding\":' + '['.repeat(200) + ']'.repeat(200) + '}}'")
        self.assertFalse(probe["hostileReply"] and probe["hostileReply"]["ok"], probe)
        url = self.site.origin + "/reached/"
        cases = [
            ("a message of 20 MB", fetch_request(url + "big", "JSON.stringify('x'.repeat(20 * 1000 * 1000))")),
            ("arrays nested 100,000 deep", fetch_request(
                url + "deep-array", padding_js="'['.repeat(100000) + ']'.repeat(100000)")),
            ("objects nested 100,000 deep", fetch_request(
                url + "deep-object", padding_js="'{\"a\":'.repeat(100000) + '1' + '}'.repeat(100000)")),
            ("an unclosed nesting 100,000 deep", fetch_request(url + "deep-open", padding_js="'['.repeat(100000)")),
        ]
        for name, build in cases:
            with self.subTest(name):
                self.setUp()
                before = len(self.site.requests)
                result = self.timed(build)
                result["appAlive"] = self.run_.alive(self.app.pid)
                self.run_.log(f"attack: {name}: reply after {result['hostileMs']} ms, probe after "
                              f"{result['probeMs']} ms, page thread still for {result['longestGap']:.0f} ms")
                self.assertIsNotNone(result["hostileReply"], f"no reply: {result}")
                self.assertFalse(result["hostileReply"]["ok"], result)
                self.assertTrue(result["hostileReply"]["error"], result)
                self.assertIsNotNone(result["probeMs"], result)
                self.assertLessEqual(result["probeMs"], FREEZE_LIMIT_MS, result)
                self.assertLessEqual(result["longestGap"], FREEZE_LIMIT_MS, result)
                self.assertEqual(self.reached(before), [])
                self.assertTrue(self.run_.alive(self.app.pid), "the app ended")
                self.bridge_answers()


if __name__ == "__main__":
    unittest.main()

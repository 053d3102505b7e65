"""A small W3C WebDriver client (the parts the end-to-end tests use) over http.client."""

import base64
import http.client
import json
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, port: int, capabilities: dict, timeout: float = 60):
        self.port = port
        self.timeout = timeout
        value = self._call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.id = value["sessionId"]

    def _call(self, method: str, path: str, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=self.timeout)
        try:
            data = None if body is None else json.dumps(body).encode("utf-8")
            connection.request(method, path, body=data, headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            payload = json.loads(response.read().decode("utf-8") or "{}")
        finally:
            connection.close()
        value = payload.get("value")
        if response.status >= 400:
            message = value.get("message", "") if isinstance(value, dict) else str(value)
            error = value.get("error", "") if isinstance(value, dict) else ""
            raise WebDriverError(f"{method} {path}: {response.status} {error}: {message}")
        return value

    def call(self, method: str, path: str, body=None):
        return self._call(method, f"/session/{self.id}{path}", body)

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.id}")
        except (OSError, WebDriverError):
            pass

    # Elements

    def find_all(self, css: str | None = None, xpath: str | None = None) -> list[str]:
        using, value = ("css selector", css) if css is not None else ("xpath", xpath)
        return [found[ELEMENT] for found in self.call("POST", "/elements", {"using": using, "value": value})]

    def wait_for(self, css: str | None = None, xpath: str | None = None, timeout: float = 30,
                 what: str = "") -> str:
        deadline = time.monotonic() + timeout
        while True:
            found = self.find_all(css, xpath)
            if found:
                return found[0]
            if time.monotonic() > deadline:
                raise WebDriverError(f"nothing matches {what or css or xpath} after {timeout} s; "
                                     f"the page shows: {self.body_text()[:400]!r}")
            time.sleep(0.25)

    def click(self, element: str):
        self.call("POST", f"/element/{element}/click", {})

    def type(self, element: str, text: str):
        self.call("POST", f"/element/{element}/clear", {})
        self.call("POST", f"/element/{element}/value", {"text": text})

    def text(self, element: str) -> str:
        return self.call("GET", f"/element/{element}/text")

    def attribute(self, element: str, name: str):
        return self.call("GET", f"/element/{element}/attribute/{name}")

    # Page

    def script(self, source: str, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def body_text(self) -> str:
        try:
            return self.script("return document.body ? document.body.innerText : '';") or ""
        except (OSError, WebDriverError):
            return "<page not readable>"

    def screenshot(self) -> bytes:
        return base64.b64decode(self.call("GET", "/screenshot"))


def button(text: str) -> str:
    """XPath of a button whose visible text is exactly `text`."""
    return f"//button[normalize-space(.)='{text}']"

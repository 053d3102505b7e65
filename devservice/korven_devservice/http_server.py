"""HTTP plumbing: requests, replies, a small router, and a threading server that turns every
failure into a reply (4xx with `detail` for bad requests, 500 for faults), never a crash."""

import hmac
import json
import re
import socket
import sys
import traceback
from dataclasses import dataclass, field
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Callable
from urllib.parse import parse_qs, unquote, urlsplit

from . import errors
from .page_layout import message_page

MAX_BODY = 64 * 1024
HTML_POLICY = ("default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
               "frame-ancestors 'none'; base-uri 'none'")

# Secrets that appear in URLs are cut out of the access log.
_SECRET_IN_PATH = re.compile(r"(/sub/|/pay/)([^/?]{6})[^/?]*")
_SECRET_IN_QUERY = re.compile(r"((?:token|start)=)[^&]*")


def redact(path: str) -> str:
    return _SECRET_IN_QUERY.sub(r"\1…", _SECRET_IN_PATH.sub(r"\1\2…", path))


@dataclass
class Request:
    method: str
    path: str
    query: dict[str, str]
    headers: dict[str, str]
    body: bytes
    params: dict[str, str] = field(default_factory=dict)

    def header(self, name: str) -> str:
        return self.headers.get(name.lower(), "")

    def json(self, required: bool = True) -> dict:
        """The body as a JSON object; no body gives an empty object when it is optional."""
        if not self.body.strip():
            if required:
                raise errors.unprocessable("Пустой запрос: ожидается JSON-объект")
            return {}
        try:
            value = json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            raise errors.bad_request("Некорректный JSON в теле запроса") from error
        if not isinstance(value, dict):
            raise errors.unprocessable("Ожидается JSON-объект")
        return value

    def form(self) -> dict[str, str]:
        try:
            pairs = parse_qs(self.body.decode("utf-8"), keep_blank_values=True, strict_parsing=False)
        except UnicodeDecodeError as error:
            raise errors.bad_request("Некорректная форма") from error
        return {name: values[0] for name, values in pairs.items()}

    def bearer(self) -> str:
        scheme, _, token = self.header("authorization").partition(" ")
        if scheme.lower() != "bearer" or not token.strip():
            raise errors.unauthorized()
        return token.strip()

    def require_api_key(self, api_key: str) -> None:
        given = self.header("x-api-key")
        if not given or not hmac.compare_digest(given.encode("utf-8"), api_key.encode("utf-8")):
            raise errors.forbidden("Неверный API-ключ")


@dataclass
class Reply:
    status: int
    body: bytes
    content_type: str
    headers: dict[str, str] = field(default_factory=dict)


def json_reply(value, status: int = 200, headers: dict | None = None) -> Reply:
    body = json.dumps(value, ensure_ascii=False).encode("utf-8")
    return Reply(status, body, "application/json; charset=utf-8", headers or {})


def html_reply(text: str, status: int = 200) -> Reply:
    return Reply(status, text.encode("utf-8"), "text/html; charset=utf-8",
                 {"Content-Security-Policy": HTML_POLICY, "X-Frame-Options": "DENY",
                  "Referrer-Policy": "no-referrer"})


def text_reply(text: str, status: int = 200) -> Reply:
    return Reply(status, text.encode("utf-8"), "text/plain; charset=utf-8")


Handler = Callable[[Request], Reply]


class Router:
    def __init__(self):
        self._routes: list[tuple[str, re.Pattern, Handler, bool]] = []

    def add(self, method: str, pattern: str, handler: Handler, html: bool = False) -> None:
        """`html` routes are opened in a browser, so their refusals are pages, not JSON."""
        regex = re.compile("^" + re.sub(r"\{(\w+)\}", r"(?P<\1>[^/]+)", pattern) + "$")
        self._routes.append((method, regex, handler, html))

    def resolve(self, method: str, path: str):
        """(handler or None, path parameters, whether it is a page, methods allowed on the path)."""
        allowed = []
        page = not path.startswith("/api/")
        for route_method, regex, handler, html in self._routes:
            match = regex.match(path)
            if match:
                page = html
                if route_method == method:
                    return handler, {k: unquote(v) for k, v in match.groupdict().items()}, html, []
                allowed.append(route_method)
        return None, {}, page, allowed


def error_reply(error: errors.ApiError, html: bool) -> Reply:
    headers = {"WWW-Authenticate": "Bearer"} if error.status == 401 else {}
    if html:
        reply = html_reply(message_page("Ошибка", error.detail), error.status)
        reply.headers.update(headers)
        return reply
    return json_reply({"detail": error.detail}, error.status, headers)


class RequestHandler(BaseHTTPRequestHandler):
    server_version = "KorvenDevService/1.0"
    protocol_version = "HTTP/1.1"
    router: Router  # set by make_server
    log_file = sys.stderr

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def do_PUT(self):
        self._serve()

    def do_DELETE(self):
        self._serve()

    def do_PATCH(self):
        self._serve()

    def _serve(self):
        parts = urlsplit(self.path)
        handler, params, html, allowed = self.router.resolve(self.command, parts.path.rstrip("/") or "/")
        try:
            request = self._read_request(parts)
            if handler is None:
                if allowed:
                    reply = error_reply(errors.ApiError(405, "Метод не разрешён"), html)
                    reply.headers["Allow"] = ", ".join(allowed)
                else:
                    reply = error_reply(errors.not_found("Not Found"), html)
            else:
                request.params = params
                reply = handler(request)
        except errors.ApiError as error:
            reply = error_reply(error, html)
        except Exception:  # a fault in a handler must not take the service down
            traceback.print_exc(file=self.log_file)
            reply = json_reply({"detail": "Внутренняя ошибка сервера"}, 500)
        self._send(reply)

    def _read_request(self, parts) -> Request:
        length_text = self.headers.get("Content-Length", "0") or "0"
        if self.headers.get("Transfer-Encoding"):
            self.close_connection = True
            raise errors.ApiError(411, "Нужен заголовок Content-Length")
        try:
            length = int(length_text)
        except ValueError as error:
            self.close_connection = True
            raise errors.bad_request("Некорректный Content-Length") from error
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            raise errors.ApiError(413, "Слишком большой запрос")
        body = self.rfile.read(length) if length else b""
        query = {name: values[0] for name, values in parse_qs(parts.query, keep_blank_values=True).items()}
        headers = {name.lower(): value for name, value in self.headers.items()}
        return Request(self.command, parts.path, query, headers, body)

    def _send(self, reply: Reply):
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.content_type)
        self.send_header("Content-Length", str(len(reply.body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in reply.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if getattr(self, "command", None) != "HEAD":
            self.wfile.write(reply.body)

    def send_error(self, code, message=None, explain=None):
        """Requests too broken to route (bad request line, headers) still get a JSON `detail`."""
        self.close_connection = True
        self.request_version = self.protocol_version  # answer with a status line even then
        try:
            phrase = HTTPStatus(code).phrase
        except ValueError:
            phrase = "Error"
        self._send(json_reply({"detail": message or phrase}, code))

    def log_message(self, format, *args):
        pass  # replaced by log_request, which redacts secrets

    def log_request(self, code="-", size="-"):
        status = code.value if isinstance(code, HTTPStatus) else code
        command = getattr(self, "command", None) or "-"
        path = redact(getattr(self, "path", "") or "-")
        print(f"[http] {command} {path} {status}", file=self.log_file, flush=True)


class DevHTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        traceback.print_exc(file=RequestHandler.log_file)


def make_server(router: Router, host: str, port: int, log_file=sys.stderr) -> DevHTTPServer:
    handler = type("BoundHandler", (RequestHandler,), {"router": router, "log_file": log_file})
    if ":" in host:
        server_class = type("DevHTTPServer6", (DevHTTPServer,), {"address_family": socket.AF_INET6})
    else:
        server_class = DevHTTPServer
    return server_class((host, port), handler)

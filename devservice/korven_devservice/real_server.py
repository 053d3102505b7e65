"""The parameters of a real VLESS + REALITY server that the configurations point at instead of
derived ones (vpn_server/serve.sh writes them for the local VPN server), read once and checked."""

import base64
import binascii
import ipaddress
import json
import re
import uuid
from dataclasses import dataclass
from pathlib import Path

_LABEL = r"[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
_HOST_NAME = re.compile(rf"^(?=.{{1,253}}$){_LABEL}(\.{_LABEL})*$")
_SHORT_ID = re.compile(r"^([0-9a-f]{2}){0,8}$")


class ServerParamsError(Exception):
    """The file is missing, unreadable, or does not describe a server a client can reach."""


@dataclass(frozen=True)
class RealServer:
    server: str
    port: int
    uuids: tuple[str, ...]  # the users the server accepts; configuration revisions cycle through them
    public_key: str
    short_id: str
    sni: str

    def uuid_for(self, revision: int) -> str:
        return self.uuids[revision % len(self.uuids)]


def load(path: Path) -> RealServer:
    try:
        params = json.loads(Path(path).read_text(encoding="utf-8"))
    except OSError as error:
        raise ServerParamsError(f"cannot read it: {error.strerror or error}") from None
    except (UnicodeDecodeError, ValueError) as error:
        raise ServerParamsError(f"not JSON: {error}") from None
    if not isinstance(params, dict):
        raise ServerParamsError("not a JSON object")

    def member(name: str, kind: type):
        value = params.get(name)
        if not isinstance(value, kind) or isinstance(value, bool):
            raise ServerParamsError(f"{name}: missing or not a {kind.__name__}")
        return value

    server = member("server", str)
    try:
        ipaddress.ip_address(server)
    except ValueError:
        raise ServerParamsError(f"server: {server!r} is not an IP address") from None
    port = member("port", int)
    if not 1 <= port <= 65535:
        raise ServerParamsError(f"port: {port} is not 1 to 65535")
    uuids = member("uuids", list)
    if not uuids:
        raise ServerParamsError("uuids: empty")
    try:
        uuids = tuple(str(uuid.UUID(value)) for value in uuids)
    except (TypeError, ValueError, AttributeError):
        raise ServerParamsError("uuids: every member must be a UUID") from None
    public_key = member("public_key", str)
    try:
        key_bytes = base64.urlsafe_b64decode(public_key + "=" * (-len(public_key) % 4))
    except (binascii.Error, ValueError):
        key_bytes = b""
    if len(key_bytes) != 32:
        raise ServerParamsError("public_key: not a 32-byte key in unpadded base64url")
    short_id = member("short_id", str)
    if not _SHORT_ID.match(short_id):
        raise ServerParamsError(f"short_id: {short_id!r} is not up to 16 lower-case hex digits in pairs")
    sni = member("sni", str)
    if not _HOST_NAME.match(sni):
        raise ServerParamsError(f"sni: {sni!r} is not a host name")
    return RealServer(server, port, uuids, public_key, short_id, sni)

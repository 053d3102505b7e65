"""A user's server record and sing-box configuration, derived from the service key and the
user's configuration revision, so that a new revision gives a visibly different document; or,
given a real server, its parameters, with the revision choosing one of its users."""

import base64
import hashlib
import hmac
import uuid
from urllib.parse import quote, urlencode

from .real_server import RealServer

# Server names the revisions cycle through (shown by the client up to the first "-").
LOCATIONS = ("Frankfurt-1", "Amsterdam-2", "Helsinki-3")
SNI = "www.microsoft.com"


def _derive(key: bytes, label: str) -> bytes:
    return hmac.new(key, label.encode("utf-8"), hashlib.sha256).digest()


def vpn_record(key: bytes, user_id: int, revision: int, server: str, port: int,
               real: RealServer | None = None) -> dict:
    if real is None:
        user_uuid = str(uuid.UUID(bytes=_derive(key, f"vless:{user_id}:{revision}")[:16], version=4))
        public_key = base64.urlsafe_b64encode(_derive(key, "reality-public-key")).decode("ascii").rstrip("=")
        short_id = _derive(key, "reality-short-id")[:4].hex()
        sni = SNI
    else:
        server, port, sni = real.server, real.port, real.sni
        user_uuid, public_key, short_id = real.uuid_for(revision), real.public_key, real.short_id
    location = LOCATIONS[revision % len(LOCATIONS)]
    query = urlencode({
        "encryption": "none",
        "flow": "xtls-rprx-vision",
        "security": "reality",
        "sni": sni,
        "fp": "chrome",
        "pbk": public_key,
        "sid": short_id,
        "type": "tcp",
    })
    host = f"[{server}]" if ":" in server else server
    link = f"vless://{user_uuid}@{host}:{port}?{query}#{quote(location)}"
    return {
        "vless_link": link,
        "server": server,
        "port": port,
        "uuid": user_uuid,
        "public_key": public_key,
        "short_id": short_id,
        "sni": sni,
    }


def singbox_config(record: dict) -> dict:
    """The document the service hands out, still in the older schema (DNS servers as address
    URLs, "dns" and "block" outbounds, inet4 TUN fields): the client rewrites it before use."""
    return {
        "log": {"level": "info", "timestamp": True},
        "dns": {
            "servers": [
                {"tag": "remote", "address": "https://1.1.1.1/dns-query",
                 "address_resolver": "local", "detour": "proxy"},
                {"tag": "local", "address": "local", "detour": "direct"},
            ],
            "rules": [
                {"domain_suffix": [".ru", ".su", ".xn--p1ai"], "server": "local"},
            ],
            "final": "remote",
            "strategy": "prefer_ipv4",
        },
        "inbounds": [
            {"type": "tun", "tag": "tun-in", "interface_name": "korven",
             "inet4_address": "172.19.0.1/30", "mtu": 1400, "auto_route": True,
             "strict_route": False, "stack": "system", "sniff": True,
             "sniff_override_destination": True},
        ],
        "outbounds": [
            {"type": "vless", "tag": "proxy", "server": record["server"],
             "server_port": record["port"], "uuid": record["uuid"], "flow": "xtls-rprx-vision",
             "tls": {"enabled": True, "server_name": record["sni"],
                     "utls": {"enabled": True, "fingerprint": "chrome"},
                     "reality": {"enabled": True, "public_key": record["public_key"],
                                 "short_id": record["short_id"]}}},
            {"type": "direct", "tag": "direct"},
            {"type": "block", "tag": "block"},
            {"type": "dns", "tag": "dns-out"},
        ],
        "route": {
            "auto_detect_interface": True,
            "final": "proxy",
            "rules": [
                {"protocol": "dns", "outbound": "dns-out"},
                {"ip_cidr": ["127.0.0.0/8", "::1/128"], "outbound": "direct"},
                {"ip_is_private": True, "outbound": "direct"},
                {"domain_suffix": [".ru", ".su", ".xn--p1ai"], "outbound": "direct"},
                {"protocol": "quic", "outbound": "block"},
            ],
        },
    }


def telegram_proxy(key: bytes, server: str) -> dict:
    secret = "ee" + _derive(key, "mtproto-secret")[:16].hex() + SNI.encode("ascii").hex()
    query = urlencode({"server": server, "port": 443, "secret": secret})
    return {"available": True, "tg_link": f"tg://proxy?{query}",
            "tme_link": f"https://t.me/proxy?{query}"}

"""Configurations for a real VPN server: its parameters file, checked at start, and the documents
that point at it (still the older sing-box schema the client rewrites)."""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from support import TEST_ACCOUNT, ServiceTestCase

from korven_devservice import real_server

SERVE = Path(__file__).resolve().parents[1] / "serve.py"
# As vpn_server/serve.sh writes them (its extra members are for the clients of its echo server).
PARAMS = {
    "server": "10.77.0.1", "port": 443,
    "uuids": ["0f8e3a51-3c1e-4d6b-9a53-6f1f4b0a2c11", "5d2b7c80-9e4f-4a15-8b3e-1c9d2e7f6a40"],
    "public_key": "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0", "short_id": "0123abcd",
    "sni": "www.korven.test", "web": "203.0.113.1", "client": "10.77.0.2",
}


def write_params(folder: Path, params) -> Path:
    path = folder / "server.json"
    path.write_text(params if isinstance(params, str) else json.dumps(params))
    return path


class RealServerDocumentTest(ServiceTestCase):
    real_server = real_server.RealServer("10.77.0.1", 443, tuple(PARAMS["uuids"]), PARAMS["public_key"],
                                         PARAMS["short_id"], PARAMS["sni"])

    def test_configurations_carry_the_servers_parameters_and_revisions_cycle_its_users(self):
        auth = self.sign_in()
        seen = []
        for _revision in range(3):
            document = self.document(auth)
            vpn = document["vpn"]
            self.assertEqual((vpn["server"], vpn["port"], vpn["public_key"], vpn["short_id"], vpn["sni"]),
                             ("10.77.0.1", 443, PARAMS["public_key"], "0123abcd", "www.korven.test"))
            link = urlsplit(vpn["vless_link"])
            self.assertEqual((link.username, link.hostname, link.port), (vpn["uuid"], "10.77.0.1", 443))
            query = parse_qs(link.query)
            self.assertEqual((query["pbk"], query["sid"], query["sni"]),
                             ([PARAMS["public_key"]], ["0123abcd"], ["www.korven.test"]))

            config = document["singbox_config"]
            proxy = next(o for o in config["outbounds"] if o["tag"] == "proxy")
            self.assertEqual((proxy["server"], proxy["server_port"], proxy["uuid"], proxy["tls"]["server_name"]),
                             ("10.77.0.1", 443, vpn["uuid"], "www.korven.test"))
            self.assertEqual(proxy["tls"]["reality"], {"enabled": True, "public_key": PARAMS["public_key"],
                                                       "short_id": "0123abcd"})
            # Still the older schema, so the client's rewrite is what makes it run.
            self.assertIn("inet4_address", config["inbounds"][0])
            self.assertIn("dns-out", [o["tag"] for o in config["outbounds"]])
            seen.append(vpn["uuid"])
            self.assertEqual(self.dev(f"{TEST_ACCOUNT.email}/rotate-config").status, 200)
        self.assertEqual(seen, [PARAMS["uuids"][0], PARAMS["uuids"][1], PARAMS["uuids"][0]])
        best = self.api("GET", "/client/best-config", token=auth["token"]).data
        self.assertEqual(best["config"], self.document(auth)["vpn"])


class ParamsFileTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)

    def test_a_written_file_is_read_as_it_stands(self):
        server = real_server.load(write_params(self.folder, PARAMS))
        self.assertEqual(server, real_server.RealServer("10.77.0.1", 443, tuple(PARAMS["uuids"]),
                                                        PARAMS["public_key"], "0123abcd", "www.korven.test"))

    def test_bad_files_are_refused_with_what_is_wrong(self):
        cases = [
            ("not JSON", "{server", "not JSON"),
            ("a list", "[]", "not a JSON object"),
            ("no server", {**PARAMS, "server": None}, "server: missing"),
            ("a host name for the server", {**PARAMS, "server": "vpn.example.org"}, "not an IP address"),
            ("port as text", {**PARAMS, "port": "443"}, "port: missing or not a int"),
            ("port true", {**PARAMS, "port": True}, "port: missing"),
            ("port 0", {**PARAMS, "port": 0}, "port: 0 is not 1 to 65535"),
            ("no users", {**PARAMS, "uuids": []}, "uuids: empty"),
            ("a bad user id", {**PARAMS, "uuids": ["0f8e3a51", 5]}, "every member must be a UUID"),
            ("a short key", {**PARAMS, "public_key": "c2hvcnQ"}, "public_key: not a 32-byte key"),
            ("a key of other letters", {**PARAMS, "public_key": "*" * 43}, "public_key: not a 32-byte key"),
            ("an odd short id", {**PARAMS, "short_id": "abc"}, "short_id"),
            ("a long short id", {**PARAMS, "short_id": "00" * 9}, "short_id"),
            ("an sni with a space", {**PARAMS, "sni": "www korven"}, "sni"),
        ]
        for name, params, expected in cases:
            with self.subTest(name):
                with self.assertRaises(real_server.ServerParamsError) as caught:
                    real_server.load(write_params(self.folder, params))
                self.assertIn(expected, str(caught.exception))

    def test_the_service_does_not_start_on_a_missing_or_bad_file(self):
        state_dir = self.folder / "state"
        for name, path, expected in [
            ("missing", self.folder / "absent.json", "cannot read it"),
            ("bad", write_params(self.folder, {**PARAMS, "port": 70000}), "port: 70000"),
        ]:
            with self.subTest(name):
                result = subprocess.run([sys.executable, str(SERVE), "--port", "0", "--state-dir", str(state_dir),
                                         "--vpn-server-params", str(path)],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"--vpn-server-params {path}: {expected}", result.stderr)
                self.assertNotIn("listening", result.stdout)
        self.assertFalse(state_dir.exists())


if __name__ == "__main__":
    unittest.main()

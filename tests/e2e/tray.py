"""Clicks an item of the app's tray menu the way a panel does: through the indicator's exported
D-Bus menu (com.canonical.dbusmenu) on the session bus, with the gdbus tool."""

import re
import subprocess


class TrayError(Exception):
    pass


def _gdbus(env: dict, *args: str) -> str:
    result = subprocess.run(["gdbus", *args], env=env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise TrayError(f"gdbus {' '.join(args[:6])}: {result.stderr.strip()}")
    return result.stdout


def _bus_names_of(env: dict, pid: int) -> list[str]:
    listing = _gdbus(env, "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                     "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames")
    names = []
    for name in re.findall(r"'(:[0-9.]+)'", listing):
        try:
            owner = _gdbus(env, "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        except TrayError:
            continue
        if re.search(rf"\buint32 {pid}\b", owner):
            names.append(name)
    return names


def _menu_path(env: dict, name: str) -> str | None:
    try:
        tree = _gdbus(env, "introspect", "--session", "--dest", name, "--object-path", "/",
                      "--recurse")
    except TrayError:
        return None  # a connection of the process that serves no objects
    path = None
    for line in tree.splitlines():
        node = re.match(r"\s*node (/\S*)", line)
        if node:
            path = node.group(1)
        elif "interface com.canonical.dbusmenu" in line and path:
            return path
    return None


def find_menu(env: dict, pid: int) -> tuple[str, str]:
    """(bus name, object path) of the menu the process with `pid` exports."""
    for name in _bus_names_of(env, pid):
        path = _menu_path(env, name)
        if path:
            return name, path
    raise TrayError(f"process {pid} exports no D-Bus menu")


def menu_items(env: dict, name: str, path: str) -> dict[str, int]:
    """Label -> item id of the menu's top-level items."""
    layout = _gdbus(env, "call", "--session", "--dest", name, "--object-path", path, "--method",
                    "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
    items = {}
    for item_id, properties in re.findall(r"\((\d+), \{([^{}]*)\}", layout):
        label = re.search(r"'label': <'([^']*)'>", properties)
        if label:
            items[label.group(1).replace("_", "")] = int(item_id)
    return items


def click(env: dict, pid: int, label: str) -> None:
    name, path = find_menu(env, pid)
    items = menu_items(env, name, path)
    if label not in items:
        raise TrayError(f"no tray item {label!r}; the menu has {sorted(items)}")
    # An item that ends the process may end it before the reply: only a refusal of the call counts.
    result = subprocess.run(["gdbus", "call", "--session", "--dest", name, "--object-path", path, "--method",
                             "com.canonical.dbusmenu.Event", str(items[label]), "clicked", "<int32 0>", "0"],
                            env=env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0 and "UnknownMethod" in result.stderr:
        raise TrayError(f"the menu refused the click: {result.stderr.strip()}")

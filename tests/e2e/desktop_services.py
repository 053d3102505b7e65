"""Desktop services a test's own session bus lacks, as small stand-ins: a StatusNotifier watcher
with a tray host (the panel) and a notification server that records what it is sent and can be
clicked. Runs under Debian's python3 (python3-gi).

usage: desktop_services.py tray-host | notifications RECORD_FILE
It prints "ready" once its name is held, and serves until it is ended."""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""

NOTIFICATIONS = """<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg name="app_name" type="s" direction="in"/><arg name="replaces_id" type="u" direction="in"/>
    <arg name="app_icon" type="s" direction="in"/><arg name="summary" type="s" direction="in"/>
    <arg name="body" type="s" direction="in"/><arg name="actions" type="as" direction="in"/>
    <arg name="hints" type="a{sv}" direction="in"/><arg name="expire_timeout" type="i" direction="in"/>
    <arg name="id" type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface>
<interface name="dev.korven.test.Notifications">
  <method name="Click"><arg name="id" type="u" direction="in"/><arg name="action" type="s" direction="in"/></method>
</interface></node>"""


def serve(bus_name: str, path: str, xml: str, method_call, get_property=None):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    for interface in Gio.DBusNodeInfo.new_for_xml(xml).interfaces:
        bus.register_object(path, interface, method_call, get_property, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, bus_name, Gio.BusNameOwnerFlags.NONE, acquired, lambda *_: loop.quit())
    loop.run()


def tray_host():
    items = []

    def method_call(connection, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            items.append(args.unpack()[0])
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (items[-1],)))
        invocation.return_value(None)

    def get_property(connection, sender, path, interface, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}[name]

    serve("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", WATCHER, method_call, get_property)


def notifications(record_file: str):
    sent = []

    def method_call(connection, sender, path, interface, method, args, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "korven", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces_id, icon, summary, body, actions, hints, _ = args.unpack()
            sent.append({"id": len(sent) + 1, "app_name": app_name, "icon": icon, "summary": summary,
                         "body": body, "actions": actions, "desktop_entry": hints.get("desktop-entry"),
                         "sender": sender})
            with open(record_file, "w", encoding="utf-8") as record:
                json.dump(sent, record, ensure_ascii=False)
            invocation.return_value(GLib.Variant("(u)", (len(sent),)))
        elif method == "Click":
            notification_id, action = args.unpack()
            connection.emit_signal(sent[notification_id - 1]["sender"], "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", "ActionInvoked",
                                   GLib.Variant("(us)", (notification_id, action)))
            invocation.return_value(None)
        else:
            invocation.return_value(None)

    serve("org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS, method_call)


if __name__ == "__main__":
    if sys.argv[1:2] == ["tray-host"]:
        tray_host()
    elif sys.argv[1:2] == ["notifications"] and len(sys.argv) == 3:
        notifications(sys.argv[2])
    else:
        sys.exit(__doc__)

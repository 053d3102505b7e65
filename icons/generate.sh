#!/usr/bin/env bash
# Renders icons/korven.svg into the PNG sizes the program and the desktop use.
# Needs GdkPixbuf with its SVG loader (librsvg) and Python's GObject bindings (python3-gi).
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p png
/usr/bin/python3 - <<'PY'
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
for size in (16, 24, 32, 48, 64, 128, 256):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size("korven.svg", size, size)
    assert pixbuf.get_has_alpha() and pixbuf.get_width() == size
    pixbuf.savev(f"png/{size}.png", "png", [], [])
    print(f"png/{size}.png")
PY

#!/usr/bin/env python3
"""Starts the local KORVEN account service; see --help."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from korven_devservice.main import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())

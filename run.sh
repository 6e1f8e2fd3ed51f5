#!/usr/bin/env bash
# Sets up, builds the window and vantelo-cli (not the tests) and starts the
# window.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the window cannot open." >&2
  echo "Run it from a desktop session (or over ssh -X); ./test.sh and vantelo-cli need no display." >&2
  exit 1
fi
VANTELO_TARGETS="vantelo vantelo-cli" scripts/setup.sh
# Started in help/: the program finds its help file, and keeps its settings
# file, in the folder it starts in.
cd help
exec ../build/ui/vantelo

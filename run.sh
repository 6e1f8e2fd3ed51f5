#!/usr/bin/env bash
# Sets up, builds and starts Vantelo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# Started in help/: the program finds its help file, and keeps its settings
# file, in the folder it starts in.
cd help
exec ../build/ui/vantelo

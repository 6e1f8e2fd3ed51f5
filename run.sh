#!/usr/bin/env bash
# Sets up, builds and starts Vantelo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
exec build/ui/vantelo

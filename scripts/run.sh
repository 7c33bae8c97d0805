#!/usr/bin/env bash
# Installs what is missing, builds and starts Ostrel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
exec "${OSTREL_BUILD_DIR:-$root/build}/Ostrel"

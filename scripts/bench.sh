#!/usr/bin/env bash
# Builds and runs a benchmark of bench/ (default: bench_import), passing the other arguments on.
# bench_import compares the OFX reader with `ofxdump` of the Debian package "ofx", a generic OFX
# library used only here, as the reference; it is installed when missing. Its staging and filter
# benchmarks generate books of up to 1,000,000 transactions (bench/BookGenerator) in a temporary
# folder; run one group alone with e.g. --benchmark_filter='StageIntoBook|ApplyFilter'.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
name=${1:-bench_import}
[ $# -gt 0 ] && shift
if [ "$name" = bench_import ] && ! command -v ofxdump >/dev/null 2>&1; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends ofx
fi
bash "$root/scripts/build.sh" >/dev/null
exec "$build/bench/$name" "$@"

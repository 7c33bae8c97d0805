#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL server on loopback and runs every test:
# in the gcc build, then in a clang build under the address, undefined-behaviour and leak checks
# (build-asan/ beside the build folder, or $OSTREL_ASAN_BUILD_DIR), then the fuzz targets' seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_BUILD_DIR:-$root/build}
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
if [ -f "$root/scripts/pg-test-server.sh" ]; then
    pgdir=$(mktemp -d /tmp/ostrel-pg.XXXXXX)
    trap 'bash "$root/scripts/pg-test-server.sh" stop "$pgdir"; rm -rf "$pgdir"' EXIT
    # Sets OSTREL_TEST_PG_* for the suites that run against PostgreSQL.
    pgenv=$(bash "$root/scripts/pg-test-server.sh" start "$pgdir")
    eval "$pgenv"
fi
(cd "$build" && ctest --output-on-failure -j"${OSTREL_JOBS:-$(nproc)}" --timeout 600)

# The whole project again, built with clang under AddressSanitizer (leaks checked at exit) and
# UndefinedBehaviorSanitizer, every finding fatal; the same tests against the same server.
asan=${OSTREL_ASAN_BUILD_DIR:-$build-asan}
if [ ! -f "$asan/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CC=${OSTREL_ASAN_CC:-clang} CXX=${OSTREL_ASAN_CXX:-clang++} cmake -S "$root" -B "$asan" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$asan" -j"${OSTREL_JOBS:-$(nproc)}"
(
    cd "$asan"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_init_order=1
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --output-on-failure -j"${OSTREL_JOBS:-$(nproc)}" --timeout 600
)

# The fuzz targets, built with clang and the sanitizers, each run once over its seed corpus.
OSTREL_FUZZ_BUILD_DIR=${OSTREL_FUZZ_BUILD_DIR:-$build-fuzz} bash "$root/scripts/fuzz.sh" regress

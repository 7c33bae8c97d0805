#!/usr/bin/env bash
# Installs what is missing, builds, starts a throwaway PostgreSQL server on loopback and runs every test.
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

# The fuzz targets, built with clang and the sanitizers, each run once over its seed corpus.
OSTREL_FUZZ_BUILD_DIR=${OSTREL_FUZZ_BUILD_DIR:-$build-fuzz} bash "$root/scripts/fuzz.sh" regress

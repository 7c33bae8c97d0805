#!/usr/bin/env bash
# The fuzz targets of fuzz/: a clang build of the core library and the targets, instrumented.
#
#   scripts/fuzz.sh build                     configure (once) and build every target
#   scripts/fuzz.sh run SECONDS [NAME...]     fuzz each named target (all when none) for SECONDS,
#                                             in parallel, one process each
#   scripts/fuzz.sh regress [NAME...]         run each target once over its seed corpus (quick; the
#                                             test command does this)
#   scripts/fuzz.sh repro NAME FILE...        run one target on the given inputs
#
# NAME is the part after fuzz_ (fuzz/fuzz_ofx.cpp is "ofx"). Environment:
#   OSTREL_FUZZ_BUILD_DIR  the build folder (default build-fuzz/ in the repository)
#   OSTREL_FUZZ_OUT        where runs keep their corpus, crashes and logs (default /tmp/ostrel-fuzz),
#                          never inside the repository
#   OSTREL_JOBS            build jobs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}
out=${OSTREL_FUZZ_OUT:-/tmp/ostrel-fuzz}
# Largest input tried, and how long one input may take before it counts as a hang.
max_len=65536
timeout_s=1

usage()
{
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

all_names()
{
    local f
    for f in "$root"/fuzz/fuzz_*.cpp; do
        f=$(basename "$f" .cpp)
        echo "${f#fuzz_}"
    done
}

build_targets()
{
    if [ ! -f "$build/CMakeCache.txt" ]; then
        CC=${OSTREL_FUZZ_CC:-clang} CXX=${OSTREL_FUZZ_CXX:-clang++} cmake -S "$root" -B "$build" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF \
            >/dev/null
    fi
    cmake --build "$build" -j"${OSTREL_JOBS:-$(nproc)}" --target fuzz_all
}

binary()
{
    local bin="$build/fuzz/fuzz_$1"
    if [ ! -x "$bin" ]; then
        echo "No fuzz target \"$1\" (expected $bin)." >&2
        exit 1
    fi
    echo "$bin"
}

sanitizer_env()
{
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8
}

cmd=${1:-}
[ -n "$cmd" ] || usage
shift

case "$cmd" in
build)
    build_targets
    ;;
regress)
    build_targets
    sanitizer_env
    names=("$@")
    [ ${#names[@]} -gt 0 ] || mapfile -t names < <(all_names)
    failed=0
    for name in "${names[@]}"; do
        bin=$(binary "$name")
        seeds=("$root/fuzz/corpus/$name"/*)
        if [ ! -e "${seeds[0]}" ]; then
            echo "fuzz_$name: no seed corpus in fuzz/corpus/$name" >&2
            failed=1
            continue
        fi
        log=$(mktemp)
        # Given files (not a folder), libFuzzer runs each once and writes nothing.
        if "$bin" -timeout=10 -rss_limit_mb=2048 "${seeds[@]}" >"$log" 2>&1; then
            echo "fuzz_$name: ${#seeds[@]} inputs passed"
        else
            cat "$log" >&2
            echo "fuzz_$name: FAILED" >&2
            failed=1
        fi
        rm -f "$log"
    done
    exit $failed
    ;;
run)
    seconds=${1:-}
    [[ "$seconds" =~ ^[0-9]+$ ]] || usage
    shift
    build_targets
    sanitizer_env
    names=("$@")
    [ ${#names[@]} -gt 0 ] || mapfile -t names < <(all_names)
    pids=()
    for name in "${names[@]}"; do
        bin=$(binary "$name")
        dir="$out/$name"
        mkdir -p "$dir/corpus" "$dir/crashes"
        echo "fuzz_$name: ${seconds}s, log $dir/log, crashes in $dir/crashes/"
        # New inputs go to the first folder (outside the repository); the seeds are only read.
        "$bin" -max_total_time="$seconds" -max_len=$max_len -timeout=$timeout_s -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$dir/crashes/" \
            "$dir/corpus" "$root/fuzz/corpus/$name" >"$dir/log" 2>&1 &
        pids+=($!)
    done
    status=0
    for i in "${!pids[@]}"; do
        if ! wait "${pids[$i]}"; then
            echo "fuzz_${names[$i]}: stopped with a finding, see $out/${names[$i]}/log" >&2
            status=1
        fi
    done
    for name in "${names[@]}"; do
        grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$out/$name/log" | sed "s/^/fuzz_$name: /" || true
    done
    exit $status
    ;;
repro)
    name=${1:-}
    [ -n "$name" ] || usage
    shift
    build_targets
    sanitizer_env
    exec "$(binary "$name")" -timeout=10 "$@"
    ;;
*)
    usage
    ;;
esac

#!/bin/sh
# scripts/fuzz.sh [TARGET[,TARGET...]|all] [SECONDS]
#
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then runs the targets named
# (default: all of them, FUZZ_PARALLEL at a time, default 3) for SECONDS each (default 600).
# Each target keeps its corpus, log and findings in fuzz-out/<target>/
# (ignored by git), starting from its seeds in fuzz/corpus/<target>/; the
# summary line of each run (executions, new inputs, findings) is printed at
# the end and kept in fuzz-out/summary.txt.
#
# The targets run game code from mutated input, so every run is shut in a
# sandbox: its own network namespace (loopback only) and a read-only view
# of the file system but for fuzz-out/.
#
# Environment: FUZZ_PARALLEL (targets at once), FUZZ_RUNS (stop each target
# after this many executions as well), FUZZ_ARGS (more libFuzzer flags),
# FUZZ_OUT (the output folder; one on tmpfs spares the targets that write
# files their disk syncs), FUZZ_NO_BUILD (run the targets as built, so a
# campaign in progress keeps its binaries), FUZZ_LEAK_PASS (leaks are looked
# for once at the end instead of after every input that kept memory: the
# fuzzing runs without leak checks, then every input of the corpus it grew
# runs again with them, and the process is checked when it ends; the targets
# that keep state between inputs run many times faster this way).
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
TARGET=${1:-all}
SECONDS_EACH=${2:-600}
PARALLEL=${FUZZ_PARALLEL:-3}
OUT=${FUZZ_OUT:-$ROOT/fuzz-out}
BUILD=$ROOT/build-fuzz
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

TARGETS="game_file compiler bytecode save_game hiscore ds_text ds_grid json ini stream secure_map buffer_values base64 archive image debug_watch vector_sprite options_ini debug_symbols pack"
if [ "$TARGET" != all ]; then
    for t in $(echo "$TARGET" | tr , ' '); do
        case " $TARGETS " in
        *" $t "*) ;;
        *) echo "fuzz.sh: no target $t (one of: $TARGETS)" >&2; exit 2 ;;
        esac
    done
    TARGETS=$(echo "$TARGET" | tr , ' ')
fi

if [ -z "$FUZZ_NO_BUILD" ]; then
    ./scripts/deps.sh fuzz
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTW_BUILD_TESTS=OFF -DTW_FUZZ=ON "-DCMAKE_CXX_FLAGS=$FLAGS" "-DCMAKE_C_FLAGS=$FLAGS" >/dev/null
    cmake --build "$BUILD" -j "${FUZZ_BUILD_JOBS:-3}" --target fuzz_targets
fi

mkdir -p "$OUT"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# Runs a command with no network and the file system read-only but for $OUT.
sandbox() {
    unshare --map-root-user --net --mount sh -c '
        set -e
        mount --make-rprivate /
        mount --bind "$0" "$0"
        mount -o remount,bind,ro /
        exec "$@"' "$OUT" "$@"
}

run_one() {
    t=$1
    dir=$OUT/$t
    mkdir -p "$dir/corpus" "$dir/findings" "$dir/tmp"
    dict=
    [ -f "$ROOT/fuzz/dict/$t.dict" ] && dict="-dict=$ROOT/fuzz/dict/$t.dict"
    runs=
    [ -n "$FUZZ_RUNS" ] && runs="-runs=$FUZZ_RUNS"
    nolsan=
    [ -n "$FUZZ_LEAK_PASS" ] && nolsan=-detect_leaks=0
    start=$(date -u +%Y-%m-%dT%H:%M:%SZ)
    status=0
    TMPDIR=$dir/tmp sandbox "$BUILD/bin/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=4096 \
        -artifact_prefix="$dir/findings/" -print_final_stats=1 $dict $runs $nolsan ${FUZZ_ARGS:-} \
        "$dir/corpus" "$ROOT/fuzz/corpus/$t" >"$dir/log" 2>&1 || status=$?
    leaks=
    if [ -n "$FUZZ_LEAK_PASS" ] && [ "$status" = 0 ]; then
        TMPDIR=$dir/tmp sandbox "$BUILD/bin/fuzz_$t" -runs=0 -detect_leaks=1 -timeout=30 -rss_limit_mb=4096 \
            -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/leak-log" 2>&1 || status=$?
        leaks=" leak-pass=$status"
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$dir/log" | tail -1)
    # slow-unit- files are inputs that took long, not findings.
    findings=$(find "$dir/findings" -type f ! -name 'slow-unit-*' | wc -l)
    corpus=$(find "$dir/corpus" -type f | wc -l)
    echo "$start $t status=$status execs=${execs:-?} seconds=${secs:-?} corpus=$corpus findings=$findings$leaks" \
        | tee -a "$OUT/summary.txt"
}

pids=
running=0
for t in $TARGETS; do
    if [ "$running" -ge "$PARALLEL" ]; then
        wait ${pids%% *} || true
        pids=${pids#* }
        running=$((running - 1))
    fi
    run_one "$t" &
    pids="$pids$! "
    running=$((running + 1))
done
wait

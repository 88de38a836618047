#!/usr/bin/env bash
# A long fuzzing campaign: every fuzz target of a libFuzzer build runs for SECONDS on its committed
# corpus, JOBS targets at once; the inputs that reach new code are then merged (-merge=1) into the
# committed corpus (fuzz/<area>/corpus), and a table says per target how many inputs ran, the edges
# covered before and after, the time and the result. A crash, leak or sanitizer report keeps its
# input and log under WORK/<target>/ and fails the run (after every target has had its turn).
#
#   tools/fuzz_long.sh BUILD_DIR [SECONDS] [JOBS]
#
# BUILD_DIR is the fuzz build (make fuzz: build/fuzz); SECONDS defaults to 1800 per target, JOBS to
# half the processors. FUZZ_LONG_TARGETS, an extended regular expression, picks the targets whose
# names it matches (default: all); the work folders of the others are left as they are.
set -uo pipefail
build=${1:?usage: tools/fuzz_long.sh BUILD_DIR [SECONDS] [JOBS]}
seconds=${2:-1800}
jobs=${3:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
work="$build/long"
cd "$(dirname "$0")/.." || exit 2

mapfile -t targets < <(find "$build/fuzz" -mindepth 2 -maxdepth 2 -type f -executable -name 'fuzz_*' |
    sort | while read -r t; do basename "$t" | grep -qE "${FUZZ_LONG_TARGETS:-.}" && echo "$t"; done)
if [ "${#targets[@]}" -eq 0 ]; then
    echo "fuzz-long: no fuzz targets under $build/fuzz${FUZZ_LONG_TARGETS:+ match $FUZZ_LONG_TARGETS} (run make fuzz first)" >&2
    exit 2
fi
mkdir -p "$work"
for t in "${targets[@]}"; do rm -rf "${work:?}/$(basename "$t")"; done

# The number of edges libFuzzer reports for a corpus when it has read it ("?" when it could not).
edges_of() {
    local n
    n=$(grep -o 'INITED cov: [0-9]*' "$1" | head -1 | grep -o '[0-9]*$')
    echo "${n:-?}"
}

run_one() {
    local t=$1 seconds=$2 work=$3
    local name area corpus dir
    name=$(basename "$t")
    area=$(basename "$(dirname "$t")")
    corpus="fuzz/$area/corpus"
    dir="$work/$name"
    mkdir -p "$dir/new" "$corpus"
    local start end
    start=$(date +%s)
    # The corpus is read with the same time limit as the campaign, so an input that hangs cannot
    # stall the run before it starts; a corpus that cannot be read fails the target.
    local result=ok
    ASAN_OPTIONS=detect_leaks=1 "$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/before-" \
        "$corpus" > "$dir/before.txt" 2>&1 || result="FAILED (the corpus does not replay: $dir/before.txt)"
    if ! ASAN_OPTIONS=detect_leaks=1 "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/new" "$corpus" > "$dir/run.txt" 2>&1; then
        result="FAILED ($(ls "$dir" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | head -1))"
    fi
    # New inputs that add coverage join the committed corpus, whatever the result.
    # A merge leaves out an input that crashes or hangs when it runs alone; such an input is a
    # finding too, so its artifact is kept beside the run's and the result says so.
    "$t" -merge=1 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/merge-" "$corpus" "$dir/new" \
        > "$dir/merge.txt" 2>&1 || result="$result, merge failed"
    local left
    left=$(ls "$dir" | grep -cE '^merge-(crash|leak|timeout|oom)-')
    if [ "$left" -gt 0 ]; then
        [ "$result" = ok ] && result=FAILED
        result="$result ($left input(s) left out by the merge: $(ls "$dir" | grep -E '^merge-(crash|leak|timeout|oom)-' | head -1))"
    fi
    "$t" -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/after-" "$corpus" > "$dir/after.txt" 2>&1 ||
        result="$result, the merged corpus does not replay"
    end=$(date +%s)
    local execs
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/run.txt" | grep -o '[0-9]*$')
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${execs:-?}" "$(edges_of "$dir/before.txt")" \
        "$(edges_of "$dir/after.txt")" "$((end - start))" "$result" > "$dir/row.tsv"
}
export -f run_one edges_of

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$work"

echo
printf '%-28s %14s %12s %12s %8s  %s\n' target executions "edges start" "edges end" "time s" result
failed=0
for t in "${targets[@]}"; do
    row="$work/$(basename "$t")/row.tsv"
    if [ ! -f "$row" ]; then
        printf '%-28s %14s %12s %12s %8s  %s\n' "$(basename "$t")" - - - - "did not run"
        failed=1
        continue
    fi
    IFS=$'\t' read -r name execs before after secs result < "$row"
    printf '%-28s %14s %12s %12s %8s  %s\n' "$name" "$execs" "$before" "$after" "$secs" "$result"
    [ "$result" = ok ] || failed=1
done
exit $failed

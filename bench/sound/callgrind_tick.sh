#!/usr/bin/env bash
# Instructions of one mixer tick with nine busy channels, counted by callgrind: the calls from the
# benchmark's loop into SoundMixer::MixTick, and their inclusive instructions.
# Usage: bench/sound/callgrind_tick.sh [build/release]
set -euo pipefail
build=${1:-build/release}
out=$(mktemp)
valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='*BM_MixerTickNineChannels*' \
    "$build/bench/sound/bench_sound" --benchmark_filter=MixerTick --benchmark_min_time=0.2 >/dev/null 2>&1
# callgrind names a function once ("(id) name") and by its id after that.
id=$(grep -m1 -o '([0-9]*) SoundMixer::MixTick' "$out" | grep -o '^([0-9]*)')
awk -v id="cfn=$id" '
    index($0, id) == 1 { getline; split($1, a, "="); calls += a[2]; getline; ir += $2 }
    END { if (calls) printf "mixer tick: %d instructions (%d ticks, %d in all)\n", ir / calls, calls, ir; else print "no ticks found" }
' "$out"
rm -f "$out"

#!/usr/bin/env bash
# Instructions of the mixer's tick counted by callgrind.
#   - one tick with nine busy channels: the calls from the benchmark's loop into SoundMixer::MixTick
#     and their inclusive instructions;
#   - the long-music tick with its feed (MixTick and Vsync): instructions a tick in all and inside
#     libvorbisfile's ov_read_float, the rest being the mixer's own. The benchmark's set-up fills
#     (four Vsyncs a run) are counted too, a few percent of the whole.
# Usage: bench/sound/callgrind_tick.sh [build/release]
set -euo pipefail
build=${1:-build/release}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# callgrind names a function once ("(id) name") and by its id after that; sums the calls of the
# function whose name matches $2 and their inclusive instructions.
calls_of() {
    local id
    id=$(grep -m1 -o "([0-9]*) $2" "$1" | grep -o '^([0-9]*)') || return 0
    awk -v id="cfn=$id" '
        index($0, id) == 1 { getline; split($1, a, "="); calls += a[2]; getline; ir += $2 }
        END { printf "%d %d\n", calls, ir }
    ' "$1"
}

valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='*BM_MixerTickNineChannels*' \
    "$build/bench/sound/bench_sound" --benchmark_filter=MixerTickNineChannels --benchmark_min_time=0.2 >/dev/null 2>&1
read -r calls ir < <(calls_of "$out" 'SoundMixer::MixTick')
if [ "${calls:-0}" -gt 0 ]; then
    printf "mixer tick: %d instructions (%d ticks, %d in all)\n" $((ir / calls)) "$calls" "$ir"
else
    echo "no ticks found"
fi

valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='SoundMixer::MixTick*' --toggle-collect='SoundMixer::Vsync*' \
    "$build/bench/sound/bench_sound" --benchmark_filter='MixerTickWithFeedLongMusic$' --benchmark_min_time=3 \
    >/dev/null 2>&1
total=$(awk '/^summary:/ { print $2 }' "$out")
read -r ticks _ < <(calls_of "$out" 'SoundMixer::MixTick(')
read -r _ vorbis < <(calls_of "$out" 'ov_read_float')
if [ "${ticks:-0}" -gt 0 ]; then
    printf "long-music tick with feed: %d instructions, %d in ov_read_float, %d the mixer's own (%d ticks)\n" \
        $((total / ticks)) $((vorbis / ticks)) $(((total - vorbis) / ticks)) "$ticks"
else
    echo "no long-music ticks found"
fi

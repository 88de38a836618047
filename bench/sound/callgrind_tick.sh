#!/usr/bin/env bash
# Instructions of one mixer tick with nine busy channels, counted by callgrind.
# Usage: bench/sound/callgrind_tick.sh [build/release]
set -euo pipefail
build=${1:-build/release}
out=$(mktemp)
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='SoundMixer::MixTick(SoundTrackOutput&)' \
    "$build/bench/sound/bench_sound" --benchmark_filter=MixerTick --benchmark_min_time=0.2 >/dev/null 2>&1
total=$(grep -m1 '^summary:' "$out" | awk '{print $2}')
calls=$(awk '/^cfn=.*SoundMixer::MixTick/{getline; split($1,a,"="); c+=a[2]} END{print c}' "$out")
echo "mixer tick: $((total / calls)) instructions ($calls ticks, $total in all)"
rm -f "$out"

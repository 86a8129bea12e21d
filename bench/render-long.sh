#!/usr/bin/env bash
# Peak memory and speed of a long offline render, as a user would run it: a stereo
# main file and a mono key, 24-bit at 48 kHz, with a 5 ms lookahead.
#   bench/render-long.sh [MINUTES [RENDER]]     (180 minutes and build/bin/sorvil-render)
# Needs sox and GNU time (Debian: apt-get install sox time) and room for the files:
# about 50 MB per minute, under $TMPDIR (or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-180}
render=$(realpath "${2:-build/bin/sorvil-render}")
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvil-render-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "writing ${minutes} minutes of input to $work"
sox -n -r 48000 -b 24 -c 2 "$work/main.wav" synth "${minutes}:00" sine 55 sine 58 vol 0.7
sox -n -r 48000 -b 24 -c 1 "$work/key.wav" synth "${minutes}:00" sine 60 tremolo 2 100 vol 0.9

# Cold or warm, the inputs come from the page cache as they would after a bounce.
cat "$work/main.wav" "$work/key.wav" > /dev/null
/usr/bin/time -f "peak resident: %M KB, wall: %e s, user: %U s, system: %S s" \
    "$render" "$work/main.wav" --key "$work/key.wav" -o "$work/out.wav" --set lookahead=5
ls -l "$work/out.wav"

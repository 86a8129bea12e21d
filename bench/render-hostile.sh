#!/usr/bin/env bash
# Peak memory and time of renders whose inputs carry small metadata chunks that
# claim far more than they hold: what an input costs must follow the audio, never
# what a header claims.
#   bench/render-hostile.sh [RENDER]     (build/bin/sorvil-render)
# Run it with another build's render to compare. Needs GNU time (Debian: apt-get
# install time). The large files are sparse: they take almost no disk.
#
# - list-3g.wav, list-1g.wav: 16-bit stereo WAV of 3 GiB and 1 GiB; a 12-byte
#   LIST/adtl chunk whose label claims 4 GiB, a JUNK chunk filling the file, then
#   one second of audio. Rendered as MAIN, and the 3 GiB one as KEY.
# - marks.aiff: one second of 16-bit stereo AIFF with four 2-byte MARK chunks, each
#   claiming 65,535 markers.
# - rate-768k.wav, rate-2g.wav: 1,000 stereo frames at the highest rate the render
#   takes (768 kHz) and at the largest a header holds (2^31 - 1 Hz, refused), both
#   with 10 ms of lookahead, whose delay and pre-roll grow with the rate.
# - sizes-4g.rf64: a 5 GiB RF64 (sparse) whose sizes chunk claims 4 GiB of itself.
set -euo pipefail
cd "$(dirname "$0")/.."
render=$(realpath "${1:-build/bin/sorvil-render}")
work=$(mktemp -d "${TMPDIR:-/tmp}/sorvil-hostile-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

bytes() { for b in "$@"; do printf "\\x$(printf %02x "$b")"; done; }
le16() { bytes $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { bytes $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
be16() { bytes $(($1 >> 8 & 255)) $(($1 & 255)); }
be32() { bytes $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255)); }

second=192000 # bytes of one second of 16-bit stereo at 48 kHz

# wav FILE TOTAL_BYTES [list]: one second of silence at the end of the file
wav() {
    local file=$1 total=$2 list=${3:-}
    local head=44
    [ -z "$list" ] || head=64 # with the 20-byte LIST chunk
    local junk=$((total - head - 8 - second))
    {
        printf RIFF; le32 $((total - 8)); printf WAVE
        printf 'fmt '; le32 16; le16 1; le16 2; le32 48000; le32 $second; le16 4; le16 16
        [ -z "$list" ] || { printf LIST; le32 12; printf adtllabl; le32 0xffffffff; }
        printf JUNK; le32 $junk
    } > "$file"
    truncate -s $((head + junk)) "$file"
    { printf data; le32 $second; } >> "$file"
    truncate -s "$total" "$file"
}

marks_aiff() {
    local file=$1 marks=4
    local total=$((12 + 26 + 10 * marks + 16 + second))
    {
        printf FORM; be32 $((total - 8)); printf AIFF
        # 48 kHz as an 80-bit extended float: 0xBB80 * 2^(15 - 15)
        printf COMM; be32 18; be16 2; be32 48000; be16 16; be16 $((16383 + 15)); bytes 0xbb 0x80 0 0 0 0 0 0
        for _ in $(seq $marks); do printf MARK; be32 2; be16 65535; done
        printf SSND; be32 $((8 + second)); be32 0; be32 0
    } > "$file"
    truncate -s "$total" "$file"
}

# tiny_wav FILE RATE: 1,000 frames of 16-bit stereo silence
tiny_wav() {
    local file=$1 rate=$2 data=4000
    {
        printf RIFF; le32 $((36 + data)); printf WAVE
        printf 'fmt '; le32 16; le16 1; le16 2; le32 "$rate"; le32 $((rate * 4 & 0xffffffff)); le16 4; le16 16
        printf data; le32 $data
    } > "$file"
    truncate -s $((44 + data)) "$file"
}

# sizes_rf64 FILE: a sizes chunk claiming 0xFFFFFFF8 bytes, then the real chunks, in 5 GiB
sizes_rf64() {
    local file=$1
    {
        printf RF64; le32 0xffffffff; printf WAVE
        printf ds64; le32 0xfffffff8; le32 0; le32 2; le32 4000; le32 0; bytes 0 0 0 0 0 0 0 0 0 0 0 0
        printf 'fmt '; le32 16; le16 1; le16 2; le32 48000; le32 $second; le16 4; le16 16
        printf data; le32 0xffffffff
    } > "$file"
    truncate -s $((5 << 30)) "$file"
}

wav "$work/list-3g.wav" $((3 << 30)) list
wav "$work/list-1g.wav" $((1 << 30)) list
wav "$work/plain.wav" $((1 << 20))
marks_aiff "$work/marks.aiff"
tiny_wav "$work/rate-768k.wav" 768000
tiny_wav "$work/rate-2g.wav" 2147483647
sizes_rf64 "$work/sizes-4g.rf64"

run() { # name, render arguments...
    local name=$1; shift
    local status=0
    /usr/bin/time -o "$work/time" -f "%M %e %U %S" "$render" "$@" -o "$work/out.wav" > "$work/log" 2>&1 || status=$?
    read -r kb wall user sys < <(tail -n 1 "$work/time") # GNU time puts a failed status first
    printf "%-24s peak resident %8d KB, wall %7.2f s, user %7.2f s, system %6.2f s, exit %d\n" \
        "$name" "$kb" "$wall" "$user" "$sys" "$status"
    [ "$status" -eq 0 ] || sed 's/^/    /' "$work/log"
}

echo "render: $render"
run "plain 1 MiB WAV" "$work/plain.wav"
run "3 GiB LIST as MAIN" "$work/list-3g.wav"
run "3 GiB LIST as KEY" "$work/plain.wav" --key "$work/list-3g.wav"
run "1 GiB LIST as MAIN" "$work/list-1g.wav"
run "AIFF with four MARK" "$work/marks.aiff"
run "768 kHz, 10 ms ahead" "$work/rate-768k.wav" --set lookahead=10
run "2^31-1 Hz, 10 ms ahead" "$work/rate-2g.wav" --set lookahead=10
run "RF64 sizes claim 4 GiB" "$work/sizes-4g.rf64"

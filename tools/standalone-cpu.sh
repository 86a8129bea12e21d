#!/usr/bin/env bash
# CPU use of the Standalone with its window open while audio plays, under an X
# server (xvfb-run). Audio: a JACK dummy server, two metronome clients as bass and
# kick, and ALSA's JACK plug-in as the Standalone's default device.
#   xvfb-run -a -s "-screen 0 1600x1400x24" tools/standalone-cpu.sh STANDALONE default|largest [SECONDS]
# Needs jackd2, libasound2-plugins and xdotool; SHOT=file.png also saves the window
# (imagemagick). Not part of CI: the figure depends on the machine.
set -u
bin=$1; size=$2; seconds=${3:-20}
work=$(mktemp -d /tmp/sorvil-cpu-XXXXXX)
export HOME=$work JACK_DEFAULT_SERVER=sorvil-cpu-$$
mkdir -p "$work/.config"
cat > "$work/.config/Sorvil.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Default ALSA Output" audioInputDeviceName="Default ALSA Input"
                 audioDeviceRate="48000" audioDeviceBufferSize="512" audioDeviceInChans="1111" audioDeviceOutChans="11"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
cat > "$work/.asoundrc" <<ASOUND
pcm.!default { type plug; slave.pcm "jackio" }
pcm.jackio {
  type jack
  playback_ports { 0 system:playback_1 1 system:playback_2 }
  capture_ports { 0 bass:240_bpm 1 bass:240_bpm 2 kick:120_bpm 3 kick:120_bpm }
}
ASOUND
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 & jack_pid=$!
sleep 1.5
jack_metro -n bass -b 240 -f 55 -A 0.5 -D 220 -a 5 -d 60 > /dev/null 2>&1 & bass_pid=$!
jack_metro -n kick -b 120 -f 60 -A 0.9 -D 120 -a 1 -d 90 > /dev/null 2>&1 & kick_pid=$!
"$bin" > "$work/app.log" 2>&1 & app_pid=$!
sleep 4
window=$(xdotool search --name Sorvil | head -1)
[ "$size" = largest ] && xdotool windowsize "$window" 3000 3000 # the constrainer stops it at the largest size
sleep 3
read -r _ _ _ _ _ _ _ _ _ _ _ _ _ user0 system0 _ < "/proc/$app_pid/stat"
sleep "$seconds"
read -r _ _ _ _ _ _ _ _ _ _ _ _ _ user1 system1 _ < "/proc/$app_pid/stat"
xdotool getwindowgeometry "$window" | tail -1
[ -n "${SHOT:-}" ] && import -window "$window" "$SHOT"
echo "cpu_percent $(echo "scale=2; 100 * ($user1 + $system1 - $user0 - $system0) / ($(getconf CLK_TCK) * $seconds)" | bc)"
kill "$app_pid" "$bass_pid" "$kick_pid"; sleep 0.5; kill "$jack_pid"; wait 2>/dev/null
rm -rf "$work"

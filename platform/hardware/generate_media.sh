#!/usr/bin/env bash
# Generates the videos and ring tones of demonstration mode. Each has a colour or a pitch of its own.
# Usage: generate_media.sh FOLDER [SECONDS-OF-VIDEO]
set -euo pipefail
folder=$1
seconds=${2:-30}

# video FILE BACKGROUND HERTZ
video() {
    local name=${1##*/}
    gst-launch-1.0 -q qtmux name=mux ! filesink location="$folder/$1.mov" \
        videotestsrc pattern=ball background-color="$2" num-buffers=$((seconds * 15)) \
        ! video/x-raw,format=I420,width=640,height=360,framerate=15/1 \
        ! timeoverlay text="$name" font-desc="Sans 20" \
        ! x264enc speed-preset=ultrafast tune=zerolatency key-int-max=15 ! queue ! mux. \
        audiotestsrc freq="$3" volume=0.1 samplesperbuffer=4800 num-buffers=$((seconds * 10)) \
        ! audio/x-raw,rate=48000,channels=1 ! audioconvert ! avenc_aac ! queue ! mux.
}

# ringtone NAME HERTZ HERTZ: the two notes and a rest, four times in six seconds.
ringtone() {
    local notes=() sound
    for _ in 1 2 3 4; do
        for sound in "freq=$2" "freq=$3" wave=silence; do
            notes+=(audiotestsrc "$sound" volume=0.3 samplesperbuffer=24000 num-buffers=1
                ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! melody.)
        done
    done
    gst-launch-1.0 -q concat name=melody ! wavenc ! filesink location="$folder/ringtones/$1.wav" "${notes[@]}"
}

mkdir -p "$folder"/{camera_videos,door_videos,ringtones}
video camera_videos/Garage 0xff2040a0 262
video camera_videos/Garden 0xff208030 392
video door_videos/Entrance 0xffa03020 330
ringtone Bell 880 698
ringtone Chime 1046 784
ringtone Gong 588 466

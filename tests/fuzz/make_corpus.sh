#!/usr/bin/env bash
# Makes the fuzz targets' starting corpus in FOLDER: files written by the program's own writers
# (fuzz_seeds from BUILD), and by ffmpeg, sox and gm where they are installed.
# Usage: tests/fuzz/make_corpus.sh BUILD FOLDER
set -euo pipefail
build="$1"
out="$2"
mkdir -p "$out"/{avi,flic,wav,image}
"$build/tests/fuzz/fuzz_seeds" "$out"
if command -v ffmpeg >/dev/null; then
  src="-f lavfi -i testsrc=size=32x24:rate=10:duration=0.5"
  snd="-f lavfi -i sine=frequency=440:sample_rate=11025:duration=0.5"
  for codec in "mjpeg" "msvideo1" "cinepak" "huffyuv" "rawvideo -pix_fmt pal8" "mpeg4 -bf 2 -g 3"; do
    name=$(echo "$codec" | tr -c 'a-z0-9\n' '_')
    ffmpeg -v error -y $src $snd -c:v $codec -c:a pcm_u8 -shortest "$out/avi/$name.avi" || true
  done
  ffmpeg -v error -y $snd -c:a pcm_s16le "$out/wav/ffmpeg.wav" || true
fi
if command -v sox >/dev/null; then
  sox -n -r 22050 -b 8 -c 1 "$out/wav/sox8.wav" synth 0.05 sine 300 || true
fi
if command -v gm >/dev/null; then
  for ext in gif jpg pcx tga tif png; do
    gm convert "$out/image/own.bmp" "$out/image/gm.$ext" || true
  done
fi

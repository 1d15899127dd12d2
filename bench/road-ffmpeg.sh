#!/usr/bin/env bash
# The media steps of a rough cut done by the ffmpeg program, which RoadBench times against the
# app's own road: a sample frame of every file, then a fitted clip of every file, then the clips
# joined by stream copy into one movie. Each step works on as many files at once, with as many
# threads each, as the app's does (SAMPLE_PARALLEL and SAMPLE_THREADS, FIT_PARALLEL and
# FIT_THREADS), and ends before the next starts.
#
#   road-ffmpeg.sh OUT FILE...     (videos end in .mp4, photos in .jpg)
#
# The settings come from RoadBench, which takes them from the app's own clip format and sampling
# rules: the four above, SAMPLE_SECONDS (where a video is sampled), SAMPLE_VIDEO_SIZE and
# SAMPLE_PHOTO_SIZE ("W:H"), FIT_VIDEO_FILTER and FIT_PHOTO_FILTER (the picture scaled and placed
# on the clip canvas), X264_PRESET, X264_PARAMS, X264_CRF. Prints each step's seconds.
set -euo pipefail
out=$1
shift
mkdir -p "$out"
export out

encoder() {
  echo -c:v libx264 -preset "$X264_PRESET" -profile:v high -level 4.0 -bf 0 -crf "$X264_CRF" \
    -x264-params "$X264_PARAMS" -threads "$FIT_THREADS" -colorspace bt709 -color_primaries bt709 \
    -color_trc bt709 -color_range tv -movflags +faststart -f mov
}

sample_one() {
  local file=$1 name
  name=$(basename "$file")
  case $file in
  *.mp4)
    ffmpeg -v error -y -threads "$SAMPLE_THREADS" -ss "$SAMPLE_SECONDS" -i "$file" -frames:v 1 \
      -vf "scale=$SAMPLE_VIDEO_SIZE:flags=bicubic" -q:v 2 "$out/SMPL_$name.jpg" ;;
  *)
    ffmpeg -v error -y -threads "$SAMPLE_THREADS" -i "$file" -vf "scale=$SAMPLE_PHOTO_SIZE:flags=bicubic" \
      -q:v 2 "$out/SMPL_$name.jpg" ;;
  esac
}

fit_one() {
  local file=$1 name
  name=$(basename "$file")
  # shellcheck disable=SC2046 # the encoder's options are words
  case $file in
  *.mp4)
    ffmpeg -v error -y -filter_threads "$FIT_THREADS" -threads "$FIT_THREADS" -t 1.5 -i "$file" \
      -vf "$FIT_VIDEO_FILTER,fps=30,format=yuv420p" $(encoder) \
      -c:a aac -b:a 128k -ar 48000 -ac 2 "$out/FIT_$name.mov" ;;
  *)
    ffmpeg -v error -y -filter_threads "$FIT_THREADS" -threads "$FIT_THREADS" -i "$file" \
      -vf "$FIT_PHOTO_FILTER,format=yuv420p,loop=loop=-1:size=1:start=0,setpts=N/30/TB" \
      -r 30 -frames:v 21 -an $(encoder) "$out/FIT_$name.mov" ;;
  esac
}
export -f encoder sample_one fit_one

now() { date +%s.%N; }
since() { awk -v end="$(now)" -v start="$1" 'BEGIN { printf "%.3f", end - start }'; }
# step LABEL PARALLEL FUNCTION FILE...: FUNCTION on every file, PARALLEL at once.
step() {
  local label=$1 parallel=$2 function=$3 started
  shift 3
  started=$(now)
  printf '%s\0' "$@" | xargs -0 -P "$parallel" -I{} bash -c "$function \"\$1\"" _ {}
  echo "$label $(since "$started") s"
}

step sampling "$SAMPLE_PARALLEL" sample_one "$@"
step fitting "$FIT_PARALLEL" fit_one "$@"
started=$(now)
: >"$out/list.txt"
for file in "$@"; do
  echo "file '$out/FIT_$(basename "$file").mov'" >>"$out/list.txt"
done
ffmpeg -v error -y -f concat -safe 0 -i "$out/list.txt" -c copy -an -movflags +faststart "$out/movie.mov"
echo "joining $(since "$started") s"

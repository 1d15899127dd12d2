#!/usr/bin/env bash
# Installs (as root, with apt-get) whichever of the packages the build and the app need are
# missing; --tests adds the tests' and --fuzz the fuzzing's (scripts/fuzz.sh). Safe to run again:
# it does nothing when all are present.
set -euo pipefail

BUILD_PACKAGES=(g++ cmake pkg-config make qt6-base-dev qt6-multimedia-dev qcoro-qt6-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev qtkeychain-qt6-dev
  libcpp-httplib-dev libjpeg62-turbo-dev libqt6svg6 qt6-image-formats-plugins)
# libsecret-1-0: QtKeychain opens it at run time to reach the Secret Service. shared-mime-info: the
# desktop's MIME database, which tells movie names (Debian's Qt carries no copy of its own).
RUN_PACKAGES=(fonts-noto-cjk fonts-noto-color-emoji gnome-keyring libsecret-1-0 shared-mime-info dbus dbus-x11 xvfb xauth
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav)
TEST_PACKAGES=(ffmpeg clang-format)
# scripts/fuzz.sh: clang and its runtime libraries, which hold libFuzzer; ffmpeg makes the seeds.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev ffmpeg)

wanted=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
for option in "$@"; do
  case $option in
    --tests) wanted+=("${TEST_PACKAGES[@]}") ;;
    --fuzz) wanted+=("${FUZZ_PACKAGES[@]}") ;;
    *) echo "packages.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

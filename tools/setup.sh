#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Vantorel
# needs. Safe to run again: it installs only what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing: clang with libFuzzer
  clang libclang-rt-14-dev
  # window, input and sound output
  libsdl2-dev
  # scripting
  libluajit-5.1-dev lua-filesystem-dev
  # rendering: OpenGL through Mesa, HLSL through glslang and SPIRV-Cross
  libgl-dev libegl-dev libegl1-mesa-dev libgl1-mesa-dri mesa-utils
  glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
  # images, fonts, JSON
  libstb-dev libjpeg62-turbo-dev nlohmann-json3-dev fonts-liberation fonts-dejavu-core
  # the editor's user interface
  libimgui-dev
  # HTML menus and the fonts their pages use
  chromium fonts-league-spartan fonts-open-sans
  # headless windows for the tests, driven and captured
  xvfb xauth xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on Debian 12.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends \
  build-essential g++ cmake ninja-build pkg-config git ca-certificates curl openssl \
  libssl-dev libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev \
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev \
  xvfb xauth dbus gnome-keyring webkit2gtk-driver xdotool xclip libgl1-mesa-dri librsvg2-bin acl \
  fonts-dejavu-core
# Node.js and npm build the page; the machine image may already carry a newer Node.js of its own.
if ! command -v npm >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
# clang 14 and its runtime libraries (libFuzzer among them) build and run the fuzzers.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev

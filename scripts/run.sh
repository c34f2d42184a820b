#!/usr/bin/env bash
# Builds the application and starts it (inside Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF -DORVESSA_BUILD_BENCH=OFF
cmake --build build/app -j "$(nproc)" --target orvessa
if [ -n "${DISPLAY:-}" ]; then exec build/app/src/orvessa; fi
exec xvfb-run -a -s "-screen 0 1024x768x24" build/app/src/orvessa

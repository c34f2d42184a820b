#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then the unit and integration
# tests again under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVESSA_WARNINGS_AS_ERRORS=ON
cmake --build build/ci -j "$jobs"
scripts/desktop-session.sh ctest --test-dir build/ci --output-on-failure -j "$jobs"

for sanitizer in address,undefined thread; do
  dir="build/sanitize-${sanitizer%%,*}"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVESSA_WARNINGS_AS_ERRORS=ON \
    -DORVESSA_BUILD_APP=OFF -DORVESSA_BUILD_BENCH=OFF -DORVESSA_SANITIZE="$sanitizer"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L 'unit|integration'
done

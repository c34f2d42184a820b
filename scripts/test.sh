#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then the unit and integration
# tests again under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer. The
# sanitizer builds leave out only the GTK/WebKit/libsecret layer and the page (ORVESSA_BUILD_APP=OFF):
# core, backend, the shell's router, resolver and plug-ins, and the context all run under both.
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
  for required in task_runtime_test dispatch_test call_router_test access_resolver_test app_builder_test \
      plugins_test access_grants_test access_manifests_test asset_table_test configuration_test \
      credential_key_keeper_test; do
    [ -x "$dir/tests/$required" ] || { echo "the $sanitizer build lacks $required" >&2; exit 1; }
  done
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L 'unit|integration'
done

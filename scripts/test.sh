#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then the unit and integration
# tests again under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, and
# finally runs each libFuzzer harness (clang, ASan + UBSan) for a fixed time. The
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

# The fuzzers: each opens its seeds whole, then fuzzes from them for a fixed time; a crash, a
# failed check or an input that hangs fails the script and leaves the input in build/fuzz/found/.
fuzz_dir=build/fuzz
fuzzers=(body_text_fuzzer pin_list_fuzzer blob_stream_fuzzer command_arguments_fuzzer)
CC=clang-14 CXX=clang++-14 cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVESSA_WARNINGS_AS_ERRORS=ON -DORVESSA_BUILD_APP=OFF -DORVESSA_BUILD_TESTS=OFF -DORVESSA_BUILD_BENCH=OFF \
  -DORVESSA_BUILD_FUZZERS=ON -DORVESSA_SANITIZE=address,undefined
cmake --build "$fuzz_dir" -j "$jobs" --target "${fuzzers[@]}"
mkdir -p "$fuzz_dir/found"
for fuzzer in "${fuzzers[@]}"; do
  harness="$fuzz_dir/tests/fuzz/$fuzzer"
  seeds="tests/fuzz/corpus/$fuzzer"
  # Leaks are looked for once, at the end: the harnesses' threads (the fake service's, the task
  # runtime's, the write-behind's) would otherwise start a leak scan after most inputs.
  options=(-close_fd_mask=1 -timeout=30 -detect_leaks=0 -artifact_prefix="$fuzz_dir/found/$fuzzer-")
  [ -f "tests/fuzz/$fuzzer.dict" ] && options+=(-dict="tests/fuzz/$fuzzer.dict")
  "$harness" "${options[@]}" "$seeds"/*
  grown="$(mktemp -d)"  # what the run adds to the corpus; the tree's seeds stay as they are
  "$harness" "${options[@]}" -max_total_time=25 -max_len=4096 "$grown" "$seeds"
  rm -rf "$grown"
done

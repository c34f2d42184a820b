#!/usr/bin/env bash
# Bundles the sync-plan benchmark with the page's esbuild and runs it on Node.
set -euo pipefail
usage="usage: run.sh   (no arguments: plans 10,000 and 100,000 files and prints the times and their ratio)"
if [ "$#" -gt 0 ]; then
  if [ "$1" = "--help" ] || [ "$1" = "-h" ]; then
    echo "$usage"
    exit 0
  fi
  printf 'run.sh: takes no arguments, not "%s"\n%s\n' "$1" "$usage" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
page="$here/../../page"
if [ ! -x "$page/node_modules/.bin/esbuild" ]; then
  echo "the page's packages are missing: run 'npm ci' in page/ (or build the project) first" >&2
  exit 1
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$page/node_modules/.bin/esbuild" "$here/sync_plan_bench.ts" --bundle --platform=node --format=esm \
  --log-level=warning --outfile="$out/sync_plan_bench.mjs"
node "$out/sync_plan_bench.mjs"

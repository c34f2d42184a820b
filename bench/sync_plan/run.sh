#!/usr/bin/env bash
# Bundles the sync-plan benchmark with the page's esbuild and runs it on Node.
set -euo pipefail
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

#!/usr/bin/env bash
# Runs every benchmark of a build folder (default build/native).
set -euo pipefail
build=${1:-build/native}
for bench in "$build"/bench/*_bench; do
  [[ -x "$bench" ]] || continue
  echo "== $bench"
  "$bench" --benchmark_counters_tabular=true
done
echo "== bench/create_from_tiff.sh"
bash "$(dirname "$0")/create_from_tiff.sh" "$build"

#!/usr/bin/env bash
# Runs every benchmark of a build folder (default build/native); further arguments go to each
# benchmark (the codec benchmarks take --rounds=N and --round_seconds=S).
set -euo pipefail
build=${1:-build/native}
shift || true
for bench in "$build"/bench/*_bench; do
  [[ -x "$bench" ]] || continue
  echo "== $bench"
  "$bench" --benchmark_counters_tabular=true "$@"
done
echo "== bench/info_startup.sh"
bash "$(dirname "$0")/info_startup.sh" "$build"
echo "== bench/create_from_tiff.sh"
bash "$(dirname "$0")/create_from_tiff.sh" "$build"
echo "== bench/recover_damaged.sh"
bash "$(dirname "$0")/recover_damaged.sh" "$build"
echo "== bench/text_speed.py"
/usr/bin/python3 "$(dirname "$0")/text_speed.py" "$build"
echo "== bench/ocr_pdf_speed.py"
/usr/bin/python3 "$(dirname "$0")/ocr_pdf_speed.py" "$build"
if [[ -d "$build/python/faxpage" ]]; then
  echo "== bench/python_bench.py"
  PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/python_bench.py"
  echo "== bench/cluster_bench.py"
  PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/cluster_bench.py" \
    "$build/tools/faxpage"
fi

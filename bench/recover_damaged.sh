#!/usr/bin/env bash
# faxpage recover of a many-page file whose middle header lost its signature, beside the
# decoding of the intact file by faxpage check (one thread) and libtiff's tiffcp -c none of
# the same pages as a Group 4 TIFF, in the same run (hyperfine), with peak resident memory (GNU
# time). Usage: bench/recover_damaged.sh [BUILD_DIR] (default build/native);
# FAXPAGE_BENCH_PAGES sets the page count (1000), FAXPAGE_BENCH_RUNS the runs per command (5).
set -euo pipefail
build=${1:-build/native}
pages=${FAXPAGE_BENCH_PAGES:-1000}
runs=${FAXPAGE_BENCH_RUNS:-5}
tool=$(realpath "$build/tools/faxpage")
sample=$(realpath "$build/tools/faxpage-sample-page")
source "$(dirname "$0")/bench_support.sh"
require_programs recover_damaged hyperfine jq tiffcp /usr/bin/time /usr/bin/python3

enter_scratch_folder

# One letter-width page of text and drawings at fine resolution, many times over; the first
# byte of the middle page's header flipped, as a bad sector or a stray write leaves it.
"$sample" page.pbm
copies=()
for ((i = 0; i < pages; i++)); do copies+=(page.pbm); done
"$tool" create intact.fax "${copies[@]}" --g4
"$tool" extract intact.fax all -o intact.tif
/usr/bin/python3 - "$pages" <<'PY'
import struct, sys
data = bytearray(open("intact.fax", "rb").read())
position = 0
for _ in range(int(sys.argv[1]) // 2):
    data_size, = struct.unpack_from("<I", data, position + 116)
    extra, = struct.unpack_from("<I", data, position + 105)
    position += 128 + data_size + extra + data[position + 113] * data[position + 114]
data[position] ^= 0xFF
open("broken.fax", "wb").write(data)
PY

ours="$tool -q recover broken.fax -o fixed.fax"
check="$tool -q check -j 1 intact.fax"
peer="tiffcp -c none intact.tif raw.tif"
hyperfine --style none --warmup 1 --runs "$runs" --export-json times.json \
  -n recover "$ours" -n check "$check" -n tiffcp "$peer" >/dev/null
"$tool" check fixed.fax >/dev/null || { echo "recover_damaged: the recovered file fails check" >&2; exit 1; }
mean() { hyperfine_mean times.json "$1"; }
spread() { hyperfine_spread times.json "$1"; }
printf '%-28s %10s %10s %10s %12s\n' command "mean s" "± s" "peak MB" "time ratio"
for name in recover check tiffcp; do
  case $name in
    recover) line=$ours label="faxpage recover (damaged)" ;;
    check) line=$check label="faxpage check -j 1 (intact)" ;;
    tiffcp) line=$peer label="tiffcp -c none (intact)" ;;
  esac
  ratio=$(awk -v a="$(mean recover)" -v b="$(mean $name)" 'BEGIN { printf "%.2f", a / b }')
  # shellcheck disable=SC2086
  printf '%-28s %10.3f %10.3f %10s %12s\n' "$label" "$(mean $name)" "$(spread $name)" \
    "$(peak_mb $line)" "$ratio"
done
echo "($pages pages of 1728 x 2200, Group 4; time ratio = recover / command, same run)"

#!/usr/bin/env bash
# faxpage create from a 300-page 1-bit TIFF, beside libtiff's tiffcp -c g4 of the same file, in
# the same run: wall time (hyperfine: a warm-up, then the runs of each command) and peak resident
# memory (GNU time). create runs twice: on one thread (-j 1) and on every core (-j N, the
# machine's cores). Two inputs: Group 4 pages as scanners and fax servers store them, and the
# same pages uncompressed. The load of the machine (uptime) is printed before and after, since
# the figures of -j N hold only for the cores that were free. Usage:
# bench/create_from_tiff.sh [BUILD_DIR] (default build/native); FAXPAGE_BENCH_PAGES sets the page
# count (300), FAXPAGE_BENCH_RUNS the runs per command (5), FAXPAGE_BENCH_JOBS the threads of the
# parallel run (the machine's cores).
set -euo pipefail
build=${1:-build/native}
pages=${FAXPAGE_BENCH_PAGES:-300}
runs=${FAXPAGE_BENCH_RUNS:-5}
jobs=${FAXPAGE_BENCH_JOBS:-$(nproc)}
tool=$(realpath "$build/tools/faxpage")
sample=$(realpath "$build/tools/faxpage-sample-page")
source "$(dirname "$0")/bench_support.sh"
require_programs create_from_tiff hyperfine jq pnmtotiff tiffcp /usr/bin/time nproc

enter_scratch_folder

# One letter-width page of text and drawings at fine resolution, 300 times over.
"$sample" page.pbm
pnmtotiff -g4 -xresolution=204 -yresolution=196 page.pbm >page.tif 2>/dev/null
copies=()
for ((i = 0; i < pages; i++)); do copies+=(page.tif); done
tiffcp "${copies[@]}" g4.tif
tiffcp -c none g4.tif none.tif

echo "load before: $(uptime)"
printf '%-14s %-22s %10s %10s %12s %12s\n' input command "mean s" "± s" "peak MB" "time ratio"
for input in g4 none; do
  size=$(du -m "$input.tif" | cut -f1)
  serial="$tool create --force -j 1 out1.fax $input.tif"
  parallel="$tool create --force -j $jobs outn.fax $input.tif"
  peer="tiffcp -c g4 $input.tif out.tif"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$input.json" \
    -n serial "$serial" -n parallel "$parallel" -n tiffcp "$peer" >/dev/null
  cmp -s out1.fax outn.fax || { echo "create_from_tiff: -j 1 and -j $jobs differ" >&2; exit 1; }
  mean() { hyperfine_mean "$input.json" "$1"; }
  spread() { hyperfine_spread "$input.json" "$1"; }
  ratio() { awk -v a="$(mean "$1")" -v b="$(mean tiffcp)" 'BEGIN { printf "%.2f", a / b }'; }
  row() { # label, shown command, hyperfine name, the command for its peak memory
    printf '%-14s %-22s %10.3f %10.3f %12s %12s\n' "$1" "$2" "$(mean "$3")" "$(spread "$3")" \
      "$(peak_mb $4)" "$(ratio "$3")"
  }
  row "$input ${size} MB" "faxpage create -j 1" serial "$serial"
  row "" "faxpage create -j $jobs" parallel "$parallel"
  row "" "tiffcp -c g4" tiffcp "$peer"
done
echo "load after: $(uptime)"
echo "($pages pages of 1728 x 2200; time ratio = command / tiffcp -c g4, same run; the files of"
echo " -j 1 and -j $jobs are identical byte for byte)"

#!/usr/bin/env bash
# faxpage create from a 300-page 1-bit TIFF, beside libtiff's tiffcp -c g4 of the same file, in
# the same run: wall time (hyperfine: a warm-up, then the runs of one command and of the
# other) and peak resident memory (GNU time). Two inputs: Group 4 pages as scanners and fax servers store them, and the
# same pages uncompressed. Usage: bench/create_from_tiff.sh [BUILD_DIR] (default build/native);
# FAXPAGE_BENCH_PAGES sets the page count (300), FAXPAGE_BENCH_RUNS the runs per command (5).
set -euo pipefail
build=${1:-build/native}
pages=${FAXPAGE_BENCH_PAGES:-300}
runs=${FAXPAGE_BENCH_RUNS:-5}
tool=$(realpath "$build/tools/faxpage")
sample=$(realpath "$build/tools/faxpage-sample-page")
for program in hyperfine jq pnmtotiff tiffcp /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "create_from_tiff: $program is missing (./dev.sh setup)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/faxpage-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# One letter-width page of text and drawings at fine resolution, 300 times over.
"$sample" page.pbm
pnmtotiff -g4 -xresolution=204 -yresolution=196 page.pbm >page.tif 2>/dev/null
copies=()
for ((i = 0; i < pages; i++)); do copies+=(page.tif); done
tiffcp "${copies[@]}" g4.tif
tiffcp -c none g4.tif none.tif

peak_mb() { # the peak resident memory of a command, in MB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}

printf '%-14s %-16s %10s %10s %12s %12s\n' input command "mean s" "± s" "peak MB" "time ratio"
for input in g4 none; do
  size=$(du -m "$input.tif" | cut -f1)
  ours="$tool create --force out.fax $input.tif"
  peer="tiffcp -c g4 $input.tif out.tif"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$input.json" \
    -n faxpage "$ours" -n tiffcp "$peer" >/dev/null
  mean() { jq -r ".results[] | select(.command == \"$1\") | .mean" "$input.json"; }
  spread() { jq -r ".results[] | select(.command == \"$1\") | .stddev" "$input.json"; }
  ratio=$(awk -v a="$(mean faxpage)" -v b="$(mean tiffcp)" 'BEGIN { printf "%.2f", a / b }')
  label="$input ${size} MB"
  printf '%-14s %-16s %10.3f %10.3f %12s %12s\n' "$label" "faxpage create" "$(mean faxpage)" \
    "$(spread faxpage)" "$(peak_mb $ours)" "$ratio"
  printf '%-14s %-16s %10.3f %10.3f %12s %12s\n' "" "tiffcp -c g4" "$(mean tiffcp)" \
    "$(spread tiffcp)" "$(peak_mb $peer)" "1.00"
done
echo "($pages pages of 1728 x 2200; time ratio = faxpage create / tiffcp -c g4, same run)"

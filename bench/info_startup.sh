#!/usr/bin/env bash
# faxpage's start-up and info on a 300-page file, beside libtiff's tiffinfo of a 300-page TIFF of
# the same pages, in the same run: the shared libraries the tool is linked with (ldd), and wall
# time (rounds of hyperfine without a shell, each with a warm-up, the commands in turn) of
# faxpage --version, faxpage info FILE and tiffinfo FILE. Listing pages reads a few bytes of
# each page's header, so what the tool does before it starts (loading its libraries, their
# initialisers) is most of the time. Usage: bench/info_startup.sh [BUILD_DIR] (default
# build/native); FAXPAGE_BENCH_PAGES sets the page count (300), FAXPAGE_BENCH_RUNS the runs of
# each command in a round (100), FAXPAGE_BENCH_ROUNDS the rounds (5).
set -euo pipefail
build=${1:-build/native}
pages=${FAXPAGE_BENCH_PAGES:-300}
runs=${FAXPAGE_BENCH_RUNS:-100}
rounds=${FAXPAGE_BENCH_ROUNDS:-5}
tool=$(realpath "$build/tools/faxpage")
sample=$(realpath "$build/tools/faxpage-sample-page")
source "$(dirname "$0")/bench_support.sh"
require_programs info_startup hyperfine jq pnmtotiff tiffcp tiffinfo ldd

enter_scratch_folder

# One letter-width page of text and drawings at fine resolution, 300 times over.
"$sample" page.pbm
pnmtotiff -g4 -xresolution=204 -yresolution=196 page.pbm >page.tif 2>/dev/null
copies=()
for ((i = 0; i < pages; i++)); do copies+=(page.tif); done
tiffcp "${copies[@]}" pages.tif
"$tool" create pages.fax pages.tif >/dev/null

echo "shared libraries: faxpage $(ldd "$tool" | wc -l), tiffinfo $(ldd "$(command -v tiffinfo)" | wc -l)"
echo "load before: $(uptime)"
# Rounds of hyperfine, the three commands in turn in each, so that a change in the machine's load
# falls on all three alike; each ratio is taken within its round.
for ((round = 1; round <= rounds; round++)); do
  hyperfine -N --style none --warmup 10 --runs "$runs" --export-json "round$round.json" \
    -n version "$tool --version" -n info "$tool info pages.fax" \
    -n tiffinfo "tiffinfo pages.tif" >/dev/null
done
echo "load after: $(uptime)"
# figures NAME: the mean in ms over all rounds, and the median, least and greatest of the
# rounds' ratios to tiffinfo.
figures() {
  for ((round = 1; round <= rounds; round++)); do
    echo "$(hyperfine_mean "round$round.json" "$1") $(hyperfine_mean "round$round.json" tiffinfo)"
  done | awk '{ print $1, $1 / $2 }' | sort -g -k2 | awk '{ mean += $1; ratio[NR] = $2 }
    END { printf "%10.2f %8.2f [%.2f, %.2f]", mean / NR * 1000, ratio[int((NR + 1) / 2)],
          ratio[1], ratio[NR] }'
}
printf '%-20s %10s %s\n' command "mean ms" "ratio to tiffinfo: median [least, greatest] of rounds"
printf '%-20s %s\n' "faxpage --version" "$(figures version)"
printf '%-20s %s\n' "faxpage info FILE" "$(figures info)"
printf '%-20s %s\n' "tiffinfo FILE" "$(figures tiffinfo)"
echo "($pages pages of 1728 x 2200; $rounds rounds of $runs runs of each command)"

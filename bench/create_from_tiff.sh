#!/usr/bin/env bash
# faxpage create from a 300-page 1-bit TIFF, beside libtiff's tiffcp -c g4 of the same file, in
# the same run: wall time and peak resident memory (GNU time). create runs twice: on one thread
# (-j 1) and on every core (-j N, the machine's cores). The three commands take turns, one run
# each per round with the order turned every round, so that the load of a shared machine moves
# all alike; each round gives each command's time over tiffcp's, and the table shows the mean
# time of each, its spread, and the median of the rounds' ratios with their lowest and highest.
# Two inputs: Group 4 pages as scanners and fax servers store them, and the same pages
# uncompressed. The load of the machine (uptime) is printed before and after, since the figures
# of -j N hold only for the cores that were free. Usage:
# bench/create_from_tiff.sh [BUILD_DIR] (default build/native); FAXPAGE_BENCH_PAGES sets the page
# count (300), FAXPAGE_BENCH_RUNS the rounds (5), FAXPAGE_BENCH_JOBS the threads of the parallel
# run (the machine's cores), FAXPAGE_BENCH_CPUS a taskset list of processors to run every command
# on (none: any).
set -euo pipefail
build=${1:-build/native}
pages=${FAXPAGE_BENCH_PAGES:-300}
runs=${FAXPAGE_BENCH_RUNS:-5}
jobs=${FAXPAGE_BENCH_JOBS:-$(nproc)}
tool=$(realpath "$build/tools/faxpage")
sample=$(realpath "$build/tools/faxpage-sample-page")
source "$(dirname "$0")/bench_support.sh"
require_programs create_from_tiff pnmtotiff tiffcp /usr/bin/time nproc

enter_scratch_folder

# One letter-width page of text and drawings at fine resolution, 300 times over.
"$sample" page.pbm
pnmtotiff -g4 -xresolution=204 -yresolution=196 page.pbm >page.tif 2>/dev/null
copies=()
for ((i = 0; i < pages; i++)); do copies+=(page.tif); done
tiffcp "${copies[@]}" g4.tif
tiffcp -c none g4.tif none.tif

pin=()
[[ -n "${FAXPAGE_BENCH_CPUS:-}" ]] && pin=(taskset -c "$FAXPAGE_BENCH_CPUS")
# seconds COMMAND...: the wall time of one run of a command.
seconds() {
  local start end
  start=$(date +%s.%N)
  "${pin[@]}" "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

echo "load before: $(uptime)"
printf '%-14s %-22s %10s %10s %12s %22s\n' input command "mean s" "± s" "peak MB" \
  "time ratio [low, high]"
for input in g4 none; do
  size=$(du -m "$input.tif" | cut -f1)
  commands=("$tool create --force -j 1 out1.fax $input.tif"
    "$tool create --force -j $jobs outn.fax $input.tif"
    "tiffcp -c g4 $input.tif out.tif")
  for c in "${commands[@]}"; do $c >/dev/null; done # a warm-up of each
  : >"$input.times"
  for ((round = 0; round < runs; round++)); do
    for ((turn = 0; turn < 3; turn++)); do
      c=$(((round + turn) % 3))
      # shellcheck disable=SC2086
      echo "$round $c $(seconds ${commands[$c]})" >>"$input.times"
    done
  done
  cmp -s out1.fax outn.fax || { echo "create_from_tiff: -j 1 and -j $jobs differ" >&2; exit 1; }
  row() { # label, shown command, command index
    # shellcheck disable=SC2086
    awk -v c="$3" -v label="$1" -v shown="$2" -v peak="$(peak_mb ${commands[$3]})" '
      { t[$1, $2] = $3; rounds[$1] = 1 }
      END {
        n = 0; sum = 0; sq = 0
        for (r in rounds) { x = t[r, c]; sum += x; sq += x * x; ratio[n++] = x / t[r, 2] }
        mean = sum / n; sd = sqrt((sq / n - mean * mean) > 0 ? sq / n - mean * mean : 0)
        for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (ratio[j] < ratio[i]) {
          tmp = ratio[i]; ratio[i] = ratio[j]; ratio[j] = tmp }
        median = n % 2 ? ratio[(n - 1) / 2] : (ratio[n / 2 - 1] + ratio[n / 2]) / 2
        printf "%-14s %-22s %10.3f %10.3f %12s %10.2f [%.2f, %.2f]\n", label, shown, mean, sd,
          peak, median, ratio[0], ratio[n - 1]
      }' "$input.times"
  }
  row "$input ${size} MB" "faxpage create -j 1" 0
  row "" "faxpage create -j $jobs" 1
  row "" "tiffcp -c g4" 2
done
echo "load after: $(uptime)"
echo "($pages pages of 1728 x 2200; time ratio = command / tiffcp -c g4 in the same round, the"
echo " median of $runs rounds; the files of -j 1 and -j $jobs are identical byte for byte)"

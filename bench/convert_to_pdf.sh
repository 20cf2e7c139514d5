#!/usr/bin/env bash
# faxpage convert of a folder of fax page files to PDF, on 1 thread and on 2, 4, 8 and every
# core, beside tiff2pdf run file by file over the same pages as Group 4 TIFFs, in the same run
# (hyperfine: a warm-up, then the runs of each command); then the two whole-process figures of
# the parallel page loop: check of a 300-page file on every core beside libtiff's single-core
# decode of the same pages (tiffinfo -D), and check on 1 thread beside it; and convert of that
# one file to PDF on 1 thread and on every core (the pages of one file shared out).
# Usage: bench/convert_to_pdf.sh [BUILD_DIR] (default build/native); FAXPAGE_BENCH_FILES sets
# the number of files (120), FAXPAGE_BENCH_FILE_PAGES their pages (10), FAXPAGE_BENCH_RUNS the
# runs per command (5). Timings taken while other work loads the machine are noisy: the load
# average is printed beside them.
set -euo pipefail
build=${1:-build/native}
files=${FAXPAGE_BENCH_FILES:-120}
filePages=${FAXPAGE_BENCH_FILE_PAGES:-10}
runs=${FAXPAGE_BENCH_RUNS:-5}
tool=$(realpath "$build/tools/faxpage")
for program in hyperfine jq gs tiff2pdf tiffcp tiffinfo; do
  command -v "$program" >/dev/null || { echo "convert_to_pdf: $program is missing (./dev.sh setup)" >&2; exit 1; }
done
cores=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/faxpage-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Pages of real text, rendered by ghostscript at fine resolution, each different.
for ((p = 1; p <= filePages; p++)); do
  cat >"text$p.ps" <<PS
/Times-Roman findfont $((9 + p % 4)) scalefont setfont
0 1 58 { /i exch def 36 772 i 13 mul sub moveto
(Page $p of a fax: the quick brown fox jumps over the lazy dog, 0123456789.) show
i $p mul 10 string cvs show } for showpage
PS
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r204x196 -g1728x2292 \
    -sOutputFile="text$p.pbm" "text$p.ps"
done
"$tool" create one.fax text*.pbm
mkdir archive
for ((i = 1; i <= files; i++)); do cp one.fax "archive/fax$i.fax"; done
# The same pages as Group 4 TIFFs (their data unchanged), for tiff2pdf.
"$tool" convert archive -o tif/%f.tif
pages=$((files * filePages))

t2p='for f in tif/*.tif; do b=${f##*/}; tiff2pdf -o "t2p/${b%.tif}.pdf" "$f"; done'
commands=(-n tiff2pdf "mkdir -p t2p && $t2p")
jobsList=(1 2 4 8)
((cores > 8)) && jobsList+=("$cores")
for jobs in "${jobsList[@]}"; do
  commands+=(-n "convert -j $jobs" "$tool convert archive -o pdf$jobs/%f.pdf -j $jobs")
done
echo "load before: $(uptime)"
hyperfine --style none --warmup 1 --runs "$runs" --export-json convert.json "${commands[@]}" \
  >/dev/null
echo "load after:  $(uptime)"
mean() { jq -r ".results[] | select(.command == \"$2\") | .mean" "$1"; }
spread() { jq -r ".results[] | select(.command == \"$2\") | .stddev" "$1"; }
# Processor time (user + system, mean over the runs): what the work costs, less moved by the
# machine's load than wall time.
cpu() { jq -r ".results[] | select(.command == \"$2\") | (.user + .system)" "$1"; }

# The PDFs are what tiff2pdf's are made of: every image's stream is a page's Group 4 data.
pdfimages -list pdf1/fax1.pdf | awk 'NR > 2 && $9 != "ccitt" { bad = 1 } END { exit bad }'

base=$(mean convert.json tiff2pdf)
one=$(mean convert.json "convert -j 1")
printf '\n%s files of %s pages (%s pages of 1728 x 2292), %s cores\n' "$files" "$filePages" \
  "$pages" "$cores"
baseCpu=$(cpu convert.json tiff2pdf)
printf '%-16s %9s %8s %10s %11s %9s %10s %10s %10s\n' command "mean s" "± s" "pages/s" \
  "/ tiff2pdf" "cpu s" "cpu ratio" speed-up "of linear"
printf '%-16s %9.3f %8.3f %10.0f %11s %9.3f %10s\n' tiff2pdf "$base" \
  "$(spread convert.json tiff2pdf)" "$(awk -v t="$base" -v n="$pages" 'BEGIN { print n / t }')" \
  1.00 "$baseCpu" 1.00
for jobs in "${jobsList[@]}"; do
  name="convert -j $jobs"
  t=$(mean convert.json "$name")
  awk -v name="$name" -v t="$t" -v s="$(spread convert.json "$name")" -v n="$pages" \
    -v base="$base" -v one="$one" -v jobs="$jobs" -v c="$(cpu convert.json "$name")" \
    -v baseCpu="$baseCpu" 'BEGIN {
      printf "%-16s %9.3f %8.3f %10.0f %11.2f %9.3f %10.2f %10.2f %9.0f%%\n", name, t, s, n / t,
        t / base, c, c / baseCpu, one / t, 100 * one / t / jobs }'
done
echo "(/ tiff2pdf = wall time of the command / wall time of tiff2pdf over the same pages, same"
echo " run; cpu = user + system seconds; speed-up = wall time on 1 thread / on N; of linear ="
echo " speed-up / N. convert flushes every output to disk before renaming it into place, as"
echo " extract does; tiff2pdf does not.)"

# check of 300 pages on every core, and on one, beside libtiff decoding the same pages on one.
checkPages=300
list=()
for ((i = 0; i < checkPages / filePages; i++)); do list+=(archive/fax1.fax); done
"$tool" create big.fax "${list[@]}"
"$tool" convert big.fax -o big.tif >/dev/null
echo
echo "load before: $(uptime)"
hyperfine --style none --warmup 1 --runs "$runs" --export-json check.json \
  -n "tiffinfo -D" "tiffinfo -D big.tif" \
  -n "check -j $cores" "$tool check big.fax" \
  -n "check -j 1" "$tool check big.fax -j 1" \
  -n "convert -j $cores" "$tool convert big.fax -o big-all.pdf" \
  -n "convert -j 1" "$tool convert big.fax -o big-one.pdf -j 1" >/dev/null
echo "load after:  $(uptime)"
libtiff=$(mean check.json "tiffinfo -D")
printf '\n%-22s %9s %8s %16s\n' "$checkPages pages" "mean s" "± s" "/ tiffinfo -D"
for name in "tiffinfo -D" "check -j $cores" "check -j 1" "convert -j $cores" "convert -j 1"; do
  t=$(mean check.json "$name")
  printf '%-22s %9.3f %8.3f %16.2f\n' "$name" "$t" "$(spread check.json "$name")" \
    "$(awk -v t="$t" -v b="$libtiff" 'BEGIN { print t / b }')"
done
echo "(tiffinfo -D: libtiff decoding every page of the same Group 4 data on one core;"
echo " convert: the one file to one PDF, its pages spread over the threads)"

#!/usr/bin/env bash
# faxpage convert of a folder of fax page files to PDF, on 1 thread and on 2, 4, 8 and every
# core, and to PDF/A (--pdfa) on every core, beside tiff2pdf run file by file over the same
# pages as Group 4 TIFFs, in the same run, with the sizes of the PDFs and the PDF/As; then the
# whole-process figures of
# the parallel page loop: check of a 300-page file on every core beside libtiff's single-core
# decode of the same pages (tiffinfo -D), and check on 1 thread beside it; and convert of that
# one file to PDF on 1 thread and on every core (the pages of one file shared out).
# Each set of commands is timed in rounds (hyperfine: a warm-up, then the runs of each command),
# the order of the commands reversed every other round so that a change in the machine's load
# weighs on all of them alike; ratios are taken within each round and their median is reported
# with the lowest and highest.
# Usage: bench/convert_to_pdf.sh [BUILD_DIR] (default build/native); FAXPAGE_BENCH_FILES sets
# the number of files (120), FAXPAGE_BENCH_FILE_PAGES their pages (10), FAXPAGE_BENCH_ROUNDS
# the rounds (3), FAXPAGE_BENCH_RUNS the runs per command and round (3). Timings taken while
# other work loads the machine are noisy: the load average is printed beside them.
set -euo pipefail
build=${1:-build/native}
files=${FAXPAGE_BENCH_FILES:-120}
filePages=${FAXPAGE_BENCH_FILE_PAGES:-10}
rounds=${FAXPAGE_BENCH_ROUNDS:-3}
runs=${FAXPAGE_BENCH_RUNS:-3}
tool=$(realpath "$build/tools/faxpage")
source "$(dirname "$0")/bench_support.sh"
require_programs convert_to_pdf hyperfine gs tiff2pdf tiffcp tiffinfo pdfimages /usr/bin/python3
cores=$(nproc)

enter_scratch_folder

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

# Times the named commands ("name" "command" ...) in rounds into PREFIX-ROUND.json.
timed_rounds() {
  local prefix=$1
  shift
  local forward=("$@") backward=() i r
  for ((i = ${#forward[@]} - 2; i >= 0; i -= 2)); do backward+=("${forward[i]}" "${forward[i + 1]}"); done
  echo "load before: $(uptime)"
  for ((r = 1; r <= rounds; r++)); do
    local order=("${forward[@]}")
    ((r % 2 == 0)) && order=("${backward[@]}")
    local args=()
    for ((i = 0; i < ${#order[@]}; i += 2)); do args+=(-n "${order[i]}" "${order[i + 1]}"); done
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$prefix-$r.json" "${args[@]}" \
      >/dev/null 2>&1
  done
  echo "load after:  $(uptime)"
}

# Prints, per command, the median over the rounds of: wall time, pages per second, wall time
# over the base command's in the same round (with the lowest and highest), processor time
# (user + system: what the work costs, less moved by the load than wall time), and for
# "NAME -j N" commands the speed-up over "NAME -j 1" in the same round and its share of linear.
summary() {
  /usr/bin/python3 - "$@" <<'PY'
import json, re, statistics, sys
prefix, rounds, pages, base = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
names, wall, cpu = [], {}, {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"{prefix}-{r}.json"))["results"]:
        name = result["command"]
        if name not in wall:
            names.append(name)
            wall[name], cpu[name] = [], []
        wall[name].append(result["mean"])
        cpu[name].append(result["user"] + result["system"])
def jobs(name):
    m = re.fullmatch(r"(.*) -j (\d+)", name)
    return (m.group(1), int(m.group(2))) if m else (None, None)
order = [base] + [n for n in names if n != base]
print(f"{'command':<18} {'wall s':>8} {'pages/s':>8} {'/ ' + base:>16} {'(low-high)':>12} "
      f"{'cpu s':>7} {'speed-up':>9} {'of linear':>10}")
for name in order:
    ratios = [t / b for t, b in zip(wall[name], wall[base])]
    line = (f"{name:<18} {statistics.median(wall[name]):8.3f} "
            f"{pages / statistics.median(wall[name]):8.0f} {statistics.median(ratios):16.2f} "
            f"{'(%.2f-%.2f)' % (min(ratios), max(ratios)):>12} {statistics.median(cpu[name]):7.3f}")
    stem, n = jobs(name)
    one = f"{stem} -j 1"
    if stem is not None and one in wall:
        speedups = [o / t for o, t in zip(wall[one], wall[name])]
        s = statistics.median(speedups)
        line += f" {s:9.2f} {100 * s / n:9.0f}%"
    print(line)
PY
}

t2p='for f in tif/*.tif; do b=${f##*/}; tiff2pdf -o "t2p/${b%.tif}.pdf" "$f"; done'
# tiff2pdf is one process per file: on every core, as many at once under xargs -P.
t2pAll="mkdir -p t2px && printf '%s\\n' tif/*.tif | xargs -P $cores -n 1 sh -c "
t2pAll+="'b=\${1##*/}; tiff2pdf -o \"t2px/\${b%.tif}.pdf\" \"\$1\"' tiff2pdf"
commands=(tiff2pdf "mkdir -p t2p && $t2p" "tiff2pdf -P $cores" "$t2pAll")
jobsList=(1 2 4 8)
((cores > 8)) && jobsList+=("$cores")
for jobs in "${jobsList[@]}"; do
  commands+=("convert -j $jobs" "$tool convert archive -o pdf$jobs/%f.pdf -j $jobs")
done
commands+=("pdfa -j $cores" "$tool convert archive -o pdfa/%f.pdf --pdfa -j $cores")
timed_rounds convert "${commands[@]}"

# The PDFs are what tiff2pdf's are made of: every image's stream is a page's Group 4 data.
pdfimages -list pdf1/fax1.pdf | awk 'NR > 2 && $9 != "ccitt" { bad = 1 } END { exit bad }'

printf '\n%s files of %s pages (%s pages of 1728 x 2292), %s cores, %s rounds of %s runs\n' \
  "$files" "$filePages" "$pages" "$cores" "$rounds" "$runs"
summary convert "$rounds" "$pages" tiff2pdf
echo "(/ tiff2pdf: wall time over tiff2pdf's over the same pages in the same round; speed-up:"
echo " wall time on 1 thread over that on N; of linear: speed-up / N. convert decodes every page"
echo " to find damage before passing its data on, and flushes every output to disk before"
echo " renaming it into place, as extract does; tiff2pdf copies the strips without decoding."
echo " pdfa: convert --pdfa, the same pages as PDF/A-1b.)"
plainBytes=$(cat pdf1/*.pdf | wc -c)
pdfaBytes=$(cat pdfa/*.pdf | wc -c)
printf 'PDF: %s bytes in %s files; PDF/A: %s bytes (%+d bytes a file, %.4f times the PDF)\n' \
  "$plainBytes" "$files" "$pdfaBytes" $(((pdfaBytes - plainBytes) / files)) \
  "$(/usr/bin/python3 -c "print($pdfaBytes / $plainBytes)")"

# check of 300 pages on every core, and on one, beside libtiff decoding the same pages on one;
# convert of the same file.
checkPages=300
list=()
for ((i = 0; i < checkPages / filePages; i++)); do list+=(archive/fax1.fax); done
"$tool" create big.fax "${list[@]}"
"$tool" convert big.fax -o big.tif >/dev/null
echo
timed_rounds check "tiffinfo -D" "tiffinfo -D big.tif" "tiff2pdf" "tiff2pdf -o big-t2p.pdf big.tif" \
  "check -j $cores" "$tool check big.fax" "check -j 1" "$tool check big.fax -j 1" \
  "convert -j $cores" "$tool convert big.fax -o big-all.pdf" \
  "convert -j 1" "$tool convert big.fax -o big-one.pdf -j 1"
printf '\n%s pages in one file, %s rounds of %s runs\n' "$checkPages" "$rounds" "$runs"
summary check "$rounds" "$checkPages" "tiffinfo -D"
echo "(tiffinfo -D: libtiff decoding every page of the same Group 4 data on one core;"
echo " convert: the one file to one PDF, its pages spread over the threads)"

# Peak memory of convert to one PDF and one TIFF (every core) as the page count grows: the
# pages stream through, so only the PDF's outline of its pages grows with their number.
# FAXPAGE_BENCH_MEMORY_PAGES sets the counts (1000 10000 32767: the most pages a file holds).
echo
printf '%8s %10s %10s %12s\n' pages "PDF MB" "TIFF MB" "PDF size MB"
"$tool" create seven.fax text1.pbm text2.pbm text3.pbm text4.pbm text5.pbm text6.pbm text7.pbm
for count in ${FAXPAGE_BENCH_MEMORY_PAGES:-1000 10000 32767}; do
  list=()
  for ((i = 0; i < count / filePages; i++)); do list+=(archive/fax1.fax); done
  ((count % filePages == 7)) && list+=(seven.fax)
  "$tool" create many.fax "${list[@]}"
  pdfMb=$(peak_mb "$tool" convert many.fax -o many.pdf)
  tiffMb=$(peak_mb "$tool" convert many.fax -o many.tif)
  printf '%8s %10s %10s %12s\n' "$("$tool" info many.fax | grep -c '^page')" "$pdfMb" "$tiffMb" \
    "$(($(stat -c %s many.pdf) / 1000000))"
  rm -f many.fax many.pdf many.tif
done

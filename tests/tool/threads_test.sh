#!/usr/bin/env bash
# faxpage create, check, convert and extract (with text read) run as processes on every core, as people run them: built
# with ThreadSanitizer, a data race in the tool or its libraries ends the run with the race's
# report and a failing status. In other builds the runs still have to succeed.
# Usage: threads_test.sh FAXPAGE
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}halt_on_error=1:exitcode=66"

# Pages of bars and dots, each a little different, as raw PBM.
python3 - <<'PAGES'
for n in range(16):
    width, height = 1728, 240 + 8 * n
    row_bytes = width // 8
    rows = bytearray()
    for y in range(height):
        for x in range(row_bytes):
            rows.append(0xF0 if (x + y // (3 + n % 4)) % (5 + n % 3) == 0 else 0x00)
    with open(f"page{n:02d}.pbm", "wb") as out:
        out.write(b"P4\n%d %d\n" % (width, height) + bytes(rows))
PAGES

run() {
  echo "== faxpage $*"
  "$tool" "$@"
}

run create a.fax page*.pbm
run create b.fax page*.pbm --g3 --standard
run add b.fax page0*.pbm
run check a.fax b.fax
run convert a.fax b.fax -o pdf/%f.pdf
run convert a.fax b.fax -o tif/%f.tif
run convert a.fax b.fax -o png/%f-%03d.png
run extract b.fax all -o b-%02d.pbm
# Text read on several engines loaded at once, each with the orientation data too.
run extract a.fax 1-6 -o ocr.pdf --ocr --auto-rotate -j 6
test -s pdf/a.pdf && test -s pdf/b.pdf && test -s tif/b.tif && test -s png/b-024.png
test -s b-24.pbm && test -s ocr.pdf
# Every hidden file was put in place or removed.
if find . -name '.faxpage-*' | grep .; then
  echo "hidden files were left behind" >&2
  exit 1
fi

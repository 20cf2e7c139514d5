#!/usr/bin/env bash
# The faxpage tool on a sample it makes itself: draws a fax letter, stores it as a two-page fax
# page file (page 1 Group 3 at standard resolution, page 2 Group 4 at fine resolution), lists
# the file, extracts page 2 to PNG, writes a contact sheet and checks the file.
#   bash tools/demo.sh BUILD_DIR      (./dev.sh demo runs it with build/native)
set -euo pipefail

build=$(cd "${1:-build/native}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/out/demo
faxpage=$build/tools/faxpage

run() {
  printf '$ faxpage %s\n' "$*" | sed "s|$out/||g"
  "$faxpage" "$@"
}

mkdir -p "$out"
rm -f "$out/sample.pbm" "$out/sample.fax" "$out/page-2.png" "$out/contact-sheet.png"

"$build/tools/faxpage-sample-page" "$out/sample.pbm"
cd "$out"
run create sample.fax sample.pbm --g3 --standard
run add sample.fax sample.pbm --g4 --fine
run info sample.fax
run extract sample.fax 2 -o page-2.png
run thumbs sample.fax -o contact-sheet.png
run check sample.fax

cat <<DONE

The demo's files are in $out:
  sample.pbm          the page the demo drew (1728 x 2200 pixels)
  sample.fax          the two-page fax page file made of it
  page-2.png          page 2 extracted again
  contact-sheet.png   both pages in cells of one size, at their true aspect ratio
DONE

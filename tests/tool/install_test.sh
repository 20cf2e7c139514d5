#!/usr/bin/env bash
# cmake --install of the build into a scratch prefix: the tool runs from there, man finds and
# formats its manual page, and the bash completion completes commands, options and page words.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/faxpage-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

"$prefix/bin/faxpage" --version | grep -q '^faxpage ' || fail "the installed tool does not run"

# PDF is written by the module and read by the helper program installed beside the library, and
# the tool itself loads neither poppler nor qpdf: a fax page goes out to PDF and comes back
# with the same pixels.
! ldd "$prefix/bin/faxpage" | grep -E 'poppler|qpdf|tesseract' ||
  fail "the installed tool loads poppler, qpdf or tesseract"
pdfwork=$(mktemp -d /tmp/faxpage-install-pdf-XXXXXX)
trap 'rm -rf "$prefix" "$pdfwork"' EXIT
printf 'P1\n16 4\n%s\n' "1111000011110000 0000111100001111 1111000011110000 0000111100001111" |
  tr ' ' '\n' >"$pdfwork/page.pbm"
(
  cd "$pdfwork"
  "$prefix/bin/faxpage" create page.fax page.pbm >/dev/null
  "$prefix/bin/faxpage" extract page.fax 1 -o page.pdf
  "$prefix/bin/faxpage" create back.fax page.pdf >/dev/null
  "$prefix/bin/faxpage" extract page.fax 1 -o one.pbm
  "$prefix/bin/faxpage" extract back.fax 1 -o two.pbm
  cmp -s one.pbm two.pbm
) || fail "a page written to PDF and read back by the installed tool is not the same"
# Text is read by the module installed beside the library (tesseract loaded only then).
(cd "$pdfwork" && "$prefix/bin/faxpage" text page.fax --json | grep -q '"read": true') ||
  fail "the installed tool cannot read the text of a page"

# man finds the page through the prefix's man folder, and it formats without warnings.
page=$(MANPATH="$prefix/share/man" man -w faxpage) || fail "man -w faxpage finds nothing"
[[ $page == "$prefix/share/man/man1/faxpage.1"* ]] || fail "man found $page"
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[[ -z $warnings ]] || fail "the manual page has formatting warnings: $warnings"
text=$(MANPATH="$prefix/share/man" MANPAGER=cat MANWIDTH=100 man faxpage 2>/dev/null)
# Every command of the tool's own help is described, and so is every option it accepts.
for command in $("$prefix/bin/faxpage" --help | sed -n 's/^  faxpage \([a-z]*\) .*/\1/p'); do
  grep -q "^ *$command " <<<"$text" || fail "the manual page does not describe $command"
  for option in $("$prefix/bin/faxpage" "$command" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "the manual page does not mention $option ($command)"
  done
done

# The completion, as bash-completion loads it.
completion="$prefix/share/bash-completion/completions/faxpage"
[[ -f $completion ]] || fail "no completion installed at $completion"
work=$(mktemp -d /tmp/faxpage-complete-XXXXXX)
trap 'rm -rf "$prefix" "$pdfwork" "$work"' EXIT
touch "$work/memo.fax" "$work/scan.png"
complete_words() {
  (
    cd "$work"
    # shellcheck disable=SC1091
    source /usr/share/bash-completion/bash_completion
    # shellcheck disable=SC1090
    source "$completion"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _faxpage faxpage "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  )
}
expect_completion() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  [[ $got == "$want" ]] || fail "completing '$*': got '$got', want '$want'"
}
expect_completion "extract " faxpage ex
expect_completion "check convert create " faxpage -q c
expect_completion "--in-place " faxpage add memo.fax --in
expect_completion "--json " faxpage info --j
expect_completion "memo.fax " faxpage info m
expect_completion "all last " faxpage extract memo.fax ""
expect_completion "scan.png " faxpage extract memo.fax 1 -o s
expect_completion "pam pbm pdf pgm png ppm " faxpage extract memo.fax 1 -o - --format p
expect_completion "all last " faxpage extract --format pbm memo.fax ""
expect_completion "recover " faxpage rec
expect_completion "--report " faxpage recover memo.fax --rep
expect_completion "memo.fax " faxpage recover memo.fax -o out.fax --report m
expect_completion "--auto-rotate " faxpage text memo.fax --au
expect_completion "all last " faxpage text --lang eng memo.fax ""
echo "install_test: ok"

#!/usr/bin/env bash
# Checks the export and import tables of the Windows build with the toolchain's objdump:
#   check_dll_tables.sh BIN_DIR
# BIN_DIR holds faxfilter.dll, faxhostkernel.dll, faxcodec.dll and faxpage-host.exe.
#
# The ordinals below are the interface with the host toolkit; they are written down here a
# second time, apart from the .def files, so that a slip in either shows up. For every export
# the check also compares its address with the address of the function of that name, so an
# ordinal bound to the wrong function is caught even where no name is exported (the build keeps
# the symbol tables of the DLLs; a stripped DLL fails the check).
set -euo pipefail

bin=${1:?usage: check_dll_tables.sh BIN_DIR}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
nm=${NM:-i686-w64-mingw32-nm}

# ordinal name symbol
FILTER_TABLE="1 DllMain _DllMain@12
100 fltInfo _fltInfo
101 fltLoad _fltLoad
102 fltSave _fltSave
103 fltDeletePage _fltDeletePage"
HOSTKERNEL_TABLE="166 hostCountTable _hostCountTable
188 hostClose _hostClose
189 hostOpen _hostOpen
190 hostRead _hostRead
191 hostSeek _hostSeek
192 hostWrite _hostWrite
193 hostAllocate _hostAllocate
194 hostRelease _hostRelease
195 hostBitmapAllocate _hostBitmapAllocate
196 hostBitmapRelease _hostBitmapRelease"
CODEC_TABLE="200 codecLoadPage _codecLoadPage
201 codecSavePage _codecSavePage"

failures=0
ok() { printf '  ok   %s\n' "$*"; }
mismatch() {
  printf '  FAIL %s\n' "$*"
  failures=$((failures + 1))
}

# "ordinal rva" for every export address that is not empty, from objdump -p.
export_addresses() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { table = 1; next }
    table && /^$/ { table = 0 }
    table && match($0, /\+base\[ *[0-9]+\] +[0-9a-fA-F]+/) {
      split(substr($0, RSTART, RLENGTH), parts, /[][ ]+/)
      if (parts[3] !~ /^0+$/) print parts[2], parts[3]
    }'
}

# "ordinal name" for every exported name.
export_names() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF }
    /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^$/ { names = 0 }
    names && match($0, /^\t\[ *[0-9]+\] /) {
      index_text = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", index_text)
      print index_text + base, substr($0, RSTART + RLENGTH)
    }'
}

# "dll ordinal-or-hint name" for every import; name is <none> for an import by ordinal.
imports() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    dll && /^\tvma:/ { next }
    dll && /^$/ { dll = "" }
    dll && NF >= 3 { print dll, $2, $3 }'
}

# (The awk programs read their whole input: leaving early would fail the pipeline.)
image_base() { "$objdump" -p "$1" | awk '/^ImageBase/ && !done { print $2; done = 1 }'; }

symbol_address() { "$nm" "$1" | awk -v s="$2" '$3 == s && $2 == "T" && !done { print $1; done = 1 }'; }

# check_exports FILE DLL TABLE NAMED: the export addresses are exactly the ordinals of TABLE,
# each at the address of its function, and the names exported are exactly TABLE's names, each
# at its ordinal (NAMED=yes), or none at all (NAMED=no).
check_exports() {
  local file=$1 dll=$2 table=$3 named=$4
  local expected actual base ordinal name symbol rva address
  expected=$table
  actual=$(export_addresses "$file")
  if [[ $(awk '{ print $1 }' <<<"$expected" | sort -n) == $(awk '{ print $1 }' <<<"$actual" | sort -n) ]]; then
    ok "$dll exports ordinals" $(awk '{ print $1 }' <<<"$expected")
  else
    mismatch "$dll exports ordinals" $(awk '{ print $1 }' <<<"$actual") "instead of" \
      $(awk '{ print $1 }' <<<"$expected")
  fi
  base=$(image_base "$file")
  while read -r ordinal name symbol; do
    [[ -n "$ordinal" ]] || continue
    rva=$(awk -v o="$ordinal" '$1 == o { print $2 }' <<<"$actual")
    address=$(symbol_address "$file" "$symbol")
    if [[ -n "$rva" && -n "$address" && $((0x$base + 0x$rva)) -eq $((0x$address)) ]]; then
      ok "$dll ordinal $ordinal is $name"
    else
      mismatch "$dll ordinal $ordinal is not $name (export RVA '${rva}', $symbol at '${address}')"
    fi
  done <<<"$expected"
  local names wanted
  names=$(export_names "$file" | sort)
  if [[ $named == yes ]]; then
    wanted=$(awk '{ print $1, $2 }' <<<"$expected" | sort)
    if [[ "$names" == "$wanted" ]]; then
      ok "$dll exports the names" $(awk '{ print $2 }' <<<"$wanted")", each at its ordinal"
    else
      mismatch "$dll exports the names [$(tr '\n' ' ' <<<"$names")] instead of [$(tr '\n' ' ' <<<"$wanted")]"
    fi
  elif [[ -z "$names" ]]; then
    ok "$dll exports no names"
  else
    mismatch "$dll exports names: $(tr '\n' ' ' <<<"$names")"
  fi
}

# check_imports FILE ALLOWED_DLLS...: FILE imports from no other DLL, and imports from the
# project's own libraries only by ordinal, and only ordinals they export.
check_imports() {
  local file=$1
  shift
  local label table dll ordinal name allowed
  label=$(basename "$file")
  table=$(imports "$file")
  for dll in $(awk '{ print $1 }' <<<"$table" | sort -u); do
    allowed=no
    for name in "$@"; do [[ $dll == "$name" ]] && allowed=yes; done
    if [[ $allowed == yes ]]; then ok "$label imports from $dll"; else mismatch "$label imports from $dll"; fi
  done
  while read -r dll ordinal name; do
    case $dll in
      faxhostkernel.dll | faxcodec.dll) ;;
      *) continue ;;
    esac
    if [[ $name != "<none>" ]]; then
      mismatch "$label imports $name from $dll by name"
    elif ! export_addresses "$bin/$dll" | awk -v o="$ordinal" '$1 == o { found = 1 } END { exit !found }'; then
      mismatch "$label imports ordinal $ordinal, which $dll does not export"
    fi
  done <<<"$table"
  local by_ordinal
  by_ordinal=$(awk '($1 == "faxhostkernel.dll" || $1 == "faxcodec.dll") && $3 == "<none>" { print $1 "@" $2 }' <<<"$table" | sort -t@ -k1,1 -k2n | tr '\n' ' ')
  [[ -z "$by_ordinal" ]] || ok "$label imports by ordinal only: $by_ordinal"
}

# requires_import FILE DLL ORDINAL-OR-NAME WHY
requires_import() {
  local file=$1 dll=$2 what=$3 why=$4
  if imports "$file" | awk -v d="$dll" -v w="$what" '$1 == d && ($3 == w || ($3 == "<none>" && $2 == w)) { found = 1 } END { exit !found }'; then
    ok "$(basename "$file") imports $what from $dll ($why)"
  else
    mismatch "$(basename "$file") does not import $what from $dll ($why)"
  fi
}

for file in faxfilter.dll faxhostkernel.dll faxcodec.dll faxpage-host.exe; do
  [[ -e "$bin/$file" ]] || { echo "missing: $bin/$file" >&2; exit 1; }
done

echo "faxhostkernel.dll"
check_exports "$bin/faxhostkernel.dll" faxhostkernel.dll "$HOSTKERNEL_TABLE" no
check_imports "$bin/faxhostkernel.dll" kernel32.dll msvcrt.dll

echo "faxcodec.dll"
check_exports "$bin/faxcodec.dll" faxcodec.dll "$CODEC_TABLE" no
check_imports "$bin/faxcodec.dll" kernel32.dll msvcrt.dll faxhostkernel.dll
requires_import "$bin/faxcodec.dll" faxhostkernel.dll 195 "hostBitmapAllocate, for loaded pages"

echo "faxfilter.dll"
check_exports "$bin/faxfilter.dll" faxfilter.dll "$FILTER_TABLE" yes
if export_addresses "$bin/faxfilter.dll" | awk '$1 >= 2 && $1 <= 99 { found = 1 } END { exit !found }'; then
  mismatch "faxfilter.dll exports something at ordinals 2 to 99"
else
  ok "faxfilter.dll ordinals 2 to 99 are empty"
fi
check_imports "$bin/faxfilter.dll" kernel32.dll msvcrt.dll faxhostkernel.dll faxcodec.dll
requires_import "$bin/faxfilter.dll" kernel32.dll lstrcpyA "the compression name"
requires_import "$bin/faxfilter.dll" faxhostkernel.dll 190 "hostRead"
requires_import "$bin/faxfilter.dll" faxhostkernel.dll 191 "hostSeek"
requires_import "$bin/faxfilter.dll" faxcodec.dll 200 "codecLoadPage, for fltLoad"
requires_import "$bin/faxfilter.dll" faxcodec.dll 201 "codecSavePage, for fltSave"
requires_import "$bin/faxfilter.dll" faxhostkernel.dll 166 "hostCountTable, for the thumbnail"

echo "faxpage-host.exe"
check_imports "$bin/faxpage-host.exe" kernel32.dll msvcrt.dll faxhostkernel.dll
requires_import "$bin/faxpage-host.exe" kernel32.dll LoadLibraryA "it loads the filter library"
requires_import "$bin/faxpage-host.exe" kernel32.dll GetProcAddress "it finds the entry points"

if ((failures)); then
  echo "DLL tables: $failures mismatch(es)"
  exit 1
fi
echo "DLL tables: all as expected"

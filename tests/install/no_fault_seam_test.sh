#!/usr/bin/env bash
# What cmake --install puts in a prefix carries no fault seam: no installed file names the test
# host kernel's seam (its functions or the FAXPAGE_HOST_FAULTS variable) or the test library's
# pauses in a commit (FAXPAGE_TEST_PAUSE_BEFORE_COMMIT, FAXPAGE_TEST_PAUSE_IN_WRITE_BACK,
# FAXPAGE_TEST_PAUSE_IN_APPENDS), and a plan of faults
# in the environment changes nothing the installed tool does. The test host kernel of the same
# build is checked to hold those names, so that the search is known to find them.
# Usage: no_fault_seam_test.sh BUILD_DIR TEST_HOST_KERNEL
set -euo pipefail
build=$1
test_kernel=$2
prefix=$(mktemp -d /tmp/faxpage-seam-XXXXXX)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "no_fault_seam_test: $*" >&2
  exit 1
}

seam='InjectFault|ResetFaults|OpenHandleCount|LiveAllocationCount|FAXPAGE_HOST_FAULTS|FAXPAGE_TEST_PAUSE_BEFORE_COMMIT|FAXPAGE_TEST_PAUSE_IN_WRITE_BACK|FAXPAGE_TEST_PAUSE_IN_APPENDS'
strings -a "$test_kernel" | grep -E "$seam" >/dev/null ||
  fail "the test host kernel $test_kernel does not name its seam: the search below finds nothing"

cmake --install "$build" --prefix "$prefix" >/dev/null
checked=0
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
  checked=$((checked + 1))
  if found=$(strings -a "$file" | grep -Eo "$seam" | sort -u | tr '\n' ' ') && [[ -n $found ]]; then
    fail "${file#"$prefix"/} names the fault seam: $found"
  fi
  if nm -D --defined-only "$file" 2>/dev/null | grep -E "$seam|hostkernel" >/dev/null; then
    fail "${file#"$prefix"/} exports the fault seam"
  fi
done < <(find "$prefix" -type f -print0)
((checked >= 4)) || fail "only $checked installed programs and libraries found under $prefix"

# The installed tool, told to fail every write and to read short, works as without.
work=$prefix/work
mkdir "$work"
printf 'P1\n16 2\n%s\n%s\n' "$(printf '1 %.0s' {1..16})" "$(printf '0 %.0s' {1..16})" >"$work/a.pbm"
FAXPAGE_HOST_FAULTS=write:1-100000,open:1-100 "$prefix/bin/faxpage" create "$work/a.fax" \
  "$work/a.pbm" "$work/a.pbm" || fail "the installed tool failed under a planned fault"
out=$(FAXPAGE_HOST_FAULTS=read:1-100000:short "$prefix/bin/faxpage" info "$work/a.fax")
grep -q "a.fax: 2 pages$" <<<"$out" || fail "info under planned short reads printed: $out"
echo "no_fault_seam_test: $checked installed files, none with the seam"

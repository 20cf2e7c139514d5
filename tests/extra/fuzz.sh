#!/usr/bin/env bash
# Bounded fuzz runs for CI: builds the fuzz preset, writes the seed corpus, and runs every
# libFuzzer target at once for FAXPAGE_FUZZ_SECONDS seconds each (default 60). Any finding (a
# crash, a sanitizer report, a broken invariant, a leak, a timeout, running out of memory)
# fails the run; the input that caused it is kept under build/fuzz/findings/ and belongs in
# tests/regressions/ as a regression file once the fault is fixed.
#
# Limits: one input may take at most 20 s; a process may use 2 GiB (-rss_limit_mb) and a single
# allocation 1 GiB (-malloc_limit_mb): the largest bitmap a page can ask for, 65,535 x 65,535
# pixels at one bit, takes 512 MiB. fuzz_recover may take 120 s on one input: a largest page
# cut short after a few rows is kept at its full size, coded anew with its thumbnail and
# decoded again by the target's checks, some 10 s under the sanitizers on an idle machine and
# 40 s at a load of 30 on 15 cores. Its case stops a recovery once the pages handed out pass a
# budget of pixels, so one input costs about one such page at most, and the limit leaves three
# times that.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FAXPAGE_FUZZ_SECONDS:-60}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FAXPAGE_FUZZ_BUILD_JOBS:-6}"

# The targets write their scratch files under TMPDIR; memory-backed storage keeps them fast.
# A target that stops on a finding, a timeout or running out of memory ends without the exit
# handlers that remove its scratch folder, so they all live in one folder of this run, removed
# here. Whenever this script ends, targets still running are stopped first: the folder
# removed under a target in the middle of an input makes it report the files it wrote as
# changed or gone, a finding of this script's own making.
declare -A pids
scratch_base=${TMPDIR:-}
if [[ -z "$scratch_base" && -d /dev/shm && -w /dev/shm ]]; then scratch_base=/dev/shm; fi
TMPDIR=$(mktemp -d "${scratch_base:-/tmp}/faxpage-fuzz-run-XXXXXX")
export TMPDIR
stop_targets_and_clean() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$TMPDIR"
}
trap stop_targets_and_clean EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

rm -rf "$build/seeds" "$build/image-seeds"
mkdir -p "$build/seeds" "$build/image-seeds" "$build/findings" "$build/logs"
"$build/fuzz/fuzz_make_seeds" "$build/seeds"
"$build/fuzz/fuzz_make_image_seeds" "$build/image-seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets=()
for target in "$build"/fuzz/fuzz_flt_* "$build"/fuzz/fuzz_recover "$build"/fuzz/fuzz_ccitt_out "$build"/fuzz/fuzz_image_readers; do
  [[ -x "$target" ]] && targets+=("$target")
done

for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$build/seeds"
  [[ $name == fuzz_image_* ]] && seeds="$build/image-seeds"
  cp -n "$seeds"/* "$corpus"/
  timeout=20
  [[ $name == fuzz_recover ]] && timeout=120
  "$target" "$corpus" -max_total_time="$seconds" -max_len=16384 -timeout="$timeout" \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" >"$build/logs/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in "${!pids[@]}"; do
  if wait "${pids[$name]}"; then result=ok; else result=FAILED; failed=1; fi
  unset "pids[$name]"  # ended: its process id may now belong to another process
  log="$build/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  edges=$({ grep -Eo 'cov: [0-9]+' "$log" || true; } | tail -1 | cut -d' ' -f2)
  printf '%-24s %-6s %s runs, %s edges, %s s\n' "$name" "$result" "${runs:-?}" "${edges:-?}" "$seconds"
  if [[ $result == FAILED ]]; then tail -40 "$log"; fi
done
exit $failed

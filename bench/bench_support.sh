# What the process benchmarks share (sourced, not run): the check for the programs a benchmark
# needs, a scratch folder removed on exit, and the readers of the figures hyperfine and GNU time
# give.

# require_programs BENCHMARK PROGRAM...: stop with a message naming the first missing program.
require_programs() {
  local benchmark=$1 program
  shift
  for program in "$@"; do
    command -v "$program" >/dev/null || {
      echo "$benchmark: $program is missing (./dev.sh setup)" >&2
      exit 1
    }
  done
}

# enter_scratch_folder: make a scratch folder ($work), remove it when the script ends, go there.
enter_scratch_folder() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/faxpage-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work"
}

# peak_mb COMMAND...: the peak resident memory of a command, in MB.
peak_mb() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}

# hyperfine_mean JSON NAME / hyperfine_spread JSON NAME: the mean and the standard deviation in
# seconds of the command named NAME in hyperfine's --export-json file JSON.
hyperfine_mean() { jq -r ".results[] | select(.command == \"$2\") | .mean" "$1"; }
hyperfine_spread() { jq -r ".results[] | select(.command == \"$2\") | .stddev" "$1"; }

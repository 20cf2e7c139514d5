#!/usr/bin/env bash
# The layer check passes on the project's own tree, and fails, naming the file, on a copy of the
# core's layout in which the page format includes a header of the filter module above it.
# Usage: check_layers_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
check=$source_dir/tests/layers/check_layers.py
python3 "$check" "$source_dir"

work=$(mktemp -d /tmp/faxpage-layers-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/core/module/include/module" "$work/core/format/include/format" \
  "$work/core/format/src"
echo '#pragma once' >"$work/core/module/include/module/status.h"
printf '#pragma once\n#include "module/status.h"\n' >"$work/core/format/include/format/chain.h"
printf '#include "format/chain.h"\n' >"$work/core/format/src/chain.cpp"
if out=$(python3 "$check" "$work" 2>&1); then
  echo "check_layers_test: an upward include passed the check" >&2
  exit 1
fi
want='core/format/include/format/chain.h:2: the format layer includes "module/status.h" of the module layer, which it does not stand on'
grep -qxF "$want" <<<"$out" || {
  echo "check_layers_test: the check said: $out" >&2
  exit 1
}
echo "check_layers_test: the upward include was refused"

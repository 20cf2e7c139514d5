#!/usr/bin/env bash
# The short mutation run of ./dev.sh test: 200 mutated files through every command of the
# asan build of the tool (tests/extra/mutate.py; run that by hand for more files).
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset asan >/dev/null
cmake --build --preset asan --target faxpage -j "${FAXPAGE_MUTATE_BUILD_JOBS:-6}" >/dev/null
python3 tests/extra/mutate.py --files "${FAXPAGE_MUTATE_FILES:-200}" --jobs "${FAXPAGE_MUTATE_JOBS:-8}"

#!/usr/bin/env bash
# One entry point for developers and CI, from a fresh clone on a fresh Debian machine:
#   ./dev.sh test    install what the build needs, build and run every test suite
#   ./dev.sh demo    install, build, and run the tool on a bundled sample
#   ./dev.sh build [PRESET]   configure and build one preset (default: native)
#   ./dev.sh bench   build and run the benchmarks (optimised build)
#   ./dev.sh setup   only install the Debian packages the build needs
#   ./dev.sh format  format the C++ sources as .clang-format says (./dev.sh test checks it)
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages the build and the tests need.
PACKAGES=(
  cmake ninja-build g++ g++-multilib clang libclang-rt-14-dev clang-format
  googletest libbenchmark-dev libtiff-dev libpng-dev
  # The tool's image input: PDF rendering, and the peers its tests and benchmark make files
  # with and compare against (netpbm, ImageMagick, ghostscript, libtiff's tools, hyperfine);
  # the codec benchmarks typeset their text page with ghostscript too.
  pkg-config libpoppler-cpp-dev netpbm imagemagick ghostscript libtiff-tools hyperfine time
  # PDF output and input through qpdf's library, and the peers its tests check it with (qpdf
  # --check and fix-qdf, poppler's pdftoppm and pdfimages, ghostscript, MuPDF's mutool extract).
  libqpdf-dev qpdf poppler-utils mupdf-tools
  # The invisible text layer of PDF output: its glyph-less TrueType font, made at build time with
  # fontTools; and zlib, with which the tests of PDF and PNG input make their compressed streams.
  python3-fonttools zlib1g-dev
  # The text of pages: tesseract's library with its English and orientation data, and the
  # tesseract command and ocrmypdf, which the text benchmark measures it against.
  libtesseract-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-osd ocrmypdf
  # PDF/A output: the gray ICC profile its output intent embeds (built into the library from
  # this package's file), and the PDF/A-1b validator its tests run (PDFBox's preflight on a JRE).
  icc-profiles-free libpdfbox2-java libactivation-java libjaxb-api-java default-jre-headless
  # pdf.js drawing the PDFs in headless Chromium (tests/browser, whose npm packages setup
  # installs from their lock file).
  chromium nodejs
  # The tool's install test: man finds and formats its manual page, bash completes its words.
  man-db groff-base bash-completion
  # The tool's JSON test: two real JSON parsers read what info --json prints.
  jq python3
  # The Python package (python/): built with pybind11 for Debian's /usr/bin/python3, tested with
  # pytest on numpy, Pillow and dask from Debian's python3-* packages; faxpage.cluster runs on
  # dask.distributed, whose dask-scheduler and dask-worker its tests start.
  python3-dev pybind11-dev python3-numpy python3-pil python3-pytest python3-dask
  python3-distributed
  # The Windows build (tests/extra/windows.sh): MinGW-w64 cross toolchain and Wine.
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine
)
# Packages that some steps need for another architecture.
I386_PACKAGES=(
  wine32:i386 # Wine's 32-bit half, which runs the 32-bit Windows host program
)

log() { printf '== %s\n' "$*"; }

missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' ||
      printf '%s\n' "$package"
  done
}

setup() {
  local wanted=("${PACKAGES[@]}")
  if ((${#I386_PACKAGES[@]})); then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      log "adding the i386 architecture"
      as_root dpkg --add-architecture i386
      as_root apt-get update -qq
    fi
    wanted+=("${I386_PACKAGES[@]}")
  fi
  local missing
  missing=$(missing_packages "${wanted[@]}")
  if [[ -n "$missing" ]]; then
    log "installing:" $missing
    as_root apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
  fi
  browser_packages
}

# The npm packages of tests/browser (pdf.js and the browser driver), as its lock file pins them:
# installed again only when the lock file changed since the last install. Node's own npm where
# the machine's Node has one, Debian's npm otherwise.
browser_packages() {
  if ! command -v npm >/dev/null; then
    log "installing: npm"
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  local installed=tests/browser/node_modules/.package-lock.json
  if [[ ! -e $installed || tests/browser/package-lock.json -nt $installed ]]; then
    log "npm ci in tests/browser"
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

build() {
  local preset=${1:-native}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}

# The C++ sources under the format check, NUL-separated: the tracked .cpp and .h files, or in
# a copy without git every one outside the build and output folders.
cpp_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . \( -path ./build -o -path ./out \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
      -print0
  fi
}

format_check() {
  log "format: clang-format --dry-run --Werror over the C++ sources"
  if ! cpp_sources | xargs -0 clang-format --dry-run --Werror; then
    echo "== the sources above differ from .clang-format's layout; ./dev.sh format fixes them" >&2
    return 1
  fi
}

format_sources() {
  cpp_sources | xargs -0 clang-format -i
}

# Fails when a file includes a header of a layer above its own (tests/layers/check_layers.py).
layer_check() {
  log "layers: no include runs upward"
  python3 tests/layers/check_layers.py .
}

run_tests() {
  local preset
  format_check
  layer_check
  for preset in native x86-32 asan tsan; do
    log "preset $preset: build"
    build "$preset"
    log "preset $preset: test"
    ctest --preset "$preset"
    if [[ $preset == native ]]; then
      # The Python package's tests must have been among them: pytest itself fails when it
      # collects nothing, and this fails when the suite was not registered at all.
      local listed
      listed=$(ctest --preset native -N -L '^python_test$')
      grep -q '^Total Tests: 1$' <<<"$listed" ||
        { echo "the Python package's tests (python_test) did not run" >&2; exit 1; }
    fi
  done
  for extra in tests/extra/*.sh; do
    [[ -e "$extra" ]] || continue
    log "extra: $extra"
    bash "$extra"
  done
}

case "${1:-test}" in
  setup) setup ;;
  build) setup; build "${2:-native}" ;;
  test) setup; run_tests ;;
  format) setup; format_sources ;;
  demo) setup; build native; bash tools/demo.sh build/native ;;
  bench) setup; build native; bash bench/run.sh build/native ;;
  *) echo "usage: $0 [test|demo|build [PRESET]|bench|setup|format]" >&2; exit 2 ;;
esac

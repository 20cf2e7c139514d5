// A page of real text for the benchmarks: a dense letter-like page typeset by ghostscript at fax
// resolution, the way a printed document reaches a fax program.
#pragma once

#include "bench_pages.h"

namespace faxbench {

// Renders a page of 10-point text (about 65 lines of 100 characters: words of varied length in
// justified lines, with a few paragraph breaks) at 204 x yDpi dpi, 1728 pixels wide and as tall
// as an A4 page at that resolution (2292 rows at 196 dpi, 1146 at 98). Runs `gs` from the PATH
// in a scratch folder; throws std::runtime_error when it cannot. Deterministic.
Page RenderedTextPage(int yDpi = 196);

}  // namespace faxbench

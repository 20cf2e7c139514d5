// The benchmarks' realistic pages (bench/support/bench_pages.h) as test pages. Suites that use
// it link faxbench_pages.
#pragma once

#include "bench_pages.h"
#include "support/bit_page.h"

namespace faxtest {

// The same packed rows as a BitPage.
inline BitPage FromBenchPage(const faxbench::Page& source) {
  BitPage page;
  page.width = source.width;
  page.height = source.height;
  page.stride = source.stride;
  page.rows = source.rows;
  return page;
}

}  // namespace faxtest

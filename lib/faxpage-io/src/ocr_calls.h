// The text reader (ocr_engine.h, through libtesseract) as the faxpage-io library loads it when
// text is first read: a module of its own, faxpage-io-ocr.so in the folder faxpage-io beside
// the library. Tesseract brings leptonica, OpenMP, libarchive, libcurl and the image libraries
// behind them, which every other command would load for nothing. The library's OcrEngine
// (ocr_loader.cpp) forwards each call through the table the module hands out.
#pragma once

#include <string>

#include "faxpage-io/ocr.h"

namespace faxpage::io {

// The version of the table below: changed whenever it changes, so that a module of another
// build is refused rather than called wrongly.
inline constexpr int kOcrCallsVersion = 1;

// The module's engine, opaque to the library.
struct LoadedOcrEngine;

struct OcrCalls {
  int version;
  // An engine, or null with the reason (an OcrError's message) in failure.
  LoadedOcrEngine* (*create)(const OcrOptions& options, std::string* failure);
  void (*destroy)(LoadedOcrEngine* engine);
  // As OcrEngine::Read; may throw std::bad_alloc.
  PageText (*read)(LoadedOcrEngine* engine, const BitView& page);
};

// The name of the function the module exports, which returns its table.
inline constexpr const char* kOcrCallsName = "faxpage_io_ocr_calls";

}  // namespace faxpage::io

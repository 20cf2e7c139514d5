// Every page of an image file as greyscale, for programs that want whole images rather than
// a stream of rows (the tool and the Python package read through ImageReader).
#pragma once

#include <string>
#include <vector>

#include "faxpage-io/image.h"
#include "faxpage-io/image_reader.h"

namespace faxpage::io {

// Collects the rows of each page into a GrayImage; 1-bit rows become 0 and 255.
class GreyPageSink : public PageSink {
 public:
  bool Begin(const PageLayout& layout, std::string* error) override;
  void BitRow(const std::uint8_t* row) override;
  void GreyRow(const std::uint8_t* row) override;
  GrayImage TakePage() { return std::move(page_); }

 private:
  GrayImage page_;
  int row_ = 0;
};

// Appends every page of the image at path to pages. False with a message in error (without
// the file name) when the file cannot be read or is of no kind known here.
bool ReadImageFile(const std::string& path, std::vector<GrayImage>* pages, std::string* error,
                   const RenderOptions& render = {});

}  // namespace faxpage::io

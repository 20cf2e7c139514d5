#include "page_images.h"

#include <pybind11/numpy.h>

#include <memory>
#include <new>
#include <string>

#include "faxpage-io/fax_page.h"
#include "faxpage-io/image_reader.h"
#include "faxpage/faxpage.h"

namespace py = pybind11;

namespace faxpage_python {
namespace {

// The page rule's options as the package's arguments give them.
faxpage::io::FaxPageOptions PageOptions(bool fine, bool scale, bool dither) {
  faxpage::io::FaxPageOptions options;
  options.fine = fine;
  options.scale = scale;
  options.binarize = dither ? faxpage::io::Binarize::kDiffuse : faxpage::io::Binarize::kThreshold;
  return options;
}

// Gives Python a UserWarning of message, unless it is empty (with the interpreter lock held).
// Raises it when the program turns warnings into errors.
void Warn(const std::string& message) {
  if (message.empty()) return;
  if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

// The page of an image in memory, to be encoded: pixels of shape (height, stride), packed rows
// (1 = black) when bilevel, else grey bytes (0 black); dpi as the image records it (0 when it
// records none).
faxpage::Bitmap PageOfImage(
    py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> pixels, int width,
    bool bilevel, int xDpi, int yDpi, bool fine, bool scale, bool dither) {
  if (pixels.ndim() != 2) throw py::value_error("image rows must be a 2-dimensional array");
  faxpage::io::ImageRows image;
  image.width = width;
  image.height = static_cast<int>(pixels.shape(0));
  image.stride = static_cast<std::size_t>(pixels.shape(1));
  image.bilevel = bilevel;
  image.resolution = {xDpi, yDpi};
  image.pixels = pixels.data();
  const std::size_t needed = bilevel ? (static_cast<std::size_t>(width) + 7) / 8 : width;
  if (width < 0 || image.stride < needed || pixels.shape(0) > faxpage::io::kMaxImageSide)
    throw py::value_error("the image rows do not hold " + std::to_string(width) + " pixels");
  std::string error;
  std::string warning;
  faxpage::Bitmap page;
  {
    py::gil_scoped_release unlocked;
    page = faxpage::io::FaxPageOf(image, PageOptions(fine, scale, dither), &error, &warning);
  }
  if (page.width == 0) throw faxpage::Error(faxpage::ErrorCode::kBadImage, error);
  Warn(warning);
  return page;
}

// Every page of an image file, one at a time, made with the interpreter lock released.
// Errors are ValueErrors naming the file (and the page of a multi-page file).
class ImagePages {
 public:
  ImagePages(std::string path, std::string shown, bool fine, bool scale, bool dither)
      : path_(std::move(path)),
        shown_(std::move(shown)),
        options_(PageOptions(fine, scale, dither)) {}

  // The next page; StopIteration after the last.
  faxpage::Bitmap Next() {
    std::optional<faxpage::Bitmap> page;
    {
      py::gil_scoped_release unlocked;
      page = Read();
    }
    if (!page) throw py::stop_iteration();
    if (!warning_.empty() && !warned_) {
      warned_ = true;
      Warn(shown_ + ": " + warning_);
    }
    return std::move(*page);
  }

 private:
  std::optional<faxpage::Bitmap> Read() {
    std::string error;
    if (done_) return std::nullopt;
    if (!reader_) {
      try {
        reader_ = faxpage::io::OpenImage(path_, faxpage::io::RenderOptionsFor(options_), &error);
      } catch (const std::bad_alloc&) {
        error = "not enough memory";
      }
      if (!reader_) Fail(error);
    }
    faxpage::io::FaxPageRead page;
    switch (faxpage::io::NextFaxPage(*reader_, options_, {}, false, &page, &error)) {
      case faxpage::io::ReadStep::kPage:
        ++pages_;
        if (warning_.empty()) warning_ = page.warning;
        return std::move(page.bitmap);
      case faxpage::io::ReadStep::kEnd:
        done_ = true;
        if (pages_ == 0) Fail("the image holds no pages");
        return std::nullopt;
      case faxpage::io::ReadStep::kFailed:
        break;
    }
    Fail(error);
  }

  [[noreturn]] void Fail(const std::string& error) {
    done_ = true;
    throw faxpage::Error(faxpage::ErrorCode::kBadImage, shown_ + ": " + error);
  }

  std::string path_;
  std::string shown_;
  faxpage::io::FaxPageOptions options_;
  std::unique_ptr<faxpage::io::ImageReader> reader_;
  int pages_ = 0;
  bool done_ = false;
  std::string warning_;  // the first page's warning about its image
  bool warned_ = false;  // warning_ was given to Python
};

}  // namespace

void RegisterPageImages(py::module_& module) {
  py::class_<faxpage::Bitmap>(module, "PageBitmap",
                              "A page made of an image, to be handed to an Appender.")
      .def_property_readonly("width", [](const faxpage::Bitmap& page) { return page.width; })
      .def_property_readonly("height", [](const faxpage::Bitmap& page) { return page.height; });
  module.def("page_of_image", &PageOfImage, py::arg("pixels"), py::arg("width"), py::arg("bilevel"),
             py::arg("x_dpi"), py::arg("y_dpi"), py::arg("fine"), py::arg("scale"),
             py::arg("dither"), "Makes a page of an image's rows under the page rule.");
  py::class_<ImagePages>(module, "ImagePages",
                         "The pages of an image file, made under the page rule.")
      .def(py::init<std::string, std::string, bool, bool, bool>(), py::arg("path"),
           py::arg("shown"), py::arg("fine"), py::arg("scale"), py::arg("dither"))
      .def("__iter__", [](ImagePages& pages) -> ImagePages& { return pages; })
      .def("__next__", &ImagePages::Next);
}

}  // namespace faxpage_python

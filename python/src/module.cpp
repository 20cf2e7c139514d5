// faxpage._faxpage: the faxpage library as the pure-Python package faxpage uses it. Files are
// opened, indexed, read, decoded, appended to and deleted from here; turning images into packed
// rows and rows into arrays is numpy's work in faxpage._images and faxpage._file. Every call
// that reads, decodes, encodes or writes runs with the interpreter lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "errors.h"
#include "faxpage/faxpage.h"
#include "file_rules.h"
#include "open_file.h"

namespace py = pybind11;
using faxpage_python::OpenFile;

namespace {

OpenFile::Mode ParseMode(const std::string& mode) {
  if (mode == "r") return OpenFile::Mode::kRead;
  if (mode == "r+") return OpenFile::Mode::kReadWrite;
  if (mode == "a") return OpenFile::Mode::kAppend;
  if (mode == "w") return OpenFile::Mode::kCreate;
  throw py::value_error("mode must be 'r', 'r+', 'a' or 'w', not '" + mode + "'");
}

faxpage::Coding ParseCoding(const std::string& coding) {
  if (coding == "g4") return faxpage::Coding::kGroup4;
  if (coding == "g3") return faxpage::Coding::kGroup3;
  throw py::value_error("coding must be 'g3' or 'g4', not '" + coding + "'");
}

const char* CodingName(faxpage::Coding coding) {
  return coding == faxpage::Coding::kGroup4 ? "g4" : "g3";
}

// A byte vector handed to numpy without a copy: the array owns it through a capsule.
py::array_t<std::uint8_t> RowsArray(std::vector<std::uint8_t>&& bits, std::size_t rows,
                                    std::size_t stride) {
  auto* owned = new std::vector<std::uint8_t>(std::move(bits));
  py::capsule owner(owned,
                    [](void* vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); });
  return py::array_t<std::uint8_t>({rows, stride}, {stride, std::size_t{1}}, owned->data(), owner);
}

// The page's rows, packed most significant bit first, 1 = black, in an array of shape (height,
// stride), and what the decoder reports: (rows, damaged, damaged_rows, first_damaged_row,
// bytes_consumed).
py::tuple Decode(const OpenFile& file, std::size_t index) {
  faxpage::DecodedPage page;
  {
    py::gil_scoped_release unlocked;
    page = file.Decode(index);
  }
  const auto rows = static_cast<std::size_t>(page.image.height);
  const std::size_t stride = page.image.stride;
  return py::make_tuple(RowsArray(std::move(page.image.bits), rows, stride), page.damage.damaged,
                        page.damage.damagedRows, page.damage.firstDamagedRow, page.bytesConsumed);
}

// The page's compressed data. Data recorded as running past the end of the file are a fault of
// the file, not of reading it.
py::bytes ReadData(const OpenFile& file, std::size_t index) {
  std::vector<std::uint8_t> data;
  {
    py::gil_scoped_release unlocked;
    try {
      data = file.ReadData(index);
    } catch (const faxpage::Error& error) {
      if (error.code() != faxpage::ErrorCode::kReadFailed) throw;
      const faxpage::PageInfo page = file.page(index);
      if (std::uint64_t{page.dataOffset} + page.dataSize <= file.FileSizeOnDisk()) throw;
      throw faxpage::Error(faxpage::ErrorCode::kImpossibleSize, error.what());
    }
  }
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

// Encodes rows (an array of shape (height, stride) of packed rows, 1 = black) of width pixels
// as a page; width must be a multiple of 16, as a page header records it.
faxpage::EncodedPage Encode(
    py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> rows, int width, int yDpi,
    const std::string& codingName) {
  const faxpage::Coding coding = ParseCoding(codingName);
  if (rows.ndim() != 2) throw py::value_error("packed rows must be a 2-dimensional array");
  if (width < 0 || width % 16 != 0) throw py::value_error("width must be a multiple of 16");
  const auto stride = static_cast<std::size_t>(rows.shape(1));
  if (stride * 8 < static_cast<std::size_t>(width))
    throw py::value_error("packed rows are narrower than the width");
  if (rows.shape(0) > 65535)
    throw faxpage::Error(faxpage::ErrorCode::kBadImage,
                         "the image is larger than a fax page can be (65535 x 65535)");
  faxpage::Bitmap image;
  image.width = width;
  image.height = static_cast<int>(rows.shape(0));
  image.stride = stride;
  image.yDpi = yDpi;
  image.bits.resize(stride * static_cast<std::size_t>(image.height));
  if (!image.bits.empty()) std::memcpy(image.bits.data(), rows.data(), image.bits.size());
  py::gil_scoped_release unlocked;
  return faxpage::Encode(image, coding);
}

}  // namespace

PYBIND11_MODULE(_faxpage, module) {
  module.doc() = "The faxpage library for the faxpage package; use the package, not this module.";
  faxpage_python::RegisterErrors(module);
  faxpage_python::RegisterFileRules(module);
  module.attr("X_DPI") = faxpage::kXDpi;
  module.attr("FINE_Y_DPI") = faxpage::kFineYDpi;
  module.attr("STANDARD_Y_DPI") = faxpage::kStandardYDpi;
  module.attr("MAX_PAGES") = faxpage::kMaxPages;

  py::class_<faxpage::PageInfo>(module, "PageInfo", "What a page header records, and where.")
      .def_readonly("number", &faxpage::PageInfo::number)
      .def_readonly("position", &faxpage::PageInfo::position)
      .def_readonly("size", &faxpage::PageInfo::size)
      .def_readonly("width", &faxpage::PageInfo::width)
      .def_readonly("height", &faxpage::PageInfo::height)
      .def_property_readonly("coding",
                             [](const faxpage::PageInfo& page) { return CodingName(page.coding); })
      .def_readonly("fine", &faxpage::PageInfo::fine)
      .def_property_readonly("x_dpi", &faxpage::PageInfo::xDpi)
      .def_property_readonly("y_dpi", &faxpage::PageInfo::yDpi)
      .def_readonly("data_offset", &faxpage::PageInfo::dataOffset)
      .def_readonly("data_size", &faxpage::PageInfo::dataSize);

  py::class_<faxpage::EncodedPage>(module, "EncodedPage", "A page encoded in memory.")
      .def_readonly("width", &faxpage::EncodedPage::width)
      .def_readonly("height", &faxpage::EncodedPage::height)
      .def_property_readonly(
          "coding", [](const faxpage::EncodedPage& page) { return CodingName(page.coding); })
      .def_readonly("fine", &faxpage::EncodedPage::fine)
      .def_property_readonly("data", [](const faxpage::EncodedPage& page) {
        return py::bytes(reinterpret_cast<const char*>(page.data.data()), page.data.size());
      });

  module.def("encode", &Encode, py::arg("rows"), py::arg("width"), py::arg("y_dpi"),
             py::arg("coding"), "Encodes packed rows (1 = black) as a page.");

  py::class_<OpenFile>(module, "File", "An open, indexed fax page file.")
      .def(py::init([](const py::bytes& path, const std::string& mode) {
             const OpenFile::Mode parsed = ParseMode(mode);
             std::string name = path;
             py::gil_scoped_release unlocked;
             return std::make_unique<OpenFile>(name, parsed);
           }),
           py::arg("path"), py::arg("mode"))
      .def(py::init([](int descriptor, const py::bytes& name) {
             std::string shown = name;
             py::gil_scoped_release unlocked;
             return std::make_unique<OpenFile>(descriptor, shown);
           }),
           py::arg("descriptor"), py::arg("name"))
      .def_property_readonly("path", [](const OpenFile& file) { return py::bytes(file.path()); })
      .def_property_readonly("writable", &OpenFile::writable)
      .def_property_readonly("closed", &OpenFile::closed)
      .def_property_readonly("generation", &OpenFile::generation)
      .def("__len__", &OpenFile::size)
      .def("page", &OpenFile::page, py::arg("index"))
      .def("read_data", &ReadData, py::arg("index"))
      .def("decode", &Decode, py::arg("index"))
      .def("append", &OpenFile::Append, py::arg("page"), py::call_guard<py::gil_scoped_release>())
      .def("delete", &OpenFile::Delete, py::arg("indices"),
           py::call_guard<py::gil_scoped_release>())
      .def("flush", &OpenFile::Flush, py::call_guard<py::gil_scoped_release>())
      .def("close", &OpenFile::Close, py::call_guard<py::gil_scoped_release>());
}

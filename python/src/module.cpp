// faxpage._faxpage: the faxpage and faxpage-io libraries as the pure-Python package faxpage
// uses them. Files are opened, indexed, read, decoded, appended to, deleted from and exported
// here, and images made into pages under the io library's page rule (page_images.cpp); getting
// the rows out of Pillow images and numpy arrays is numpy's work in faxpage._images. Every call
// that reads, decodes, encodes or writes runs with the interpreter lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check_file.h"
#include "convert_plan.h"
#include "errors.h"
#include "export_pages.h"
#include "fax_inputs.h"
#include "faxpage/faxpage.h"
#include "file_rules.h"
#include "open_file.h"
#include "page_images.h"
#include "page_text.h"

namespace py = pybind11;
using faxpage_python::OpenFile;

namespace {

// Matches the whole string, so "rb", "R" or an empty mode falls through to the ValueError. The
// constructor calls this before it opens anything, so a bad mode never touches the file.
OpenFile::Mode ParseMode(const std::string& mode) {
  if (mode == "r") return OpenFile::Mode::kRead;
  if (mode == "r+") return OpenFile::Mode::kReadWrite;
  if (mode == "a") return OpenFile::Mode::kAppend;
  if (mode == "w") return OpenFile::Mode::kCreate;
  throw py::value_error("mode must be 'r', 'r+', 'a' or 'w', not '" + mode + "'");
}

// Accepts just these two lower-case names. Inverse of CodingName, so a coding read from a page can
// be passed back in.
faxpage::Coding ParseCoding(const std::string& coding) {
  if (coding == "g4") return faxpage::Coding::kGroup4;
  if (coding == "g3") return faxpage::Coding::kGroup3;
  throw py::value_error("coding must be 'g3' or 'g4', not '" + coding + "'");
}

// Whatever is not kGroup4 reads as "g3", so a further Coding value would need its own branch here
// and in ParseCoding.
const char* CodingName(faxpage::Coding coding) {
  return coding == faxpage::Coding::kGroup4 ? "g4" : "g3";
}

// A byte vector handed to numpy without a copy: the array owns it through a capsule.
py::array_t<std::uint8_t> RowsArray(std::vector<std::uint8_t>&& bits, std::size_t rows,
                                    std::size_t stride) {
  // Moving the vector to the heap keeps its buffer, so the bytes stay put while Python code holds
  // the array.
  auto* owned = new std::vector<std::uint8_t>(std::move(bits));
  // Runs its deleter when the last array or view onto the rows is collected. Without an owner
  // passed as base, pybind11 would copy the data into the array.
  py::capsule owner(owned,
                    [](void* vector) { delete static_cast<std::vector<std::uint8_t>*>(vector); });
  // Shape first, then the byte steps: with a stride of 216, element [2][5] lies at byte 2 * 216 +
  // 5 = 437.
  return py::array_t<std::uint8_t>({rows, stride}, {stride, std::size_t{1}}, owned->data(), owner);
}

// The page's rows, packed most significant bit first, 1 = black, in an array of shape (height,
// stride), and what the decoder reports: (rows, damaged, damaged_rows, first_damaged_row,
// bytes_consumed).
py::tuple Decode(const OpenFile& file, std::size_t index) {
  faxpage::DecodedPage page;
  {
    // Decode may have to wait for an append or delete to finish; other Python threads keep running
    // through that wait and the decoding. The block ends before the tuple is built, since making
    // Python objects needs the interpreter lock.
    py::gil_scoped_release unlocked;
    page = file.Decode(index);
  }
  const auto rows = static_cast<std::size_t>(page.image.height);
  const std::size_t stride = page.image.stride;
  // Only the bits are moved out, so the damage fields stay valid in whatever order the arguments
  // are evaluated.
  return py::make_tuple(RowsArray(std::move(page.image.bits), rows, stride), page.damage.damaged,
                        page.damage.damagedRows, page.damage.firstDamagedRow, page.bytesConsumed);
}

// The page's compressed data.
py::bytes ReadData(const OpenFile& file, std::size_t index) {
  std::vector<std::uint8_t> data;
  {
    py::gil_scoped_release unlocked;
    data = file.ReadData(index);
  }
  // Copies the data, with its length given so that zero bytes inside it do not end it early.
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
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

  // File.page returns this by value, so a Python PageInfo is a snapshot: after a deletion its
  // number and offsets may be stale, which File.generation lets the caller detect.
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

  // Has no constructor in Python; objects come from other calls and go to File.append.
  py::class_<faxpage::EncodedPage>(module, "EncodedPage", "A page encoded in memory.")
      .def_readonly("width", &faxpage::EncodedPage::width)
      .def_readonly("height", &faxpage::EncodedPage::height)
      .def_property_readonly(
          "coding", [](const faxpage::EncodedPage& page) { return CodingName(page.coding); })
      .def_readonly("fine", &faxpage::EncodedPage::fine)
      .def_property_readonly("data", [](const faxpage::EncodedPage& page) {
        // Each read of the property builds a new bytes object, so a caller that needs the data
        // repeatedly should keep it.
        return py::bytes(reinterpret_cast<const char*>(page.data.data()), page.data.size());
      });

  faxpage_python::RegisterPageImages(module);
  faxpage_python::RegisterExportPages(module);
  faxpage_python::RegisterCheckFile(module);
  faxpage_python::RegisterFaxInputs(module);
  faxpage_python::RegisterPageText(module);
  faxpage_python::RegisterConvertPlan(module);

  py::class_<faxpage_python::OpenFileAppender>(
      module, "Appender", "Pages encoded on several threads and appended to a file in order.")
      .def(py::init([](OpenFile& file, const std::string& coding, int threads) {
             // The coding is parsed first, so a bad name raises before an encoder is made. The
             // appender stores a plain reference to the OpenFile; keep_alive<1, 2> ties the File's
             // life to the Appender's, or collecting the File would leave that reference dangling.
             const faxpage::Coding parsed = ParseCoding(coding);
             py::gil_scoped_release unlocked;
             return std::make_unique<faxpage_python::OpenFileAppender>(file, parsed, threads);
           }),
           py::arg("file"), py::arg("coding"), py::arg("threads"), py::keep_alive<1, 2>())
      .def(
          "push",
          [](faxpage_python::OpenFileAppender& appender, faxpage::Bitmap& page) {
            py::gil_scoped_release unlocked;
            // The move fills Push's by-value parameter before Push runs, so the page is spent even
            // when Push throws because the file was closed.
            appender.Push(std::move(page));
          },
          py::arg("page"),
          "Hands in the next page (a PageBitmap, which it takes over: it is empty afterwards).")
      .def("finish", &faxpage_python::OpenFileAppender::Finish,
           py::call_guard<py::gil_scoped_release>(), "Appends every page still in flight.")
      .def_property_readonly("appended", &faxpage_python::OpenFileAppender::appended);

  // After close, path, closed, writable, notes and generation still answer, while the length,
  // page, read, decode, append, delete and flush calls raise. The call guards release the
  // interpreter lock once arguments are converted, so delete works on its own vector of indices,
  // not on the Python list.
  py::class_<OpenFile>(module, "File", "An open, indexed fax page file.")
      .def(py::init([](const py::bytes& path, const std::string& mode) {
             const OpenFile::Mode parsed = ParseMode(mode);
             // Copied while the interpreter lock is held, since reading a bytes object needs it.
             // Taking bytes lets file names that are not valid UTF-8 through.
             std::string name = path;
             py::gil_scoped_release unlocked;
             return std::make_unique<OpenFile>(name, parsed);
           }),
           py::arg("path"), py::arg("mode"))
      .def(py::init([](int descriptor, const py::bytes& name) {
             // pybind11 tries the constructors in order: File(3, b"x") fails the first, as an int
             // is not bytes, and lands here. Files opened this way are for reading.
             std::string shown = name;
             py::gil_scoped_release unlocked;
             return std::make_unique<OpenFile>(descriptor, shown);
           }),
           py::arg("descriptor"), py::arg("name"))
      .def_property_readonly("path", [](const OpenFile& file) { return py::bytes(file.path()); })
      .def_property_readonly("writable", &OpenFile::writable)
      .def_property_readonly("closed", &OpenFile::closed)
      .def_property_readonly("notes", &OpenFile::notes)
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

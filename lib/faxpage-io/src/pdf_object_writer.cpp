#include "pdf_object_writer.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace faxpage::io {
namespace {

// The header: the version, and a comment of bytes above 127 that tells a transfer the file is
// binary.
constexpr char kHeader[] = "%PDF-1.4\n%\xBF\xF7\xA2\xFE\n";

// The largest offset a cross-reference entry holds: ten decimal digits.
constexpr std::uint64_t kLargestOffset = 9999999999ULL;

}  // namespace

QPDFObjectHandle Reference(int number) {
  // An operator unparses as its text, untouched.
  return QPDFObjectHandle::newOperator(std::to_string(number) + " 0 R");
}

std::string Deflated(const void* data, std::size_t size) {
  std::string compressed;
  Pl_String collect("compressed", nullptr, compressed);
  Pl_Flate flate("compress", &collect, Pl_Flate::a_deflate);
  flate.write(static_cast<const unsigned char*>(data), size);
  flate.finish();
  return compressed;
}

PdfObjectWriter::PdfObjectWriter(std::FILE* file) : file_(file) {
  Put(kHeader, sizeof kHeader - 1);
}

int PdfObjectWriter::Reserve(int count) {
  const int first = static_cast<int>(offsets_.size()) + 1;
  offsets_.resize(offsets_.size() + static_cast<std::size_t>(count), 0);
  return first;
}

void PdfObjectWriter::Begin(int number) {
  if (number < 1 || static_cast<std::size_t>(number) > offsets_.size() ||
      offsets_[static_cast<std::size_t>(number) - 1] != 0)
    throw std::logic_error("PDF object " + std::to_string(number) +
                           " is not one reserved and still to write");
  offsets_[static_cast<std::size_t>(number) - 1] = written_;
  Put(std::to_string(number) + " 0 obj\n");
}

void PdfObjectWriter::Object(int number, const std::string& body) {
  Begin(number);
  Put(body);
  Put("\nendobj\n", 8);
}

void PdfObjectWriter::Stream(int number, QPDFObjectHandle dictionary, const void* data,
                             std::size_t size) {
  dictionary.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(size)));
  WriteStream(number, dictionary.unparse(), data, size);
}

void PdfObjectWriter::Stream(int number, const std::string& dictionary, const void* data,
                             std::size_t size) {
  const std::size_t end = dictionary.rfind(">>");
  if (dictionary.compare(0, 2, "<<") != 0 || end == std::string::npos ||
      dictionary.find_first_not_of(" \r\n", end + 2) != std::string::npos)
    throw std::logic_error("a stream's dictionary is no dictionary: " + dictionary);
  WriteStream(number, dictionary.substr(0, end) + " /Length " + std::to_string(size) + " >>", data,
              size);
}

void PdfObjectWriter::WriteStream(int number, const std::string& dictionary, const void* data,
                                  std::size_t size) {
  Begin(number);
  Put(dictionary);
  Put("\nstream\n", 8);
  Put(data, size);
  // The end of line before endstream is not part of the data: PDF/A asks for it whatever the
  // last byte of the data is.
  Put("\nendstream\nendobj\n", 18);
}

void PdfObjectWriter::Finish(int root, int info, const std::string& id) {
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    if (offsets_[i] == 0)
      throw std::logic_error("PDF object " + std::to_string(i + 1) + " was never written");
    if (offsets_[i] > kLargestOffset)
      throw std::runtime_error("the PDF would be larger than its cross-reference table holds");
  }
  const std::uint64_t table = written_;
  // Each entry is 20 bytes: the offset, the generation, "n", and a two-byte end of line.
  std::string entries =
      "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (const std::uint64_t offset : offsets_) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offset));
    entries.append(entry, 20);
    if (entries.size() >= 1 << 16) {
      Put(entries);
      entries.clear();
    }
  }
  entries += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
             std::to_string(root) + " 0 R /Info " + std::to_string(info) + " 0 R /ID [" + id + id +
             "] >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  Put(entries);
  if (std::fflush(file_) != 0) Fail();
}

void PdfObjectWriter::Put(const void* data, std::size_t size) {
  if (!failure_.empty()) throw std::runtime_error(failure_);
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) Fail();
  written_ += size;
  if (written_ - handedToDisk_ >= kWriteBehind) WriteBehind();
}

void PdfObjectWriter::WriteBehind() {
  if (std::fflush(file_) != 0) Fail();
#ifdef __linux__
  // Only a request to start writing: it neither waits nor promises the data are on the disk
  // (the fsync before the output is put in place does that), and where it is refused (a file
  // system without it, a pipe) nothing is lost but the head start, so its result is not
  // looked at.
  (void)::sync_file_range(::fileno(file_), static_cast<off64_t>(handedToDisk_),
                          static_cast<off64_t>(written_ - handedToDisk_), SYNC_FILE_RANGE_WRITE);
#endif
  handedToDisk_ = written_;
}

void PdfObjectWriter::Fail() {
  if (failure_.empty()) failure_ = std::strerror(errno != 0 ? errno : EIO);
  throw std::runtime_error(failure_);
}

}  // namespace faxpage::io

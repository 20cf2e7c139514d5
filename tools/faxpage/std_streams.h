// "-" for standard input and standard output, as in netpbm. The filter module opens files by
// name and seeks in them, and TIFF output seeks too, so both streams go through a temporary
// file: standard input is copied into one before it is read, and output for standard output
// is written into one and copied out when it is complete (a failed command writes nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faxpage/error.h"
#include "safe_files.h"

namespace faxpage {

// The name that stands for standard input or output.
inline constexpr char kStdStream[] = "-";

inline bool IsStdStream(const std::string& name) {
  return name == kStdStream;
}

// A file the tool reads, as the user named it: a path, or "-" for standard input. The bytes of
// standard input, and of a named pipe (/dev/stdin under a pipeline, <(...) in a shell), are
// held in a temporary file for as long as the object lives, since they cannot be seeked in.
class InputFile {
 public:
  // Reads standard input or the named pipe to its end; a FileError when it cannot be read or
  // the temporary file cannot be written.
  explicit InputFile(const std::string& name);

  // The file to open.
  const std::string& path() const { return path_; }
  // The file as messages name it: the name given, or "(standard input)".
  const std::string& name() const { return name_; }

  // Throws a FileError naming the file, with context ("page 3: ") before the cause that code
  // and the file's state give (see ThrowFileProblem).
  [[noreturn]] void Fail(ErrorCode code, const std::string& context = "") const;

 private:
  std::optional<SiblingFile> copy_;
  std::string path_;
  std::string name_;
};

// The input files named, in order. Standard input can be read once: "-" given twice is a
// usage error, found before anything is read.
std::vector<InputFile> OpenInputs(const std::vector<std::string>& names);

// Copies the file at path to standard output; a FileError naming "(standard output)" when a
// write fails (a reader that went away included).
void CopyToStdout(const std::string& path);

// An output the tool writes, as the user named it: written beside its final name and renamed
// into place on Commit, or for "-" written into a temporary file and copied to standard
// output on Commit. Removed unless committed.
class OutputFile {
 public:
  // A FileError when the file cannot be created.
  explicit OutputFile(const std::string& name);

  // The file to write.
  const std::string& path() const { return file_.path(); }
  // The output as messages name it: the name given, or "(standard output)".
  const std::string& name() const { return name_; }

  // Puts the output in place; replace says whether an existing file may be replaced. A
  // FileError when that fails.
  void Commit(bool replace);

 private:
  SiblingFile file_;
  std::string name_;
  bool toStdout_;
};

}  // namespace faxpage

// "-" for standard input and standard output, as in netpbm. Files are seeked in, and TIFF
// output seeks too, so both streams go through a temporary file: standard input is held in the
// library's StreamCopy before it is read, and output for standard output is written into a
// hidden file and copied out when it is complete (a failed command writes nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faxpage/error.h"
#include "faxpage/fax_file.h"
#include "faxpage/replace.h"
#include "faxpage/stream_copy.h"

namespace faxpage {

// The name that stands for standard input or output.
inline constexpr char kStdStream[] = "-";

inline bool IsStdStream(const std::string& name) {
  return name == kStdStream;
}

// A file the tool reads, as the user named it: a path, or "-" for standard input. The bytes of
// standard input, and of a named pipe (/dev/stdin under a pipeline, <(...) in a shell), are
// held in a StreamCopy for as long as the object lives, since they cannot be seeked in.
class InputFile {
 public:
  // Reads standard input or the named pipe to its end; a FileError when it cannot be read or
  // the temporary file cannot be written.
  explicit InputFile(const std::string& name);

  // A name that opens the file (the copy's, for a stream).
  const std::string& path() const { return path_; }
  // The file as messages name it: the name given, or "(standard input)".
  const std::string& name() const { return name_; }

  // The file opened with the library for reading: the copy of a stream by its descriptor,
  // anything else by name. Throws the library's Error.
  FaxFile Open() const;

 private:
  std::optional<StreamCopy> copy_;
  std::string path_;
  std::string name_;
};

// The input files named, in order. Standard input can be read once: "-" given twice is a
// usage error, found before anything is read.
std::vector<InputFile> OpenInputs(const std::vector<std::string>& names);

// Copies the file at path to standard output; a FileError naming "(standard output)" when a
// write fails (a reader that went away included).
void CopyToStdout(const std::string& path);

// Flushes standard output; false when what was printed there could not all be written (the
// reason is kept for FinishStdout). Called on the main thread only.
bool FlushStdout();

// Flushes what the command printed on standard output (a report: info, check, JSON) and
// throws a FileError naming "(standard output)" with the system's cause when any of it could
// not be written: a full disk, a reader that went away, a closed descriptor.
void FinishStdout();

// Throws the FileError create and recover give for a new file whose name is taken, unless
// force (their --force) allows replacing it: a file that exists is never replaced by accident.
// Standard output ("-") is never taken.
void RequireNewUnlessForced(const std::string& target, bool force);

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
  Replacement file_;
  std::string name_;
  bool toStdout_;
};

}  // namespace faxpage

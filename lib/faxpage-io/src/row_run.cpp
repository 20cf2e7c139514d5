#include "faxpage-io/row_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "tiff_strips.h"

namespace faxpage::io {

bool ReadRowRun(const RowRun& run, std::uint8_t* rows, std::string* error) {
  if (run.coded) return DecodeCodedRun(run, rows, error);
  // pread leaves the file's position alone, so runs are read side by side and the reader of
  // the file's structure is not disturbed.
  const int fd = fileno(run.file.get());
  std::size_t done = 0;
  while (done < run.size) {
    if (run.offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      *error = "the page's image data lies past what this system can read";
      return false;
    }
    const ssize_t got =
        pread(fd, rows + done, run.size - done, static_cast<off_t>(run.offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = std::string("the page's image data cannot be read: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) {
      *error = "the page's image data is cut short";
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  if (run.invert) {
    for (std::uint8_t* byte = rows; byte != rows + run.size; ++byte) *byte = ~*byte;
  }
  return true;
}

}  // namespace faxpage::io

/*
 * Asks the dynamic linker which file holds this function's own code, then looks from that file's
 * folder.
 */
#include "beside_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace faxpage::io {

std::string BesideLibrary(const char* name) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&BesideLibrary), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  std::error_code failed;
  // Symbolic links are resolved first, so the folder is sought beside the real file.
  const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, failed);
  if (failed) return "";
  const std::filesystem::path file = self.parent_path() / "faxpage-io" / name;
  return ::access(file.c_str(), F_OK) == 0 ? file.string() : "";
}

}  // namespace faxpage::io

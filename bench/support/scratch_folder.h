// A folder of a benchmark's own under the system's temporary folder, removed with its files.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace faxbench {

class ScratchFolder {
 public:
  // prefix: how the folder's name begins, such as "faxpage-bench-".
  explicit ScratchFolder(const std::string& prefix) {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
    if (!std::filesystem::create_directories(path_)) {
      throw std::runtime_error("no temporary folder");
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace faxbench

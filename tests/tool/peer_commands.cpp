#include "peer_commands.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "faxpage-io/read_image.h"

namespace faxtest {

Command Shell(const std::string& line) {
  Command result;
  FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

bool HasProgram(const std::string& program) {
  return Shell("command -v " + Quoted(program)).status == 0;
}

BitPage ToBitPage(const faxpage::io::GrayImage& gray) {
  BitPage page = BitPage::White(gray.width, gray.height);
  for (int y = 0; y < gray.height; ++y)
    for (int x = 0; x < gray.width; ++x) page.Set(x, y, gray.Row(y)[x] < 128);
  return page;
}

BitPage ReadPage(const std::string& path) {
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  EXPECT_TRUE(faxpage::io::ReadImageFile(path, &pages, &error)) << path << ": " << error;
  if (pages.empty()) return {};
  return ToBitPage(pages[0]);
}

void WritePbm(const std::string& path, const BitPage& page) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << page.width << " " << page.height << "\n";
  out.write(reinterpret_cast<const char*>(page.rows.data()),
            static_cast<std::streamsize>(page.rows.size()));
}

}  // namespace faxtest

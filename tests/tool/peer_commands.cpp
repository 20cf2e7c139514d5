/*
 * Turns outside programs into test helpers: command lines go through one popen wrapper that
 * returns exit status and merged output, and the presence checks, the validator run and the
 * browser drawing are built on it. Images read from files become 1-bit pages, which can be written
 * out as PBM or compared pixel by pixel. Callers are expected to ask the presence checks first,
 * since the run functions don't repeat them.
 */
#include "peer_commands.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
  // The loop above has read to end of file, so the command cannot be stuck on a full pipe while
  // pclose waits for it.
  const int status = ::pclose(pipe);
  // A shell that cannot find the command exits normally with 127, so that shows up as 127 and not
  // as -1.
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
  // The threshold splits at 128: grey 127 turns black, 128 stays white.
  BitPage page = BitPage::White(gray.width, gray.height);
  for (int y = 0; y < gray.height; ++y)
    for (int x = 0; x < gray.width; ++x) page.Set(x, y, gray.Row(y)[x] < 128);
  return page;
}

BitPage ReadPage(const std::string& path) {
  std::vector<faxpage::io::GrayImage> pages;
  std::string error;
  // EXPECT_TRUE records the failure but lets the function go on, hence the check for an empty list
  // before pages[0].
  EXPECT_TRUE(faxpage::io::ReadImageFile(path, &pages, &error)) << path << ": " << error;
  if (pages.empty()) return {};
  return ToBitPage(pages[0]);
}

void WritePbm(const std::string& path, const BitPage& page) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << page.width << " " << page.height << "\n";
  // The bytes go out unchanged, so rows must already have the raw PBM layout: each row padded to a
  // whole byte, leftmost pixel in the high bit, 1 for black.
  out.write(reinterpret_cast<const char*>(page.rows.data()),
            static_cast<std::streamsize>(page.rows.size()));
}

long DifferingPixels(const BitPage& a, const BitPage& b) {
  long differing = 0;
  for (int y = 0; y < std::max(a.height, b.height); ++y) {
    for (int x = 0; x < std::max(a.width, b.width); ++x) {
      const bool inA = x < a.width && y < a.height;
      const bool inB = x < b.width && y < b.height;
      // The bounds tests come first so that Pixel is only called inside both pages. Blank 10x10
      // and 12x10 pages differ by 20, the two extra columns.
      if (!inA || !inB || a.Pixel(x, y) != b.Pixel(x, y)) ++differing;
    }
  }
  return differing;
}

bool OnCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

namespace {

// Debian's jars of the validator and what it needs.
constexpr const char* kPreflightJars[] = {
    "preflight.jar",       "pdfbox2.jar",          "fontbox2.jar", "xmpbox.jar",
    "commons-logging.jar", "javax.activation.jar", "jaxb-api.jar"};
constexpr const char* kJavaFolder = "/usr/share/java/";

std::string BrowserFolder() {
  return FAXPAGE_BROWSER_DIR;
}

std::string Chromium() {
  const char* path = std::getenv("FAXPAGE_CHROMIUM");
  return path != nullptr ? path : "/usr/bin/chromium";
}

}  // namespace

bool HasPreflight() {
  if (!HasProgram("java")) return false;
  for (const char* jar : kPreflightJars)
    if (!std::filesystem::exists(std::string(kJavaFolder) + jar)) return false;
  return true;
}

Command Preflight(const std::string& pdf) {
  std::string classPath;
  for (const char* jar : kPreflightJars)
    classPath += (classPath.empty() ? "" : ":") + std::string(kJavaFolder) + jar;
  return Shell("java -cp " + classPath + " org.apache.pdfbox.preflight.Validator_A1b " +
               Quoted(pdf));
}

bool HasPdfJs() {
  const std::string modules = BrowserFolder() + "/node_modules/";
  return HasProgram("node") && std::filesystem::exists(Chromium()) &&
         std::filesystem::exists(modules + "pdfjs-dist/build/pdf.mjs") &&
         std::filesystem::exists(modules + "puppeteer-core/package.json");
}

Command DrawWithPdfJs(const std::string& jobFile, const std::vector<PdfJsPage>& pages) {
  // File names are the tests' own temporary paths: no character in them needs JSON escaping
  // but the two escaped here.
  auto json = [](const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  };
  {
    // The inner block closes the stream, so the whole job is on disk before node opens it.
    std::ofstream job(jobFile);
    job << "{\"pages\": [";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const PdfJsPage& page = pages[i];
      job << (i == 0 ? "" : ",\n") << "{\"pdf\": " << json(page.pdf) << ", \"page\": " << page.page
          << ", \"xdpi\": " << page.xdpi << ", \"ydpi\": " << page.ydpi
          << ", \"out\": " << json(page.out) << "}";
    }
    job << "]}\n";
  }
  return Shell("node " + Quoted(BrowserFolder() + "/render_pages.mjs") + " " + Quoted(jobFile));
}

}  // namespace faxtest

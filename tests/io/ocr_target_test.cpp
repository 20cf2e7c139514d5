// The page writer's OCR request: which settings make one, which targets may have it, engines
// that do not match it, a missing language found before any output is opened, and a page too
// large to read warned of and written as the same bytes as without OCR.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faxpage-io/page_output.h"
#include "faxpage/faxpage.h"
#include "support/fax_file_builder.h"

namespace faxtest {
namespace {

using faxpage::io::OcrOptions;
using faxpage::io::OcrRequest;
using faxpage::io::OutputFormat;
using faxpage::io::PageTarget;

TEST(OcrRequest, OnlyWithOcrAndNothingWithoutIt) {
  const std::string deu = "deu+eng";
  struct Case {
    bool ocr;
    const std::string* language;
    bool autoRotate;
    bool refused;
    std::optional<OcrOptions> made;
  };
  const Case cases[] = {
      {false, nullptr, false, false, std::nullopt},
      {false, nullptr, true, true, std::nullopt},  // turning pages by text never read
      {false, &deu, false, true, std::nullopt},    // a language for no reading
      {true, nullptr, false, false, OcrOptions{"eng", false}},
      {true, &deu, true, false, OcrOptions{"deu+eng", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ocr) + " " + (c.language ? *c.language : "-") + " " +
                 std::to_string(c.autoRotate));
    if (c.refused) {
      EXPECT_THROW(OcrRequest(c.ocr, c.language, c.autoRotate), std::invalid_argument);
    } else {
      EXPECT_EQ(OcrRequest(c.ocr, c.language, c.autoRotate), c.made);
    }
  }
}

TEST(OcrRequest, OnlyAPdfHasATextLayer) {
  for (const OutputFormat format :
       {OutputFormat::kTiff, OutputFormat::kPng, OutputFormat::kPbm, OutputFormat::kPgm,
        OutputFormat::kPpm, OutputFormat::kPam, OutputFormat::kPdf}) {
    PageTarget target;
    target.format = format;
    target.ocr = OcrOptions{};
    if (format == OutputFormat::kPdf)
      EXPECT_NO_THROW(faxpage::io::CheckPageTarget(target));
    else
      EXPECT_THROW(faxpage::io::CheckPageTarget(target), std::invalid_argument);
  }
}

// A fax page file of pages of the given heights (white, 1728 wide) in dir.
std::string PagesFile(const TempDir& dir, const std::vector<int>& heights) {
  const std::string path = dir.File("pages.fax");
  faxpage::FaxFile file = faxpage::FaxFile::Create(path);
  for (const int height : heights)
    file.Append(faxpage::Bitmap::White(1728, height), faxpage::Coding::kGroup4);
  return path;
}

struct Written {
  std::vector<std::string> opened;
  std::vector<int> unread;  // pages warned of
};

// Writes every page of path as one PDF at out under target, the events recorded.
Written WriteAll(const std::string& path, const std::string& out, PageTarget target,
                 faxpage::io::OcrEngines* engines = nullptr) {
  const faxpage::FaxFile file = faxpage::FaxFile::Open(path);
  std::vector<std::size_t> indices(file.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
  target.format = OutputFormat::kPdf;
  target.name = faxpage::io::OutputName::Parse(out);
  Written written;
  faxpage::io::PageEvents events;
  events.textWarning = [&](const faxpage::PageInfo& page, const std::string& why) {
    EXPECT_NE(why.find("too large to read its text"), std::string::npos) << why;
    written.unread.push_back(page.number);
  };
  faxpage::io::TaskPool pool(2);
  faxpage::io::WritePages(
      file, indices, target, pool,
      [&](const std::string& name) {
        written.opened.push_back(name);
        return name;
      },
      events, engines);
  return written;
}

TEST(OcrEngines, LoadedSideBySideOrNotAtAll) {
  // Every loader is joined before the failure is told, whichever of them failed.
  for (const int engines : {1, 4}) {
    EXPECT_THROW(faxpage::io::OcrEngines(OcrOptions{"zzz", false}, engines), faxpage::io::OcrError);
  }
  // Four engines at once read four pages at once alike.
  faxpage::io::OcrEngines loaded(OcrOptions{}, 4);
  const TempDir dir;
  const std::string path = PagesFile(dir, {100, 100, 100, 100});
  PageTarget target;
  target.ocr = OcrOptions{};
  EXPECT_TRUE(WriteAll(path, dir.File("four.pdf"), target, &loaded).unread.empty());
}

TEST(OcrWrite, AMissingLanguageOrEnginesOfOtherOptionsOpenNothing) {
  const TempDir dir;
  const std::string path = PagesFile(dir, {100});
  PageTarget target;
  target.ocr = OcrOptions{"zzz", false};
  Written written;
  EXPECT_THROW(written = WriteAll(path, dir.File("out.pdf"), target), faxpage::io::OcrError);
  EXPECT_TRUE(written.opened.empty());

  faxpage::io::OcrEngines english(OcrOptions{"eng", false});
  target.ocr = OcrOptions{"eng", true};
  EXPECT_THROW(WriteAll(path, dir.File("out.pdf"), target, &english), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}

TEST(OcrWrite, APageTooLargeToReadIsWarnedOfByNumberAndTheWriteGoesOn) {
  // Between two pages that are read: a fax roll over the bound on a reader's memory.
  const TempDir dir;
  const std::string path = PagesFile(dir, {200, 20000, 200});
  PageTarget target;
  target.ocr = OcrOptions{};
  const Written read = WriteAll(path, dir.File("ocr.pdf"), target);
  EXPECT_EQ(read.unread, std::vector<int>{2});
  EXPECT_EQ(read.opened, std::vector<std::string>{dir.File("ocr.pdf")});
  EXPECT_TRUE(WriteAll(path, dir.File("plain.pdf"), PageTarget{}).unread.empty());
}

TEST(OcrWrite, AnUnreadPageIsWrittenAsItsImageAlone) {
  const TempDir dir;
  const std::string path = PagesFile(dir, {20000});
  PageTarget target;
  target.ocr = OcrOptions{};
  EXPECT_EQ(WriteAll(path, dir.File("ocr.pdf"), target).unread, std::vector<int>{1});
  WriteAll(path, dir.File("plain.pdf"), PageTarget{});
  EXPECT_EQ(ReadBytes(dir.File("ocr.pdf")), ReadBytes(dir.File("plain.pdf")));
}

}  // namespace
}  // namespace faxtest

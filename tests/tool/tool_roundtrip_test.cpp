// create and add, run as a process: images go into fax page files and come out again pixel for
// pixel, through every format; failures leave the file as it was.
#include <fcntl.h>
#include <png.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "faxpage-io/netpbm.h"
#include "faxpage-io/png_io.h"
#include "faxpage-io/read_image.h"
#include "faxpage-io/tiff_io.h"
#include "support/fax_file_builder.h"
#include "tool_runner.h"

namespace faxtest {
namespace {

using faxpage::io::BitImage;

// A text-like 1-bit image: strokes on lines, a frame, different per seed.
BitImage Strokes(int width, int height, int seed, faxpage::io::Resolution resolution = {}) {
  BitImage image = BitImage::White(width, height);
  image.resolution = resolution;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      // Strokes appear only in alternate bands of ten rows (0-9, 20-29 and so on), leaving blank
      // rows between them as in text. The y / 2 term shifts the pattern as y grows, so
      // neighbouring rows are not all identical.
      const bool stroke = (y / 10) % 2 == 0 && (x * (seed + 2) / 5 + y / 2) % 7 < 2;
      // Pixels are packed with the leftmost in the high bit: x = 10 sets mask 0x20 in byte 1 of
      // the row.
      if (frame || stroke) image.Row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return image;
}

bool Black(const faxpage::io::GrayImage& gray, int x, int y) {
  return gray.Row(y)[x] < 128;
}

// Each test gets its own folder holding a.pbm and b.pbm, written from first and second. Both
// widths, 320 and 1728, are multiples of 16, so these pages keep their exact size; the widening
// case needs its own image.
class ToolRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(faxpage::io::WritePbm(dir.File("a.pbm"), first.View(), &error));
    ASSERT_TRUE(faxpage::io::WritePbm(dir.File("b.pbm"), second.View(), &error));
  }
  // The tool gets the test's folder as well as the arguments, so tests pass bare names such as
  // f.fax to it and use dir.File for the same file on their own side.
  ToolRun Run(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return RunTool(args, dir.path().string(), env);
  }
  faxpage::io::GrayImage ReadOne(const std::string& name, std::size_t page = 0) {
    std::vector<faxpage::io::GrayImage> pages;
    std::string error;
    // EXPECT is needed here because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(faxpage::io::ReadImageFile(dir.File(name), &pages, &error))
        << name << ": " << error;
    // page counts from 0, while the tool's page numbers start at 1. A missing page gives an empty
    // image, which then fails the height check in ExpectPixels instead of being read out of
    // bounds.
    return pages.size() > page ? pages[page] : faxpage::io::GrayImage{};
  }
  // The image's pixels are those of expected, and white beyond its width.
  void ExpectPixels(const faxpage::io::GrayImage& got, const BitImage& expected) {
    // A failed ASSERT leaves only this helper, not the calling test. It still stops the loops
    // below from running on an image of the wrong size.
    ASSERT_EQ(got.height, expected.height);
    ASSERT_GE(got.width, expected.width);
    for (int y = 0; y < got.height; ++y) {
      for (int x = 0; x < got.width; ++x) {
        // The width test must come first: it keeps Pixel from being asked for a column that
        // expected doesn't have, and makes the wanted value there white.
        const bool want = x < expected.width && expected.View().Pixel(x, y);
        ASSERT_EQ(Black(got, x, y), want) << x << "," << y;
      }
    }
  }
  TempDir dir;
  const BitImage first = Strokes(320, 120, 1);
  const BitImage second = Strokes(1728, 64, 2);
};

TEST_F(ToolRoundTrip, PbmThroughBothCodingsBackToEveryFormat) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm", "--g3", "--standard"}).status, 0);
  // No options this time: the info output below shows that Group 4 and fine are the defaults, and
  // that an added page may differ in coding and resolution from those already in the file.
  const ToolRun add = Run({"add", "f.fax", "b.pbm"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(Run({"info", "f.fax"}).out,
            "page 1: 320 x 120, Group 3, 204 x 98 dpi, standard\n"
            "page 2: 1728 x 64, Group 4, 204 x 196 dpi, fine\n"
            "f.fax: 2 pages\n");
  for (const char* out : {"1.pbm", "1.png", "1.tif"}) {
    ASSERT_EQ(Run({"extract", "f.fax", "1", "-o", out}).status, 0) << out;
    ExpectPixels(ReadOne(out), first);
  }
  ASSERT_EQ(Run({"extract", "f.fax", "all", "-o", "all.tif"}).status, 0);
  ExpectPixels(ReadOne("all.tif", 0), first);
  ExpectPixels(ReadOne("all.tif", 1), second);
  EXPECT_EQ(Run({"check", "f.fax"}).out, "f.fax: 2 pages, no damage\n");
}

TEST_F(ToolRoundTrip, ExtractedPagesGoBackInUnchanged) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm", "b.pbm"}).status, 0);
  ASSERT_EQ(Run({"extract", "f.fax", "all", "-o", "pages.tif"}).status, 0);
  ASSERT_EQ(Run({"extract", "f.fax", "2", "-o", "two.png"}).status, 0);
  // Every page of a multi-page TIFF, then a PNG: four pages, resolutions from the tags.
  const ToolRun run = Run({"create", "g.fax", "pages.tif", "two.png", "--standard"});
  ASSERT_EQ(run.status, 0) << run.err;
  // --standard was given, yet fine is expected throughout: a resolution carried by the image wins
  // over the option. In the test above, a.pbm took the option, as PBM has no place for a
  // resolution.
  EXPECT_EQ(Run({"info", "g.fax"}).out,
            "page 1: 320 x 120, Group 4, 204 x 196 dpi, fine\n"
            "page 2: 1728 x 64, Group 4, 204 x 196 dpi, fine\n"
            "page 3: 1728 x 64, Group 4, 204 x 196 dpi, fine\n"
            "g.fax: 3 pages\n");
  // Page 3 came from two.png, so its pixels have by now passed through two fax files and a PNG.
  ASSERT_EQ(Run({"extract", "g.fax", "3", "-o", "back.pbm"}).status, 0);
  ExpectPixels(ReadOne("back.pbm"), second);
}

TEST_F(ToolRoundTrip, ImagesAreWidenedToAMultipleOf16WithWhite) {
  const BitImage narrow = Strokes(100, 40, 3);
  std::string error;
  ASSERT_TRUE(faxpage::io::WritePng(dir.File("narrow.png"), narrow.View(), &error));
  ASSERT_EQ(Run({"create", "n.fax", "narrow.png"}).status, 0);
  // 100 rounds up to 7 * 16 = 112. The 18 characters compared end after the height, leaving coding
  // and resolution out of this test.
  EXPECT_EQ(Run({"info", "n.fax"}).out.substr(0, 18), "page 1: 112 x 40, ");
  ASSERT_EQ(Run({"extract", "n.fax", "1", "-o", "n.pbm"}).status, 0);
  // The frame is black at column 99, so columns 100 to 111 come out white only if the padding is
  // really white and not a repeat of the edge.
  ExpectPixels(ReadOne("n.pbm"), narrow);
}

TEST_F(ToolRoundTrip, GreyBecomesBlackBelowHalfAndDitheredOnRequest) {
  // An 8-bit grey PNG written by libpng: left half grey 100, right half grey 200.
  png_image png{};
  // libpng's simplified API needs the rest of the struct zeroed and the version set before the
  // write call.
  png.version = PNG_IMAGE_VERSION;
  png.width = 64;
  png.height = 32;
  png.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> pixels(64 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) pixels[y * 64 + x] = x < 32 ? 100 : 200;
  ASSERT_NE(
      png_image_write_to_file(&png, dir.File("grey.png").c_str(), 0, pixels.data(), 0, nullptr), 0);
  ASSERT_EQ(Run({"create", "t.fax", "grey.png"}).status, 0);
  ASSERT_EQ(Run({"create", "d.fax", "grey.png", "--dither"}).status, 0);
  ASSERT_EQ(Run({"extract", "t.fax", "1", "-o", "t.pbm"}).status, 0);
  ASSERT_EQ(Run({"extract", "d.fax", "1", "-o", "d.pbm"}).status, 0);
  const auto threshold = ReadOne("t.pbm");
  const auto dithered = ReadOne("d.pbm");
  int thresholdBlack[2] = {0, 0};
  int ditheredBlack[2] = {0, 0};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The page is still 64 wide, a multiple of 16, so x / 32 is 0 for the dark half and 1 for
      // the light half.
      thresholdBlack[x / 32] += Black(threshold, x, y);
      ditheredBlack[x / 32] += Black(dithered, x, y);
    }
  }
  EXPECT_EQ(thresholdBlack[0], 32 * 32);
  EXPECT_EQ(thresholdBlack[1], 0);
  // Grey 100 is 61 % black, grey 200 22 %.
  EXPECT_NEAR(ditheredBlack[0], 1024 * 155 / 255, 40);
  EXPECT_NEAR(ditheredBlack[1], 1024 * 55 / 255, 40);
}

TEST_F(ToolRoundTrip, CreateReplacesOnlyWithForce) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm", "b.pbm"}).status, 0);
  const Bytes before = ReadBytes(dir.File("f.fax"));
  EXPECT_EQ(Run({"create", "f.fax", "b.pbm"}).status, 1);
  EXPECT_EQ(ReadBytes(dir.File("f.fax")), before);
  ASSERT_EQ(Run({"create", "f.fax", "b.pbm", "--force"}).status, 0);
  EXPECT_EQ(Run({"info", "f.fax"}).out.substr(0, 20), "page 1: 1728 x 64, G");
  // The newline in the searched text matters: it pins the singular and the end of the line, so the
  // old two pages must be gone.
  EXPECT_NE(Run({"info", "f.fax"}).out.find("f.fax: 1 page\n"), std::string::npos);
}

TEST_F(ToolRoundTrip, AddCreatesAMissingFileAndAppendsInPlaceOnRequest) {
  ASSERT_EQ(Run({"add", "new.fax", "a.pbm"}).status, 0);
  struct stat before {};
  ::stat(dir.File("new.fax").c_str(), &before);
  ASSERT_EQ(Run({"add", "new.fax", "b.pbm", "--in-place"}).status, 0);
  struct stat after {};
  ::stat(dir.File("new.fax").c_str(), &after);
  // The same inode means the page was written into the existing file; replacing it by a rename
  // would have given another one.
  EXPECT_EQ(before.st_ino, after.st_ino);
  ASSERT_EQ(Run({"add", "new.fax", "a.pbm"}).status, 0);
  EXPECT_NE(Run({"info", "new.fax"}).out.find("new.fax: 3 pages"), std::string::npos);
  // The exact listing also shows that neither way of adding leaves a temporary or lock file
  // behind.
  EXPECT_EQ(FolderEntries(dir.path().string()),
            (std::vector<std::string>{"a.pbm", "b.pbm", "new.fax"}));
}

// The shipped tool runs on the host kernel without the fault seam: a plan of faults in its
// environment changes nothing.
TEST_F(ToolRoundTrip, TheShippedToolHasNoFaultSeam) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm"}).status, 0);
  const ToolRun add = Run({"add", "f.fax", "b.pbm"}, {{"FAXPAGE_HOST_FAULTS", "write:1-100000"}});
  EXPECT_EQ(add.status, 0) << add.err;
  const ToolRun info = Run({"info", "f.fax"}, {{"FAXPAGE_HOST_FAULTS", "read:1-100000:short"}});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("f.fax: 2 pages"), std::string::npos) << info.out;
}

TEST_F(ToolRoundTrip, FailedAddsLeaveTheFileAsItWas) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm"}).status, 0);
  const Bytes before = ReadBytes(dir.File("f.fax"));
  // Taken before the faults, so that a leftover temporary file shows up as an extra entry.
  const auto entries = FolderEntries(dir.path().string());
  // A write of the new page's data comes back short; writing its thumbnail or its header fails.
  for (const char* fault : {"write:1:short", "write:2", "write:3"}) {
    const ToolRun run =
        RunToolOverTestKernel({"add", "f.fax", "b.pbm"}, dir.path().string(), fault);
    EXPECT_EQ(run.status, 1) << fault;
    // rfind with position 0 is a test for a prefix. The reason that follows it is left open, since
    // the faults differ.
    EXPECT_EQ(run.err.rfind("faxpage: f.fax: saving page 1 of the images: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("f.fax")), before) << fault;
    EXPECT_EQ(FolderEntries(dir.path().string()), entries) << fault;
  }
  // A good image followed by a broken one: nothing of the good one stays, in place or not.
  WriteBytes(dir.File("broken.pbm"), Bytes{'P', '4', ' ', '1', '6', ' ', '9', '\n', 0, 0});
  for (const char* mode : {"--g4", "--in-place"}) {
    // b.pbm comes first so that there is a good page to undo. --g4 stands for the run that is not
    // in place, as Group 4 is the default anyway.
    const ToolRun run = Run({"add", "f.fax", "b.pbm", "broken.pbm", mode});
    EXPECT_EQ(run.status, 1) << mode;
    EXPECT_EQ(run.err, "faxpage: broken.pbm: PBM data ends before the last row\n");
    EXPECT_EQ(ReadBytes(dir.File("f.fax")), before) << mode;
  }
  // Too wide for a fax page, after widening to a multiple of 16, when kept as it is.
  BitImage wide = BitImage::White(65530, 1);
  std::string error;
  ASSERT_TRUE(faxpage::io::WritePbm(dir.File("wide.pbm"), wide.View(), &error));
  const ToolRun run = Run({"add", "f.fax", "wide.pbm", "--no-scale"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "faxpage: wide.pbm: the image is 65530 x 1 pixels; a fax page holds at most 65520 x "
            "65535\n");
  EXPECT_EQ(ReadBytes(dir.File("f.fax")), before);
}

TEST_F(ToolRoundTrip, AddWaitsForNoOneAndRefusesWhileLocked) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm"}).status, 0);
  const Bytes before = ReadBytes(dir.File("f.fax"));
  const int fd = ::open(dir.File("f.fax").c_str(), O_RDONLY);
  // flock locks belong to the open file description, so this one conflicts with the tool's own
  // open of the file. It must be held until the run has ended; an add that waited for it would
  // hang the test here.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const ToolRun run = Run({"add", "f.fax", "b.pbm"});
  ::close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "faxpage: f.fax: the file is being changed by another faxpage process\n");
  EXPECT_EQ(ReadBytes(dir.File("f.fax")), before);
}

// Adds racing each other on one file: each either gets the lock and lands, or is turned away
// with the lock message; no page that was reported added is lost to another edit's rename.
TEST_F(ToolRoundTrip, RacingAddsNeverLoseAPage) {
  ASSERT_EQ(Run({"create", "f.fax", "a.pbm"}).status, 0);
  int added = 0;
  for (int round = 0; round < 5; ++round) {
    // Sized before the threads start, so the references they hold stay valid. Each thread writes
    // only its own element, and the results are read after the joins, so no mutex is needed.
    std::vector<ToolRun> runs(4);
    std::vector<std::thread> threads;
    for (ToolRun& run : runs) {
      threads.emplace_back([&] { run = Run({"add", "f.fax", "a.pbm"}); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const ToolRun& run : runs) {
      if (run.status == 0) {
        ++added;
      } else {
        EXPECT_EQ(run.err,
                  "faxpage: f.fax: the file is being changed by another faxpage process\n");
      }
    }
  }
  // Without this the test would also pass if every add were refused.
  EXPECT_GT(added, 0);
  // One page from create plus one per successful add: if 12 of the 20 adds get in, the file must
  // hold 13 pages.
  EXPECT_NE(Run({"info", "f.fax"}).out.find("f.fax: " + std::to_string(1 + added) + " pages\n"),
            std::string::npos);
}

}  // namespace
}  // namespace faxtest

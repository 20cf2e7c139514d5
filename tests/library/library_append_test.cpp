// Pages encoded on several threads and appended in order (PageAppender), and the widening of
// an image to the width a page records (WidenToPageWidth), which the appender does for every
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "library_support.h"

namespace librarytest {
namespace {

// Pages of several widths, none of them a multiple of 16 but the first, with ink up to their
// right edge, so that a page cut to the width rounded down would lose columns.
std::vector<faxpage::Bitmap> Images(int count) {
  std::vector<faxpage::Bitmap> images;
  for (int i = 0; i < count; ++i) {
    const int width = i == 0 ? 1728 : 200 + 37 * i;
    faxtest::BitPage page = faxtest::RandomRuns(width, 40 + i % 7, 30, static_cast<unsigned>(i));
    images.push_back(ToBitmap(page, i % 3 == 0 ? 98 : 196));
  }
  return images;
}

// The file that appending every image one after the other, each widened, gives.
Bytes AppendedOneByOne(const std::string& path, std::vector<faxpage::Bitmap> images,
                       Coding coding) {
  {
    FaxFile file = FaxFile::Create(path);
    for (faxpage::Bitmap& image : images) {
      faxpage::WidenToPageWidth(image);
      file.Append(image, coding);
    }
    file.Close();
  }
  return faxtest::ReadBytes(path);
}

TEST(LibraryPageAppender, GivesTheSameBytesOnAnyNumberOfThreads) {
  TempDir dir;
  const std::vector<faxpage::Bitmap> images = Images(30);
  for (const Coding coding : {Coding::kGroup4, Coding::kGroup3}) {
    const Bytes expected = AppendedOneByOne(dir.File("one_by_one.fax"), images, coding);
    for (const int threads : {0, 1, 2, 3, 8}) {
      const std::string path = dir.File("threads.fax");
      {
        FaxFile file = FaxFile::Create(path);
        faxpage::PageAppender appender(file, coding, threads);
        for (const faxpage::Bitmap& image : images) appender.Push(image);
        appender.Finish();
        EXPECT_EQ(appender.appended(), images.size());
        file.Close();
      }
      EXPECT_EQ(faxtest::ReadBytes(path), expected) << threads << " threads";
    }
  }
  // Every column is kept: the pages decode to the images, white to the width recorded.
  const FaxFile file = FaxFile::Open(dir.File("threads.fax"));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const faxpage::DecodedPage page = file.Decode(i);
    ASSERT_EQ(page.image.width, (images[i].width + 15) / 16 * 16);
    for (int y = 0; y < images[i].height; ++y)
      for (int x = 0; x < page.image.width; ++x)
        ASSERT_EQ(page.image.pixel(x, y), x < images[i].width && images[i].pixel(x, y))
            << "page " << i + 1 << " at " << x << ", " << y;
  }
}

// Pages handed in and not yet appended never pass twice the threads, and no more pages than
// threads are worked on at once; each image comes back once its page is appended.
TEST(LibraryPageAppender, KeepsAtMostTwiceItsThreadsInFlight) {
  TempDir dir;
  constexpr int kThreads = 3;
  constexpr int kPages = 40;
  FaxFile file = FaxFile::Create(dir.File("f.fax"));
  std::size_t pushed = 0;
  std::size_t recycled = 0;
  std::size_t mostInFlight = 0;
  std::size_t mostHeld = 0;
  std::atomic<int> working{0};
  std::atomic<int> mostWorking{0};
  faxpage::PageAppender appender(file, Coding::kGroup4, kThreads, [&](faxpage::Bitmap&& image) {
    EXPECT_FALSE(image.bits.empty());
    ++recycled;
  });
  const faxpage::Bitmap image = Images(1)[0];
  for (int i = 0; i < kPages; ++i) {
    ++pushed;
    appender.Push(image, [&](faxpage::Bitmap&) {
      const int now = ++working;
      int most = mostWorking.load();
      while (now > most && !mostWorking.compare_exchange_weak(most, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --working;
    });
    mostInFlight = std::max(mostInFlight, pushed - appender.appended());
    mostHeld = std::max(mostHeld, pushed - recycled);
    // An image comes back only after its page is appended.
    EXPECT_LE(recycled, appender.appended());
  }
  appender.Finish();
  EXPECT_EQ(recycled, static_cast<std::size_t>(kPages));
  EXPECT_EQ(file.size(), static_cast<std::size_t>(kPages));
  EXPECT_LE(mostInFlight, std::size_t{2 * kThreads});
  // Appended images rest for another window of pages before they come back.
  EXPECT_LE(mostHeld, std::size_t{4 * kThreads});
  EXPECT_GT(mostHeld, std::size_t{2 * kThreads});
  EXPECT_LE(mostWorking.load(), kThreads);
}

// A page that fails (its preparation throws, or it is no image) stops the appending at its
// turn: the pages before it are in the file, none behind it, and the file stays sound.
TEST(LibraryPageAppender, AFailureComesOutAtItsPagesTurn) {
  TempDir dir;
  const std::vector<faxpage::Bitmap> images = Images(12);
  faxpage::Bitmap noImage = images[0];
  noImage.bits.resize(10);  // too little storage for its rows
  struct Case {
    const char* name;
    std::function<void(faxpage::PageAppender&, std::size_t)> pushFailing;
  };
  const Case cases[] = {
      {"preparation throws",
       [&](faxpage::PageAppender& appender, std::size_t) {
         appender.Push(images[5],
                       [](faxpage::Bitmap&) { throw std::runtime_error("rows unreadable"); });
       }},
      {"no image", [&](faxpage::PageAppender& appender, std::size_t) { appender.Push(noImage); }},
  };
  for (const Case& c : cases) {
    for (const int threads : {1, 4}) {
      const std::string path = dir.File("f.fax");
      bool failed = false;
      {
        FaxFile file = FaxFile::Create(path);
        faxpage::PageAppender appender(file, Coding::kGroup4, threads);
        try {
          for (std::size_t i = 0; i < images.size(); ++i) {
            if (i == 5)
              c.pushFailing(appender, i);
            else
              appender.Push(images[i]);
          }
          appender.Finish();
        } catch (const std::exception&) {
          failed = true;
          EXPECT_EQ(appender.appended(), 5u) << c.name;
          EXPECT_EQ(file.size(), 5u) << c.name;
          // The failure ends the appending: the pages behind it never reach the file.
          EXPECT_THROW(appender.Finish(), std::exception) << c.name;
          EXPECT_EQ(file.size(), 5u) << c.name;
        }
      }
      EXPECT_TRUE(failed) << c.name;
      EXPECT_EQ(FaxFile::Open(path).size(), 5u) << c.name << ", " << threads << " threads";
      EXPECT_EQ(ModulePageCount(path), 5) << c.name;
    }
  }
}

// Widening keeps every pixel, makes the new columns white whatever the spare bits held, and
// lays the rows out anew only when their stride has no room.
TEST(LibraryWidenToPageWidth, KeepsThePixelsAndWhitensTheNewColumns) {
  struct Case {
    int width;
    std::size_t stride;
    int widened;
    std::size_t strideAfter;
  };
  for (const Case& c : {Case{1, 1, 16, 2}, Case{17, 4, 32, 4}, Case{16, 2, 16, 2},
                        Case{1000, 125, 1008, 126}, Case{1001, 200, 1008, 200}}) {
    faxpage::Bitmap image = faxpage::Bitmap::White(c.width, 5, c.stride);
    // Ink everywhere, the spare bits right of the width too.
    std::fill(image.bits.begin(), image.bits.end(), 0xFF);
    faxpage::WidenToPageWidth(image);
    EXPECT_EQ(image.width, c.widened) << c.width;
    EXPECT_EQ(image.stride, c.strideAfter) << c.width;
    ASSERT_GE(image.bits.size(), image.stride * 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < image.width; ++x)
        ASSERT_EQ(image.pixel(x, y), x < c.width) << c.width << " at " << x << ", " << y;
  }
  // What cannot be encoded is left for Encode to refuse.
  faxpage::Bitmap short_ = faxpage::Bitmap::White(30, 4);
  short_.bits.resize(3);
  faxpage::WidenToPageWidth(short_);
  EXPECT_EQ(short_.width, 30);
  EXPECT_EQ(CodeOf([&] { faxpage::Encode(short_, Coding::kGroup4); }), ErrorCode::kBadImage);
}

}  // namespace
}  // namespace librarytest

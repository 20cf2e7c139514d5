// Our two halves agree: what codecSavePage writes into a file, codecLoadPage reads back as the
// same bitmap, in both codings, on every build (no libtiff needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decode_harness.h"
#include "hostkernel/fault_injection.h"
#include "support/bench_bit_page.h"
#include "support/page_bitmap.h"
#include "support/test_pages.h"

namespace {

using faxtest::Alternating;
using faxtest::BitPage;
using faxtest::RandomRuns;

std::int32_t HOST_CALL IgnoreRow(const void*, const std::uint8_t*, void*) {
  return 1;
}

// Saves page (its width a multiple of 16) with our encoder into path.
std::int32_t SaveWithOurEncoder(const BitPage& page, std::int32_t compression,
                                const std::string& path) {
  faxtest::SourceBitmap bitmap(page);
  HostFile file(
      path, host_open::kBinary | host_open::kReadWrite | host_open::kCreate | host_open::kTruncate,
      host_open::kModeWrite);
  std::uint8_t dataSize[4] = {};
  return codecSavePage(nullptr, file.handle(), bitmap.get(), 1, compression, 0, 0, 0, dataSize, 3,
                       IgnoreRow, nullptr);
}

BitPage Text() {
  return faxtest::FromBenchPage(faxbench::TextPage(1728, 800));
}

TEST(RoundTrip, OurEncoderThenOurDecoderGiveBackTheBitmap) {
  faxtest::TempDir dir;
  struct Case {
    const char* name;
    BitPage page;
  };
  BitPage black = BitPage::White(2432, 5);
  std::fill(black.rows.begin(), black.rows.end(), 0xFF);
  const Case cases[] = {
      {"text", Text()},
      {"short runs", RandomRuns(1728, 100, 4, 1)},
      {"width 16", RandomRuns(16, 40, 5, 2)},
      {"black 2432", black},
      {"long runs at 65520", RandomRuns(65520, 8, 12000, 3)},
      {"alternating at 65520", RandomRuns(65520, 3, 1, 4)},
  };
  for (const Case& c : cases) {
    for (const std::int32_t compression :
         {codec_compression::kGroup3, codec_compression::kGroup4}) {
      SCOPED_TRACE(std::string(c.name) +
                   (compression == codec_compression::kGroup4 ? " G4" : " G3"));
      hostkernel::ResetFaults();
      const std::string path = dir.File("round.trip");
      ASSERT_EQ(SaveWithOurEncoder(c.page, compression, path), 1);
      const auto decoded =
          faxtest::DecodeFile(path, faxtest::Describe(compression, c.page.width, c.page.height));
      EXPECT_EQ(decoded.status, 1);
      EXPECT_TRUE(decoded.page == c.page);
      EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    }
  }
}

// Group 3 data do not say whether they are coded two-dimensionally; the decoder tells by
// decoding the first rows both ways. Rows this wide do not all fit its read buffer (an
// alternating row of 65,520 pixels codes to about 36 KB), and must still be told apart right,
// also when every read comes back short.
TEST(RoundTrip, WideGroup3PagesComeBackExactly) {
  faxtest::TempDir dir;
  struct Case {
    const char* name;
    BitPage page;
  };
  const Case cases[] = {
      {"alternating 16384", Alternating(16384, 9, false)},
      {"alternating 32768", Alternating(32768, 8, false)},
      {"alternating 32768 black first", Alternating(32768, 8, true)},
      {"alternating 40000", Alternating(40000, 5, false)},
      {"alternating 65520", Alternating(65520, 9, false)},
      {"short runs 16384", RandomRuns(16384, 9, 6, 5)},
      {"short runs 32768", RandomRuns(32768, 9, 6, 6)},
      {"short runs 65520", RandomRuns(65520, 9, 6, 7)},
  };
  for (const Case& c : cases) {
    for (const bool shortReads : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shortReads ? ", short reads" : ""));
      hostkernel::ResetFaults();
      const std::string path = dir.File("wide.g3");
      ASSERT_EQ(SaveWithOurEncoder(c.page, codec_compression::kGroup3, path), 1);
      if (shortReads) {
        hostkernel::InjectFault(hostkernel::HostOperation::kRead, 1, 1u << 30,
                                hostkernel::FaultKind::kShort);
      }
      const auto decoded = faxtest::DecodeFile(
          path, faxtest::Describe(codec_compression::kGroup3, c.page.width, c.page.height));
      EXPECT_EQ(decoded.status, 1);
      EXPECT_EQ(decoded.damagedRows, 0);
      EXPECT_TRUE(decoded.page == c.page);
      EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
    }
  }
}

// When the first rows of a wide page are read again from the file to tell its coding, a failed
// read or a failed seek back leaves the coding unknown: the page is reported as unreadable,
// never decoded on a guess.
TEST(RoundTrip, WideGroup3PageWhoseCodingCannotBeToldFailsLoudly) {
  faxtest::TempDir dir;
  const BitPage page = Alternating(65520, 9, false);
  const std::string path = dir.File("wide.g3");
  ASSERT_EQ(SaveWithOurEncoder(page, codec_compression::kGroup3, path), 1);
  struct Case {
    const char* what;
    hostkernel::HostOperation op;
    std::uint64_t call;
  };
  // Seek 1 goes to the data and read 1 fills the buffer; seek 2 and read 2 go back to decode
  // the first rows from the file.
  for (const Case c : {Case{"seek back fails", hostkernel::HostOperation::kSeek, 2},
                       Case{"reading again fails", hostkernel::HostOperation::kRead, 2}}) {
    SCOPED_TRACE(c.what);
    hostkernel::ResetFaults();
    hostkernel::InjectFault(c.op, c.call);
    const auto decoded =
        faxtest::DecodeFile(path, faxtest::Describe(codec_compression::kGroup3, 65520, 9));
    EXPECT_EQ(decoded.status, codec_status::kCodecReadFailed);
    EXPECT_EQ(decoded.damagedRows, 9);
    EXPECT_EQ(decoded.firstDamagedRow, 0);
    EXPECT_EQ(hostkernel::LiveAllocationCount(), 0);
  }
}

}  // namespace

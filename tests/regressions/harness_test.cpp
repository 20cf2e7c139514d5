// The fuzz harness's own parts, whose faults would show up as findings against the code under
// test: scratch files that did not reach the disk or cannot be read back, and a recovery the
// recover case stops once an input has cost its budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "cases.h"
#include "faxpage/faxpage.h"
#include "format/page_header.h"
#include "hostkernel/fault_injection.h"
#include "scratch.h"

namespace {

using faxfuzz::Bytes;

TEST(ScratchFiles, WriteWholeFailsUnlessEveryByteReachesTheFile) {
  // /dev/full refuses every write for want of space. A small input waits in the stream's
  // buffer until the stream is closed; written as a success, the empty file left behind would
  // later read as a damaged file that changed.
  for (const std::size_t size : {std::size_t{1}, std::size_t{136}, std::size_t{100000}}) {
    EXPECT_FALSE(faxfuzz::WriteWhole("/dev/full", Bytes(size, 0xAA))) << size << " bytes";
  }
}

TEST(ScratchFiles, ReadPrefixTellsAFileThatIsGoneFromOneThatIsEmpty) {
  const std::string path = faxfuzz::ScratchPath("read-prefix.bin");
  ASSERT_TRUE(faxfuzz::WriteWhole(path, Bytes{1, 2, 3}));
  EXPECT_EQ(faxfuzz::ReadPrefix(path, 2), (Bytes{1, 2}));
  EXPECT_EQ(faxfuzz::ReadPrefix(path, 10), (Bytes{1, 2, 3}));
  ASSERT_TRUE(faxfuzz::WriteWhole(path, Bytes{}));
  EXPECT_EQ(faxfuzz::ReadPrefix(path, 10), Bytes{});
  std::filesystem::remove(path);
  EXPECT_EQ(faxfuzz::ReadPrefix(path, 10), std::nullopt);
}

// A page of width x height pixels whose header records 8 bytes of Group 4 data behind it that
// decode a few rows and then break: recovery keeps it cut short at its full size.
Bytes CutShortPage(std::uint16_t width, std::uint16_t height, std::uint32_t position) {
  PageHeader header{};
  std::memcpy(header.signature, kPageSignature, sizeof header.signature);
  StoreLe16(header.width, width);
  StoreLe16(header.height, height);
  header.compression = kCompressionGroup4;
  StoreLe32(header.dataOffset, position + kPageHeaderSize);
  StoreLe32(header.thumbOffset, position + kPageHeaderSize + 8);
  StoreLe16(header.pageCount, 2);
  header.fineResolution = 1;
  StoreLe32(header.dataSize, 8);
  header.marker = 1;
  Bytes page(reinterpret_cast<const std::uint8_t*>(&header),
             reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
  page.insert(page.end(), 8, 0xAA);
  return page;
}

TEST(RecoverCase, ARecoveryStoppedByTheInputsBudgetKeepsTheDamagedFileAndClosesIt) {
  // Two pages of 16,400 x 16,400 pixels: the first alone passes the case's budget of 2^28
  // pixels, so the sink stops the recovery as it hands that page out.
  Bytes file = CutShortPage(16400, 16400, 0);
  const Bytes second = CutShortPage(16400, 16400, static_cast<std::uint32_t>(file.size()));
  file.insert(file.end(), second.begin(), second.end());

  // The recovery does hand out a page that large first.
  const std::string path = faxfuzz::ScratchPath("budget.fax");
  ASSERT_TRUE(faxfuzz::WriteWhole(path, file));
  std::uint64_t firstPixels = 0;
  faxpage::RecoverPages(path, [&](const faxpage::EncodedPage& page) {
    if (firstPixels == 0) firstPixels = std::uint64_t{1} * page.width * page.height;
  });
  ASSERT_GT(firstPixels, std::uint64_t{1} << 28);

  EXPECT_EQ(faxfuzz::CheckRecover(file), "");
  EXPECT_EQ(hostkernel::OpenHandleCount(), 0);
}

}  // namespace

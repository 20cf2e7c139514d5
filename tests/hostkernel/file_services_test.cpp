// The host file services: what the module relies on, on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/host_file.h"
#include "host/host_kernel.h"
#include "support/fax_file_builder.h"

namespace {

using faxtest::Bytes;
using faxtest::ReadBytes;
using faxtest::TempDir;
using faxtest::WriteBytes;

constexpr std::int32_t kReadOnly = host_open::kBinary;
constexpr std::int32_t kReadWrite = host_open::kBinary | host_open::kReadWrite;
// Without kCreate, so opening a missing file with these flags fails instead of making one.
constexpr std::int32_t kAppendExisting = kReadWrite | host_open::kAppend;
constexpr std::int32_t kCreateTruncate = kReadWrite | host_open::kCreate | host_open::kTruncate;

// Even kAppend must not start at the end: code that appends has to seek there itself. The
// truncating flags come last because they empty the file.
TEST(FileServices, FreshHandleStartsAtZeroWhateverTheFlags) {
  TempDir dir;
  const std::string path = dir.File("f");
  WriteBytes(path, Bytes{1, 2, 3, 4});
  for (std::int32_t flags : {kReadOnly, kReadWrite, kAppendExisting, kCreateTruncate}) {
    if (flags == kCreateTruncate) WriteBytes(path, Bytes{1, 2, 3, 4});
    HostFile file(path, flags, flags == kReadOnly ? host_open::kModeRead : host_open::kModeWrite);
    ASSERT_TRUE(file.IsOpen()) << flags;
    EXPECT_EQ(file.Position(), 0) << flags;
  }
}

// Under POSIX O_APPEND the two bytes would land behind the 6, whatever the seek. Here they must
// replace bytes 2 and 3, because fields inside existing pages can only be patched through such a
// handle if writes follow the seek.
TEST(FileServices, AppendFlagStillWritesAtTheLastSeek) {
  TempDir dir;
  const std::string path = dir.File("f");
  WriteBytes(path, Bytes{1, 2, 3, 4, 5, 6});
  {
    HostFile file(path, kAppendExisting, host_open::kModeWrite);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(hostSeek(file.handle(), 2, host_seek::kFromStart), 2);
    const std::uint8_t patch[2] = {0xAA, 0xBB};
    EXPECT_EQ(hostWrite(file.handle(), patch, 2), 2);
    EXPECT_EQ(file.Position(), 4);
  }
  EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 0xAA, 0xBB, 5, 6}));
}

// The tail is written before the head, as a writer does that fills in a header last. Bytes 3 to 9
// are never written and must read as zero, and writing the head afterwards must not shorten the
// file from its 12 bytes.
TEST(FileServices, SeekingPastTheEndAndWritingExtendsTheFile) {
  TempDir dir;
  const std::string path = dir.File("f");
  {
    HostFile file(path, kCreateTruncate, host_open::kModeWrite);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(hostSeek(file.handle(), 10, host_seek::kFromStart), 10);
    const std::uint8_t tail[2] = {7, 8};
    EXPECT_EQ(hostWrite(file.handle(), tail, 2), 2);
    hostSeek(file.handle(), 0, host_seek::kFromStart);
    const std::uint8_t head[3] = {1, 2, 3};
    EXPECT_EQ(hostWrite(file.handle(), head, 3), 3);
  }
  Bytes expected(12, 0);
  expected[0] = 1, expected[1] = 2, expected[2] = 3, expected[10] = 7, expected[11] = 8;
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST(FileServices, ReadsFewerBytesAtTheEndAndSeeksRelative) {
  TempDir dir;
  const std::string path = dir.File("f");
  WriteBytes(path, Bytes{10, 11, 12, 13, 14});
  HostFile file(path);
  ASSERT_TRUE(file.IsOpen());
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(hostRead(file.handle(), buffer, 3), 3);
  // Three bytes were read, so the position is 3 and stepping back 2 gives 1. Of the 8 bytes asked
  // for next, only the 4 at positions 1 to 4 exist.
  EXPECT_EQ(hostSeek(file.handle(), -2, host_seek::kFromCurrent), 1);
  EXPECT_EQ(hostRead(file.handle(), buffer, 8), 4);
  EXPECT_EQ(buffer[0], 11);
  // At the end of the file a read returns 0, not a negative error.
  EXPECT_EQ(hostRead(file.handle(), buffer, 8), 0);
}

TEST(FileServices, AbsolutePositionsAreUnsigned32Bit) {
  // A position computed in wrapping arithmetic lies far beyond the end of a real file: the
  // seek succeeds and the read there finds nothing, rather than reading somewhere else.
  TempDir dir;
  const std::string path = dir.File("f");
  WriteBytes(path, Bytes(300, 0x5A));
  HostFile file(path);
  ASSERT_TRUE(file.IsOpen());
  // -128 stands for position 4294967168. The seek returns the same 32 bits, so a negative result
  // does not by itself mean that a seek failed.
  EXPECT_EQ(hostSeek(file.handle(), -128, host_seek::kFromStart), -128);
  std::uint8_t buffer[16];
  EXPECT_EQ(hostRead(file.handle(), buffer, 16), 0);
}

TEST(FileServices, ReadsAndWritesBeyond2GiB) {
  // Every build, 32-bit ones included, reaches every 32-bit position: the file grows sparse to
  // just past 3 GiB, is written and read there and just beyond 2 GiB, and relative seeks move
  // across the 2 GiB boundary (where the returned position turns negative as a signed number).
  TempDir dir;
  const std::string path = dir.File("f");
  constexpr std::uint32_t kAt2GiB = 0x80000000u;
  constexpr std::uint32_t kAt3GiB = 0xC0000000u;
  {
    HostFile file(path, kCreateTruncate, host_open::kModeWrite);
    ASSERT_TRUE(file.IsOpen());
    const std::uint8_t far[4] = {1, 2, 3, 4};
    // Positions travel as signed 32-bit numbers, so they are cast on the way in and back to
    // unsigned for the comparison; 0xC0000000 would otherwise show up as a negative number.
    ASSERT_EQ(static_cast<std::uint32_t>(hostSeek(file.handle(), static_cast<std::int32_t>(kAt3GiB),
                                                  host_seek::kFromStart)),
              kAt3GiB);
    EXPECT_EQ(hostWrite(file.handle(), far, 4), 4);
    ASSERT_EQ(static_cast<std::uint32_t>(hostSeek(file.handle(), static_cast<std::int32_t>(kAt2GiB),
                                                  host_seek::kFromStart)),
              kAt2GiB);
    const std::uint8_t near[2] = {5, 6};
    EXPECT_EQ(hostWrite(file.handle(), near, 2), 2);
  }
  // The highest write sets the size: 4 bytes at 3221225472 make 3221225476. The later write at 2
  // GiB lies inside the file and adds nothing.
  EXPECT_EQ(std::filesystem::file_size(path), std::uint64_t{kAt3GiB} + 4);

  HostFile file(path);
  ASSERT_TRUE(file.IsOpen());
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(static_cast<std::uint32_t>(
                hostSeek(file.handle(), static_cast<std::int32_t>(kAt3GiB), host_seek::kFromStart)),
            kAt3GiB);
  // Only 4 bytes lie behind the 3 GiB mark, so the read of 8 comes back short and leaves the
  // position at the end. The relative seek by -4 then returns exactly to the mark.
  EXPECT_EQ(hostRead(file.handle(), buffer, 8), 4);
  EXPECT_EQ((Bytes(buffer, buffer + 4)), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(static_cast<std::uint32_t>(hostSeek(file.handle(), -4, host_seek::kFromCurrent)),
            kAt3GiB);
  // From 0x80000002, going back 4 gives 0x7FFFFFFE, so the signed result changes from negative to
  // positive. A relative seek computed with a signed 32-bit position would go wrong here.
  EXPECT_EQ(static_cast<std::uint32_t>(hostSeek(
                file.handle(), static_cast<std::int32_t>(kAt2GiB + 2), host_seek::kFromStart)),
            kAt2GiB + 2);
  EXPECT_EQ(static_cast<std::uint32_t>(hostSeek(file.handle(), -4, host_seek::kFromCurrent)),
            kAt2GiB - 2);
  EXPECT_EQ(hostRead(file.handle(), buffer, 6), 6);
  // The six bytes straddle the boundary: two unwritten ones below 2 GiB, the 5 and 6 at it, and
  // two unwritten ones after them.
  EXPECT_EQ((Bytes(buffer, buffer + 6)), (Bytes{0, 0, 5, 6, 0, 0}));
}

TEST(FileServices, OpeningAMissingFileForReadingFails) {
  TempDir dir;
  EXPECT_LT(hostOpen(dir.File("missing").c_str(), kReadOnly, host_open::kModeRead), 0);
  // Append must fail on a missing file rather than create it, so that a caller can notice and
  // choose to create the file itself. A null path is refused in the same way.
  EXPECT_LT(hostOpen(dir.File("missing").c_str(), kAppendExisting, host_open::kModeWrite), 0);
  EXPECT_LT(hostOpen(nullptr, kReadOnly, host_open::kModeRead), 0);
}

TEST(FileServices, CreatedFilesCanBeReadBack) {
  TempDir dir;
  const std::string path = dir.File("new");
  {
    // The mode given at creation must leave the file readable, as the second HostFile opens it
    // again with its default flags.
    HostFile file(path, kCreateTruncate, host_open::kModeWrite);
    ASSERT_TRUE(file.IsOpen());
    const std::uint8_t byte = 9;
    EXPECT_EQ(hostWrite(file.handle(), &byte, 1), 1);
  }
  HostFile again(path);
  ASSERT_TRUE(again.IsOpen());
  std::uint8_t byte = 0;
  EXPECT_EQ(hostRead(again.handle(), &byte, 1), 1);
  EXPECT_EQ(byte, 9);
}

// Each entry is the number of set bits in its index: 0x0B holds 3 and 0xF0 holds 4. The test
// recounts every byte bit by bit, so it does not depend on how the table was built.
TEST(CountTable, CountsTheMarkedPixelsOfEveryByte) {
  const std::uint8_t* table = hostCountTable();
  ASSERT_NE(table, nullptr);
  for (int value = 0; value < 256; ++value) {
    int bits = 0;
    for (int bit = 0; bit < 8; ++bit) bits += (value >> bit) & 1;
    EXPECT_EQ(table[value], bits) << value;
  }
}

// malloc(0) may return null, but hostAllocate(0) must not, so a caller can take null to mean
// failure whatever size it asked for. Releasing null is allowed, which lets cleanup code run
// without a check.
TEST(WorkingMemory, ZeroBytesIsAValidBlock) {
  void* block = hostAllocate(0);
  EXPECT_NE(block, nullptr);
  hostRelease(block);
  hostRelease(nullptr);
}

}  // namespace

// The library's rules about files, on real files: errors carry the system's cause, files open
// from descriptors (regular files and pipes), the edit lock keeps a second editor out, a
// Replacement keeps or discards what it should, decoding keeps to its limits, and the version
// macros agree with Version().
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "library_support.h"

namespace librarytest {
namespace {

using faxpage::EditLock;
using faxpage::Error;
using faxpage::ErrorCode;
using faxpage::FaxFile;
using faxpage::Replacement;
using faxtest::Bytes;
using faxtest::TempDir;

// The Error call throws; a test failure when it throws none.
template <typename F>
Error ErrorOf(F&& call) {
  // Only faxpage::Error is caught, so an exception of another type reaches the test framework as
  // it is.
  try {
    call();
  } catch (const Error& error) {
    return error;
  }
  // The failure is recorded without ending the test, so a placeholder error is returned for the
  // caller's checks to run on.
  ADD_FAILURE() << "no faxpage::Error thrown";
  return Error(ErrorCode::kBadImage, "none");
}

Bytes TwoPages() {
  return faxtest::BuildFaxFile({faxtest::PageRecipe{}, faxtest::PageRecipe{}});
}

// Names of the folder's entries that start with prefix.
int EntriesStartingWith(const TempDir& dir, const std::string& prefix) {
  int count = 0;
  // Looking for the prefix with rfind from position 0 can match only at the start of the name.
  // Subfolders are counted as entries but not searched.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    count += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

TEST(LibraryErrorCause, OpenFailuresCarryTheSystemsReason) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    std::string path;
    FaxFile::Mode mode;
    std::errc cause;
  };
  // Both modes are tried on a missing file and on a folder, since the way a file is opened must
  // not change the cause reported.
  const Case cases[] = {
      {dir.File("missing.fax"), FaxFile::Mode::kRead, std::errc::no_such_file_or_directory},
      {dir.File("missing.fax"), FaxFile::Mode::kReadWrite, std::errc::no_such_file_or_directory},
      {dir.File("folder"), FaxFile::Mode::kRead, std::errc::is_a_directory},
      {dir.File("folder"), FaxFile::Mode::kReadWrite, std::errc::is_a_directory},
  };
  for (const Case& c : cases) {
    const Error error = ErrorOf([&] { FaxFile::Open(c.path, c.mode); });
    EXPECT_EQ(error.code(), ErrorCode::kOpenFailed) << c.path;
    // The cause is compared with a portable std::errc condition, not with a raw errno value.
    EXPECT_EQ(error.cause(), c.cause) << c.path;
  }
  const Error missing = ErrorOf([&] { FaxFile::Open(dir.File("missing.fax")); });
  // Describe joins its own text and the system's message with a colon. The message is fetched from
  // the standard library here, so the test does not depend on its wording.
  EXPECT_EQ(faxpage::Describe(missing),
            "the file could not be opened: " +
                std::make_error_code(std::errc::no_such_file_or_directory).message());
  const Error create = ErrorOf([&] { FaxFile::Create(dir.File("no-folder/new.fax")); });
  EXPECT_EQ(create.code(), ErrorCode::kCreateFailed);
  EXPECT_EQ(create.cause(), std::errc::no_such_file_or_directory);
  // A file that is no fax page file is no failure of the system: no cause.
  faxtest::WriteBytes(dir.File("text.fax"), Bytes{'h', 'e', 'l', 'l', 'o'});
  const Error notFax = ErrorOf([&] { FaxFile::Open(dir.File("text.fax")); });
  EXPECT_EQ(notFax.code(), ErrorCode::kNotFaxFile);
  // An empty std::error_code converts to false, and Describe then gives the message alone, without
  // a colon and a reason.
  EXPECT_FALSE(notFax.cause());
  EXPECT_EQ(faxpage::Describe(notFax), "not a fax page file");
}

TEST(LibraryDescriptor, RegularFileOpensFromItsStartWhereverTheDescriptorIs) {
  TempDir dir;
  const std::string path = dir.File("two.fax");
  faxtest::WriteBytes(path, TwoPages());
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Moves the descriptor's offset into the first page. A reader that started from the current
  // offset would miss the first header and not find two pages.
  ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
  FaxFile file = FaxFile::OpenDescriptor(fd, "shown.fax");
  ::close(fd);  // the file keeps its own way to the bytes
  // The name passed in is just what path() reports; no file called shown.fax exists in this test.
  EXPECT_EQ(file.path(), "shown.fax");
  EXPECT_FALSE(file.writable());
  ASSERT_EQ(file.size(), 2u);
  // The descriptor is closed by now, so reading page 2 shows that the file does not depend on it.
  EXPECT_EQ(file.ReadData(1), FaxFile::Open(path).ReadData(1));
  EXPECT_EQ(CodeOf([&] { file.Append(file.ReadEncoded(0)); }), ErrorCode::kReadOnly);
}

TEST(LibraryDescriptor, PipeIsReadIntoACopy) {
  const Bytes bytes = TwoPages();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Writing happens on a second thread because a pipe holds a limited amount, and a write larger
  // than that blocks until someone reads. The thread closes its end when done, which is how the
  // reader learns that the data are complete.
  std::thread writer([&] {
    const ssize_t written = ::write(ends[1], bytes.data(), bytes.size());
    EXPECT_EQ(written, static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
  });
  FaxFile file = FaxFile::OpenDescriptor(ends[0], "(pipe)");
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(file.size(), 2u);
  EXPECT_EQ(file.chain().fileSize, bytes.size());
  // The copy is read by name too, behind the chain.
  EXPECT_FALSE(file.FindStrayHeader(file.chain().endPosition).has_value());
  // Searching from offset 1 skips the header of page 1 at offset 0 and finds that of page 2. The
  // search from the end of the chain, above, has nothing left to find.
  EXPECT_TRUE(file.FindStrayHeader(1).has_value());
}

TEST(LibraryDescriptor, FolderAndNoFaxFileAreRefused) {
  TempDir dir;
  // Opening a folder read-only succeeds at the system level, so the refusal has to come from
  // OpenDescriptor.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  const Error error = ErrorOf([&] { FaxFile::OpenDescriptor(folder, "folder"); });
  ::close(folder);
  EXPECT_EQ(error.code(), ErrorCode::kOpenFailed);
  EXPECT_EQ(error.cause(), std::errc::is_a_directory);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Four bytes fit in the pipe, so no writer thread is needed; closing the write end then gives
  // the reader its end of data.
  ASSERT_EQ(::write(ends[1], "text", 4), 4);
  ::close(ends[1]);
  EXPECT_EQ(CodeOf([&] { FaxFile::OpenDescriptor(ends[0], "(pipe)"); }), ErrorCode::kNotFaxFile);
  ::close(ends[0]);
}

// The copies between descriptors: past the copy loop's buffer, by name from a named pipe and
// out to a pipe, and each failure under its own code with the system's reason.
TEST(LibraryStreamCopy, CopiesGoToTheEndAndNameTheirFailures) {
  TempDir dir;
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 1792 + 1 = 1793, which is 1 modulo 256. A block copied twice or left out would therefore
  // show.
  Bytes bytes(200000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::string file = dir.File("bytes");
  faxtest::WriteBytes(file, bytes);

  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a named pipe blocks until the other end is opened too, so the writer needs its own
  // thread while StreamCopy::Open reads.
  std::thread feeder([&] { faxtest::WriteBytes(fifo, bytes); });
  const faxpage::StreamCopy copy = faxpage::StreamCopy::Open(fifo);
  feeder.join();
  EXPECT_EQ(faxtest::ReadBytes(copy.path()), bytes);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bytes received;
  // The 200000 bytes exceed what a pipe holds by default, so something must drain it while the
  // copy runs. The loop ends when read returns 0, which happens once the write end is closed.
  std::thread reader([&] {
    std::uint8_t chunk[4096];
    ssize_t got;
    while ((got = ::read(ends[0], chunk, sizeof chunk)) > 0)
      received.insert(received.end(), chunk, chunk + got);
    ::close(ends[0]);
  });
  // The copy leaves the descriptor open; the caller closes it, and without that close the reader
  // thread would never finish.
  faxpage::CopyFileToDescriptor(file, ends[1]);
  ::close(ends[1]);
  // Joining comes before the comparison because received belongs to the reader thread until then.
  reader.join();
  EXPECT_EQ(received, bytes);

  const Error missing = ErrorOf([&] { faxpage::StreamCopy::Open(dir.File("missing")); });
  EXPECT_EQ(missing.code(), ErrorCode::kOpenFailed);
  EXPECT_EQ(missing.cause(), std::errc::no_such_file_or_directory);
  // The target accepts everything, so the failure below can come only from reading the folder.
  const int sink = ::open("/dev/null", O_WRONLY);
  const Error folder = ErrorOf([&] { faxpage::CopyFileToDescriptor(dir.path(), sink); });
  ::close(sink);
  EXPECT_EQ(folder.code(), ErrorCode::kReadFailed);
  EXPECT_EQ(folder.cause(), std::errc::is_a_directory);
  EXPECT_EQ(std::string(folder.what()).rfind("reading: ", 0), 0u) << folder.what();

  // A reader that went away: the write fails with the broken pipe, not a signal.
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // By default SIGPIPE would end the whole test process at the first write. Ignored, it lets the
  // write return an error that can be reported; the previous handler is put back afterwards.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  const Error gone = ErrorOf([&] { faxpage::CopyFileToDescriptor(file, ends[1]); });
  ::signal(SIGPIPE, previous);
  ::close(ends[1]);
  EXPECT_EQ(gone.code(), ErrorCode::kWriteFailed);
  EXPECT_EQ(gone.cause(), std::errc::broken_pipe);
  EXPECT_EQ(std::string(gone.what()).rfind("writing: ", 0), 0u) << gone.what();
}

// A temporary replacement lives in TMPDIR, and goes with the object.
TEST(LibraryReplacement, TemporaryOneIsMadeInTheTemporaryFolderAndRemoved) {
  TempDir dir;
  const char* before = std::getenv("TMPDIR");
  // Copied at once, because setenv may invalidate the pointer that getenv returned. The pointer
  // itself is later used just to tell whether the variable was set.
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  {
    const Replacement output = Replacement::CreateTemporary("faxpage-stdout");
    EXPECT_EQ(std::filesystem::path(output.path()).parent_path(),
              std::filesystem::path(dir.path()));
    EXPECT_EQ(EntriesStartingWith(dir, ".faxpage-"), 1);
  }
  EXPECT_EQ(EntriesStartingWith(dir, ".faxpage-"), 0);
  // A variable that was not set is removed again rather than left empty, so later tests see the
  // environment they would have seen.
  if (before != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(LibraryEditLock, ASecondEditorIsTurnedAwayUntilTheFirstLetsGo) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  faxtest::WriteBytes(path, TwoPages());
  {
    const EditLock held = EditLock::Acquire(path);
    // The second attempt comes from the same process and is still refused, so the lock also
    // separates two editors within one program.
    const Error second = ErrorOf([&] { EditLock::Acquire(path); });
    EXPECT_EQ(second.code(), ErrorCode::kLocked);
    EXPECT_STREQ(second.what(), "the file is being changed by another faxpage process");
  }
  // The lock is released with its object at the end of the scope above, and this temporary one
  // goes at the end of its statement.
  EXPECT_NO_THROW(EditLock::Acquire(path));
  const Error missing = ErrorOf([&] { EditLock::Acquire(dir.File("missing.fax")); });
  EXPECT_EQ(missing.code(), ErrorCode::kOpenFailed);
  EXPECT_EQ(missing.cause(), std::errc::no_such_file_or_directory);
  // The superuser may write to a protected file, so this part would not fail as expected when run
  // as root.
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0444);
    const Error protectedFile = ErrorOf([&] { EditLock::Acquire(path); });
    EXPECT_EQ(protectedFile.code(), ErrorCode::kOpenFailed);
    EXPECT_STREQ(protectedFile.what(), "the file is write-protected");
    EXPECT_EQ(protectedFile.cause(), std::errc::permission_denied);
  }
}

TEST(LibraryReplacement, CommitKeepsTheModeAndLinksAndDiscardLeavesNothing) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  faxtest::WriteBytes(path, TwoPages());
  ::chmod(path.c_str(), 0640);
  {
    // The order matters: fill the copy, edit it under its own path, close it, then commit. Until
    // the commit the target keeps its old two pages.
    Replacement copy = Replacement::Create(path);
    copy.CopyFrom(path);
    EXPECT_EQ(EntriesStartingWith(dir, ".faxpage-"), 1);
    FaxFile file = FaxFile::Open(copy.path(), FaxFile::Mode::kReadWrite);
    file.Delete(0);
    file.Close();
    copy.Commit(true);
  }
  EXPECT_EQ(FaxFile::Open(path).size(), 1u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions, which must be those
  // of the replaced file and not those of a newly made one.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesStartingWith(dir, ".faxpage-"), 0);

  // A file with a second name gets the new bytes written into it, so both names see them.
  std::filesystem::create_hard_link(path, dir.File("twin.fax"));
  {
    Replacement copy = Replacement::Create(path);
    faxtest::WriteBytes(copy.path(), TwoPages());
    copy.Commit(true);
  }
  EXPECT_EQ(faxtest::ReadBytes(dir.File("twin.fax")), TwoPages());
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Renaming the copy over the target would have left the twin with the old bytes and each name
  // with one link; the count of 2 shows that they still share one file.
  EXPECT_EQ(info.st_nlink, 2u);

  // Not committed: gone, the target untouched; an existing target refused without replace.
  {
    Replacement copy = Replacement::Create(path);
    faxtest::WriteBytes(copy.path(), Bytes{1, 2, 3});
  }
  EXPECT_EQ(faxtest::ReadBytes(path), TwoPages());
  // Create accepts an existing target; it is Commit(false) that refuses to replace it.
  Replacement refused = Replacement::Create(path);
  const Error exists = ErrorOf([&] { refused.Commit(false); });
  EXPECT_EQ(exists.code(), ErrorCode::kCreateFailed);
  EXPECT_EQ(exists.cause(), std::errc::file_exists);
  // The object lives until the end of the test, so its temporary file is removed explicitly before
  // the entries are counted.
  refused.Discard();
  EXPECT_EQ(EntriesStartingWith(dir, ".faxpage-"), 0);
  const Error noFolder = ErrorOf([&] { Replacement::Create(dir.File("no-folder/f.fax")); });
  EXPECT_EQ(noFolder.code(), ErrorCode::kCreateFailed);
  EXPECT_EQ(noFolder.cause(), std::errc::no_such_file_or_directory);
}

TEST(LibraryLimits, PagesBeyondTheLimitsAreRefusedBeforeDecoding) {
  TempDir dir;
  const std::string path = dir.File("f.fax");
  faxtest::PageRecipe large;
  // 2048 x 2048 is 4194304 pixels, above the limit of 1000000 set below, while the default page
  // stays under it.
  large.width = 2048;
  large.height = 2048;
  faxtest::WriteBytes(path, faxtest::BuildFaxFile({faxtest::PageRecipe{}, large}));
  FaxFile file = FaxFile::Open(path);
  EXPECT_EQ(file.decodeLimits().maxPixels, faxpage::DefaultDecodeLimits().maxPixels);
  faxpage::DecodeLimits limits;
  limits.maxPixels = 1'000'000;
  file.SetDecodeLimits(limits);
  EXPECT_NO_THROW(file.Decode(0));
  EXPECT_EQ(CodeOf([&] { file.Decode(1); }), ErrorCode::kTooLarge);
  // Starting again from default limits lifts the pixel limit, so the refusal that follows is due
  // to the data size.
  limits = faxpage::DecodeLimits{};
  limits.maxDataBytes = 4;
  file.SetDecodeLimits(limits);
  EXPECT_EQ(CodeOf([&] { file.Decode(0); }), ErrorCode::kTooLarge);

  // The process-wide limits reach files opened later.
  const faxpage::DecodeLimits before = faxpage::DefaultDecodeLimits();
  faxpage::DecodeLimits tight;
  tight.maxPixels = 100;
  faxpage::SetDefaultDecodeLimits(tight);
  FaxFile later = FaxFile::Open(path);
  // Restored before the check, so the refusal shows that the file took over the limits when it was
  // opened. It also keeps the tight limit from reaching other tests.
  faxpage::SetDefaultDecodeLimits(before);
  EXPECT_EQ(CodeOf([&] { later.Decode(0); }), ErrorCode::kTooLarge);
}

TEST(LibraryVersion, MacrosAndFunctionAgree) {
  const std::string expected = std::to_string(FAXPAGE_VERSION_MAJOR) + "." +
                               std::to_string(FAXPAGE_VERSION_MINOR) + "." +
                               std::to_string(FAXPAGE_VERSION_PATCH);
  // The version string is spelled out separately from its three numbers, so this fails when one is
  // changed without the other.
  EXPECT_EQ(expected, FAXPAGE_VERSION_STRING);
  EXPECT_STREQ(faxpage::Version(), FAXPAGE_VERSION_STRING);
}

}  // namespace
}  // namespace librarytest

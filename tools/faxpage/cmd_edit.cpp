// faxpage create / add / delete: the commands that change a fax page file. Each works on a
// copy beside the file and renames it over the original only when the whole edit succeeded
// (--in-place works on the file itself), under an advisory lock.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "commands.h"
#include "fax_access.h"
#include "fax_input.h"
#include "faxpage-io/fax_page.h"
#include "faxpage-io/image_reader.h"
#include "faxpage/edit_lock.h"
#include "faxpage/fax_file.h"
#include "faxpage/page_appender.h"
#include "faxpage/replace.h"
#include "jobs_option.h"
#include "page_list.h"
#include "reporting.h"
#include "std_streams.h"

namespace faxpage {
namespace {

struct SaveOptions {
  faxpage::Coding coding = faxpage::Coding::kGroup4;
  // Whether --g3 or --g4 asked for the coding: pages of fax files keep theirs otherwise.
  bool codingAsked = false;
  io::FaxPageOptions page;
  // PDF pages are rendered at the fax resolution chosen.
  io::RenderOptions render;
  // Threads that encode pages.
  int jobs = 1;
};

SaveOptions ParseSaveOptions(const Args& args) {
  SaveOptions options;
  if (args.Has("--g3") && args.Has("--g4")) throw UsageError("choose one of --g3 and --g4");
  if (args.Has("--fine") && args.Has("--standard")) {
    throw UsageError("choose one of --fine and --standard");
  }
  if (args.Has("--g3")) options.coding = faxpage::Coding::kGroup3;
  options.codingAsked = args.Has("--g3") || args.Has("--g4");
  if (args.Has("--standard")) options.page.fine = false;
  if (args.Has("--dither")) options.page.binarize = io::Binarize::kDiffuse;
  if (args.Has("--no-scale")) options.page.scale = false;
  options.render = io::RenderOptionsFor(options.page);
  options.jobs = JobsOption(args);
  return options;
}

// A page read from an image, to be encoded (see io::NextFaxPage): its bitmap and, when its
// rows are still in the image's file, where they lie, to be read on the thread that encodes it.
struct ReadPage : io::FaxPageRead {
  const std::string* image = nullptr;  // the image's name, for messages
  int number = 0;                      // the page's number in the image
};

// Buffers of pages done with, for the next pages to be built in.
using SpareBuffers = std::vector<std::vector<std::uint8_t>>;

// Turns every page of the image (every page of a multi-page TIFF or PDF, every image of a
// netpbm stream) into a page bitmap in turn and hands it to use, which may take it over: one
// page is read, converted and handed on before the next is read, so that memory does not grow
// with the number of pages (beyond the pages an encoder holds in flight). Each page is built in
// a buffer of spares when there is one; with leaveRows its rows may be left in the file
// (NextPage). An image that cannot be read or cannot be a fax page throws a FileError. With
// warn, a warning about a page's image (a resolution not believed) is reported, once per image.
void ForEachPage(const InputFile& image, const SaveOptions& options, SpareBuffers& spares,
                 bool leaveRows, bool warn, const std::function<void(ReadPage&)>& use) {
  const std::string& path = image.name();
  std::string error;
  std::unique_ptr<io::ImageReader> reader;
  try {
    reader = io::OpenImage(image.path(), options.render, &error);
  } catch (const std::bad_alloc&) {
    error = "not enough memory";
  }
  if (!reader) throw FileError(path, error);
  bool warned = false;
  for (int pages = 0;; ++pages) {
    std::vector<std::uint8_t> storage;
    if (!spares.empty()) {
      storage = std::move(spares.back());
      spares.pop_back();
    }
    ReadPage page;
    const io::ReadStep step =
        io::NextFaxPage(*reader, options.page, std::move(storage), leaveRows, &page, &error);
    if (step == io::ReadStep::kEnd) {
      if (pages > 0) break;
      throw FileError(path, "the image holds no pages");
    }
    if (step == io::ReadStep::kFailed) throw FileError(path, error);
    if (warn && !warned && !page.warning.empty()) {
      ReportWarning(path, pages == 0 ? page.warning
                                     : "page " + std::to_string(pages + 1) + ": " + page.warning);
      warned = true;
    }
    page.image = &path;
    page.number = pages + 1;
    use(page);
  }
}

// The number of pages the inputs give: every page of every fax file and image. Images are
// read through for it.
int CountInputPages(const std::vector<InputFile>& inputs, const SaveOptions& options) {
  int pages = 0;
  for (const InputFile& input : inputs) {
    if (IsFaxInput(input)) {
      pages += FaxInputPages(input);
    } else {
      SpareBuffers spares;
      ForEachPage(input, options, spares, false, false, [&](ReadPage& page) {
        ++pages;
        spares.push_back(std::move(page.bitmap.bits));
      });
    }
  }
  return pages;
}

// Saves the pages of the inputs into the file at path, which holds existing pages already:
// with none, the file is made anew. The file is indexed once and every page appended behind
// the last; the page counts of the older headers are brought up to date once at the end. The
// pages of fax files are appended as they are stored, images are coded. Errors are thrown
// against shownName.
void SavePages(const std::string& path, const std::string& shownName,
               const std::vector<InputFile>& inputs, const SaveOptions& options, int existing) {
  int saved = 0;
  auto failure = [&](const faxpage::Error& error) {
    return FileError(shownName,
                     "saving page " + std::to_string(saved) + " of the images: " + error.what());
  };
  std::optional<faxpage::FaxFile> file;
  try {
    file = existing == 0 ? faxpage::FaxFile::Create(path)
                         : faxpage::FaxFile::Open(path, faxpage::FaxFile::Mode::kReadWrite);
  } catch (const faxpage::Error& error) {
    throw FileError(shownName, DescribeFileError(error));
  }
  // The pages join the file together, when the last is written (see FaxFile::BeginAppends).
  file->BeginAppends();
  const std::optional<faxpage::Coding> faxCoding =
      options.codingAsked ? std::optional(options.coding) : std::nullopt;
  // Pages are read in order on this thread, encoded on every thread, and appended in the
  // order they were read. The buffers of pages appended go back to the reader, so that the
  // pages in flight keep reusing the same memory.
  SpareBuffers spares;
  faxpage::PageAppender appender(*file, options.coding, options.jobs, [&](faxpage::Bitmap&& done) {
    spares.push_back(std::move(done.bits));
  });
  int faxPages = 0;  // pages of fax files appended as stored
  auto appendFailure = [&](const std::string& cause) {
    return FileError(shownName, "saving page " +
                                    std::to_string(faxPages + appender.appended() + 1) +
                                    " of the images: " + cause);
  };
  for (const InputFile& input : inputs) {
    // The pages of the images before are all in the file: each image's end finishes them.
    if (IsFaxInput(input)) {
      const int added = AppendFaxInput(input, *file, shownName, existing + saved, faxCoding);
      saved += added;
      faxPages += added;
      continue;
    }
    try {
      ForEachPage(input, options, spares, true, true, [&](ReadPage& page) {
        if (existing + saved >= kMaxPages) {
          throw FileError(shownName, "the file would pass the most pages a file can hold (" +
                                         std::to_string(kMaxPages) + ")");
        }
        ++saved;
        // Rows left in the file are read on the thread that encodes them.
        appender.Push(std::move(page.bitmap), [rows = std::move(page.rows), image = page.image,
                                               number = page.number](faxpage::Bitmap& bitmap) {
          std::string error;
          if (rows && !io::ReadPageRows(*rows, bitmap.width, static_cast<int>(bitmap.stride),
                                        bitmap.bits.data(), &error)) {
            throw FileError(*image, "page " + std::to_string(number) + ": " + error);
          }
        });
      });
      appender.Finish();
    } catch (const faxpage::Error& error) {
      throw appendFailure(error.what());
    } catch (const std::bad_alloc&) {
      throw appendFailure("not enough memory");
    }
  }
  try {
    file->CommitAppends();
    file->Close();
  } catch (const faxpage::Error& error) {
    throw failure(error);
  }
}

// The number of pages of an existing file; a FileError when it is no fax page file.
int ExistingPageCount(const std::string& path) {
  return static_cast<int>(OnFaxFile(path, [&] { return FaxFile::Open(path).size(); }));
}

int ExistingPageCount(const InputFile& file) {
  return static_cast<int>(OpenFaxFile(file).size());
}

// Whether the file at path exists. A name that cannot be looked up for another reason than
// that nothing is there (a loop of symbolic links, a folder that may not be searched) throws
// the FileError with the system's reason, in the words every command uses.
bool FileExists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw FileError(path, DescribeCause(std::error_code(errno, std::generic_category())));
}

// The images named after FILE, with standard input read at most once in the whole command
// (fileFromStdin: FILE itself is "-" and read from there).
std::vector<InputFile> OpenImages(const Args& args, bool fileFromStdin) {
  const std::vector<std::string> names(args.positional.begin() + 1, args.positional.end());
  if (fileFromStdin && std::any_of(names.begin(), names.end(), IsStdStream)) {
    throw UsageError("standard input (-) can be read only once");
  }
  return OpenInputs(names);
}

// A working copy beside target (a copy of its bytes when copyTarget is set); a FileError when
// the folder does not allow it.
Replacement WorkingCopy(const std::string& target, bool copyTarget) {
  try {
    Replacement copy = Replacement::Create(target);
    if (copyTarget) copy.CopyFrom(target);
    return copy;
  } catch (const Error& error) {
    throw FileError(target, error.what());
  }
}

// Puts the working copy in place of its target; replace says whether an existing file may
// be replaced.
void Commit(Replacement& copy, bool replace) {
  try {
    copy.Commit(replace);
  } catch (const Error& error) {
    throw FileError(copy.target(), error.what());
  }
}

// Refuses, by name and before anything is opened, an edit of a pipe, a device or a socket
// (/dev/stdin in a pipeline, <(...) in a shell): an edit rewrites its file, through a copy
// renamed over it or in place, which only a regular file allows. The message points to
// filterForm, the form of the command that reads standard input and writes the changed file
// to standard output. A folder is refused in the words every command uses for one; a missing
// file is left to the open, which says what it is.
void RequireRewritable(const std::string& target, const char* command, const char* filterForm) {
  RefuseFolder(target);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  const char* kind = S_ISFIFO(info.st_mode)   ? "a pipe"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                                              : "a device";
  throw FileError(target,
                  std::string("is ") + kind + ", not a regular file: " + command +
                      " rewrites the file it changes, so it needs a regular file (faxpage " +
                      filterForm +
                      " reads the fax file from standard input and writes the changed "
                      "file to standard output)");
}

// Locks the existing file target against other faxpage edits; an interrupted edit of it that
// taking the lock finished is reported.
EditLock LockForEdit(const std::string& target) {
  try {
    EditLock lock = EditLock::Acquire(target);
    for (const std::string& note : lock.notes()) ReportWarning(target, note);
    return lock;
  } catch (const Error& error) {
    throw FileError(target, error.what());
  }
}

// Deletes the pages selection names from the fax page file at path (shown as shownName) in one
// pass: every page behind the first deleted one moves up once, and the page counts of the
// others are kept right. The library refuses, before anything is written, a move that would
// damage a page (its codes running past its recorded size, beyond its end), and clears what
// the moves leave behind the new end of the chain, so that no byte of a deleted page stays.
// It refuses too a deletion that would overwrite what a page in front is read from.
void DeletePages(const std::string& path, const std::string& shownName,
                 const PageSelection& selection) {
  FaxFile file =
      OnFaxFile(shownName, [&] { return FaxFile::Open(path, FaxFile::Mode::kReadWrite); });
  const int total = static_cast<int>(file.size());
  std::string error;
  const auto selected = selection.Resolve(total, &error);
  if (!selected) throw FileError(shownName, error);
  // Each page once.
  const std::set<int> pages(selected->begin(), selected->end());
  if (static_cast<int>(pages.size()) == total) {
    throw FileError(shownName, (total == 1 ? std::string("page 1 is the only page; ")
                                           : "these are all the pages; ") +
                                   Describe(ErrorCode::kLastPage));
  }
  std::vector<std::size_t> indices;
  std::string numbers;
  for (const int page : pages) {
    indices.push_back(static_cast<std::size_t>(page - 1));
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(page);
  }
  try {
    file.Delete(indices);
    file.Close();
  } catch (const Error& failure) {
    // The library's words name the page at risk and the page deleted.
    if (failure.code() == ErrorCode::kDamagingMove || failure.code() == ErrorCode::kDamagingEdit)
      throw FileError(shownName,
                      std::string(failure.what()) + " (faxpage check shows what is wrong)");
    ThrowFileError(failure, shownName,
                   (pages.size() == 1 ? "deleting page " : "deleting pages ") + numbers + ": ");
  }
}

// A new file made of pages, put in place at once; replace says whether an existing file may
// be replaced.
int CreateNew(const std::string& target, const std::vector<InputFile>& images,
              const SaveOptions& options, bool replace) {
  Replacement copy = WorkingCopy(target, false);
  SavePages(copy.path(), target, images, options, 0);
  Commit(copy, replace);
  return kExitOk;
}

}  // namespace

int RunCreate(const Args& args) {
  if (args.positional.size() < 2) throw UsageError("create takes FILE and at least one IMAGE");
  const SaveOptions options = ParseSaveOptions(args);
  if (IsStdStream(args.positional[0])) {
    // The new file goes to standard output once every page is in it.
    const std::vector<InputFile> images = OpenImages(args, false);
    OutputFile out(args.positional[0]);
    SavePages(out.path(), out.name(), images, options, 0);
    out.Commit(true);
    return kExitOk;
  }
  const std::string target = EditTarget(args.positional[0]);
  const bool force = args.Has("--force");
  RefuseFolder(target);
  RequireNewUnlessForced(target, force);
  const std::vector<InputFile> images = OpenImages(args, false);

  std::optional<EditLock> lock;
  if (FileExists(target)) lock.emplace(LockForEdit(target));
  return CreateNew(target, images, options, force);
}

int RunAdd(const Args& args) {
  if (args.positional.size() < 2) throw UsageError("add takes FILE and at least one IMAGE");
  const SaveOptions options = ParseSaveOptions(args);
  if (IsStdStream(args.positional[0])) {
    // A filter: the pages on standard input with the images appended, to standard output.
    const InputFile file(args.positional[0]);
    const std::vector<InputFile> images = OpenImages(args, true);
    SavePages(file.path(), file.name(), images, options, ExistingPageCount(file));
    CopyToStdout(file.path());
    return kExitOk;
  }
  const std::string target = EditTarget(args.positional[0]);
  RequireRewritable(target, "add", "add - IMAGE...");
  const std::vector<InputFile> images = OpenImages(args, false);
  if (!FileExists(target)) return CreateNew(target, images, options, false);

  const EditLock lock = LockForEdit(target);
  // Appending to something that is not a fax page file would replace it: refuse instead.
  const int existing = ExistingPageCount(target);

  if (args.Has("--in-place")) {
    // Every image is read once before the file is touched, so that a bad image leaves the
    // file as it was here too.
    const int added = CountInputPages(images, options);
    if (existing + added > kMaxPages) {
      throw FileError(target, "the file has " + std::to_string(existing) + " pages; " +
                                  std::to_string(added) +
                                  " more would pass the most a file can hold (" +
                                  std::to_string(kMaxPages) + ")");
    }
    SavePages(target, target, images, options, existing);
    return kExitOk;
  }
  Replacement copy = WorkingCopy(target, true);
  SavePages(copy.path(), target, images, options, existing);
  Commit(copy, true);
  return kExitOk;
}

int RunDelete(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("delete takes FILE and PAGES");
  const PageSelection selection = PageSelection::Parse(args.positional[1]);
  // From standard input, the pages left go to standard output.
  const bool filter = IsStdStream(args.positional[0]);
  std::optional<InputFile> input;
  if (filter) input.emplace(args.positional[0]);
  const std::string target = filter ? input->name() : EditTarget(args.positional[0]);

  // The file the pages go from: the temporary copy of standard input, the file itself, or a
  // working copy beside it, put in place once the deletion is done. The file is opened and
  // indexed once, there.
  std::optional<EditLock> lock;
  std::optional<Replacement> copy;
  std::string path = filter ? input->path() : target;
  if (!filter) {
    RequireRewritable(target, "delete", "delete - PAGES");
    lock.emplace(LockForEdit(target));
    if (!args.Has("--in-place")) {
      copy.emplace(WorkingCopy(target, true));
      path = copy->path();
    }
  }
  DeletePages(path, target, selection);
  if (filter) CopyToStdout(path);
  if (copy) Commit(*copy, true);
  return kExitOk;
}

}  // namespace faxpage

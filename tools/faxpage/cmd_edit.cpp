// faxpage create / add / delete: the commands that change a fax page file. Each works on a
// copy beside the file and renames it over the original only when the whole edit succeeded
// (--in-place works on the file itself), under an advisory lock.
#include <optional>
#include <vector>

#include "commands.h"
#include "faxhost/fax_file.h"
#include "faxhost/status_message.h"
#include "filter/status.h"
#include "imageio/bilevel.h"
#include "imageio/read_image.h"
#include "page_images.h"
#include "page_list.h"
#include "reporting.h"
#include "safe_files.h"

namespace faxpage {
namespace {

// The most pages a file can address.
constexpr int kMaxPages = 32767;

struct SaveOptions {
  faxhost::Coding coding = faxhost::Coding::kGroup4;
  imageio::Resolution fallback{204, 196};
  imageio::Binarize binarize = imageio::Binarize::kThreshold;
};

SaveOptions ParseSaveOptions(const Args& args) {
  SaveOptions options;
  if (args.Has("--g3") && args.Has("--g4")) throw UsageError("choose one of --g3 and --g4");
  if (args.Has("--fine") && args.Has("--standard")) {
    throw UsageError("choose one of --fine and --standard");
  }
  if (args.Has("--g3")) options.coding = faxhost::Coding::kGroup3;
  if (args.Has("--standard")) options.fallback = {204, 98};
  if (args.Has("--dither")) options.binarize = imageio::Binarize::kDiffuse;
  return options;
}

// Reads every image (every page of a multi-page TIFF) and turns each into a page bitmap, so
// that nothing is touched unless all of them are usable.
std::optional<std::vector<faxhost::Bitmap>> ReadPages(const std::vector<std::string>& images,
                                                      const SaveOptions& options) {
  std::vector<faxhost::Bitmap> pages;
  for (const std::string& path : images) {
    std::vector<imageio::GrayImage> grays;
    std::string error;
    if (!imageio::ReadImageFile(path, &grays, &error)) {
      ReportError(path, error);
      return std::nullopt;
    }
    for (std::size_t i = 0; i < grays.size(); ++i) {
      faxhost::Bitmap bitmap;
      if (!ToFaxBitmap(imageio::ToBilevel(grays[i], options.binarize), options.fallback, &bitmap,
                       &error)) {
        ReportError(path,
                    grays.size() > 1 ? "page " + std::to_string(i + 1) + ": " + error : error);
        return std::nullopt;
      }
      pages.push_back(std::move(bitmap));
    }
  }
  return pages;
}

// Saves pages into the file at path: the first one replaces its content when fresh is set,
// the others are appended. Prints the error against shownName.
bool SavePages(const std::string& path, const std::string& shownName,
               const std::vector<faxhost::Bitmap>& pages, const SaveOptions& options, bool fresh) {
  const faxhost::FaxFile file(path);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::int32_t status = i == 0 && fresh ? file.Create(pages[i], options.coding)
                                                : file.Append(pages[i], options.coding);
    if (status != 1) {
      ReportError(shownName, "saving page " + std::to_string(i + 1) +
                                 " of the images: " + faxhost::DescribeStatus(status));
      return false;
    }
  }
  return true;
}

// Counts the pages of an existing file, with an error message when it is no fax page file.
std::optional<int> ExistingPageCount(const std::string& path) {
  int total = 0;
  if (const std::int32_t status = faxhost::FaxFile(path).CountPages(&total); status != 1) {
    ReportError(path, DescribeFileStatus(path, status));
    return std::nullopt;
  }
  return total;
}

// A new file made of pages, put in place at once; replace says whether an existing file may
// be replaced.
int CreateNew(const std::string& target, const std::vector<faxhost::Bitmap>& pages,
              const SaveOptions& options, bool replace) {
  std::string error;
  auto copy = SiblingFile::Create(target, &error);
  if (!copy) {
    ReportError(target, error);
    return kExitFailure;
  }
  if (!SavePages(copy->path(), target, pages, options, true)) return kExitFailure;
  if (!copy->Commit(replace, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  return kExitOk;
}

bool FitsInFile(const std::string& target, int existing, std::size_t added) {
  if (static_cast<std::size_t>(existing) + added <= kMaxPages) return true;
  ReportError(target, "the file has " + std::to_string(existing) + " pages; " +
                          std::to_string(added) + " more would pass the most a file can hold (" +
                          std::to_string(kMaxPages) + ")");
  return false;
}

}  // namespace

int RunCreate(const Args& args) {
  if (args.positional.size() < 2) throw UsageError("create takes FILE and at least one IMAGE");
  const SaveOptions options = ParseSaveOptions(args);
  const std::string target = EditTarget(args.positional[0]);
  const bool force = args.Has("--force");
  if (!force && FileExists(target)) {
    ReportError(target, "the file already exists (use --force to replace it)");
    return kExitFailure;
  }
  const auto pages = ReadPages({args.positional.begin() + 1, args.positional.end()}, options);
  if (!pages) return kExitFailure;
  if (!FitsInFile(target, 0, pages->size())) return kExitFailure;

  std::optional<FileLock> lock;
  if (FileExists(target)) {
    std::string error;
    lock = FileLock::Acquire(target, &error);
    if (!lock) {
      ReportError(target, error);
      return kExitFailure;
    }
  }
  return CreateNew(target, *pages, options, force);
}

int RunAdd(const Args& args) {
  if (args.positional.size() < 2) throw UsageError("add takes FILE and at least one IMAGE");
  const SaveOptions options = ParseSaveOptions(args);
  const std::string target = EditTarget(args.positional[0]);
  const auto pages = ReadPages({args.positional.begin() + 1, args.positional.end()}, options);
  if (!pages) return kExitFailure;

  if (!FileExists(target)) {
    if (!FitsInFile(target, 0, pages->size())) return kExitFailure;
    return CreateNew(target, *pages, options, false);
  }

  std::string error;
  const auto lock = FileLock::Acquire(target, &error);
  if (!lock) {
    ReportError(target, error);
    return kExitFailure;
  }
  // Appending to something that is not a fax page file would replace it: refuse instead.
  const auto existing = ExistingPageCount(target);
  if (!existing || !FitsInFile(target, *existing, pages->size())) return kExitFailure;

  if (args.Has("--in-place")) {
    return SavePages(target, target, *pages, options, false) ? kExitOk : kExitFailure;
  }
  auto copy = SiblingFile::Create(target, &error);
  if (!copy || !copy->CopyFrom(target, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  if (!SavePages(copy->path(), target, *pages, options, false)) return kExitFailure;
  if (!copy->Commit(true, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  return kExitOk;
}

int RunDelete(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("delete takes FILE and PAGE");
  const std::string target = EditTarget(args.positional[0]);
  std::string error;
  if (!ParseSinglePage(args.positional[1], kMaxPages, &error)) throw UsageError(error);

  if (!FileExists(target)) {
    ReportError(target, DescribeFileStatus(target, status::kOpenFailed));
    return kExitFailure;
  }
  const auto lock = FileLock::Acquire(target, &error);
  if (!lock) {
    ReportError(target, error);
    return kExitFailure;
  }
  const auto total = ExistingPageCount(target);
  if (!total) return kExitFailure;
  const auto page = ParseSinglePage(args.positional[1], *total, &error);
  if (!page) {
    ReportError(target, error);
    return kExitFailure;
  }
  if (*total == 1) {
    ReportError(target, "page 1 is the only page; " + faxhost::DescribeStatus(status::kLastPage));
    return kExitFailure;
  }

  // The page goes by its number, so that the page counts of the other pages are kept right.
  auto remove = [&](const std::string& path) {
    const std::int32_t status = faxhost::FaxFile(path).DeletePage(*page);
    if (status != 1) {
      ReportError(target, "deleting page " + std::to_string(*page) + ": " +
                              faxhost::DescribeStatus(status));
      return false;
    }
    return true;
  };
  if (args.Has("--in-place")) return remove(target) ? kExitOk : kExitFailure;

  auto copy = SiblingFile::Create(target, &error);
  if (!copy || !copy->CopyFrom(target, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  if (!remove(copy->path())) return kExitFailure;
  if (!copy->Commit(true, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace faxpage

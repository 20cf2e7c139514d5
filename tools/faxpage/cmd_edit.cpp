// faxpage create / add / delete: the commands that change a fax page file. Each works on a
// copy beside the file and renames it over the original only when the whole edit succeeded
// (--in-place works on the file itself), under an advisory lock.
#include <functional>
#include <optional>
#include <vector>

#include "chain_extent.h"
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

// Turns every page of the images (every page of a multi-page TIFF) into a page bitmap in
// turn and hands it to use, one at a time so that memory does not grow with the number of
// pages. Stops at the first image that cannot be read or cannot be a fax page (with its error
// printed) and when use returns false.
bool ForEachPage(const std::vector<std::string>& images, const SaveOptions& options,
                 const std::function<bool(const faxhost::Bitmap&)>& use) {
  for (const std::string& path : images) {
    std::vector<imageio::GrayImage> grays;
    std::string error;
    if (!imageio::ReadImageFile(path, &grays, &error)) {
      ReportError(path, error);
      return false;
    }
    for (std::size_t i = 0; i < grays.size(); ++i) {
      faxhost::Bitmap bitmap;
      if (!ToFaxBitmap(imageio::ToBilevel(grays[i], options.binarize), options.fallback, &bitmap,
                       &error)) {
        ReportError(path,
                    grays.size() > 1 ? "page " + std::to_string(i + 1) + ": " + error : error);
        return false;
      }
      grays[i] = imageio::GrayImage{};  // the greyscale page is no longer needed
      if (!use(bitmap)) return false;
    }
  }
  return true;
}

// Saves the pages of the images into the file at path, which holds existing pages already:
// with none, the first page replaces the file's content, and the others are appended. Errors
// are printed against shownName.
bool SavePages(const std::string& path, const std::string& shownName,
               const std::vector<std::string>& images, const SaveOptions& options, int existing) {
  const faxhost::FaxFile file(path);
  int saved = 0;
  return ForEachPage(images, options, [&](const faxhost::Bitmap& bitmap) {
    if (existing + saved >= kMaxPages) {
      ReportError(shownName, "the file would pass the most pages a file can hold (" +
                                 std::to_string(kMaxPages) + ")");
      return false;
    }
    const std::int32_t status = existing + saved == 0 ? file.Create(bitmap, options.coding)
                                                      : file.Append(bitmap, options.coding);
    ++saved;
    if (status != 1) {
      ReportError(shownName, "saving page " + std::to_string(saved) +
                                 " of the images: " + faxhost::DescribeStatus(status));
      return false;
    }
    return true;
  });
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
int CreateNew(const std::string& target, const std::vector<std::string>& images,
              const SaveOptions& options, bool replace) {
  std::string error;
  auto copy = SiblingFile::Create(target, &error);
  if (!copy) {
    ReportError(target, error);
    return kExitFailure;
  }
  if (!SavePages(copy->path(), target, images, options, 0)) return kExitFailure;
  if (!copy->Commit(replace, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  return kExitOk;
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
  const std::vector<std::string> images(args.positional.begin() + 1, args.positional.end());

  std::optional<FileLock> lock;
  if (FileExists(target)) {
    std::string error;
    lock = FileLock::Acquire(target, &error);
    if (!lock) {
      ReportError(target, error);
      return kExitFailure;
    }
  }
  return CreateNew(target, images, options, force);
}

int RunAdd(const Args& args) {
  if (args.positional.size() < 2) throw UsageError("add takes FILE and at least one IMAGE");
  const SaveOptions options = ParseSaveOptions(args);
  const std::string target = EditTarget(args.positional[0]);
  const std::vector<std::string> images(args.positional.begin() + 1, args.positional.end());
  if (!FileExists(target)) return CreateNew(target, images, options, false);

  std::string error;
  const auto lock = FileLock::Acquire(target, &error);
  if (!lock) {
    ReportError(target, error);
    return kExitFailure;
  }
  // Appending to something that is not a fax page file would replace it: refuse instead.
  const auto existing = ExistingPageCount(target);
  if (!existing) return kExitFailure;

  if (args.Has("--in-place")) {
    // Every image is read once before the file is touched, so that a bad image leaves the
    // file as it was here too.
    int added = 0;
    if (!ForEachPage(images, options, [&](const faxhost::Bitmap&) { return ++added, true; })) {
      return kExitFailure;
    }
    if (*existing + added > kMaxPages) {
      ReportError(target, "the file has " + std::to_string(*existing) + " pages; " +
                              std::to_string(added) +
                              " more would pass the most a file can hold (" +
                              std::to_string(kMaxPages) + ")");
      return kExitFailure;
    }
    return SavePages(target, target, images, options, *existing) ? kExitOk : kExitFailure;
  }
  auto copy = SiblingFile::Create(target, &error);
  if (!copy || !copy->CopyFrom(target, &error)) {
    ReportError(target, error);
    return kExitFailure;
  }
  if (!SavePages(copy->path(), target, images, options, *existing)) return kExitFailure;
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
  // Only the form is checked here: page numbers have at most six digits.
  if (!ParseSinglePage(args.positional[1], 999999, &error)) throw UsageError(error);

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
  // What the move leaves behind the new end of the chain is then cleared, so that no byte of
  // the deleted page stays in the file.
  auto remove = [&](const std::string& path) {
    const auto extent = MeasureChain(path, &error);
    if (!extent) {
      ReportError(target, error);
      return false;
    }
    const std::int32_t status = faxhost::FaxFile(path).DeletePage(*page);
    if (status != 1) {
      ReportError(target, "deleting page " + std::to_string(*page) + ": " +
                              faxhost::DescribeStatus(status));
      return false;
    }
    if (!ClearVacatedBytes(path, *extent, &error)) {
      ReportError(target, error);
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

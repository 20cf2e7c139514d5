// Recovering the pages of a damaged fax page file: the chain is followed while it holds, the
// file is searched forward for the next header where it breaks, and what lies between the
// pages found is tried as the data of a page whose header was destroyed.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "damaged_file.h"
#include "faxpage/codec.h"
#include "faxpage/recover.h"
#include "format/page_chain.h"
#include "format/thumbnail.h"
#include "header_search.h"
#include "page_use.h"

namespace faxpage {
namespace {

// The widths a fax line comes in, at 204 dpi: A4, B4 and A3.
constexpr std::array<int, 3> kFaxWidths = {1728, 2048, 2432};
// A page rebuilt without its header must decode at least one thumbnail row's worth of rows.
constexpr int kLeastRebuiltRows = 16;
constexpr int kLargestDimension = 65535;
// Where the chain's positions end: a page reaching this far is the chain's last.
constexpr std::uint64_t kChainReach = std::uint64_t{1} << 32;

// The size and form of a page.
struct Geometry {
  int width = 0;
  int height = 0;
  Coding coding = Coding::kGroup4;
  bool fine = false;
};

Geometry GeometryOf(const PageHeader& header) {
  return {LoadLe16(header.width), LoadLe16(header.height),
          IsGroup4(header) ? Coding::kGroup4 : Coding::kGroup3, IsFine(header)};
}

std::string Describe(const Geometry& g) {
  return std::to_string(g.width) + " x " + std::to_string(g.height) + ", Group " +
         (g.coding == Coding::kGroup4 ? "4" : "3") + ", " + (g.fine ? "fine" : "standard");
}

// The most rows size bytes of data can hold: a row takes at least one bit (a Group 4 row
// that repeats the one above).
int MostRows(std::uint64_t size) {
  return static_cast<int>(std::min<std::uint64_t>(size * 8 + 8, kLargestDimension));
}

// Bitmap bytes the first decode of a stretch may take; later decodes take more only while
// every row asked for decodes, so data that fail early never cost a bitmap of the page's full
// size (65,535 x 65,535 pixels are 512 MiB).
constexpr std::uint64_t kFirstDecodeBytes = 4 << 20;

// Decodes up to rows rows of the data at g's geometry, asking for four times as many rows each
// time all of those asked for decoded, until rows. The result holds the rows of the last
// decode: all of them clean, or damaged from the first damaged row on.
DecodedPage DecodeGrowing(const std::vector<std::uint8_t>& data, const Geometry& g, int rows) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(g.width) / 8 + 1;
  int asked = static_cast<int>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(kFirstDecodeBytes / rowBytes, 64),
                              static_cast<std::uint64_t>(std::max(rows, 0))));
  for (;;) {
    DecodedPage page = DecodeData(g.coding, data.data(), data.size(), g.width, asked, g.fine);
    if (asked >= rows || page.damage.damaged) return page;
    asked = static_cast<int>(std::min<std::int64_t>(std::int64_t{asked} * 4, rows));
  }
}

// Decodes the data at g's geometry, asking for no more rows than the bytes can hold (the rows
// beyond count as lost).
DecodedPage DecodeAt(const std::vector<std::uint8_t>& data, const Geometry& g) {
  DecodedPage page = DecodeGrowing(data, g, std::min(g.height, MostRows(data.size())));
  const int rows = page.image.height;
  if (rows < g.height) {
    // The image gets the page's full height, the rows the data cannot hold white.
    const int decoded = page.damage.damaged ? page.damage.firstDamagedRow : rows;
    page.image.height = g.height;
    page.image.bits.resize(page.image.stride * static_cast<std::size_t>(g.height), 0);
    page.damage.damaged = true;
    page.damage.firstDamagedRow = decoded;
    page.damage.damagedRows = g.height - decoded;
  }
  return page;
}

// Rows decoded before the first damage.
int GoodRows(const DecodedPage& page) {
  return page.damage.damaged ? std::max(page.damage.firstDamagedRow, 0) : page.image.height;
}

// The verdict DecodeAt's page has, found without an image (a trial needs no bitmap, and most
// trials fail): the rows the data cannot hold count as lost as they do there.
PageVerdict ValidateAt(const std::vector<std::uint8_t>& data, const Geometry& g) {
  const int rows = std::min(g.height, MostRows(data.size()));
  PageVerdict verdict = ValidateData(g.coding, data.data(), data.size(), g.width, rows);
  if (rows < g.height) {
    const int decoded = verdict.damage.damaged ? verdict.damage.firstDamagedRow : rows;
    verdict.damage = Damage{true, g.height - decoded, decoded};
  }
  return verdict;
}

// The rows of data at g's geometry that decode before the first damage, up to rows: what
// GoodRows(DecodeGrowing(data, g, rows)) finds, at once, since a validation takes no bitmap.
int CleanRows(const std::vector<std::uint8_t>& data, const Geometry& g, int rows) {
  const PageVerdict verdict = ValidateData(g.coding, data.data(), data.size(), g.width, rows);
  return verdict.damage.damaged ? std::max(verdict.damage.firstDamagedRow, 0) : rows;
}

class Recoverer {
 public:
  Recoverer(const std::string& path, const std::function<void(const EncodedPage&)>& sink)
      : file_(path), search_(file_), sink_(sink) {
    report_.fileSize = file_.size();
  }

  RecoveryReport Run() {
    FollowChain();
    std::uint64_t position = 0;
    PageHeader header{};
    std::uint64_t dataOffset = 0;
    while (position < file_.size()) {
      if (search_.PlausibleAt(position, header, dataOffset) ||
          EmptyOnChain(position, header, dataOffset)) {
        ++report_.headersFound;
        position = TakePage(position, header, dataOffset);
      } else {
        PageHeader next{};
        const std::optional<std::uint64_t> found = search_.Next(position + 1, next);
        const std::uint64_t chained = NextOnChain(position);
        const std::uint64_t end = std::min(found.value_or(file_.size()), chained);
        const bool followingKnown = found && *found == end;
        TakeGap(position, end,
                followingKnown ? std::optional<Geometry>(GeometryOf(next)) : std::nullopt);
        position = end;
      }
    }
    CountDestroyedPages();
    CountChainPages();
    report_.searchCut = search_.budgetSpent();
    return std::move(report_);
  }

 private:
  // The page whose header lies at position, its data at dataOffset; returns where its bytes
  // end. They reach up to where its sizes say when a header (or the end of the file) is there,
  // else up to the next header found.
  std::uint64_t TakePage(std::uint64_t position, const PageHeader& header,
                         std::uint64_t dataOffset) {
    const Geometry g = GeometryOf(header);
    recordedCounts_.push_back(LoadLe16(header.pageCount));
    const std::uint64_t recordedEnd = position + PageSize(header);
    PageHeader next{};
    const bool chained = recordedEnd == file_.size() ||
                         (recordedEnd < file_.size() && search_.PlausibleAt(recordedEnd, next));
    std::optional<std::uint64_t> found = chained ? std::optional<std::uint64_t>(recordedEnd)
                                                 : search_.Next(position + kPageHeaderSize, next);
    // A header the chain leads to ends the page in front of it, whatever its sizes say.
    const std::uint64_t chainedNext = NextOnChain(position);
    if (chainedNext < found.value_or(file_.size())) found.reset();
    const std::uint64_t limit = std::min(found.value_or(file_.size()), chainedNext);
    const std::optional<Geometry> following =
        found ? std::optional<Geometry>(GeometryOf(next)) : std::nullopt;
    const std::uint64_t dataSize = LoadLe32(header.dataSize);
    // Where the page's parts lie when the page moved with bytes inserted or dropped in front.
    const std::int64_t moved =
        static_cast<std::int64_t>(dataOffset) - std::int64_t{LoadLe32(header.dataOffset)};
    if (g.width == 0 || g.height == 0) {
      // Data beyond end codes under a header without pixels: the header is damaged (check
      // reports it so), and the data are rebuilt as a page at the geometry they decode at.
      if (dataSize > kMostEndCodeBytes) {
        TakeGap(position, limit, following);
        return limit;
      }
      return TakeEmptyPage(position, header, dataOffset, limit);
    }
    if (dataOffset >= limit) {
      Lose(position, limit, true, "a page header whose data lie behind the next page");
      return limit;
    }
    const std::uint64_t dataEnd = std::min(dataOffset + dataSize, limit);

    RecoveredPage info;
    info.begin = position;
    SetGeometry(info, g);

    // The data as recorded, when they lie before the next page.
    std::vector<std::uint8_t> data =
        file_.Read(dataOffset, std::min(dataEnd - dataOffset, MostWindow()));
    const bool whole = data.size() == dataSize;
    DecodedPage decoded = DecodeAt(data, g);
    if (!decoded.damage.damaged && whole) {
      EncodedPage page;
      page.width = g.width;
      page.height = g.height;
      page.coding = g.coding;
      page.fine = g.fine;
      page.data = std::move(data);
      const std::uint64_t end = std::min(recordedEnd, limit);
      if (!TakeStoredThumbnail(header, dataOffset, end, page)) {
        ReduceThumbnail(decoded.image, g.width, page);
        info.how = Recovery::kNewThumbnail;
        info.note =
            recordedEnd > limit
                ? "its recorded sizes run into the next page; its thumbnail is computed anew"
                : "its thumbnail was missing or damaged and is computed anew";
      }
      if (moved != 0 && info.note.empty())
        info.note = "it lies " + std::to_string(moved < 0 ? -moved : moved) + " bytes " +
                    (moved < 0 ? "in front of" : "behind") +
                    " where its header says (bytes were dropped or inserted before it)";
      info.end = end;
      Emit(page, std::move(info));
      return end;
    }

    // The data up to the next page, when the recorded size is wrong.
    if (limit > dataEnd || !whole) {
      std::vector<std::uint8_t> wider =
          file_.Read(dataOffset, std::min(limit - dataOffset, MostWindow()));
      DecodedPage widerDecoded = DecodeAt(wider, g);
      if (!widerDecoded.damage.damaged) {
        info.how = Recovery::kSizesRepaired;
        info.note = "its header records " + std::to_string(dataSize) +
                    " bytes of data, which do not end where the page does; the data decode "
                    "cleanly up to the next page and are coded anew";
        info.end = limit;
        Emit(Encode(widerDecoded.image, g.coding), std::move(info));
        return limit;
      }
      if (GoodRows(widerDecoded) > GoodRows(decoded)) decoded = std::move(widerDecoded);
    }

    // A width flipped in the header: the data decode whole at another one.
    if (TakeAtAnotherWidth(position, limit, data, g, following)) return limit;

    // Damaged or cut short: the rows that decode.
    const int rows = GoodRows(decoded);
    if (rows == 0) {
      Lose(position, limit, true, "a page header (" + Describe(g) + ") whose data do not decode");
      return limit;
    }
    info.how = Recovery::kCutShort;
    info.rowsLost = g.height - rows;
    info.firstRowLost = rows;
    info.note =
        "its data end or are damaged before the last row: " + std::to_string(info.rowsLost) +
        " rows from row " + std::to_string(rows + 1) + " on are lost and left white";
    info.end = limit;
    Emit(Encode(decoded.image, g.coding), std::move(info));
    return limit;
  }

  // Tries the data of a page that decode neither at its recorded width nor up to the next page
  // at the widths of its neighbours and the fax widths, at its recorded height and form:
  // accepted when they decode cleanly up to an end-of-page code at the end of the recorded data.
  bool TakeAtAnotherWidth(std::uint64_t position, std::uint64_t limit,
                          const std::vector<std::uint8_t>& data, const Geometry& recorded,
                          const std::optional<Geometry>& following) {
    std::vector<std::pair<int, std::string>> widths;
    if (previous_) widths.emplace_back(previous_->width, "the page before");
    if (following) widths.emplace_back(following->width, "the page after");
    for (const int width : kFaxWidths) widths.emplace_back(width, "a fax width");
    std::vector<int> tried = {recorded.width};
    for (const auto& [width, source] : widths) {
      if (std::find(tried.begin(), tried.end(), width) != tried.end()) continue;
      tried.push_back(width);
      Geometry g = recorded;
      g.width = width;
      const PageVerdict verdict = ValidateAt(data, g);
      if (verdict.damage.damaged || verdict.bytesConsumed + kEndCodeSlack < data.size()) continue;
      RecoveredPage info;
      info.begin = position;
      info.end = limit;
      info.how = Recovery::kHeaderRebuilt;
      SetGeometry(info, g);
      info.note = "its header records a width of " + std::to_string(recorded.width) +
                  ", at which its data do not decode; they decode cleanly as " + Describe(g) +
                  " (" + source + ")";
      Emit(Encode(DecodeAt(data, g).image, g.coding), std::move(info));
      return true;
    }
    return false;
  }

  // A page on the chain whose header records no pixels (a width or a height of 0): nothing to
  // decode, so its data are kept as they lie, up to where its sizes say or the next page.
  std::uint64_t TakeEmptyPage(std::uint64_t position, const PageHeader& header,
                              std::uint64_t dataOffset, std::uint64_t limit) {
    const Geometry g = GeometryOf(header);
    const std::uint64_t recordedEnd = position + PageSize(header);
    const std::uint64_t end = std::min(recordedEnd, limit);
    const std::uint64_t dataSize = LoadLe32(header.dataSize);
    EncodedPage page;
    page.width = g.width;
    page.height = g.height;
    page.coding = g.coding;
    page.fine = g.fine;
    const std::uint64_t dataEnd = std::max(std::min(dataOffset + dataSize, end), dataOffset);
    page.data = file_.Read(dataOffset, std::min(dataEnd - dataOffset, MostWindow()));
    RecoveredPage info;
    info.begin = position;
    info.end = end;
    SetGeometry(info, g);
    if (!TakeStoredThumbnail(header, dataOffset, end, page)) {
      Bitmap none;
      none.width = g.width;
      ReduceThumbnail(none, g.width, page);
      info.how = Recovery::kNewThumbnail;
      info.note = "its thumbnail was missing or damaged and is computed anew";
    }
    if (page.data.size() != dataSize) {
      info.how = Recovery::kSizesRepaired;
      info.note = "its header records " + std::to_string(dataSize) +
                  " bytes of data, more than lie before the next page; the page has no pixels, "
                  "and its data are kept up to there";
    }
    Emit(page, std::move(info));
    return end;
  }

  // Gives page the thumbnail stored with it when that is sound (see ThumbnailSound), found as
  // far from where its header records it as the data are from theirs; false when it is not.
  bool TakeStoredThumbnail(const PageHeader& header, std::uint64_t dataOffset, std::uint64_t end,
                           EncodedPage& page) const {
    const std::int64_t moved =
        static_cast<std::int64_t>(dataOffset) - std::int64_t{LoadLe32(header.dataOffset)};
    const std::int64_t offset = std::int64_t{LoadLe32(header.thumbOffset)} + moved;
    if (!ThumbnailSound(header, dataOffset, offset, end)) return false;
    page.thumbRowBytes = header.thumbRowBytes;
    page.thumbRows = header.thumbRows;
    page.thumbnail = file_.Read(static_cast<std::uint64_t>(offset),
                                std::uint64_t{header.thumbRowBytes} * header.thumbRows);
    return true;
  }

  // Whether the header's thumbnail, at offset, lies behind the page's data (at dataOffset)
  // and inside the page's bytes, with the size an encoder gives a page of its size.
  static bool ThumbnailSound(const PageHeader& header, std::uint64_t dataOffset,
                             std::int64_t offset, std::uint64_t end) {
    const std::uint64_t bytes = std::uint64_t{header.thumbRowBytes} * header.thumbRows;
    const Geometry g = GeometryOf(header);
    if (bytes != ThumbnailSizeOf(g.width, g.height).storedBytes()) return false;
    if (bytes == 0) return true;
    return offset >= 0 &&
           static_cast<std::uint64_t>(offset) >= dataOffset + LoadLe32(header.dataSize) &&
           static_cast<std::uint64_t>(offset) + bytes <= end;
  }

  // Bytes between pages: the remains of a page whose header was destroyed, when its data
  // decode cleanly at the geometry of a neighbour (or of a fax width), else lost.
  void TakeGap(std::uint64_t begin, std::uint64_t end, std::optional<Geometry> following) {
    const std::vector<std::uint8_t> head = file_.Read(begin, kPageHeaderSize);
    PageHeader damaged{};
    std::copy(head.begin(), head.end(), reinterpret_cast<std::uint8_t*>(&damaged));
    const bool headerLike = LooksLikeHeader(damaged, head.size(), begin, end);
    // A page rebuilt from a gap fills it up to its thumbnail, so a gap larger than the data
    // of a page and the largest thumbnail holds none, and is not read.
    const std::uint64_t mostGap =
        kPageHeaderSize + MostWindow() + kMaxThumbRowBytes * kMaxThumbRows + kEndCodeSlack;
    if (end - begin > kPageHeaderSize && end - begin <= mostGap) {
      const std::vector<std::uint8_t> data =
          file_.Read(begin + kPageHeaderSize, end - begin - kPageHeaderSize);
      for (const Trial& trial : Trials(damaged, headerLike, following)) {
        if (TryRebuild(begin, end, data, trial)) return;
      }
    }
    if (headerLike)
      Lose(begin, end, true, "a damaged page header whose data do not decode");
    else
      Lose(begin, end, false, "bytes that hold no page");
  }

  // A geometry to try the data of a destroyed header at, and where it comes from.
  struct Trial {
    Geometry geometry;
    bool heightKnown = false;
    std::string source;
  };

  std::vector<Trial> Trials(const PageHeader& damaged, bool headerLike,
                            const std::optional<Geometry>& following) const {
    std::vector<Trial> trials;
    const Geometry own = GeometryOf(damaged);
    if (headerLike && own.width > 0 && own.height > 0)
      trials.push_back({own, true, "what is left of its header"});
    auto add = [&](Geometry g, const std::string& source) {
      g.height = 0;
      for (const Trial& t : trials)
        if (!t.heightKnown && t.geometry.width == g.width && t.geometry.coding == g.coding &&
            t.geometry.fine == g.fine)
          return;
      trials.push_back({g, false, source});
    };
    if (previous_) add(*previous_, "the page before");
    if (following) add(*following, "the page after");
    const bool fine = previous_ ? previous_->fine : following ? following->fine : true;
    for (const Coding coding : {Coding::kGroup4, Coding::kGroup3})
      for (const int width : kFaxWidths) add({width, 0, coding, fine}, "a fax width");
    return trials;
  }

  // Tries the gap's data at the trial's geometry: accepted when they decode cleanly, at least
  // kLeastRebuiltRows rows, up to an end-of-page code that leaves no more behind it than a
  // thumbnail of the page.
  bool TryRebuild(std::uint64_t begin, std::uint64_t end, const std::vector<std::uint8_t>& data,
                  const Trial& trial) {
    Geometry g = trial.geometry;
    if (g.width <= 0 || g.width > kLargestDimension) return false;
    if (!trial.heightKnown) g.height = CleanRows(data, g, MostRows(data.size()));
    if (g.height < kLeastRebuiltRows) return false;
    const PageVerdict verdict = ValidateAt(data, g);
    if (verdict.damage.damaged) return false;
    const std::uint64_t left = data.size() - std::min(verdict.bytesConsumed, data.size());
    if (left > ThumbnailSizeOf(g.width, g.height).storedBytes() + kEndCodeSlack) return false;
    RecoveredPage info;
    info.begin = begin;
    info.end = end;
    info.how = Recovery::kHeaderRebuilt;
    SetGeometry(info, g);
    info.note = "its header is damaged; its data decode cleanly as " + Describe(g) + " (" +
                trial.source + ")";
    Emit(Encode(DecodeAt(data, g).image, g.coding), std::move(info));
    return true;
  }

  // Whether the first bytes of a gap look like a page header that was damaged: two of its
  // marks at least (two signature bytes, the header marker, data right behind the header,
  // sizes that span the gap, a fax width).
  static bool LooksLikeHeader(const PageHeader& h, std::size_t bytes, std::uint64_t begin,
                              std::uint64_t end) {
    if (bytes < kPageHeaderSize)
      return bytes >= 2 && h.signature[0] == kPageSignature[0] &&
             h.signature[1] == kPageSignature[1];
    int marks = 0;
    const int signatureBytes =
        (h.signature[0] == kPageSignature[0]) + (h.signature[1] == kPageSignature[1]) +
        (h.signature[2] == kPageSignature[2] || h.signature[2] == kPageSignatureAlternate);
    marks += signatureBytes >= 2;
    marks += h.marker == 1;
    marks += LoadLe32(h.dataOffset) == begin + kPageHeaderSize;
    marks += begin + PageSize(h) == end;
    marks += std::find(kFaxWidths.begin(), kFaxWidths.end(), LoadLe16(h.width)) != kFaxWidths.end();
    return marks >= 2;
  }

  // Bytes that look like no page are the remains of one whose header and data were both
  // destroyed when the headers found count more pages than were found: the skipped stretches
  // that could have held a page count as lost pages, in file order, until the count is met.
  // Page counts may be stale (a delete that only broke the last header's signature leaves
  // them one too high), so a count only ever turns skipped bytes into a lost page; it never
  // makes up a page that left no bytes.
  void CountDestroyedPages() {
    if (recordedCounts_.empty()) return;
    std::sort(recordedCounts_.begin(), recordedCounts_.end());
    // The count most headers agree on; of equally common ones the largest.
    int counted = 0;
    for (std::size_t i = 0, run = 0, best = 0; i < recordedCounts_.size(); ++i) {
      run = i > 0 && recordedCounts_[i] == recordedCounts_[i - 1] ? run + 1 : 1;
      if (run >= best) {
        best = run;
        counted = recordedCounts_[i];
      }
    }
    int missing = counted - static_cast<int>(report_.pages.size()) - report_.pagesLost();
    for (LostBytes& bytes : report_.lost) {
      if (missing <= 0) break;
      if (bytes.pageLost || bytes.end - bytes.begin <= kPageHeaderSize) continue;
      bytes.pageLost = true;
      bytes.reason = "bytes where a page should be (the headers count " + std::to_string(counted) +
                     " pages); its header and data are destroyed";
      --missing;
    }
  }

  // Follows the chain of pages from the start of the file as a reader of the file does, header
  // by header while each carries a signature and the sizes run forward below 4 GiB: every page
  // the file is read as having. Each of them must come back or be reported lost.
  void FollowChain() {
    PageHeader header{};
    for (std::uint64_t position = 0; file_.ReadHeader(position, header);) {
      chain_.push_back(position);
      const std::uint32_t size = PageSize(header);
      if (size < kPageHeaderSize || position + size >= kChainReach) break;
      position += size;
    }
  }

  // The first page of the chain behind position, or the end of the file.
  std::uint64_t NextOnChain(std::uint64_t position) const {
    const auto after = std::upper_bound(chain_.begin(), chain_.end(), position);
    return after == chain_.end() ? file_.size() : *after;
  }

  bool OnChain(std::uint64_t position) const {
    return std::binary_search(chain_.begin(), chain_.end(), position);
  }

  // True when a page of the chain at position records no pixels (a width or a height of 0):
  // no rows to decode tell whether it is a page, but the chain says it is one. Fills header and
  // dataOffset (as recorded when that lies inside the page, else right behind the header).
  bool EmptyOnChain(std::uint64_t position, PageHeader& header, std::uint64_t& dataOffset) const {
    if (!OnChain(position) || !file_.ReadHeader(position, header)) return false;
    if (LoadLe16(header.width) != 0 && LoadLe16(header.height) != 0) return false;
    const std::uint64_t recorded = LoadLe32(header.dataOffset);
    const std::uint64_t behind = position + kPageHeaderSize;
    dataOffset = recorded >= behind && recorded <= position + PageSize(header) ? recorded : behind;
    return true;
  }

  // A page of the chain that did not come back is a lost page: the bytes from its header on
  // were reported lost, since no page recovered swallows a header of the chain.
  void CountChainPages() {
    for (LostBytes& bytes : report_.lost) {
      if (bytes.pageLost || !OnChain(bytes.begin)) continue;
      bytes.pageLost = true;
      bytes.reason =
          "a page header of the chain whose page could not be recovered (" + bytes.reason + ")";
    }
  }

  static void SetGeometry(RecoveredPage& info, const Geometry& g) {
    info.width = g.width;
    info.height = g.height;
    info.coding = g.coding;
    info.fine = g.fine;
  }

  void Emit(const EncodedPage& page, RecoveredPage info) {
    sink_(page);
    info.number = static_cast<int>(report_.pages.size() + 1);
    previous_ = Geometry{info.width, info.height, info.coding, info.fine};
    report_.pages.push_back(std::move(info));
  }

  void Lose(std::uint64_t begin, std::uint64_t end, bool pageLost, std::string reason) {
    report_.lost.push_back({begin, end, pageLost, std::move(reason)});
  }

  DamagedFile file_;
  HeaderSearch search_;
  const std::function<void(const EncodedPage&)>& sink_;
  RecoveryReport report_;
  std::optional<Geometry> previous_;  // the last page recovered
  std::vector<int> recordedCounts_;   // the page count of every header found
  std::vector<std::uint64_t> chain_;  // where the pages of the chain start, in file order
};

}  // namespace

RecoveryReport RecoverPages(const std::string& path,
                            const std::function<void(const EncodedPage&)>& sink) {
  return Recoverer(path, sink).Run();
}

}  // namespace faxpage

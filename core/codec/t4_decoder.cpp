// Group 3 (ITU-T T.4) page decoding.
//
// The data do not say how they were coded, so the decoder finds out: rows may or may not be
// preceded by EOLs (000000000001), EOLs may be preceded by any number of fill bits (zeros),
// the first EOL may be missing, and in two-dimensional coding every EOL is followed by a tag
// bit (1: the row is one-dimensional, 0: two-dimensional). Whether tag bits are present is
// settled once per page by decoding its first rows both ways and keeping the reading that
// decodes cleanly.
//
// In data that use EOLs, rows are counted by their EOLs: bits found where a row's EOL should be
// (the rest of a row that decoded short, or fill bits hit by noise) are skipped up to the next
// EOL. Damage is contained as fax receivers contain it: the damaged row is left white and
// decoding resumes at the next EOL. In two-dimensional coding the rows after a damaged one
// refer to it, so they are left white as well until the next one-dimensional row.
#include <algorithm>

#include "page_decoder.h"
#include "row_decoders.h"

namespace faxcodec {
namespace {

// An EOL is eleven or more zero bits followed by a one. No row can start with eight zeros.
constexpr int kEolZeros = 11;

// Rows decoded both ways to tell whether the page has tag bits.
constexpr std::int32_t kProbeRows = 4;

// Bytes of data that should be in the buffer when a row starts, so that the row's start is
// still there if the row turns out damaged: the search for the next EOL goes back to it. Eight
// bits a pixel is more than any row codes to (one-dimensional rows take at most 4.5); only
// rows wider than three quarters of the buffer allow are not covered whole.
std::int32_t RowLookahead(std::int32_t width, std::int32_t capacity) {
  return std::min(width + 64, capacity / 4 * 3);
}

// Bits a search for the next EOL may pass over before the page counts as having none left:
// more than any damaged row plus generous fill holds, so that garbage after the page's data
// (a thumbnail, the next page) is not searched through to the end of the file.
std::int64_t EolSearchLimit(std::int32_t width) {
  return 8 * std::int64_t{width} + 4096;
}

enum class EolState {
  kFound,  // an EOL was consumed (with the fill bits in front of it)
  kNone,   // no EOL here; nothing was consumed
  kEnd,    // the data ended, or only zeros follow as far as an EOL may be searched for
};

// Consumes fill bits and an EOL at the current position, if there is one.
[[gnu::always_inline]] inline EolState SkipEol(BitReader& in, std::int64_t limit) {
  in.Refill();
  if (in.LeadingZeros() < kEolZeros) return EolState::kNone;
  std::int64_t zeros = 0;
  for (;;) {
    const int run = in.LeadingZeros();
    if (run < in.Available()) {
      in.Consume(run + 1);
      return EolState::kFound;
    }
    in.Consume(run);
    zeros += run;
    if (in.End() >= DataEnd::kExhausted || zeros > limit) return EolState::kEnd;
    in.Refill();
  }
}

// Consumes bits up to and including the next EOL.
[[gnu::always_inline]] inline EolState ScanToEol(BitReader& in, std::int64_t limit) {
  std::int64_t zeros = 0;
  std::int64_t passed = 0;
  for (;;) {
    in.Refill();
    if (in.End() >= DataEnd::kExhausted || passed > limit) return EolState::kEnd;
    const int run = in.LeadingZeros();
    zeros += run;
    if (run == in.Available()) {
      in.Consume(run);
      passed += run;
      continue;
    }
    in.Consume(run + 1);
    passed += run + 1;
    if (in.End() == DataEnd::kOverran) return EolState::kEnd;
    if (zeros >= kEolZeros) return EolState::kFound;
    zeros = 0;
  }
}

// Reads a row's tag bit: true for a two-dimensional row.
[[gnu::always_inline]] inline bool ReadTagTwoDimensional(BitReader& in) {
  in.Ensure(1);
  const bool twoD = in.Peek(1) == 0;
  in.Consume(1);
  return twoD;
}

// True when, after an EOL, two more follow at once: RTC (six EOLs) ends the page. One EOL
// after another is not taken for RTC, because a single damaged bit can make one.
[[gnu::always_inline]] inline bool RtcFollows(BitReader& in, bool tagged, std::int64_t limit) {
  // Nearly always a row follows, which cannot start with eleven zeros: no need for a probe.
  in.Ensure(kEolZeros);
  if (in.LeadingZeros() < kEolZeros) return false;
  constexpr std::int32_t kTwoEolsWithFill = 32;
  in.EnsureBuffered(kTwoEolsWithFill);
  BitReader probe = in.Detached();
  for (int i = 0; i < 2; ++i) {
    if (SkipEol(probe, limit) != EolState::kFound) return false;
    if (tagged) ReadTagTwoDimensional(probe);
  }
  return true;
}

struct Layout {
  bool tagged = false;    // a tag bit follows every EOL (two-dimensional coding)
  bool usesEols = false;  // rows are delimited by EOLs
};

// Rows that must start with an EOL before the data count as delimited by EOLs; a lone EOL at
// the start of data without any other proves nothing.
constexpr int kRowsWithEolForDelimited = 2;

// How well the first rows decode under one reading: two points per clean row and one for an
// EOL right after the last of them.
struct ProbeResult {
  int score = 0;
  int rowsWithEol = 0;      // rows that started with an EOL (the one after the last row included)
  bool reachedEnd = false;  // the reading ran into the end of what its reader could see
  bool readFailed = false;  // the source reported an error while the reading read on
};

// Decodes the next row into rows.row: two-dimensional (against rows.reference, which must be
// usable) or one-dimensional. True when it decoded cleanly within the data. Inlined with the
// row decoders, so that the page's reader stays in registers from row to row.
[[gnu::always_inline]] inline bool DecodeRow(BitReader& in, RowPair& rows, bool twoD,
                                             std::int32_t width) {
  RowResult decoded = RowResult::kBadData;
  if (!twoD) {
    decoded = detail::OneDimensionalRow(in, rows.row, width);
  } else if (rows.referenceUsable) {
    decoded = detail::TwoDimensionalRow(in, rows.reference, rows.row, width);
  }
  return decoded == RowResult::kDecoded && in.End() != DataEnd::kOverran;
}

ProbeResult ProbeReading(BitReader probe, bool tagged, const RowBuffers& buffers,
                         const PageOutput& out) {
  RowPair rows(buffers, out.width);
  const std::int64_t limit = EolSearchLimit(out.width);
  const std::int32_t count = std::min(out.height, kProbeRows);
  ProbeResult result;
  const auto finish = [&]() {
    result.reachedEnd = probe.End() != DataEnd::kAhead;
    result.readFailed = probe.Bytes().Source() == SourceState::kFailed;
    return result;
  };
  for (std::int32_t y = 0; y < count; ++y) {
    const EolState eol = SkipEol(probe, limit);
    if (eol == EolState::kEnd) return finish();
    if (eol == EolState::kFound) ++result.rowsWithEol;
    const bool twoD = tagged && ReadTagTwoDimensional(probe);
    if (!DecodeRow(probe, rows, twoD, out.width)) return finish();
    result.score += 2;
    rows.Advance();
  }
  if (SkipEol(probe, limit) == EolState::kFound) {
    ++result.rowsWithEol;
    ++result.score;
  }
  return finish();
}

// The reading with the better score; plain on a tie, as most Group 3 data are one-dimensional.
Layout Choose(const ProbeResult& plain, const ProbeResult& tagged) {
  if (tagged.score > plain.score) {
    return Layout{true, tagged.rowsWithEol >= kRowsWithEolForDelimited};
  }
  return Layout{false, plain.rowsWithEol >= kRowsWithEolForDelimited};
}

// Settles the page's layout by decoding its first rows both ways, and leaves the reader at the
// start of the data. Normally the first rows are all in the buffer and are decoded from there.
// Wide rows (tens of kilobytes each at 65,535 pixels) may not fit, and a reading cut off by the
// buffer's end would score as badly as a wrong one: then each reading is decoded from the file
// itself, and the file is read again from the start. False when that read or the going back
// failed; nothing can be told about the page then.
bool ProbeLayout(BitReader& in, const RowBuffers& buffers, const PageOutput& out, Layout& layout) {
  in.FillWindow();
  const ProbeResult plain = ProbeReading(in.Detached(), false, buffers, out);
  const ProbeResult tagged = ProbeReading(in.Detached(), true, buffers, out);
  if (in.Bytes().Source() != SourceState::kReading || (!plain.reachedEnd && !tagged.reachedEnd)) {
    layout = Choose(plain, tagged);
    return true;
  }
  ProbeResult streamed[2];
  for (const bool taggedReading : {false, true}) {
    if (!in.Restart()) return false;
    streamed[taggedReading] = ProbeReading(in, taggedReading, buffers, out);
    if (streamed[taggedReading].readFailed) return false;
  }
  layout = Choose(streamed[false], streamed[true]);
  return in.Restart();
}

// What the page has shown of its EOLs so far. Rows count as delimited by EOLs when the first
// rows said so, once kRowsWithEolForDelimited rows started with one, or once a damaged row did.
struct EolEvidence {
  bool delimited = false;
  int rowsWithEol = 0;

  void RowStarted(bool eol) {
    if (eol && ++rowsWithEol >= kRowsWithEolForDelimited) delimited = true;
  }
};

// Finds where the next row starts after a row that decoded: behind its EOL, if there is one
// right here; in data delimited by EOLs, bits in front of the EOL (the rest of a row that
// decoded short, or fill bits hit by noise) are passed over up to it.
[[gnu::always_inline]] inline EolState NextRowStart(BitReader& in, bool delimited,
                                                    std::int64_t limit) {
  const EolState state = SkipEol(in, limit);
  if (state == EolState::kNone && delimited) return ScanToEol(in, limit);
  return state;
}

// Finds where the next row starts after a damaged one, which began at rowStart: behind the next
// EOL. The search starts from the damaged row's beginning where the buffer still holds it: a
// code misread in damaged data may have swallowed part of the next EOL.
[[gnu::always_inline]] inline EolState Resynchronise(BitReader& in, const BitReader& rowStart,
                                                     std::int64_t limit) {
  if (in.CanReturnTo(rowStart)) in = rowStart;
  if (in.End() == DataEnd::kOverran) return EolState::kEnd;
  return ScanToEol(in, limit);
}

}  // namespace

PageResult DecodeGroup3Page(BitReader& source, const RowBuffers& buffers, const PageOutput& out) {
  PageResult result;
  Layout layout;
  if (!ProbeLayout(source, buffers, out, layout)) {
    result.readFailed = true;
    result.Damage(0, out.height);
    return result;
  }
  // A local copy whose address is never taken (every helper below is inlined) can live in
  // registers.
  BitReader in = source;
  result.twoDimensional = layout.tagged;
  result.endOfLines = layout.usesEols;
  const std::int64_t limit = EolSearchLimit(out.width);
  const std::int32_t lookahead = RowLookahead(out.width, in.Bytes().Capacity());
  RowPair rows(buffers, out.width);
  EolEvidence eols{layout.usesEols};
  std::int32_t y = 0;
  EolState state = SkipEol(in, limit);
  while (y < out.height && state != EolState::kEnd) {
    const bool eol = state == EolState::kFound;
    eols.RowStarted(eol);
    const bool twoD = layout.tagged && ReadTagTwoDimensional(in);
    if (in.End() == DataEnd::kOverran || (eol && RtcFollows(in, layout.tagged, limit))) break;

    in.EnsureBuffered(lookahead);
    const BitReader rowStart = in;
    if (DecodeRow(in, rows, twoD, out.width)) {
      out.Fill(y, rows.row);
      rows.Advance();
      ++y;
      if (y < out.height) state = NextRowStart(in, eols.delimited, limit);
      continue;
    }

    // Damage: the row stays white, and so, in two-dimensional coding, do the rows after it
    // until the next one-dimensional row. Without EOLs nothing after the damage can be trusted;
    // a damaged row that began with an EOL is taken as a sign of EOLs to come.
    result.Damage(y, 1);
    ++y;
    rows.referenceUsable = false;
    eols.delimited = eols.delimited || eol;
    if (!eols.delimited) break;
    state = Resynchronise(in, rowStart, limit);
  }
  result.Damage(y, out.height - y);
  result.readFailed = in.Bytes().Source() == SourceState::kFailed && result.damaged;
  source = in;
  return result;
}

}  // namespace faxcodec

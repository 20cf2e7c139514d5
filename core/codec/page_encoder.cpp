#include "page_encoder.h"

#include <utility>

#include "t4_codes.h"

namespace faxcodec {
namespace {

// A code as the bit writer takes it: its bits and how many there are.
struct PackedCode {
  std::uint32_t bits;
  std::uint32_t length;
};

struct RunTables {
  PackedCode terminating[2][64];
  PackedCode makeUp[2][t4::kLongestMakeUp / 64 + 1];  // index run / 64; entry 0 unused
};

constexpr RunTables BuildRunTables() {
  RunTables tables{};
  for (int colour = 0; colour < 2; ++colour) {
    const auto c = static_cast<t4::Colour>(colour);
    for (int run = 0; run < 64; ++run) {
      const t4::RunCode& code = t4::TerminatingCode(c, run);
      tables.terminating[colour][run] = {code.bits, code.length};
    }
    for (int run = 64; run <= t4::kLongestMakeUp; run += 64) {
      const t4::RunCode& code = t4::MakeUpCode(c, run);
      tables.makeUp[colour][run / 64] = {code.bits, code.length};
    }
  }
  return tables;
}

constexpr RunTables kRuns = BuildRunTables();

struct VerticalTable {
  PackedCode codes[7];  // index a1 - b1 + 3
};

constexpr VerticalTable BuildVerticalTable() {
  VerticalTable table{};
  for (int delta = -3; delta <= 3; ++delta) {
    const t4::ModeCode code = t4::VerticalCode(delta);
    table.codes[delta + 3] = {code.bits, code.length};
  }
  return table;
}

constexpr VerticalTable kVertical = BuildVerticalTable();

// The vertical codes computed rather than looked up, which keeps a register free in the coding
// loop: 1 for V0, then 010 / 011, 000010 / 000011 and 0000010 / 0000011 for a1 left / right of
// b1 by one to three; their lengths packed four bits each, by delta + 3. Checked against the
// table from the code list below.
constexpr std::uint64_t kVerticalLengths = 0x7631367;
constexpr std::uint32_t VerticalBits(int delta) {
  return 1u + (delta != 0 ? 1u : 0u) + (delta > 0 ? 1u : 0u);
}
constexpr int VerticalLength(int delta) {
  return static_cast<int>((kVerticalLengths >> (4 * (delta + 3))) & 15);
}
constexpr bool VerticalCodesAgree() {
  for (int delta = -3; delta <= 3; ++delta) {
    const PackedCode& code = kVertical.codes[delta + 3];
    if (code.bits != VerticalBits(delta) || code.length != std::uint32_t(VerticalLength(delta))) {
      return false;
    }
  }
  return true;
}
static_assert(VerticalCodesAgree());

// A run this long or longer starts with the longest make-up code; below it a single make-up
// code (rounded down to 64) and a terminating code finish the run.
constexpr int kRepeatMakeUpFrom = t4::kLongestMakeUp + 64;

// Inlined into both row coders: most runs of a page are short and cost one table load and one
// Put; long runs are the rare branch.
[[gnu::always_inline]] inline void PutRun(BitWriter::Cursor& out, int colour, int run) {
  if (run < 64) [[likely]] {
    const PackedCode& terminating = kRuns.terminating[colour][run];
    out.Put(terminating.bits, static_cast<int>(terminating.length));
    return;
  }
  while (run >= kRepeatMakeUpFrom) {
    const PackedCode& longest = kRuns.makeUp[colour][t4::kLongestMakeUp / 64];
    out.Put(longest.bits, static_cast<int>(longest.length));
    run -= t4::kLongestMakeUp;
  }
  const PackedCode& terminating = kRuns.terminating[colour][run & 63];
  // Make-up and terminating code together: at most 13 + 12 bits, one Put.
  const PackedCode& makeUp = kRuns.makeUp[colour][run >> 6];
  out.Put((makeUp.bits << terminating.length) | terminating.bits,
          static_cast<int>(makeUp.length + terminating.length));
}

// Two runs of alternate colours, the first of `colour`, after the code prefix (prefixLength
// bits, 0 for none): when both are short, which is most of a page, one Put of at most
// 3 + 12 + 8 bits.
[[gnu::always_inline]] inline void PutRunPair(BitWriter::Cursor& out, std::uint32_t prefix,
                                              int prefixLength, int colour, int first, int second) {
  if ((first | second) < 64) [[likely]] {
    const PackedCode& one = kRuns.terminating[colour][first];
    const PackedCode& two = kRuns.terminating[colour ^ 1][second];
    const std::uint32_t bits = (((prefix << one.length) | one.bits) << two.length) | two.bits;
    out.Put(bits, prefixLength + static_cast<int>(one.length + two.length));
    return;
  }
  if (prefixLength > 0) out.Put(prefix, prefixLength);
  PutRun(out, colour, first);
  PutRun(out, colour ^ 1, second);
}

// A white run and the black run after it, both below 64 (most pairs of a one-dimensional row),
// as one code: the two terminating codes side by side, at most 8 + 12 bits, and their length
// in the low five bits. One load instead of four.
struct RunPairCodes {
  std::uint32_t codes[64][64];  // [white run][black run]
};

constexpr RunPairCodes BuildRunPairCodes() {
  RunPairCodes table{};
  for (int white = 0; white < 64; ++white) {
    for (int black = 0; black < 64; ++black) {
      const PackedCode& one = kRuns.terminating[0][white];
      const PackedCode& two = kRuns.terminating[1][black];
      table.codes[white][black] =
          ((one.bits << two.length | two.bits) << 5) | (one.length + two.length);
    }
  }
  return table;
}

constexpr RunPairCodes kWhiteBlackPairs = BuildRunPairCodes();

// A white run and a black run, as in a one-dimensional row.
[[gnu::always_inline]] inline void PutWhiteBlack(BitWriter::Cursor& out, int white, int black) {
  if ((white | black) < 64) [[likely]] {
    const std::uint32_t code = kWhiteBlackPairs.codes[white][black];
    out.Put(code >> 5, static_cast<int>(code & 31));
    return;
  }
  PutRun(out, 0, white);
  PutRun(out, 1, black);
}

}  // namespace

PageEncoder::PageEncoder(Coding coding, int width, std::int32_t* changeMemory, BitWriter& out)
    : coding_(coding),
      width_(width),
      current_(changeMemory + 1),
      reference_(changeMemory + ChangeListEntries(width) + 1),
      out_(out) {
  // In front of each list a position left of every a0 that a vertical mode leaves, so that b1's
  // index may step back from the first change without a test.
  current_[-1] = -1;
  reference_[-1] = -1;
  // Group 4 codes its first row against an imaginary white row: no changes, only the ends.
  for (int i = 0; i < kChangeListSentinels; ++i) reference_[i] = width;
}

void PageEncoder::EncodeRow(const std::uint8_t* row) {
  const int changeCount = FindChanges(row, width_, current_);
  if (coding_ == Coding::kGroup3) {
    EncodeOneDimensional(changeCount);
  } else {
    EncodeTwoDimensional();
    std::swap(current_, reference_);
  }
}

// A row is a white run (possibly of length 0) followed by alternating black and white runs up
// to the row's end; the change list ends in `width`, which closes the last run.
void PageEncoder::EncodeOneDimensional(int changeCount) {
  BitWriter::Cursor out(out_);
  const std::int32_t* const changes = current_;
  out.Put(t4::kEolBits, t4::kEolLength);
  // Run i ends at changes[i]; even runs are white. Runs go out in pairs, white then black.
  int start = 0;
  int i = 0;
  for (; i < changeCount; i += 2) {
    PutWhiteBlack(out, changes[i] - start, changes[i + 1] - changes[i]);
    start = changes[i + 1];
  }
  // An even number of changes leaves the last run, white, alone.
  if (i == changeCount) PutRun(out, 0, changes[i] - start);
  out.Commit();
}

// The T.6 coding loop. a0 is the position the row has been coded up to (-1: the imaginary
// white pixel before the first), a1 and a2 the next changes on the current row, b1 the first
// change on the reference row right of a0 that turns to the colour opposite to a0's, b2 the
// change after it. Changes to black sit at even indices of a change list, changes to white at
// odd ones. b1's index moves by what each mode says, so the reference row is never scanned
// again from a0: after a vertical mode the colour flips and b1 is the change after it (or
// before it, when a1 went left of b1), after a pass b1 is two changes on, and only after a
// horizontal mode, which may jump over any number of reference changes, is it searched for.
void PageEncoder::EncodeTwoDimensional() {
  BitWriter::Cursor out(out_);
  const std::int32_t* a = current_;    // at a1
  const std::int32_t* b = reference_;  // at b1: the first change right of a0 of the right parity
  const int width = width_;
  int a0 = -1;
  for (;;) {
    const int a1 = *a;
    const int b1 = b[0];
    const int b2 = b[1];
    if (b2 < a1) {
      out.Put(t4::kPassCode.bits, t4::kPassCode.length);
      a0 = b2;
      b += 2;
      continue;
    }
    const int delta = a1 - b1;
    if (static_cast<unsigned>(delta + 3) <= 6) [[likely]] {
      out.Put(VerticalBits(delta), VerticalLength(delta));
      a0 = a1;
      if (a0 >= width) break;
      ++a;
      // The colour flips, so b1 is the change after the old b1, a constant step: a search from
      // there would be a branch on every code as hard to predict as the data. Only where a
      // reference run is shorter than the move is b1 elsewhere: the change before the old b1
      // when that lies right of a1 (in front of the first change stands -1, left of every a1),
      // or further on.
      ++b;
      if (b[-2] > a0) [[unlikely]]
        b -= 2;
      while (*b <= a0) b += 2;
    } else {
      // a0's colour: b1 is a change to black (even index) when a0 is white.
      const int colour = static_cast<int>((b - reference_) & 1);
      const int a2 = a[1];
      PutRunPair(out, t4::kHorizontalCode.bits, t4::kHorizontalCode.length, colour,
                 a1 - (a0 < 0 ? 0 : a0), a2 - a1);
      a0 = a2;
      if (a0 >= width) break;
      a += 2;
      while (*b <= a0) b += 2;
    }
  }
  out.Commit();
}

bool PageEncoder::Finish() {
  // Group 3 ends with RTC, six EOLs; Group 4 with EOFB, two.
  const int eols = coding_ == Coding::kGroup3 ? 6 : 2;
  for (int i = 0; i < eols; ++i) out_.Put(t4::kEolBits, t4::kEolLength);
  return out_.Finish();
}

}  // namespace faxcodec

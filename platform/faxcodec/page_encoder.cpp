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

}  // namespace

PageEncoder::PageEncoder(Coding coding, int width, std::int32_t* changeMemory, BitWriter& out)
    : coding_(coding),
      width_(width),
      current_(changeMemory),
      reference_(changeMemory + ChangeListEntries(width)),
      out_(out) {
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
  int colour = 0;
  int start = 0;
  for (int i = 0; i <= changeCount; ++i) {
    const int end = changes[i];
    PutRun(out, colour, end - start);
    start = end;
    colour ^= 1;
  }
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
  const std::int32_t* const a = current_;
  const std::int32_t* const b = reference_;
  const int width = width_;
  int a0 = -1;
  int colour = 0;  // colour of a0: 0 white, 1 black
  int ai = 0;      // index of a1 in a
  int bi = 0;      // index of b1 in b: the first change right of a0 with parity colour
  for (;;) {
    const int a1 = a[ai];
    const int b1 = b[bi];
    const int b2 = b[bi + 1];
    if (b2 < a1) {
      out.Put(t4::kPassCode.bits, t4::kPassCode.length);
      a0 = b2;
      bi += 2;
      continue;
    }
    const int delta = a1 - b1;
    if (static_cast<unsigned>(delta + 3) <= 6) [[likely]] {
      const PackedCode& vertical = kVertical.codes[delta + 3];
      out.Put(vertical.bits, static_cast<int>(vertical.length));
      a0 = a1;
      if (a0 >= width) break;
      colour ^= 1;
      ++ai;
      // The change before b1 has the new colour's parity and may lie right of a1.
      bi += delta < 0 && bi > 0 ? -1 : 1;
      while (b[bi] <= a0) bi += 2;
    } else {
      const int a2 = a[ai + 1];
      out.Put(t4::kHorizontalCode.bits, t4::kHorizontalCode.length);
      PutRun(out, colour, a1 - (a0 < 0 ? 0 : a0));
      PutRun(out, colour ^ 1, a2 - a1);
      a0 = a2;
      if (a0 >= width) break;
      ai += 2;
      while (b[bi] <= a0) bi += 2;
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

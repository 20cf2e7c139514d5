// Compile-time checks of the code lists: each list holds its runs in order and every code fits
// the bit widths that the encoder's and decoder's tables are built for.
#include "t4_codes.h"

namespace faxcodec::t4 {
namespace {

constexpr bool RunsInOrder() {
  for (int run = 0; run < 64; ++run) {
    if (kWhiteTerminating[run].run != run || kBlackTerminating[run].run != run) return false;
  }
  for (int i = 0; i < 27; ++i) {
    if (kWhiteMakeUp[i].run != 64 * (i + 1) || kBlackMakeUp[i].run != 64 * (i + 1)) return false;
  }
  for (int i = 0; i < 13; ++i) {
    if (kExtendedMakeUp[i].run != 64 * (i + 28)) return false;
  }
  return true;
}

constexpr bool CodesFit(Colour colour, int longest) {
  for (const RunCode& code : RunCodes(colour)) {
    if (code.length == 0 || code.length > longest) return false;
    if ((code.bits >> code.length) != 0) return false;
  }
  return true;
}

static_assert(RunsInOrder());
static_assert(CodesFit(Colour::kWhite, kLongestWhiteCode));
static_assert(CodesFit(Colour::kBlack, kLongestBlackCode));
static_assert(MakeUpCode(Colour::kBlack, 2560).run == 2560);
static_assert(VerticalCode(-3).length == 7 && VerticalCode(0).length == 1);

}  // namespace
}  // namespace faxcodec::t4

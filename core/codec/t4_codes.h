// The code lists of CCITT Group 3 and Group 4 (ITU-T T.4 and T.6): the modified Huffman run
// codes of both colours, the make-up codes, and the two-dimensional mode codes. The encoder and
// the decoder build every table they need from these lists at compile time, so each code is
// written down exactly once.
//
// A code is `length` bits long and its value is the low `length` bits of `bits`, sent most
// significant bit first.
#pragma once

#include <array>
#include <cstdint>

namespace faxcodec::t4 {

// One run-length code: `run` pixels of one colour.
struct RunCode {
  std::uint16_t bits;
  std::uint8_t length;
  std::uint16_t run;
};

enum class Colour : std::uint8_t { kWhite = 0, kBlack = 1 };

// The longest run a single make-up code stands for; longer runs repeat it.
inline constexpr int kLongestMakeUp = 2560;

// End of line: eleven zeros and a one. Group 3 sends one before every row and six in a row
// (return to control, RTC) after the page; Group 4 ends its data with two (EOFB).
inline constexpr std::uint16_t kEolBits = 0b000000000001;
inline constexpr std::uint8_t kEolLength = 12;

// Terminating codes of white runs 0 to 63, indexed by run.
inline constexpr RunCode kWhiteTerminating[64] = {
    {0b00110101, 8, 0},  {0b000111, 6, 1},    {0b0111, 4, 2},      {0b1000, 4, 3},
    {0b1011, 4, 4},      {0b1100, 4, 5},      {0b1110, 4, 6},      {0b1111, 4, 7},
    {0b10011, 5, 8},     {0b10100, 5, 9},     {0b00111, 5, 10},    {0b01000, 5, 11},
    {0b001000, 6, 12},   {0b000011, 6, 13},   {0b110100, 6, 14},   {0b110101, 6, 15},
    {0b101010, 6, 16},   {0b101011, 6, 17},   {0b0100111, 7, 18},  {0b0001100, 7, 19},
    {0b0001000, 7, 20},  {0b0010111, 7, 21},  {0b0000011, 7, 22},  {0b0000100, 7, 23},
    {0b0101000, 7, 24},  {0b0101011, 7, 25},  {0b0010011, 7, 26},  {0b0100100, 7, 27},
    {0b0011000, 7, 28},  {0b00000010, 8, 29}, {0b00000011, 8, 30}, {0b00011010, 8, 31},
    {0b00011011, 8, 32}, {0b00010010, 8, 33}, {0b00010011, 8, 34}, {0b00010100, 8, 35},
    {0b00010101, 8, 36}, {0b00010110, 8, 37}, {0b00010111, 8, 38}, {0b00101000, 8, 39},
    {0b00101001, 8, 40}, {0b00101010, 8, 41}, {0b00101011, 8, 42}, {0b00101100, 8, 43},
    {0b00101101, 8, 44}, {0b00000100, 8, 45}, {0b00000101, 8, 46}, {0b00001010, 8, 47},
    {0b00001011, 8, 48}, {0b01010010, 8, 49}, {0b01010011, 8, 50}, {0b01010100, 8, 51},
    {0b01010101, 8, 52}, {0b00100100, 8, 53}, {0b00100101, 8, 54}, {0b01011000, 8, 55},
    {0b01011001, 8, 56}, {0b01011010, 8, 57}, {0b01011011, 8, 58}, {0b01001010, 8, 59},
    {0b01001011, 8, 60}, {0b00110010, 8, 61}, {0b00110011, 8, 62}, {0b00110100, 8, 63},
};

// Terminating codes of black runs 0 to 63, indexed by run.
inline constexpr RunCode kBlackTerminating[64] = {
    {0b0000110111, 10, 0},
    {0b010, 3, 1},
    {0b11, 2, 2},
    {0b10, 2, 3},
    {0b011, 3, 4},
    {0b0011, 4, 5},
    {0b0010, 4, 6},
    {0b00011, 5, 7},
    {0b000101, 6, 8},
    {0b000100, 6, 9},
    {0b0000100, 7, 10},
    {0b0000101, 7, 11},
    {0b0000111, 7, 12},
    {0b00000100, 8, 13},
    {0b00000111, 8, 14},
    {0b000011000, 9, 15},
    {0b0000010111, 10, 16},
    {0b0000011000, 10, 17},
    {0b0000001000, 10, 18},
    {0b00001100111, 11, 19},
    {0b00001101000, 11, 20},
    {0b00001101100, 11, 21},
    {0b00000110111, 11, 22},
    {0b00000101000, 11, 23},
    {0b00000010111, 11, 24},
    {0b00000011000, 11, 25},
    {0b000011001010, 12, 26},
    {0b000011001011, 12, 27},
    {0b000011001100, 12, 28},
    {0b000011001101, 12, 29},
    {0b000001101000, 12, 30},
    {0b000001101001, 12, 31},
    {0b000001101010, 12, 32},
    {0b000001101011, 12, 33},
    {0b000011010010, 12, 34},
    {0b000011010011, 12, 35},
    {0b000011010100, 12, 36},
    {0b000011010101, 12, 37},
    {0b000011010110, 12, 38},
    {0b000011010111, 12, 39},
    {0b000001101100, 12, 40},
    {0b000001101101, 12, 41},
    {0b000011011010, 12, 42},
    {0b000011011011, 12, 43},
    {0b000001010100, 12, 44},
    {0b000001010101, 12, 45},
    {0b000001010110, 12, 46},
    {0b000001010111, 12, 47},
    {0b000001100100, 12, 48},
    {0b000001100101, 12, 49},
    {0b000001010010, 12, 50},
    {0b000001010011, 12, 51},
    {0b000000100100, 12, 52},
    {0b000000110111, 12, 53},
    {0b000000111000, 12, 54},
    {0b000000100111, 12, 55},
    {0b000000101000, 12, 56},
    {0b000001011000, 12, 57},
    {0b000001011001, 12, 58},
    {0b000000101011, 12, 59},
    {0b000000101100, 12, 60},
    {0b000001011010, 12, 61},
    {0b000001100110, 12, 62},
    {0b000001100111, 12, 63},
};

// Make-up codes of white runs 64 to 1728 in steps of 64; index = run / 64 - 1.
inline constexpr RunCode kWhiteMakeUp[27] = {
    {0b11011, 5, 64},       {0b10010, 5, 128},      {0b010111, 6, 192},     {0b0110111, 7, 256},
    {0b00110110, 8, 320},   {0b00110111, 8, 384},   {0b01100100, 8, 448},   {0b01100101, 8, 512},
    {0b01101000, 8, 576},   {0b01100111, 8, 640},   {0b011001100, 9, 704},  {0b011001101, 9, 768},
    {0b011010010, 9, 832},  {0b011010011, 9, 896},  {0b011010100, 9, 960},  {0b011010101, 9, 1024},
    {0b011010110, 9, 1088}, {0b011010111, 9, 1152}, {0b011011000, 9, 1216}, {0b011011001, 9, 1280},
    {0b011011010, 9, 1344}, {0b011011011, 9, 1408}, {0b010011000, 9, 1472}, {0b010011001, 9, 1536},
    {0b010011010, 9, 1600}, {0b011000, 6, 1664},    {0b010011011, 9, 1728},
};

// Make-up codes of black runs 64 to 1728 in steps of 64; index = run / 64 - 1.
inline constexpr RunCode kBlackMakeUp[27] = {
    {0b0000001111, 10, 64},      {0b000011001000, 12, 128},   {0b000011001001, 12, 192},
    {0b000001011011, 12, 256},   {0b000000110011, 12, 320},   {0b000000110100, 12, 384},
    {0b000000110101, 12, 448},   {0b0000001101100, 13, 512},  {0b0000001101101, 13, 576},
    {0b0000001001010, 13, 640},  {0b0000001001011, 13, 704},  {0b0000001001100, 13, 768},
    {0b0000001001101, 13, 832},  {0b0000001110010, 13, 896},  {0b0000001110011, 13, 960},
    {0b0000001110100, 13, 1024}, {0b0000001110101, 13, 1088}, {0b0000001110110, 13, 1152},
    {0b0000001110111, 13, 1216}, {0b0000001010010, 13, 1280}, {0b0000001010011, 13, 1344},
    {0b0000001010100, 13, 1408}, {0b0000001010101, 13, 1472}, {0b0000001011010, 13, 1536},
    {0b0000001011011, 13, 1600}, {0b0000001100100, 13, 1664}, {0b0000001100101, 13, 1728},
};

// Extended make-up codes of runs 1792 to 2560 in steps of 64, the same for both colours;
// index = run / 64 - 28.
inline constexpr RunCode kExtendedMakeUp[13] = {
    {0b00000001000, 11, 1792},  {0b00000001100, 11, 1856},  {0b00000001101, 11, 1920},
    {0b000000010010, 12, 1984}, {0b000000010011, 12, 2048}, {0b000000010100, 12, 2112},
    {0b000000010101, 12, 2176}, {0b000000010110, 12, 2240}, {0b000000010111, 12, 2304},
    {0b000000011100, 12, 2368}, {0b000000011101, 12, 2432}, {0b000000011110, 12, 2496},
    {0b000000011111, 12, 2560},
};

// The two-dimensional coding modes (T.4 two-dimensional and T.6), and the two things a decoder
// may find where a mode code should start but none does.
enum class Mode : std::uint8_t {
  kVertical,    // a1 lies within three pixels of b1; `delta` = a1 - b1
  kPass,        // b2 lies left of a1: a0 moves under b2
  kHorizontal,  // two run codes follow: a0a1 then a1a2
  kExtension,   // 0000001 followed by three bits naming an uncompressed or other mode
  kEol,         // seven zeros: the start of an EOL (EOFB in Group 4), or fill bits
  kInvalid,     // no mode code starts here (what a decoding table holds where none does)
};

// One mode code.
struct ModeCode {
  std::uint8_t bits;
  std::uint8_t length;
  Mode mode;
  std::int8_t delta;  // a1 - b1 for vertical modes, else 0
};

inline constexpr ModeCode kModeCodes[10] = {
    {0b0001, 4, Mode::kPass, 0},         {0b001, 3, Mode::kHorizontal, 0},
    {0b1, 1, Mode::kVertical, 0},        {0b011, 3, Mode::kVertical, 1},
    {0b000011, 6, Mode::kVertical, 2},   {0b0000011, 7, Mode::kVertical, 3},
    {0b010, 3, Mode::kVertical, -1},     {0b000010, 6, Mode::kVertical, -2},
    {0b0000010, 7, Mode::kVertical, -3}, {0b0000001, 7, Mode::kExtension, 0},
};

// The mode code of a vertical mode with a1 - b1 = delta (-3 .. 3).
constexpr ModeCode VerticalCode(int delta) {
  for (const ModeCode& code : kModeCodes) {
    if (code.mode == Mode::kVertical && code.delta == delta) return code;
  }
  return ModeCode{0, 0, Mode::kVertical, 0};
}

inline constexpr ModeCode kPassCode = kModeCodes[0];
inline constexpr ModeCode kHorizontalCode = kModeCodes[1];

// The terminating code of `run` (0 .. 63) pixels of `colour`.
constexpr const RunCode& TerminatingCode(Colour colour, int run) {
  return colour == Colour::kWhite ? kWhiteTerminating[run] : kBlackTerminating[run];
}

// The make-up code of `run` pixels of `colour`, a multiple of 64 from 64 to 2560.
constexpr const RunCode& MakeUpCode(Colour colour, int run) {
  const int index = run / 64;
  if (index >= 28) return kExtendedMakeUp[index - 28];
  return colour == Colour::kWhite ? kWhiteMakeUp[index - 1] : kBlackMakeUp[index - 1];
}

// Every run code a decoder of `colour` must recognise: terminating, make-up and extended
// make-up codes, 104 in all.
inline constexpr int kRunCodeCount = 64 + 27 + 13;
constexpr std::array<RunCode, kRunCodeCount> RunCodes(Colour colour) {
  std::array<RunCode, kRunCodeCount> codes{};
  int n = 0;
  for (int run = 0; run < 64; ++run) codes[n++] = TerminatingCode(colour, run);
  for (int run = 64; run <= kLongestMakeUp; run += 64) codes[n++] = MakeUpCode(colour, run);
  return codes;
}

// The longest run code of each colour, in bits: how many bits a decoder must look at.
inline constexpr int kLongestWhiteCode = 12;
inline constexpr int kLongestBlackCode = 13;

}  // namespace faxcodec::t4

// Reading compressed fax data bit by bit, most significant bit of each byte first (TIFF fill
// order 1). Bits are served from a 64-bit window refilled from a ByteWindow.
//
// Past the end of the data the reader serves zero bits, which no fax code consists of for long,
// so every decoder loop runs into an invalid code there; End() tells the decoders whether they
// went beyond the real data.
#pragma once

#include <bit>
#include <cstdint>

#include "byte_order.h"
#include "byte_window.h"

namespace faxcodec {

// Where the reader stands with respect to the end of the data. The states are ordered: each
// one lies further on than the one before.
enum class DataEnd : std::uint8_t {
  kAhead,      // no zero bits past the end have entered the bit window yet
  kInView,     // the end is in the bit window, with real bits still before it
  kExhausted,  // every bit of the data has been consumed (also before the first refill)
  kOverran,    // more bits were consumed than the data held: the last code was cut off
};

class BitReader {
 public:
  // Reads from source through buffer (capacity bytes, at least 8), which the caller owns.
  BitReader(ChunkSource* source, std::uint8_t* buffer, std::int32_t capacity)
      : bytes_(source, buffer, capacity) {}

  // Makes at least 56 bits available (zero bits past the end of the data); at most 63 are.
  void Refill() {
    if (bytes_.Buffered() >= 8) {
      bits_ |= LoadBigEndian64(bytes_.Next()) >> count_;
      bytes_.Take((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    // The slow path takes and returns the reader by value, so that a reader kept in a local
    // variable by the decoders never has its address taken and can live in registers.
    *this = Refilled(*this);
  }
  // Refills only when fewer than need bits are left; need is at most 56.
  void Ensure(int need) {
    if (count_ < need) Refill();
  }

  // The next n bits (1 to 32) as an integer, first bit highest; needs n available bits.
  std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(bits_ >> (64 - n)); }
  // The whole 64-bit window; only the first Available() bits are meaningful.
  std::uint64_t Window() const { return bits_; }
  int Available() const { return count_; }
  // Consumes n bits, at most Available() and at most 63.
  void Consume(int n) {
    bits_ <<= n;
    count_ -= n;
  }

  // Zero bits before the next one bit (up to what is available), without consuming them.
  int LeadingZeros() const {
    const int zeros = std::countl_zero(bits_);
    return zeros < count_ ? zeros : count_;
  }

  // Where the reader stands with respect to the end of the data.
  DataEnd End() const {
    if (count_ < padBits_) return DataEnd::kOverran;
    if (count_ == padBits_) return DataEnd::kExhausted;
    return padBits_ > 0 ? DataEnd::kInView : DataEnd::kAhead;
  }

  // Bits taken from the source but not consumed yet (negative once zero bits past the end of
  // the data were consumed): what the source delivered minus this is what was consumed.
  std::int64_t UnreadBits() const {
    return std::int64_t{bytes_.Buffered()} * 8 + count_ - padBits_;
  }

  // The bytes ahead of the bit window, and the source they come from.
  const ByteWindow& Bytes() const { return bytes_; }

  // Fills the byte window as far as it goes (ByteWindow::Fill). A copy of the reader made after
  // this, detached from the source, can look ahead that far without disturbing this one.
  void FillWindow() { bytes_.Fill(); }
  // Makes sure that at least count bytes of the data ahead (or all that is left) are buffered,
  // for a detached copy to look ahead; fills only when fewer are.
  void EnsureBuffered(std::int32_t count) {
    if (bytes_.Buffered() < count) *this = Filled(*this);
  }
  // True when mark, an earlier copy of this reader, can be returned to (ByteWindow::CanReturnTo).
  bool CanReturnTo(const BitReader& mark) const { return bytes_.CanReturnTo(mark.bytes_); }

  // Starts reading the data again from their first byte, with the buffer emptied; copies made
  // before cannot be returned to. False (and the data end here, as after a read error) when the
  // source could not go back.
  bool Restart() {
    bits_ = 0;
    count_ = 0;
    padBits_ = 0;
    return bytes_.Restart();
  }

  // A copy that reads only what the buffer holds now and treats its end as the data's end.
  BitReader Detached() const {
    BitReader copy = *this;
    copy.bytes_ = bytes_.Detached();
    return copy;
  }

 private:
  [[gnu::noinline]] static BitReader Refilled(BitReader reader) {
    reader.RefillSlow();
    return reader;
  }

  // Takes and returns the reader by value, as Refilled does, so that filling the buffer does not
  // take the address of a decoder's local reader, which would keep its bit window in memory.
  [[gnu::noinline]] static BitReader Filled(BitReader reader) {
    reader.bytes_.Fill();
    return reader;
  }

  void RefillSlow() {
    while (count_ < 56) {
      if (!bytes_.Fetch()) {
        // Past the end: zero bits (the window's unfilled bits are already zero).
        count_ += 8;
        padBits_ += 8;
        continue;
      }
      bits_ |= static_cast<std::uint64_t>(*bytes_.Next()) << (56 - count_);
      bytes_.Take(1);
      count_ += 8;
    }
  }

  ByteWindow bytes_;
  std::uint64_t bits_ = 0;    // unread bits, first one highest; bits past count_ are zero or
                              // copies of the bytes ahead
  int count_ = 0;             // valid bits in bits_
  std::int64_t padBits_ = 0;  // zero bits served past the end of the data so far
};

}  // namespace faxcodec

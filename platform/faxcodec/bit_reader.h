// Reading compressed fax data bit by bit, most significant bit of each byte first (TIFF fill
// order 1). Bits are served from a 64-bit buffer that is refilled from a bounded byte buffer,
// which in turn is filled in large chunks from a ChunkSource (the file, in the codec).
//
// The data's length is not known in advance: the reader takes whatever the source gives until
// it reports the end. Past the end it serves zero bits, which no fax code consists of for long,
// so every decoder loop runs into an invalid code there; Overran() and Exhausted() tell the
// decoders when they went beyond the real data.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace faxcodec {

// Where compressed bytes come from. ReadChunk copies up to capacity bytes into buffer and
// returns how many it copied: 0 at the end of the data, negative when reading failed. Restart
// goes back to the data's first byte, so that the next ReadChunk delivers it again; false when
// that failed.
class ChunkSource {
 public:
  virtual std::int32_t ReadChunk(std::uint8_t* buffer, std::int32_t capacity) = 0;
  virtual bool Restart() = 0;

 protected:
  ~ChunkSource() = default;
};

// A big-endian 64-bit load from any address.
inline std::uint64_t LoadBe64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

class BitReader {
 public:
  // Reads from source through buffer (capacity bytes, at least 8), which the caller owns.
  BitReader(ChunkSource* source, std::uint8_t* buffer, std::int32_t capacity)
      : source_(source), buffer_(buffer), capacity_(capacity), cur_(buffer), end_(buffer) {}

  // Makes at least 56 bits available (zero bits past the end of the data); at most 63 are.
  void Refill() {
    if (end_ - cur_ >= 8) {
      bits_ |= LoadBe64(cur_) >> count_;
      cur_ += (63 - count_) >> 3;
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

  // True once more bits were consumed than the data held: the last code was cut off.
  bool Overran() const { return count_ < padBits_; }
  // True when every bit of the data has been consumed.
  bool Exhausted() const { return count_ <= padBits_; }
  // Bits taken from the source but not consumed yet (negative once zero bits past the end of
  // the data were consumed): what the source delivered minus this is what was consumed.
  std::int64_t UnreadBits() const { return (end_ - cur_) * 8 + count_ - padBits_; }
  // True when the source reported a read error (the data then ended there).
  bool ReadFailed() const { return failed_; }
  // True when the source has delivered all of its data (or failed): what the buffer holds now
  // is all that is left.
  bool SourceEnded() const { return source_ == nullptr || ended_; }
  // True once zero bits past the end of the data (or, for a detached copy, of the buffer) were
  // put into the bit window: the last codes looked at may have been cut off there.
  bool ReachedEnd() const { return padBits_ > 0; }

  // Moves the unread bytes to the front of the buffer and fills the rest from the source, so
  // that as much of the data ahead as fits (less at most a sixteenth) is in the buffer. A copy
  // of the reader made after this, detached from the source, can look ahead that far without
  // disturbing this one.
  void FillWindow() {
    if (source_ == nullptr || ended_) return;
    ++fills_;
    const auto kept = static_cast<std::int32_t>(end_ - cur_);
    std::memmove(buffer_, cur_, static_cast<std::size_t>(kept));
    cur_ = buffer_;
    end_ = buffer_ + kept;
    // The rest is asked for in pieces of a useful size only: a source that hands over half of
    // what is asked each time would otherwise be asked for ever smaller pieces, down to one
    // byte, where handing over half is handing over nothing, which reads as the data's end.
    const std::int32_t smallestRead = capacity_ / 16 > 0 ? capacity_ / 16 : 1;
    while (!ended_ && capacity_ - (end_ - buffer_) >= smallestRead) {
      ReadMore(capacity_ - static_cast<std::int32_t>(end_ - buffer_));
    }
  }
  // Bytes the buffer holds at most.
  std::int32_t Capacity() const { return capacity_; }
  // Makes sure that at least bytes bytes of the data ahead (or all that is left) are in the
  // buffer, for a detached copy to look ahead; refills only when fewer are.
  void EnsureBuffered(std::int32_t bytes) {
    if (end_ - cur_ < bytes) FillWindow();
  }

  // True when mark, an earlier copy of this reader, can be returned to: no new bytes have been
  // read into the buffer since it was made, so what it points at is still there.
  bool CanReturnTo(const BitReader& mark) const { return mark.fills_ == fills_; }

  // Starts reading the data again from their first byte, with the buffer emptied; copies made
  // before cannot be returned to. False (and the data end here, as after a read error) when the
  // source could not go back.
  bool Restart() {
    ++fills_;
    cur_ = buffer_;
    end_ = buffer_;
    bits_ = 0;
    count_ = 0;
    padBits_ = 0;
    ended_ = false;
    failed_ = false;
    if (source_ != nullptr && source_->Restart()) return true;
    ended_ = true;
    failed_ = true;
    return false;
  }

  // A copy that reads only what the buffer holds now and treats its end as the data's end.
  BitReader Detached() const {
    BitReader copy = *this;
    copy.source_ = nullptr;
    copy.ended_ = true;
    return copy;
  }

 private:
  [[gnu::noinline]] static BitReader Refilled(BitReader reader) {
    reader.RefillSlow();
    return reader;
  }

  void RefillSlow() {
    while (count_ < 56) {
      if (cur_ == end_ && !FetchChunk()) {
        // Past the end: zero bits (the window's unfilled bits are already zero).
        count_ += 8;
        padBits_ += 8;
        continue;
      }
      bits_ |= static_cast<std::uint64_t>(*cur_++) << (56 - count_);
      count_ += 8;
    }
  }

  // Starts a new chunk when the buffer is used up; false at the end of the data.
  bool FetchChunk() {
    if (source_ == nullptr || ended_) return false;
    ++fills_;
    cur_ = buffer_;
    end_ = buffer_;
    while (!ended_ && end_ == buffer_) ReadMore(capacity_);
    return end_ != buffer_;
  }

  void ReadMore(std::int32_t room) {
    const std::int32_t got = source_->ReadChunk(end_, room);
    if (got <= 0 || got > room) {
      ended_ = true;
      failed_ = got != 0;
      return;
    }
    end_ += got;
  }

  ChunkSource* source_;
  std::uint8_t* buffer_;
  std::int32_t capacity_;
  const std::uint8_t* cur_;   // next byte not yet in the bit window
  std::uint8_t* end_;         // end of the bytes in the buffer
  std::uint64_t bits_ = 0;    // unread bits, first one highest; bits past count_ are zero or
                              // copies of the bytes at cur_
  int count_ = 0;             // valid bits in bits_
  std::int64_t padBits_ = 0;  // zero bits served past the end of the data so far
  std::uint32_t fills_ = 0;   // times the buffer's contents were replaced or moved
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace faxcodec

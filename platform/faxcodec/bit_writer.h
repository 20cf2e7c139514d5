// Packs codes into bytes, most significant bit first. Codes gather in a 64-bit register and
// leave it four bytes at a time into a bounded output buffer, which goes to a ByteSink whenever
// it fills, so the cost per code is a shift, an OR and a rarely taken branch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_sink.h"

namespace faxcodec {

class BitWriter {
 public:
  // buffer must hold at least 8 bytes and outlive the writer.
  BitWriter(std::uint8_t* buffer, std::size_t capacity, ByteSink& sink)
      : begin_(buffer), end_(buffer + capacity), pos_(buffer), sink_(sink) {}

  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // Appends the low `length` bits of `bits` (1 <= length <= 32; no bits above them set).
  void Put(std::uint32_t bits, int length) {
    // count_ < 32 on entry, so the code always fits below the bits already held.
    register_ |= static_cast<std::uint64_t>(bits) << (64 - count_ - length);
    count_ += length;
    if (count_ >= 32) Spill();
  }

  // Pads the last byte with zero bits and hands every byte still held to the sink.
  // Returns false if the sink did not take every byte, now or earlier.
  bool Finish() {
    while (count_ > 0) {
      if (pos_ == end_) Drain();
      *pos_++ = static_cast<std::uint8_t>(register_ >> 56);
      register_ <<= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    Drain();
    return !failed_;
  }

  // True once the sink has refused bytes; everything after that is discarded.
  bool failed() const { return failed_; }

  // Bytes the sink has taken.
  std::uint64_t bytesWritten() const { return written_; }

 private:
  void Spill() {
    if (end_ - pos_ < 4) Drain();
    const auto top = static_cast<std::uint32_t>(register_ >> 32);
    pos_[0] = static_cast<std::uint8_t>(top >> 24);
    pos_[1] = static_cast<std::uint8_t>(top >> 16);
    pos_[2] = static_cast<std::uint8_t>(top >> 8);
    pos_[3] = static_cast<std::uint8_t>(top);
    pos_ += 4;
    register_ <<= 32;
    count_ -= 32;
  }

  void Drain() {
    const auto size = static_cast<std::size_t>(pos_ - begin_);
    if (size > 0 && !failed_) {
      if (sink_.Write(begin_, size)) {
        written_ += size;
      } else {
        failed_ = true;
      }
    }
    pos_ = begin_;
  }

  std::uint8_t* const begin_;
  std::uint8_t* const end_;
  std::uint8_t* pos_;
  ByteSink& sink_;
  std::uint64_t register_ = 0;  // pending bits, left-aligned
  int count_ = 0;               // number of pending bits, below 32 between calls
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace faxcodec

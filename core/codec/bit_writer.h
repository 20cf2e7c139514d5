// Packs codes into bytes, most significant bit first. Codes gather in a 64-bit register and
// leave it as whole big-endian words into a bounded output buffer, which goes to a ByteSink
// whenever it fills, so the cost per code is a subtraction, a shift, an OR and a rarely taken
// branch.
//
// The coding loops work through a Cursor: a copy of the writer's register, free bit count and
// output position held in the loop's own locals. Bytes stored into the buffer could otherwise
// alias the writer's fields in the compiler's eyes, forcing a reload of every field after every
// store; a cursor's fields cannot alias anything, so they stay in registers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_order.h"
#include "byte_sink.h"

namespace faxcodec {

class BitWriter {
 public:
  // buffer must hold at least 8 bytes and outlive the writer.
  BitWriter(std::uint8_t* buffer, std::size_t capacity, ByteSink& sink)
      : begin_(buffer), end_(buffer + capacity), pos_(buffer), sink_(sink) {}

  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // The writer's state, borrowed for one coding loop; Commit hands it back. The writer must not
  // be used directly while a cursor on it is live.
  class Cursor {
   public:
    explicit Cursor(BitWriter& writer)
        : writer_(writer), register_(writer.register_), free_(writer.free_), pos_(writer.pos_) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Appends the low `length` bits of `bits` (1 <= length <= 32; no bits above them set).
    void Put(std::uint32_t bits, int length) {
      if (length < free_) [[likely]] {
        free_ -= length;
        register_ |= static_cast<std::uint64_t>(bits) << free_;
        return;
      }
      Spill(bits, length);
    }

    void Commit() {
      writer_.register_ = register_;
      writer_.free_ = free_;
      writer_.pos_ = pos_;
    }

   private:
    // The code fills the register: the full word leaves, and the bits of the code that did not
    // fit start the next one.
    void Spill(std::uint32_t bits, int length) {
      const int rest = length - free_;  // 0 to 31
      const std::uint64_t code = bits;
      if (writer_.end_ - pos_ < 8) pos_ = writer_.Drain(pos_);
      StoreBigEndian64(pos_, register_ | (code >> rest));
      pos_ += 8;
      free_ = 64 - rest;
      // Two shifts, each below 64, take a code of rest = 0 out of the register entirely.
      register_ = (code << 32) << (32 - rest);
    }

    BitWriter& writer_;
    std::uint64_t register_;  // pending bits, left-aligned
    int free_;                // bits of the register not yet used, 1 to 64
    std::uint8_t* pos_;       // the buffer's end is read from the writer, once per spill
  };

  // Appends one code; for the odd code outside a coding loop.
  void Put(std::uint32_t bits, int length) {
    Cursor cursor(*this);
    cursor.Put(bits, length);
    cursor.Commit();
  }

  // Pads the last byte with zero bits and hands every byte still held to the sink.
  // Returns false if the sink did not take every byte, now or earlier.
  bool Finish() {
    for (int pending = 64 - free_; pending > 0; pending -= 8) {
      if (pos_ == end_) pos_ = Drain(pos_);
      *pos_++ = static_cast<std::uint8_t>(register_ >> 56);
      register_ <<= 8;
    }
    register_ = 0;
    free_ = 64;
    pos_ = Drain(pos_);
    return !failed_;
  }

  // True once the sink has refused bytes; everything after that is discarded.
  bool failed() const { return failed_; }

  // Bytes the sink has taken.
  std::uint64_t bytesWritten() const { return written_; }

 private:
  // Hands the buffer up to `pos` to the sink and returns the start of the emptied buffer.
  std::uint8_t* Drain(std::uint8_t* pos) {
    const auto size = static_cast<std::size_t>(pos - begin_);
    if (size > 0 && !failed_) {
      if (sink_.Write(begin_, size)) {
        written_ += size;
      } else {
        failed_ = true;
      }
    }
    return begin_;
  }

  std::uint8_t* const begin_;
  std::uint8_t* const end_;
  std::uint8_t* pos_;
  ByteSink& sink_;
  std::uint64_t register_ = 0;  // pending bits, left-aligned
  int free_ = 64;               // bits of the register not yet used, 1 to 64
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace faxcodec

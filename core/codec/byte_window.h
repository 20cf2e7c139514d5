// The bytes of compressed data ahead of a bit reader: a bounded buffer that the caller owns,
// filled in large chunks from a ChunkSource (the file, in the codec). The data's length is not
// known in advance: the window takes whatever the source gives until it reports the end.
//
// A window is a small value. Copies share the buffer; a copy detached from the source reads
// only what the buffer holds now, and a copy kept as a mark can be returned to as long as the
// buffer's contents have not been replaced since (the window counts its refills for that).
#pragma once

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

// How far the source has come.
enum class SourceState : std::uint8_t {
  kReading,  // more may come
  kEnded,    // everything was delivered: what the buffer holds is all that is left
  kFailed,   // a read failed; the data end where it did
};

class ByteWindow {
 public:
  // Reads from source through buffer (capacity bytes, at least 8).
  ByteWindow(ChunkSource* source, std::uint8_t* buffer, std::int32_t capacity)
      : source_(source),
        buffer_(buffer),
        capacity_(capacity),
        cur_(buffer),
        end_(buffer),
        state_(source != nullptr ? SourceState::kReading : SourceState::kEnded) {}

  // The bytes in the buffer not yet taken, from Next() on.
  std::int32_t Buffered() const { return static_cast<std::int32_t>(end_ - cur_); }
  const std::uint8_t* Next() const { return cur_; }
  // Takes count bytes, at most Buffered().
  void Take(std::int32_t count) { cur_ += count; }

  // Makes at least one byte available, starting a new chunk when the buffer is used up; false
  // at the end of the data.
  bool Fetch() {
    if (cur_ != end_) return true;
    if (source_ == nullptr || state_ != SourceState::kReading) return false;
    ++fills_;
    cur_ = buffer_;
    end_ = buffer_;
    while (state_ == SourceState::kReading && end_ == buffer_) ReadMore(capacity_);
    return end_ != buffer_;
  }

  // Moves the bytes not yet taken to the front of the buffer and fills the rest from the
  // source, so that as much of the data ahead as fits (less at most a sixteenth) is buffered.
  void Fill() {
    if (source_ == nullptr || state_ != SourceState::kReading) return;
    ++fills_;
    const auto kept = static_cast<std::int32_t>(end_ - cur_);
    std::memmove(buffer_, cur_, static_cast<std::size_t>(kept));
    cur_ = buffer_;
    end_ = buffer_ + kept;
    // The rest is asked for in pieces of a useful size only: a source that hands over half of
    // what is asked each time would otherwise be asked for ever smaller pieces, down to one
    // byte, where handing over half is handing over nothing, which reads as the data's end.
    const std::int32_t smallestRead = capacity_ / 16 > 0 ? capacity_ / 16 : 1;
    while (state_ == SourceState::kReading && capacity_ - (end_ - buffer_) >= smallestRead) {
      ReadMore(capacity_ - static_cast<std::int32_t>(end_ - buffer_));
    }
  }

  // Bytes the buffer holds at most.
  std::int32_t Capacity() const { return capacity_; }

  // The source's state; a window without a source, or detached from it, has ended.
  SourceState Source() const { return state_; }

  // True when mark, an earlier copy of this window, can be returned to: no new bytes have been
  // read into the buffer since it was made, so what it points at is still there.
  bool CanReturnTo(const ByteWindow& mark) const { return mark.fills_ == fills_; }

  // Empties the buffer and has the source start again from the data's first byte; copies made
  // before cannot be returned to. False (and the source counts as failed) when it could not.
  bool Restart() {
    ++fills_;
    cur_ = buffer_;
    end_ = buffer_;
    state_ = SourceState::kReading;
    if (source_ != nullptr && source_->Restart()) return true;
    state_ = SourceState::kFailed;
    return false;
  }

  // A copy that reads only what the buffer holds now (and still tells of a failed read).
  ByteWindow Detached() const {
    ByteWindow copy = *this;
    copy.source_ = nullptr;
    if (copy.state_ == SourceState::kReading) copy.state_ = SourceState::kEnded;
    return copy;
  }

 private:
  void ReadMore(std::int32_t room) {
    const std::int32_t got = source_->ReadChunk(end_, room);
    if (got <= 0 || got > room) {
      state_ = got == 0 ? SourceState::kEnded : SourceState::kFailed;
      return;
    }
    end_ += got;
  }

  ChunkSource* source_;
  std::uint8_t* buffer_;
  std::int32_t capacity_;
  const std::uint8_t* cur_;  // next byte not yet taken
  std::uint8_t* end_;        // end of the bytes in the buffer
  std::uint32_t fills_ = 0;  // times the buffer's contents were replaced or moved
  SourceState state_;
};

}  // namespace faxcodec

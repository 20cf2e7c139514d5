// A block of the host's working memory, given back to the host when it goes out of scope: the
// one owner of working memory, for the module and the fax codec library alike.
#pragma once

#include <cstdint>
#include <utility>

#include "host/host_kernel.h"

class HostMemory {
 public:
  HostMemory() = default;  // holds nothing
  // Asks the host for size bytes; IsHeld() tells whether it lent them.
  explicit HostMemory(std::uint32_t size)
      : memory_(hostAllocate(size)), size_(memory_ != nullptr ? size : 0) {}
  ~HostMemory() { hostRelease(memory_); }
  HostMemory(HostMemory&& other) noexcept
      : memory_(std::exchange(other.memory_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HostMemory& operator=(HostMemory&& other) noexcept {
    if (this != &other) {
      hostRelease(memory_);
      memory_ = std::exchange(other.memory_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  // The largest block of largest, largest - step, ... bytes, down to no fewer than smallest,
  // that the host can lend, asking for each in turn (step > 0); holds nothing when every
  // request fails.
  static HostMemory Largest(std::uint32_t largest, std::uint32_t smallest, std::uint32_t step) {
    for (std::uint32_t size = largest; size >= smallest; size -= step) {
      HostMemory memory(size);
      if (memory.IsHeld()) return memory;
      if (size - smallest < step) break;
    }
    return {};
  }

  bool IsHeld() const { return memory_ != nullptr; }
  // The block as an array of T (bytes unless told otherwise); null when nothing is held.
  template <typename T = std::uint8_t>
  T* as() const {
    return static_cast<T*>(memory_);
  }
  // Bytes held: the size asked for, or 0.
  std::uint32_t size() const { return size_; }

 private:
  void* memory_ = nullptr;
  std::uint32_t size_ = 0;
};

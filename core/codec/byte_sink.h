// Where an encoder's finished bytes go: a file through the host's file services, or memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxcodec {

// Takes bytes in order. Write returns false when not every byte could be taken; the encoder then
// stops handing it more.
class ByteSink {
 public:
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

// Appends everything to a vector; never fails.
class VectorSink final : public ByteSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace faxcodec

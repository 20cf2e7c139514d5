// The memory codec's encoding side: the encoder core writing into a byte vector.
#include <stdexcept>

#include "byte_sink.h"
#include "faxcodec/memory_codec.h"
#include "page_encoder.h"

namespace faxcodec {
namespace {

// Bytes the bit writer collects before handing them on.
constexpr std::size_t kWriteChunkBytes = 64 * 1024;

}  // namespace

std::vector<std::uint8_t> EncodeRows(PageCoding coding, const std::uint8_t* pixels,
                                     std::size_t stride, std::int32_t width, std::int32_t height) {
  if (width < 0 || width > kMaxMemoryCodecWidth || width % 8 != 0 || height < 0 ||
      (width > 0 && height > 0 && pixels == nullptr))
    throw std::invalid_argument("faxcodec::EncodeRows: impossible page geometry");
  std::vector<std::int32_t> changes(2 * static_cast<std::size_t>(ChangeListEntries(width)));
  std::vector<std::uint8_t> chunk(kWriteChunkBytes);
  VectorSink sink;
  BitWriter writer(chunk.data(), chunk.size(), sink);
  PageEncoder encoder(coding == PageCoding::kGroup4 ? Coding::kGroup4 : Coding::kGroup3, width,
                      changes.data(), writer);
  static const std::uint8_t kNoPixels[8] = {};
  for (std::int32_t y = 0; y < height; ++y)
    encoder.EncodeRow(width > 0 ? pixels + static_cast<std::size_t>(y) * stride : kNoPixels);
  encoder.Finish();  // a vector sink never refuses bytes
  return std::move(sink.bytes);
}

}  // namespace faxcodec

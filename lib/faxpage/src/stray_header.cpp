// Looking behind the chain of pages for what appears to be a page header: the remains of an
// edit, or pages that a damaged header cut off from the chain.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "file_state.h"
#include "format/page_header.h"

namespace faxpage {

std::optional<StrayHeader> FaxFile::FindStrayHeader(std::uint64_t from) const {
  // Read by name rather than through the host's 32-bit positions, so that bytes behind 4 GiB
  // are searched too.
  std::ifstream in(state_->OpenedName(), std::ios::binary);
  if (!in) throw Error(ErrorCode::kReadFailed, "cannot open the file to read behind the chain");
  // Blocks that overlap by a header, so that every header lies whole in one.
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::uint8_t> block(kBlock + kPageHeaderSize);
  for (std::uint64_t start = from;; start += kBlock) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(start));
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    if (in.bad()) throw Error(ErrorCode::kReadFailed, "a read from the file failed");
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    const std::size_t candidates = std::min(got, kBlock);
    for (std::size_t at = 0; at < candidates; ++at) {
      const std::size_t left = got - at;
      const std::uint8_t* bytes = block.data() + at;
      if (bytes[0] != kPageSignature[0] || left < sizeof(PageHeader::signature) ||
          !IsPageSignature(bytes))
        continue;
      const std::uint64_t offset = start + at;
      if (left < kPageHeaderSize) return StrayHeader{offset, false};
      PageHeader header;
      std::memcpy(&header, bytes, kPageHeaderSize);
      if (LoadLe32(header.dataOffset) == static_cast<std::uint32_t>(offset + kPageHeaderSize))
        return StrayHeader{offset, true};
    }
    if (got < block.size()) return std::nullopt;
  }
}

}  // namespace faxpage

/*
 * Walks the page headers from offset 0, the size fields of each giving the position of the next.
 * RawChain calls RawHeaderAt before reading a field, which keeps its reads in bounds, since
 * RawLe16 and RawLe32 check nothing themselves. IsOrderly and RunsForward then classify a finished
 * chain.
 */
#include "raw_chain.h"

namespace faxfuzz {

bool RawHeaderAt(const Bytes& file, std::uint64_t position) {
  if (position + 128 > file.size()) return false;
  const std::uint8_t* header = file.data() + position;
  return header[0] == 0x0B && header[1] == 0x23 && (header[2] == 0x64 || header[2] == 0xC8);
}

std::uint16_t RawLe16(const Bytes& file, std::uint64_t position) {
  return static_cast<std::uint16_t>(file[position] | (file[position + 1] << 8));
}

std::uint32_t RawLe32(const Bytes& file, std::uint64_t position) {
  return static_cast<std::uint32_t>(RawLe16(file, position)) |
         (static_cast<std::uint32_t>(RawLe16(file, position + 2)) << 16);
}

std::vector<RawPage> RawChain(const Bytes& file, std::size_t limit) {
  std::vector<RawPage> chain;
  std::uint32_t position = 0;
  while (chain.size() < limit && RawHeaderAt(file, position)) {
    // The fields read here end at offset 119, inside the 128 bytes already checked. Data of 1000
    // bytes, no extra and a 10 by 20 thumbnail give 1328.
    const std::uint32_t size =
        128u + RawLe32(file, position + 116) + RawLe32(file, position + 105) +
        static_cast<std::uint32_t>(file[position + 113]) * file[position + 114];
    chain.push_back({position, size});
    // A page shorter than its header (its sizes wrapped) or one that ends at or beyond 4 GiB
    // leads back to itself or the pages in front: the chain ends with it.
    if (size < 128 || std::uint64_t{position} + size > 0xFFFFFFFFu) break;
    position += size;
  }
  return chain;
}

bool IsOrderly(const Bytes& file, const std::vector<RawPage>& chain) {
  // Held in 64 bits so that position plus size cannot wrap before it is compared with the file's
  // length. An empty chain counts as orderly.
  std::uint64_t expected = 0;
  for (const RawPage& page : chain) {
    if (page.position != expected || page.size < 128 || page.size > 0x7FFFFFFFu) return false;
    expected = std::uint64_t{page.position} + page.size;
    if (expected > file.size()) return false;
  }
  return true;
}

bool RunsForward(const std::vector<RawPage>& chain) {
  for (const RawPage& page : chain)
    if (page.size < 128 || std::uint64_t{page.position} + page.size > 0xFFFFFFFFu) return false;
  return true;
}

}  // namespace faxfuzz

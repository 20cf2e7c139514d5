/*
 * Moves whole byte blocks over a stream socket, looping over partial transfers, and builds replies
 * on that as a fixed header followed by its text.
 */
#include "pdf_channel.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace faxpage::io {

bool SendAll(int channel, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(channel, bytes, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool ReceiveAll(int channel, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    // Even with MSG_WAITALL a signal can cut this short, hence the loop.
    const ssize_t got = ::recv(channel, bytes, size, MSG_WAITALL);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the peer closed; retrying would spin forever.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool SendReply(int channel, PdfReplyKind kind, int first, int second, const std::string& message) {
  // The header carries the cut length, so a 5000-byte message announces and sends 4096.
  const std::size_t size = std::min(message.size(), kPdfMessageBytes);
  const PdfReply reply{kind, first, second, static_cast<std::uint32_t>(size)};
  return SendAll(channel, &reply, sizeof reply) && SendAll(channel, message.data(), size);
}

}  // namespace faxpage::io

// What the faxpage-io library and its PDF helper program (faxpage-render-pdf, pdf_serve.h) say
// to each other over the socket between them. The library asks for pages one at a time; the
// helper answers each with a reply: a page it rendered, its rows following; the stored CCITT
// image a page is made of, its data following, for the library to decode; or why it cannot.
// Both are built together and installed side by side; the helper is started with the
// conversation's version and refuses any other, so that a helper of another build says so
// rather than being misread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace faxpage::io {

// The version of what is said below: changed whenever any of it changes.
inline constexpr int kPdfHelperVersion = 2;

// The helper's address space beyond what it starts with.
inline constexpr std::uint64_t kPdfHelperMemoryBytes = std::uint64_t{1} << 30;

// The longest message a reply carries.
inline constexpr std::size_t kPdfMessageBytes = 4096;

// What the library asks of a page.
enum class PdfAsk : std::int32_t {
  kStoredOrRendered = 1,  // the stored fax image it is made of, if it is one, else its rendering
  kRendered = 2,          // its rendering (the stored image did not decode cleanly)
};

// The library's request, all it ever sends.
struct PdfRequest {
  std::int32_t page;  // from 0
  PdfAsk ask;
};

// What a reply is.
enum class PdfReplyKind : std::int32_t {
  kDocument = 1,  // the document is loaded: first holds its page count
  kPage = 2,      // a rendered page follows: first x second grey pixels, a byte each, by rows
  kFailed = 3,    // the message says why
  kNoMemory = 4,  // an allocation past the memory bound failed; the message says in what work
  kStored = 5,    // a stored image of first x second pixels: a PdfStoredImage, then its data
};

// The fixed start of every reply, then messageBytes (at most kPdfMessageBytes) of message.
struct PdfReply {
  PdfReplyKind kind;
  std::int32_t first;
  std::int32_t second;
  std::uint32_t messageBytes;
};

// How a page's stored CCITT image is coded and placed, after a kStored reply.
struct PdfStoredImage {
  std::int32_t group4;        // 1: Group 4; 0: Group 3 (one- or two-dimensional)
  std::int32_t blackIsBlack;  // 0: the decoded image is drawn inverted
  double pointsAcross;        // the image's size on the page, in points
  double pointsDown;
  std::uint32_t dataBytes;  // the coded data that follow
  std::uint32_t unused;     // zero
};

// Sends size bytes; false when the other end is gone. Never raises SIGPIPE.
bool SendAll(int channel, const void* data, std::size_t size);

// Receives exactly size bytes; false when the other end is gone first.
bool ReceiveAll(int channel, void* data, std::size_t size);

// Sends a reply with message (cut to kPdfMessageBytes); false when the other end is gone.
bool SendReply(int channel, PdfReplyKind kind, int first, int second, const std::string& message);

}  // namespace faxpage::io

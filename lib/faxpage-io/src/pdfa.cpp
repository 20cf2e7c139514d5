/*
 * Builds what an archival PDF carries beyond its pages: matching document information and XMP
 * metadata, and an output intent with a gray profile. WriteArchival drives it: it cleans the
 * source's name into a title, then gives that one title, the producer and one creation time to
 * both the information dictionary and the XMP packet, so that the two agree. It writes the
 * metadata, profile and intent objects at once but only adds keys to the two dictionaries, which
 * the caller must write afterwards. DocumentTime stands apart and supplies a time that the
 * environment can fix.
 */
#include "pdfa.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gray_profile.h"

namespace faxpage::io {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the well-formed UTF-8 sequence at text[i] of a character that XML allows, or
// 0 (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, a control character).
std::size_t CharacterLength(const std::string& text, std::size_t i) {
  // char may be signed, so bytes are compared as unsigned values.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(i);
  // Tab and line breaks count as control characters here too, and so does DEL.
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length, the smallest code that needs that many bytes. The bytes C0 AF decode to
  // 0x2F, below the 0x80 that two bytes start at, so they are refused as overlong.
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10FFFF) return 0;
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  if (code >= 0x80 && code < 0xA0) return 0;  // C1 controls
  return length;
}

// text with XML's special characters written as references.
std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  // Going byte by byte cannot split a character: every byte of a multi-byte UTF-8 sequence is 0x80
  // or above, so none equals one of these four.
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// time in UTC in XMP's ISO 8601 form (2027-01-02T10:30:00+00:00): the instant PdfDate gives,
// which a validator compares.
std::string XmpDate(std::time_t time) {
  std::tm utc{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions below. gmtime_r fills the
  // local utc, so threads share no buffer.
  gmtime_r(&time, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

QPDFObjectHandle Name(const std::string& name) {
  return QPDFObjectHandle::newName(name);
}

}  // namespace

std::string PdfDate(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  // Must name the same second as XmpDate; a change of zone or precision in one needs the same in
  // the other.
  std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d+00'00'", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string ArchivalMetadata(const std::string& title, const std::string& producer,
                             std::time_t created) {
  const std::string date = XmpDate(created);
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
         "<pdfaid:part>1</pdfaid:part>\n"
         "<pdfaid:conformance>B</pdfaid:conformance>\n"
         "</rdf:Description>\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
         "<dc:format>application/pdf</dc:format>\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         XmlEscaped(title) +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "</rdf:Description>\n"
         "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "<pdf:Producer>" +
         XmlEscaped(producer) +
         "</pdf:Producer>\n"
         "</rdf:Description>\n"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
         "<xmp:CreateDate>" +
         date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date +
         "</xmp:ModifyDate>\n<xmp:MetadataDate>" + date +
         "</xmp:MetadataDate>\n"
         "</rdf:Description>\n"
         "</rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"r\"?>\n";
}

std::time_t DocumentTime() {
  // With the variable set, repeated runs get the same time and so can give the same dates.
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(epoch, &end, 10);
    // Only a plain count of seconds that a date of four-digit years can show; anything else
    // is ignored, as if unset.
    constexpr long long kLastSecondOf9999 = 253402300799;
    // An empty value leaves end at epoch, trailing text leaves *end nonzero, and a number too
    // large sets errno, which is why errno is cleared first. So "86400" gives 2 January 1970,
    // while "1e9" stops at the e and the clock is used.
    if (end != epoch && *end == '\0' && errno == 0 && seconds >= 0 && seconds <= kLastSecondOf9999)
      return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

std::string ArchiveTitle(const std::string& source) {
  std::string name = source;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.find_last_of('/');
  // Trailing slashes are gone by now, so something always follows the last slash: "/faxes/in.tif/"
  // becomes "in.tif". The size check keeps a source of "/" as it is instead of emptying it.
  if (slash != std::string::npos && name.size() > 1) name.erase(0, slash + 1);
  std::string title;
  // A bad byte costs one replacement character and reading resumes at the very next byte, so a
  // valid character after it survives. The cut-off pair E2 82 at the end gives two replacements,
  // as neither byte starts a whole sequence.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = CharacterLength(name, i);
    if (length == 0) {
      title += kReplacement;
      ++i;
    } else {
      title.append(name, i, length);
      i += length;
    }
  }
  return title;
}

void WriteArchival(PdfObjectWriter& out, const PdfArchive& archive, const std::string& producer,
                   QPDFObjectHandle info, QPDFObjectHandle catalog) {
  const std::string title = ArchiveTitle(archive.source);
  // Copies of a QPDFObjectHandle refer to the same dictionary, so keys set on these by-value
  // parameters reach the caller's info and catalog.
  info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
  info.replaceKey("/CreationDate", QPDFObjectHandle::newString(PdfDate(archive.created)));
  info.replaceKey("/ModDate", QPDFObjectHandle::newString(PdfDate(archive.created)));

  const int metadata = out.Reserve();
  QPDFObjectHandle metadataDict = QPDFObjectHandle::newDictionary();
  metadataDict.replaceKey("/Type", Name("/Metadata"));
  metadataDict.replaceKey("/Subtype", Name("/XML"));
  // Takes the title and time already put into info, as the two must match.
  const std::string packet = ArchivalMetadata(title, producer, archive.created);
  out.Stream(metadata, metadataDict, packet.data(), packet.size());
  catalog.replaceKey("/Metadata", Reference(metadata));

  // Every page draws in /DeviceGray: the output intent says what gray is, by the profile.
  const int profile = out.Reserve();
  QPDFObjectHandle profileDict = QPDFObjectHandle::newDictionary();
  // One colour component, as gray has; it has to agree with the embedded profile.
  profileDict.replaceKey("/N", QPDFObjectHandle::newInteger(1));
  profileDict.replaceKey("/Filter", Name("/FlateDecode"));
  // The profile may be compressed, unlike the metadata above, which carries no /Filter.
  const std::string compressed = Deflated(kGrayProfile, kGrayProfileSize);
  out.Stream(profile, profileDict, compressed.data(), compressed.size());
  const int intent = out.Reserve();
  QPDFObjectHandle intentDict = QPDFObjectHandle::newDictionary();
  intentDict.replaceKey("/Type", Name("/OutputIntent"));
  intentDict.replaceKey("/S", Name("/GTS_PDFA1"));
  intentDict.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("Gray"));
  intentDict.replaceKey("/Info", QPDFObjectHandle::newString("Gray, white point D50"));
  intentDict.replaceKey("/DestOutputProfile", Reference(profile));
  out.Object(intent, intentDict.unparse());
  // /OutputIntents takes an array even for a single intent.
  QPDFObjectHandle intents = QPDFObjectHandle::newArray();
  intents.appendItem(Reference(intent));
  catalog.replaceKey("/OutputIntents", intents);
}

}  // namespace faxpage::io

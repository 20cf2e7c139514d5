// JSON string literals for text the tool does not control, such as file names: always valid
// JSON, whatever the bytes.
#pragma once

#include <string>
#include <string_view>

namespace faxpage {

// bytes as a JSON string literal, quotes included. Valid UTF-8 passes through unchanged; '"',
// '\' and the control characters below 0x20 are escaped. A byte that is not part of a valid
// UTF-8 sequence (a name in another encoding, a sequence cut short, an overlong form, an
// encoded surrogate) becomes \udcXX, XX its value, as Python's "surrogateescape" reads file
// names: json.loads then os.fsencode gives back the exact bytes, and other parsers read one
// replacement character in its place. The result is plain ASCII outside valid UTF-8.
std::string JsonString(std::string_view bytes);

}  // namespace faxpage

// The files the faxpage-io library keeps in the folder faxpage-io beside itself: the PDF helper
// program and the PDF writer loaded when a PDF is written. Found from where the library's code
// is, so that an installed library and one in the build tree find their own.
#pragma once

#include <string>

namespace faxpage::io {

// The full path of name in the folder faxpage-io beside the file this code is in (the
// faxpage-io library, or a program linked with its objects); "" when there is no such file.
std::string BesideLibrary(const char* name);

}  // namespace faxpage::io

#include "filter_library.h"

FilterLibrary::FilterLibrary(const char* fileName) : module_(LoadLibraryA(fileName)) {
  if (module_ == nullptr) error_ = GetLastError();
}

FilterLibrary::~FilterLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

Win32Procedure FilterLibrary::ByOrdinal(std::uint16_t ordinal) const {
  // An ordinal is passed in place of the name: a pointer value below 0x10000.
  return GetProcAddress(module_, reinterpret_cast<const char*>(std::uintptr_t{ordinal}));
}

Win32Procedure FilterLibrary::ByName(const char* name) const {
  return GetProcAddress(module_, name);
}

// The filter library as a host sees it: a DLL loaded at run time whose entry points are found
// by ordinal, the way the host toolkit finds them.
#pragma once

#include <cstdint>

#include "win32_api.h"

class FilterLibrary {
 public:
  // Loads the library; loaded() tells whether that worked, error() why not.
  explicit FilterLibrary(const char* fileName);
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary&) = delete;
  FilterLibrary& operator=(const FilterLibrary&) = delete;

  bool loaded() const { return module_ != nullptr; }
  unsigned long error() const { return error_; }
  Win32Module* module() const { return module_; }

  // The procedure exported at ordinal, or null when there is none.
  Win32Procedure ByOrdinal(std::uint16_t ordinal) const;
  // The procedure exported under name, or null when there is none.
  Win32Procedure ByName(const char* name) const;

  // The entry point at ordinal converted to its type, or null.
  template <typename Function>
  Function EntryPoint(std::uint16_t ordinal) const {
    return reinterpret_cast<Function>(ByOrdinal(ordinal));
  }

 private:
  Win32Module* module_ = nullptr;
  unsigned long error_ = 0;
};

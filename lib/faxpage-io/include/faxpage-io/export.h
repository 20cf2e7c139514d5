// Marks what the faxpage-io shared library exports; everything else in it stays hidden. On
// Windows the library's own build exports (FAXPAGE_IO_BUILDING_LIBRARY, set by its build) and
// its users import; a static build (FAXPAGE_IO_STATIC) needs neither. Elsewhere the marked
// names keep default visibility in a library built with hidden visibility.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(FAXPAGE_IO_STATIC)
#define FAXPAGE_IO_API
#elif defined(FAXPAGE_IO_BUILDING_LIBRARY)
#define FAXPAGE_IO_API __declspec(dllexport)
#else
#define FAXPAGE_IO_API __declspec(dllimport)
#endif
#else
#define FAXPAGE_IO_API __attribute__((visibility("default")))
#endif

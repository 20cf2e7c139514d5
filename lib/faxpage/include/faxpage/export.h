// Marks what the faxpage shared library exports; everything else in it stays hidden. On
// Windows the library's own build exports (FAXPAGE_BUILDING_LIBRARY, set by its build) and its
// users import; a static build (FAXPAGE_STATIC) needs neither. Elsewhere the marked names keep
// default visibility in a library built with hidden visibility.
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(FAXPAGE_STATIC)
#define FAXPAGE_API
#elif defined(FAXPAGE_BUILDING_LIBRARY)
#define FAXPAGE_API __declspec(dllexport)
#else
#define FAXPAGE_API __declspec(dllimport)
#endif
#else
#define FAXPAGE_API __attribute__((visibility("default")))
#endif

// Marks what the faxpage shared library exports; everything else in it stays hidden.
#pragma once

#if defined(_WIN32)
#define FAXPAGE_API
#else
#define FAXPAGE_API __attribute__((visibility("default")))
#endif

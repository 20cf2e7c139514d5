/*
 * Turns a page header's little-endian fields into the description that WalkPages hands out, with
 * two header tests choosing format and vertical resolution.
 */
#include "format/page_description.h"

PageDescription DescribePage(const PageHeader& header) {
  PageDescription description{};
  description.format = IsGroup4(header) ? kFormatGroup4 : kFormatGroup3;
  description.width = LoadLe16(header.width);
  description.height = LoadLe16(header.height);
  description.bitsPerPixel = 1;
  description.xResolution = kHorizontalResolution;
  description.yResolution = IsFine(header) ? kFineResolution : kStandardResolution;
  // Offsets from 2 GiB up turn negative here; a cast back to unsigned restores them.
  description.dataOffset = static_cast<std::int32_t>(LoadLe32(header.dataOffset));
  description.flags = kPageDescriptionFlags;
  return description;
}

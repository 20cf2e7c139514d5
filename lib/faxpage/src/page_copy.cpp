// The pages of one fax page file appended to another, copied or coded anew.
#include "faxpage/page_copy.h"

#include "faxpage/codec.h"

namespace faxpage {

PageCopy CopyOfPage(const FaxFile& source, std::size_t index, std::optional<Coding> coding) {
  const PageInfo& info = source.page(index);
  PageCopy copy;
  if (!coding || *coding == info.coding) {
    copy.page = source.ReadEncoded(index);
    return copy;
  }
  DecodedPage decoded = source.Decode(index);
  copy.damage = decoded.damage;
  // The page keeps its resolution; its thumbnail is reduced anew from the decoded rows.
  decoded.image.xDpi = info.xDpi();
  decoded.image.yDpi = info.yDpi();
  copy.page = Encode(decoded.image, *coding);
  return copy;
}

}  // namespace faxpage

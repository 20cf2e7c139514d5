/*
 * Builds the dictionaries of both trees level by level, from the nodes just above the leaves up to
 * the root. BalancedTree supplies each node's children, the leaves beneath it and its place in the
 * numbering. Object numbers are reserved beforehand, so nodes can refer to parents not yet written
 * by arithmetic alone.
 */
#include "pdf_trees.h"

namespace faxpage::io {
namespace {

QPDFObjectHandle Integer(std::size_t n) {
  return QPDFObjectHandle::newInteger(static_cast<long long>(n));
}

}  // namespace

void PdfPageTree::Write(PdfObjectWriter& out) const {
  for (std::size_t level = 1; level <= shape.height(); ++level) {
    for (std::size_t node = 0; node < shape.nodes(level); ++node) {
      QPDFObjectHandle kids = QPDFObjectHandle::newArray();
      const auto [first, end] = shape.Children(level, node);
      // Pages take every other number, their images the ones between: with firstPage 10, kid 3 is
      // object 16.
      for (std::size_t kid = first; kid < end; ++kid)
        kids.appendItem(Reference(level == 1
                                      ? firstPage + 2 * static_cast<int>(kid)
                                      : firstNode + static_cast<int>(shape.Place(level - 1, kid))));
      const auto [firstLeaf, endLeaf] = shape.Leaves(level, node);
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
      dict.replaceKey("/Kids", kids);
      // Counts the pages beneath the node, not its kids: for 100 pages the root has two kids but a
      // count of 100.
      dict.replaceKey("/Count", Integer(endLeaf - firstLeaf));
      if (level < shape.height())
        dict.replaceKey("/Parent",
                        Reference(firstNode + static_cast<int>(shape.ParentPlace(level, node))));
      out.Object(firstNode + static_cast<int>(shape.Place(level, node)), dict.unparse());
    }
  }
}

QPDFObjectHandle WritePageLabels(PdfObjectWriter& out, const std::vector<LabelRun>& runs) {
  const BalancedTree tree(runs.size(), kKidsPerNode);
  // A tree of one node goes into the catalog as it is; the nodes of a larger one are objects.
  const bool one = tree.height() == 1;
  // The 0 is never used, as a single node is returned before any reference is made.
  const int firstNode = one ? 0 : out.Reserve(static_cast<int>(tree.nodes()));
  for (std::size_t level = 1; level <= tree.height(); ++level) {
    for (std::size_t node = 0; node < tree.nodes(level); ++node) {
      const auto [first, end] = tree.Children(level, node);
      QPDFObjectHandle items = QPDFObjectHandle::newArray();
      for (std::size_t kid = first; kid < end; ++kid) {
        if (level > 1) {
          items.appendItem(Reference(firstNode + static_cast<int>(tree.Place(level - 1, kid))));
          continue;
        }
        QPDFObjectHandle label = QPDFObjectHandle::newDictionary();
        label.replaceKey("/S", QPDFObjectHandle::newName("/D"));
        label.replaceKey("/St", QPDFObjectHandle::newInteger(runs[kid].number));
        // Keys and labels alternate, and nothing here sorts them, so runs must come in ascending
        // index. Runs {0, 5} and {3, 1} label the pages 5, 6, 7, 1, 2 and so on.
        items.appendItem(QPDFObjectHandle::newInteger(runs[kid].index));
        items.appendItem(label);
      }
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      dict.replaceKey(level == 1 ? "/Nums" : "/Kids", items);
      if (one) return dict;
      // Every node but the root says which page indices lie under it.
      if (level < tree.height()) {
        // endRun is one past the last run. The upper limit is the index where that last run
        // starts, not the last page it covers.
        const auto [firstRun, endRun] = tree.Leaves(level, node);
        QPDFObjectHandle limits = QPDFObjectHandle::newArray();
        limits.appendItem(QPDFObjectHandle::newInteger(runs[firstRun].index));
        limits.appendItem(QPDFObjectHandle::newInteger(runs[endRun - 1].index));
        dict.replaceKey("/Limits", limits);
      }
      out.Object(firstNode + static_cast<int>(tree.Place(level, node)), dict.unparse());
    }
  }
  // The root comes first in the numbering, so firstNode is its object.
  return Reference(firstNode);
}

}  // namespace faxpage::io

// The two trees of a PDF of fax pages that name every page, written at the end of the document
// from the numbering alone: the page tree, whose nodes were numbered before the first page (each
// page names its node as /Parent), and the number tree of the page labels. Both are balanced
// (balanced_tree.h), a few dozen children a node, so that no array grows with the pages.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <vector>

#include "balanced_tree.h"
#include "pdf_object_writer.h"

namespace faxpage::io {

// Children of a node of either tree: page tree nodes (or pages) under a node, or runs of page
// labels under a node of their number tree.
inline constexpr std::size_t kKidsPerNode = 64;

// The page tree of pages pages, and the numbers of the pages' objects: the nodes are numbered
// from firstNode on, the root first, in BalancedTree's order; the dictionary of page index is
// firstPage + 2 x index, its image the number after.
struct PdfPageTree {
  // Reserves the numbers of the nodes and of the pages' objects in out.
  PdfPageTree(PdfObjectWriter& out, std::size_t pages)
      : shape(pages, kKidsPerNode),
        firstNode(out.Reserve(static_cast<int>(shape.nodes()))),
        firstPage(pages > 0 ? out.Reserve(2 * static_cast<int>(pages)) : 0) {}
  // The number of the node that holds page index: its /Parent.
  int ParentOfPage(std::size_t index) const {
    return firstNode + static_cast<int>(shape.Place(1, index / kKidsPerNode));
  }
  // Writes every node: its kids, their count of pages, its parent.
  void Write(PdfObjectWriter& out) const;

  BalancedTree shape;
  int firstNode;
  int firstPage;
};

// Where a run of consecutive fax page numbers starts: the PDF page's index and its number.
struct LabelRun {
  int index;
  int number;
};

// Writes the number tree of the page labels of runs (not empty), each run labelled by decimal
// numbers from its first page's, and gives what the catalog's /PageLabels holds: the tree
// itself when it is one node, else a reference to its root.
QPDFObjectHandle WritePageLabels(PdfObjectWriter& out, const std::vector<LabelRun>& runs);

}  // namespace faxpage::io

// The shape of a balanced tree over a number of leaves, each node with at most a fixed number of
// children, told from the numbers alone: which leaves and which nodes lie under a node, which
// node is above one, and each node's place in a numbering level by level from the root. A PDF's
// page tree and its number tree of page labels are written this way, so that the writer keeps
// no list of the nodes, and no array in the file grows past what readers (and PDF/A-1, whose
// arrays hold at most 8191 elements) take however many pages there are.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace faxpage::io {

class BalancedTree {
 public:
  // A tree over leaves leaves (none too: the root alone) with fanOut (at least 2) children a node.
  BalancedTree(std::size_t leaves, std::size_t fanOut);

  // The levels of nodes above the leaves: level 1 holds the leaves' parents, level height() the
  // root alone. At least 1.
  std::size_t height() const { return levels_.size(); }
  // The nodes at level (from 1 to height()), and in the whole tree.
  std::size_t nodes(std::size_t level) const { return levels_[level - 1]; }
  std::size_t nodes() const;

  // The place of node (counted from 0 in its level) in the numbering from the root (0), the
  // level under it next, and so on down to the leaves' parents.
  std::size_t Place(std::size_t level, std::size_t node) const;
  // The node above node of level (below the root), as its place.
  std::size_t ParentPlace(std::size_t level, std::size_t node) const {
    return Place(level + 1, node / fanOut_);
  }
  // The first and one past the last child of node of level: leaves at level 1, else nodes of the
  // level below.
  std::pair<std::size_t, std::size_t> Children(std::size_t level, std::size_t node) const;
  // The first and one past the last leaf under node of level.
  std::pair<std::size_t, std::size_t> Leaves(std::size_t level, std::size_t node) const;

 private:
  std::size_t leaves_;
  std::size_t fanOut_;
  std::vector<std::size_t> levels_;  // the nodes at each level, from level 1 up
};

}  // namespace faxpage::io

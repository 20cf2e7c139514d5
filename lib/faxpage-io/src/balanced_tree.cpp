/*
 * Divides the leaf count by the fan-out, rounding up, until one node is left, and keeps only these
 * level sizes. The queries are arithmetic on them.
 */
#include "balanced_tree.h"

#include <algorithm>
#include <stdexcept>

namespace faxpage::io {

BalancedTree::BalancedTree(std::size_t leaves, std::size_t fanOut)
    : leaves_(leaves), fanOut_(fanOut) {
  // With a fan-out of 1 no level would shrink, and two or more leaves would loop forever.
  if (fanOut < 2) throw std::invalid_argument("a tree node needs room for two children");
  std::size_t below = leaves;
  do {
    // Zero leaves still give one node; 10 leaves with fan-out 4 give levels of 3 and 1.
    below = std::max<std::size_t>(1, (below + fanOut - 1) / fanOut);
    levels_.push_back(below);
  } while (below > 1);
}

std::size_t BalancedTree::nodes() const {
  std::size_t total = 0;
  for (const std::size_t count : levels_) total += count;
  return total;
}

std::size_t BalancedTree::Place(std::size_t level, std::size_t node) const {
  std::size_t place = node;
  for (std::size_t above = level + 1; above <= height(); ++above) place += nodes(above);
  return place;
}

std::pair<std::size_t, std::size_t> BalancedTree::Children(std::size_t level,
                                                           std::size_t node) const {
  const std::size_t count = level == 1 ? leaves_ : nodes(level - 1);
  const std::size_t first = std::min(count, node * fanOut_);
  return {first, std::min(count, first + fanOut_)};
}

std::pair<std::size_t, std::size_t> BalancedTree::Leaves(std::size_t level,
                                                         std::size_t node) const {
  std::pair<std::size_t, std::size_t> span{node, node + 1};
  for (; level >= 1; --level) {
    span.first = Children(level, span.first).first;
    // The end is exclusive, so the descent follows the last node inside the span: for those 10
    // leaves the root's end goes 1, 3, 10.
    span.second = Children(level, span.second - 1).second;
  }
  return span;
}

}  // namespace faxpage::io

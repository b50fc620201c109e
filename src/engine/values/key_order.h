// The key order of a hash table: its keys in a sequence that a script reads
// by position, kept in a balanced tree so that adding a key at any place,
// removing one and reading the one at a position each cost a few steps
// however many keys there are.
//
// The tree is a treap: each node carries a fixed priority that keeps the
// tree shallow on average, and the size of its subtree, from which a
// position is found on the way down. Nodes live in one vector and name each
// other by index, so a copy of the order is a copy of the vector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// One key of the order and the number the table gave it when it was added.
struct KeyOrderEntry {
  std::u16string key;
  uint64_t serial = 0;
};

class KeyOrder {
 public:
  int32_t size() const { return m_root < 0 ? 0 : m_nodes[m_root].size; }

  // The entry at [position], which must lie in 0 … size() - 1.
  const KeyOrderEntry& at(int32_t position) const;

  // Puts [entry] at [position] (0 … size()); the entries from there on move
  // one place back.
  void insert(int32_t position, KeyOrderEntry entry);

  // Removes the entry at [position], which must lie in 0 … size() - 1.
  void erase(int32_t position);

  // The number of leading entries for which [in_front] holds, when it holds
  // for a run of entries at the front and for none after (a lower or upper
  // bound by the order's own rule).
  template <class InFront>
  int32_t partition_point(const InFront& in_front) const {
    int32_t count = 0;
    for (int32_t at = m_root; at >= 0;) {
      const Node& n = m_nodes[at];
      if (in_front(n.entry)) {
        count += size_of(n.left) + 1;
        at = n.right;
      } else {
        at = n.left;
      }
    }
    return count;
  }

  void clear();

 private:
  struct Node {
    KeyOrderEntry entry;
    uint32_t priority = 0;
    int32_t left = -1;
    int32_t right = -1;
    int32_t size = 1;
  };
  struct Halves {
    int32_t front;
    int32_t back;
  };

  int32_t size_of(int32_t node) const { return node < 0 ? 0 : m_nodes[node].size; }
  void update(int32_t node);
  // Splits the tree under [node] into its first [count] entries and the rest.
  Halves split(int32_t node, int32_t count);
  // Joins two trees, all of [front] before all of [back].
  int32_t merge(int32_t front, int32_t back);
  int32_t new_node(KeyOrderEntry entry);

  std::vector<Node> m_nodes;
  // Nodes no longer in the tree, to be used again.
  std::vector<int32_t> m_free;
  int32_t m_root = -1;
  uint32_t m_priority_state = 0x9E3779B9u;
};

}  // namespace vesk

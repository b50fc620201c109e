// The key order of a hash table: its keys in a sequence that a script reads
// by position. Adding a key, removing one and reading the one at a position
// each cost a few steps however many keys there are.
//
// A sorted table keeps its keys in a balanced tree, a treap: each node
// carries a fixed priority that keeps the tree shallow on average, and the
// size of its subtree, from which a position is found on the way down.
// Nodes live in one vector and name each other by index, so a copy of the
// order is a copy of the vector.
//
// A table in the order keys arrive only ever adds at the end: it keeps a
// plain list, in which a removed key leaves a hole. While there is no hole
// a position is an index; with holes a counting tree over the list (a
// Fenwick tree) finds the index of a position, and the list is closed up
// once it holds more holes than keys.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

// One key of the order: the table's entry that holds it, and the number the
// table gave it when it was added.
struct KeyOrderEntry {
  int32_t entry = -1;
  uint64_t serial = 0;
};

// The keys of a sorted table.
class SortedKeyOrder {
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

// The keys of a table in the order they arrived; their serial numbers rise
// along the list.
class ArrivalKeyOrder {
 public:
  int32_t size() const { return m_count; }
  // The entry at [position], which must lie in 0 … size() - 1.
  const KeyOrderEntry& at(int32_t position) const { return m_slots[slot_of(position)]; }
  // Adds [entry], whose serial number is above every other, at the end.
  void append(KeyOrderEntry entry);
  // Removes the entry of [serial]; false when no entry has it.
  bool erase(uint64_t serial);
  void clear();

 private:
  int32_t slot_of(int32_t position) const;
  void build_tree();
  void close_up();

  // Every entry added since the list was last closed up; a removed one is
  // a hole (m_gone).
  std::vector<KeyOrderEntry> m_slots;
  std::vector<uint8_t> m_gone;
  // The Fenwick tree of the entries that are no hole, indexed from 1;
  // empty while the list has no hole.
  std::vector<int32_t> m_tree;
  int32_t m_count = 0;
};

}  // namespace vesk

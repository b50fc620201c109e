// The two key orders of a hash table: the treap of a sorted table and the
// list with holes of a table in arrival order.
#include "engine/values/key_order.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vesk {

const KeyOrderEntry& SortedKeyOrder::at(int32_t position) const {
  int32_t node = m_root;
  for (;;) {
    const Node& n = m_nodes[node];
    int32_t left = size_of(n.left);
    if (position == left) return n.entry;
    if (position < left) {
      node = n.left;
    } else {
      position -= left + 1;
      node = n.right;
    }
  }
}

void SortedKeyOrder::update(int32_t node) {
  Node& n = m_nodes[node];
  n.size = size_of(n.left) + size_of(n.right) + 1;
}

SortedKeyOrder::Halves SortedKeyOrder::split(int32_t node, int32_t count) {
  if (node < 0) return {-1, -1};
  int32_t left = size_of(m_nodes[node].left);
  if (count <= left) {
    Halves h = split(m_nodes[node].left, count);
    m_nodes[node].left = h.back;
    update(node);
    return {h.front, node};
  }
  Halves h = split(m_nodes[node].right, count - left - 1);
  m_nodes[node].right = h.front;
  update(node);
  return {node, h.back};
}

int32_t SortedKeyOrder::merge(int32_t front, int32_t back) {
  if (front < 0) return back;
  if (back < 0) return front;
  if (m_nodes[front].priority >= m_nodes[back].priority) {
    m_nodes[front].right = merge(m_nodes[front].right, back);
    update(front);
    return front;
  }
  m_nodes[back].left = merge(front, m_nodes[back].left);
  update(back);
  return back;
}

int32_t SortedKeyOrder::new_node(KeyOrderEntry entry) {
  // A xorshift sequence: the priorities look random to the shape of any
  // script's keys, and the same run builds the same tree.
  m_priority_state ^= m_priority_state << 13;
  m_priority_state ^= m_priority_state >> 17;
  m_priority_state ^= m_priority_state << 5;
  Node node{std::move(entry), m_priority_state};
  if (!m_free.empty()) {
    int32_t at = m_free.back();
    m_free.pop_back();
    m_nodes[at] = std::move(node);
    return at;
  }
  m_nodes.push_back(std::move(node));
  return static_cast<int32_t>(m_nodes.size() - 1);
}

void SortedKeyOrder::insert(int32_t position, KeyOrderEntry entry) {
  // Room is made first, so that running out of memory leaves the order as
  // it was.
  if (m_free.empty() && m_nodes.size() == m_nodes.capacity()) m_nodes.reserve(m_nodes.empty() ? 4 : m_nodes.size() * 2);
  m_free.reserve(m_nodes.capacity());
  int32_t node = new_node(std::move(entry));
  Halves h = split(m_root, position);
  m_root = merge(merge(h.front, node), h.back);
}

void SortedKeyOrder::erase(int32_t position) {
  Halves h = split(m_root, position);
  Halves rest = split(h.back, 1);
  m_nodes[rest.front].entry = KeyOrderEntry();
  m_free.push_back(rest.front);
  m_root = merge(h.front, rest.back);
}

void SortedKeyOrder::clear() {
  m_nodes.clear();
  m_free.clear();
  m_root = -1;
}

namespace {
int32_t lowest_bit(int32_t i) { return i & -i; }
}  // namespace

void ArrivalKeyOrder::append(KeyOrderEntry entry) {
  // Room is made first, so that running out of memory leaves the order as
  // it was.
  size_t grown = m_slots.size() == m_slots.capacity() ? std::max<size_t>(4, m_slots.size() * 2) : m_slots.capacity();
  m_slots.reserve(grown);
  m_gone.reserve(grown);
  if (!m_tree.empty()) m_tree.reserve(grown + 1);
  m_slots.push_back(std::move(entry));
  m_gone.push_back(0);
  ++m_count;
  if (m_tree.empty()) return;
  // The new node counts itself and the nodes below it.
  int32_t at = static_cast<int32_t>(m_slots.size());
  int32_t sum = 1;
  for (int32_t j = at - 1; j > at - lowest_bit(at); j -= lowest_bit(j)) sum += m_tree[j];
  m_tree.push_back(sum);
}

bool ArrivalKeyOrder::erase(uint64_t serial) {
  auto it = std::lower_bound(m_slots.begin(), m_slots.end(), serial,
                             [](const KeyOrderEntry& e, uint64_t s) { return e.serial < s; });
  if (it == m_slots.end() || it->serial != serial) return false;
  size_t slot = static_cast<size_t>(it - m_slots.begin());
  if (m_gone[slot]) return false;
  if (m_tree.empty()) build_tree();
  m_gone[slot] = 1;
  --m_count;
  for (size_t i = slot + 1; i < m_tree.size(); i += static_cast<size_t>(lowest_bit(static_cast<int32_t>(i)))) --m_tree[i];
  if (m_slots.size() - static_cast<size_t>(m_count) > static_cast<size_t>(m_count)) close_up();
  return true;
}

void ArrivalKeyOrder::clear() {
  m_slots.clear();
  m_gone.clear();
  m_tree.clear();
  m_count = 0;
}

int32_t ArrivalKeyOrder::slot_of(int32_t position) const {
  if (m_tree.empty()) return position;
  // Down the tree to the last index whose count of keys is at most
  // [position]; the key sits right after it.
  int32_t n = static_cast<int32_t>(m_tree.size()) - 1;
  int32_t at = 0;
  int32_t left = position + 1;
  for (int32_t step = std::bit_floor(static_cast<uint32_t>(n)); step > 0; step >>= 1) {
    if (at + step <= n && m_tree[at + step] < left) {
      at += step;
      left -= m_tree[at];
    }
  }
  return at;
}

void ArrivalKeyOrder::build_tree() {
  size_t n = m_slots.size();
  m_tree.assign(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    m_tree[i] += m_gone[i - 1] ? 0 : 1;
    size_t up = i + static_cast<size_t>(lowest_bit(static_cast<int32_t>(i)));
    if (up <= n) m_tree[up] += m_tree[i];
  }
}

void ArrivalKeyOrder::close_up() {
  size_t kept = 0;
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (!m_gone[i]) m_slots[kept++] = std::move(m_slots[i]);
  m_slots.resize(kept);
  m_gone.assign(kept, 0);
  m_tree.clear();
}

}  // namespace vesk

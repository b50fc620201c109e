// The treap behind a hash table's key order.
#include "engine/values/key_order.h"

#include <utility>

namespace vesk {

const KeyOrderEntry& KeyOrder::at(int32_t position) const {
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

void KeyOrder::update(int32_t node) {
  Node& n = m_nodes[node];
  n.size = size_of(n.left) + size_of(n.right) + 1;
}

KeyOrder::Halves KeyOrder::split(int32_t node, int32_t count) {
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

int32_t KeyOrder::merge(int32_t front, int32_t back) {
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

int32_t KeyOrder::new_node(KeyOrderEntry entry) {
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

void KeyOrder::insert(int32_t position, KeyOrderEntry entry) {
  // Room is made first, so that running out of memory leaves the order as
  // it was.
  if (m_free.empty() && m_nodes.size() == m_nodes.capacity()) m_nodes.reserve(m_nodes.empty() ? 4 : m_nodes.size() * 2);
  m_free.reserve(m_nodes.capacity());
  int32_t node = new_node(std::move(entry));
  Halves h = split(m_root, position);
  m_root = merge(merge(h.front, node), h.back);
}

void KeyOrder::erase(int32_t position) {
  Halves h = split(m_root, position);
  Halves rest = split(h.back, 1);
  m_nodes[rest.front].entry = KeyOrderEntry();
  m_free.push_back(rest.front);
  m_root = merge(h.front, rest.back);
}

void KeyOrder::clear() {
  m_nodes.clear();
  m_free.clear();
  m_root = -1;
}

}  // namespace vesk

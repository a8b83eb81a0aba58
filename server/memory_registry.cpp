/*
 * Keeps the keys as a tree of nodes under a list of roots and walks it by splitting a path at its
 * backslashes. Names are matched without ASCII case, but the spelling given at creation is kept
 * and is the one Snapshot reports. Each change checks the refusals before it alters the tree;
 * lookups and snapshots ignore them. Node pointers and value iterators point into vectors, so they
 * must not be used after an insertion or removal in the same vector.
 */
#include "server/memory_registry.h"

#include <algorithm>
#include <utility>

#include "base/ascii_case.h"

namespace torvadex {
namespace {

constexpr char kPathSeparator = '\\';

// Gives at least one part: A\B gives A and B, an empty path gives one empty part, and a trailing
// backslash adds an empty last part.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(kPathSeparator, start);
    // At the last part end is npos, and end - start is then still large enough for substr to take
    // the rest.
    parts.push_back(path.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Whether `path` is `tree` or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& tree) {
  if (tree.empty()) return true;
  if (path.size() < tree.size() || !EqualsIgnoringCase(std::string_view(path).substr(0, tree.size()), tree)) {
    return false;
  }
  // The tree must end at a separator: A\B covers A\B\C but not A\BC.
  return path.size() == tree.size() || path[tree.size()] == kPathSeparator;
}

}  // namespace

// One key under its own name, without the path. Subkeys are held by value, so erasing a node drops
// everything below it.
struct MemoryRegistry::Node {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<Node> children;

  static Node* Child(std::vector<Node>& nodes, const std::string& name) {
    auto it = std::ranges::find_if(nodes, [&](const Node& node) { return EqualsIgnoringCase(node.name, name); });
    return it == nodes.end() ? nullptr : &*it;
  }

  auto FindValue(const std::string& valueName) {
    return std::ranges::find_if(values, [&](const auto& value) { return EqualsIgnoringCase(value.first, valueName); });
  }

  void Collect(const std::string& path, Contents& contents) const {
    // Made before the values are copied, so that a key without values still appears in the
    // snapshot.
    auto& entry = contents[path];
    for (const auto& [valueName, data] : values) entry[valueName] = data;
    for (const Node& child : children) child.Collect(path + kPathSeparator + child.name, contents);
  }
};

// Defined here because the vector of nodes can be built and destroyed only where Node is complete;
// the header just declares it.
MemoryRegistry::MemoryRegistry() = default;
MemoryRegistry::~MemoryRegistry() = default;

MemoryRegistry::Node* MemoryRegistry::Find(const std::string& path) {
  std::vector<Node>* level = &roots_;
  Node* node = nullptr;
  for (const std::string& part : Split(path)) {
    node = Node::Child(*level, part);
    if (node == nullptr) return nullptr;
    level = &node->children;
  }
  return node;
}

bool MemoryRegistry::Refused(const std::string& path) const {
  return std::ranges::any_of(refusedTrees_, [&](const std::string& tree) { return IsAtOrBelow(path, tree); });
}

bool MemoryRegistry::KeyExists(const std::string& path) { return Find(path) != nullptr; }

// Creates missing parents on the way down; a key that is already there is left as it is and counts
// as success.
bool MemoryRegistry::CreateKey(const std::string& path) {
  if (Refused(path)) return false;
  std::vector<Node>* level = &roots_;
  for (const std::string& part : Split(path)) {
    Node* node = Node::Child(*level, part);
    if (node == nullptr) {
      level->push_back({part, {}, {}});
      // Taken after the push_back, which may have moved the other nodes of this level.
      node = &level->back();
    }
    level = &node->children;
  }
  return true;
}

bool MemoryRegistry::SetString(const std::string& path, const std::string& name, const std::string& data) {
  const bool valueRefused = std::ranges::any_of(refusedValues_, [&](const auto& refused) {
    return EqualsIgnoringCase(refused.first, path) && EqualsIgnoringCase(refused.second, name);
  });
  // Writing a value does not create its key: a missing one fails here, so CreateKey has to come
  // first.
  Node* node = Find(path);
  if (node == nullptr || valueRefused || Refused(path)) return false;
  auto value = node->FindValue(name);
  if (value == node->values.end()) {
    node->values.emplace_back(name, data);
  } else {
    value->second = data;
  }
  return true;
}

bool MemoryRegistry::DeleteValue(const std::string& path, const std::string& name) {
  if (Refused(path)) return false;
  Node* node = Find(path);
  // A missing key or value is already the wanted state, so both count as success.
  if (node == nullptr) return true;
  auto value = node->FindValue(name);
  if (value != node->values.end()) node->values.erase(value);
  return true;
}

bool MemoryRegistry::DeleteTree(const std::string& path) {
  if (Refused(path)) return false;
  // The node is erased from its parent's list: for A\B\C, Find looks up A\B and C goes from its
  // children. A path without a backslash names a root.
  const size_t split = path.rfind(kPathSeparator);
  std::vector<Node>* level = &roots_;
  if (split != std::string::npos) {
    Node* parent = Find(path.substr(0, split));
    if (parent == nullptr) return true;
    level = &parent->children;
  }
  const std::string name = split == std::string::npos ? path : path.substr(split + 1);
  std::erase_if(*level, [&](const Node& node) { return EqualsIgnoringCase(node.name, name); });
  return true;
}

MemoryRegistry::Contents MemoryRegistry::Snapshot() const {
  Contents contents;
  for (const Node& root : roots_) root.Collect(root.name, contents);
  return contents;
}

void MemoryRegistry::RefuseChangesBelow(std::string path) { refusedTrees_.push_back(std::move(path)); }

void MemoryRegistry::RefuseValue(std::string path, std::string name) {
  refusedValues_.emplace_back(std::move(path), std::move(name));
}

}  // namespace torvadex

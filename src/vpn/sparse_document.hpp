#pragma once
// A JSON document read for a rewrite that looks into only some of its parts.
//
// A server document is mostly long rule lists (tens of thousands of domains) and server objects
// whose insides the rewrite passes through untouched; as a tree they take several times their
// size in memory. Each list or object the caller will not look into stays in the source text, and
// the tree holds a placeholder for it (a binary value, which JSON text never yields). Writing puts
// them back from the text, in the same compact form a full tree would have been written in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"

namespace korven::vpn {

// Deeper documents are not configurations; refusing them keeps reading and writing them from
// exhausting the stack.
inline constexpr std::size_t kMaxNesting = 128;

// Where a list or object begins: `depth` containers around it (the root is one), and the root
// member it is inside (empty for the root itself and inside a root that is not an object).
using LeftInText = bool (*)(int depth, std::string_view root_member);

class SparseDocument {
 public:
  // Nothing when `text` is not one JSON value, or nests lists and objects deeper than
  // kMaxNesting. `text` must outlive the document.
  static std::optional<SparseDocument> read(std::string_view text, LeftInText left_in_text);

  Json& root() { return root_; }

  // What `node` stands for: itself, or for a placeholder its part of the text, read into `scratch`.
  const Json& view(const Json& node, Json& scratch) const;

  // Puts the part a placeholder stands for into the tree, where it can be changed.
  void expand(Json& node) const;

  // The compact text `Json::dump()` gives for the whole document read in full, written into a
  // buffer reserved at `expected` bytes. Throws Json::exception where dump() would.
  std::string compact_text(std::size_t expected) const;

 private:
  SparseDocument(std::string_view text, Json root) : text_(text), root_(std::move(root)) {}

  std::string_view text_;
  Json root_;
};

}  // namespace korven::vpn

// The migration of server-supplied sing-box documents.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "json.hpp"
#include "property.hpp"
#include "vpn/migration.hpp"
#include "vpn/sparse_document.hpp"

namespace {

using korven::Json;
using korven::fuzz::require;

// Sections of the root the migration rewrites; every other root member passes unchanged.
bool rewritten_section(const std::string& key) {
  return key == "dns" || key == "outbounds" || key == "route" || key == "inbounds";
}

std::size_t index_of(const Json& object, const std::string& key) {
  std::size_t index = 0;
  for (const auto& [name, unused] : object.items()) {
    if (name == key) return index;
    ++index;
  }
  return index;
}

// The documented order of an object's members: a new key is appended, setting a key keeps its
// place, removing one moves the last key into the freed place. So no member that was there
// before moves towards the end, and when nothing was removed none moves at all. Arrays whose
// length did not change are followed element by element.
void check_order(const Json& before, const Json& after, const std::string& where) {
  if (before.is_array() && after.is_array() && before.size() == after.size()) {
    for (std::size_t i = 0; i < before.size(); ++i) check_order(before[i], after[i], where + "/" + std::to_string(i));
    return;
  }
  if (!before.is_object() || !after.is_object()) return;
  bool removed = false;
  for (const auto& [key, unused] : before.items()) removed = removed || !after.contains(key);
  std::size_t position = 0;
  for (const auto& [key, value] : before.items()) {
    if (const auto kept = after.find(key); kept != after.end()) {
      const std::size_t now = index_of(after, key);
      require(now <= position, "a member never moves towards the end: " + where + "/" + key);
      require(removed || now == position, "without removals every member keeps its place: " + where + "/" + key);
      check_order(value, *kept, where + "/" + key);
    }
    ++position;
  }
}

// Lists and objects inside one another at the deepest point; a scalar is 0.
std::size_t nesting(const Json& value) {
  if (!value.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const Json& child : value) deepest = std::max(deepest, nesting(child));
  return deepest + 1;
}

// Reading with parts left in the text and writing back gives what the full tree gives.
void check_sparse_reading(const std::string& input, const Json& before) {
  const std::string full = before.dump();
  for (const korven::vpn::LeftInText policy : {
           +[](int depth, std::string_view) { return depth >= 0; },
           +[](int depth, std::string_view) { return depth >= 2; },
           +[](int depth, std::string_view root_member) { return depth >= 1 && root_member.size() % 2 == 0; },
       }) {
    const auto document = korven::vpn::SparseDocument::read(input, policy);
    require(document.has_value(), "text the full reader takes is read with parts left in it");
    require(document->compact_text(0) == full, "parts left in the text are written as the full tree writes them");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string output = korven::vpn::migrate_server_config(input);

  // The JSON reader stops at a NUL; a text holding one is not JSON.
  const Json before =
      input.find('\0') == std::string::npos ? Json::parse(input, nullptr, false) : Json(Json::value_t::discarded);
  if (before.is_discarded()) {
    require(output == input, "text that is not JSON comes back unchanged");
    return 0;
  }
  // Deeper than any configuration: the full reader takes it, the migration leaves it as it is.
  if (nesting(before) > korven::vpn::kMaxNesting) {
    require(!korven::vpn::SparseDocument::read(
                input, +[](int, std::string_view) { return false; }),
            "a document nested deeper than the limit is not read");
    require(output == input, "a document nested deeper than the limit comes back unchanged");
    return 0;
  }
  check_sparse_reading(input, before);
  const Json after = Json::parse(output, nullptr, false);
  require(!after.is_discarded(), "the migrated document is JSON");
  require(after.dump() == output, "the migrated document is compact");

  if (before.is_object()) {
    require(after.is_object() && after.size() == before.size(), "the root keeps its members");
    std::size_t position = 0;
    for (const auto& [key, value] : before.items()) {
      require(index_of(after, key) == position++, "the root keeps its members in order");
      if (!rewritten_section(key))
        require(after.at(key) == value, "sections the migration does not know pass unchanged");
    }
    check_order(before, after, "");
  } else {
    require(after == before, "a root that is not an object is only reformatted");
  }

  require(korven::vpn::migrate_server_config(output) == output, "migrating a migrated document changes nothing");
  return 0;
}

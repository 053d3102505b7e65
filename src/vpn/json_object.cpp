/*
 * Reads, sets and removes members of JSON objects kept as a list of pairs in insertion order.
 */
#include "vpn/json_object.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace korven::vpn {

// A value that is no object has no members to find, so it gives the empty text too.
std::string text_of(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

bool has_key(const Json& object, std::string_view key) { return object.find(key) != object.end(); }

std::optional<Json> remove_key(Json& object, std::string_view key) {
  // Throws when the value is no object, unlike the lookups above.
  auto& members = object.get_ref<Json::object_t&>();
  const auto found =
      std::find_if(members.begin(), members.end(), [key](const auto& member) { return member.first == key; });
  if (found == members.end()) return std::nullopt;

  Json removed = std::move(found->second);
  const auto last = std::prev(members.end());
  // The map's keys are const, so the object is rebuilt with the last member in the freed place.
  Json::object_t reordered;
  reordered.reserve(members.size() - 1);
  for (auto member = members.begin(); member != last; ++member) {
    // Removing b from {a, b, c, d} gives {a, d, c}; removing d, the last, moves nothing.
    auto& source = member == found ? *last : *member;
    reordered.emplace_back(source.first, std::move(source.second));
  }
  // Pointers and iterators to the old members are invalid from here on.
  members = std::move(reordered);
  return removed;
}

void set_key(Json& object, std::string_view key, Json value) { object[std::string(key)] = std::move(value); }

}  // namespace korven::vpn

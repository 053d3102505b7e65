#pragma once
// Small helpers over ordered JSON objects for the engine's documents.
//
// The documents keep keys in insertion order; a new key is appended and setting an existing key
// keeps its place. Removal is the one rule nlohmann's ordered map does differently (it shifts the
// later keys up): here the object's last key moves into the freed place, which is the order the
// server documents have always been rewritten in.
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"

namespace korven::vpn {

// The value of `key` if it is a string, else the empty text.
std::string text_of(const Json& object, std::string_view key);

// Removes `key` from the object, moving the last key into its place; returns the removed value,
// or nothing when the key was absent.
std::optional<Json> remove_key(Json& object, std::string_view key);

// Sets `key`: replaced in place when present, appended otherwise.
void set_key(Json& object, std::string_view key, Json value);

bool has_key(const Json& object, std::string_view key);

}  // namespace korven::vpn

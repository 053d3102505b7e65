#pragma once
// The host's JSON documents keep their members in insertion order.
#include <nlohmann/json.hpp>

namespace korven {
using Json = nlohmann::ordered_json;
}

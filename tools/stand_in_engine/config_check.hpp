#pragma once
// The stand-in engine's reading of a configuration: what sing-box 1.12 would reject, and what it
// would only warn about.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace stand_in {

struct CheckOutcome {
  std::optional<std::string> fatal;   // the text of the one FATAL line, when the start fails
  std::vector<std::string> warnings;  // WARN lines for deprecated but accepted forms
};

// `config_path` is only used to word the messages the way sing-box does.
CheckOutcome check_config(const nlohmann::ordered_json& config, const std::string& config_path);

}  // namespace stand_in

#pragma once
// The argument object of one command call, as the page sent it.
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "result.hpp"

namespace korven::ipc {

struct CallArgs {
  Json value = Json::object();
  // JSON pointers of object members that the text gave more than once (the last one is kept
  // in `value`). Records that forbid repeated fields check this.
  std::vector<std::string> repeated_members;

  static CallArgs of(Json value) { return CallArgs{std::move(value), {}}; }
  // The part below `pointer` (for example "/args" of a whole bridge message).
  CallArgs member(std::string_view pointer) const;
  // Whether the top-level object named member `key` more than once.
  bool repeats(std::string_view key) const;
};

// The JSON pointer of a top-level member.
std::string member_pointer(std::string_view key);

// Bounds no page of ours comes near (its largest message carries a sing-box document of a few
// hundred kilobytes, nested a dozen levels): past them a message is refused, not parsed.
struct ParseLimits {
  std::size_t max_bytes = std::size_t{16} << 20;
  std::size_t max_depth = 128;
};

// Parses JSON text, keeping members in order and noting members given twice; time and memory
// grow linearly with the text.
Result<CallArgs> parse_call_args(std::string_view text, const ParseLimits& limits = {});

}  // namespace korven::ipc

/*
 * Looks up a call's arguments by name, hands each to a decoder supplied by the caller, and turns
 * failures into one uniform text. A lookup checks presence first, cuts the member out as its own
 * CallArgs so that notes of repeated fields go with it, then decodes. The reader copies neither
 * the command name nor the arguments, so both must outlive it.
 */
#pragma once
// Takes one named argument out of a call's argument object, with the command surface's texts.
#include <optional>
#include <string>
#include <string_view>

#include "ipc/call_args.hpp"

namespace korven::ipc {

class ArgumentReader {
 public:
  ArgumentReader(std::string_view command, const CallArgs& args) : command_(command), args_(args) {}

  template <typename Decode>
  auto required(std::string_view key, Decode decode) const -> decltype(decode(std::declval<CallArgs>())) {
    // A JSON null counts as present here and goes to the decoder. Without "enabled" the text is:
    // invalid args `enabled` for command `set_start_at_login`: command set_start_at_login missing
    // required key enabled.
    if (!args_.value.is_object() || !args_.value.contains(key))
      return failure(
          invalid_args(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
    return wrap(key, decode(member(key)));
  }

  // Missing and JSON null both mean "not given".
  template <typename Decode>
  auto optional(std::string_view key, Decode decode) const
      -> Result<std::optional<typename decltype(decode(std::declval<CallArgs>()))::value_type>> {
    using Value = typename decltype(decode(std::declval<CallArgs>()))::value_type;
    if (!args_.value.is_object() || !args_.value.contains(key) || args_.value.at(key).is_null())
      return std::optional<Value>{};
    // A value that is given but does not decode is a failure, never treated as absent.
    auto decoded = wrap(key, decode(member(key)));
    if (!decoded) return failure(decoded.error());
    return std::optional<Value>(std::move(*decoded));
  }

 private:
  CallArgs member(std::string_view key) const { return args_.member(member_pointer(key)); }
  template <typename T>
  Result<T> wrap(std::string_view key, Result<T> decoded) const {
    if (!decoded) return failure(invalid_args(key, decoded.error()));
    return decoded;
  }

  std::string invalid_args(std::string_view key, const std::string& reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason;
  }

  std::string_view command_;
  const CallArgs& args_;
};

}  // namespace korven::ipc

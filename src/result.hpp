#pragma once
// One result type for the whole host: a value, or the system's own failure text.
#include <expected>
#include <string>

namespace korven {

template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected<std::string>(std::move(text)); }

}  // namespace korven

#pragma once
// The four request methods the page may ask for.
#include <optional>
#include <string>
#include <string_view>

namespace korven::net {

enum class HttpMethod { Get, Post, Put, Delete };

// The method named by `text` after full Unicode upper-casing ("post" and "Post" are POST),
// nothing for any other name.
std::optional<HttpMethod> parse_http_method(std::string_view text);

std::string_view method_name(HttpMethod method);

}  // namespace korven::net

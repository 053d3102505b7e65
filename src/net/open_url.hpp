#pragma once
// open_url_native: hands any link to the system's default handler.
#include <cstddef>
#include <string>

#include "platform/app_context.hpp"
#include "result.hpp"

namespace korven::net {

Result<std::nullptr_t> open_url_native(const std::string& url, const AppContext& context);

}  // namespace korven::net

// Hands a URI to the desktop's default handler through GIO; no shell is involved: GIO finds the
// handler's desktop entry and starts it with the URI as one argument.
#include <gio/gio.h>

#include "platform/glib_handle.hpp"
#include "platform/linux/linux_platform.hpp"

namespace korven::platform::linux_impl {
namespace {

// GIO's own text for a link nobody handles is a bare "Operation not supported".
std::string describe_failure(const std::string& uri, const GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  if (error == nullptr || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) return message;
  const GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
  if (!scheme) return "the text is not a link with a scheme (" + message + ")";
  return "no application is set to open " + std::string(scheme.get()) + ": links (" + message + ")";
}

}  // namespace

Result<void> LinuxPlatform::open_uri(std::string_view uri) {
  // GIO reads a C string: a NUL would quietly cut the link short and open another one.
  if (uri.find('\0') != std::string_view::npos) return failure("the link contains a NUL character");
  const std::string text(uri);
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw_error)) return {};
  const GErrorPtr error(raw_error);
  return failure(describe_failure(text, error.get()));
}

}  // namespace korven::platform::linux_impl

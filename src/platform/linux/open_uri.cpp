// Hands a URI to the desktop's default handler through GIO; no shell is involved: GIO finds the
// handler's desktop entry and starts it with the URI as one argument.
#include <gio/gio.h>

#include "platform/glib_handle.hpp"
#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {
namespace {

constexpr std::string_view kLauncher = "g_app_info_launch_default_for_uri";

std::string launch_failure(int code, const std::string& cause) {
  return std::string(kLauncher) + " failed with code: " + std::to_string(code) + " (" + cause + ")";
}

// GIO's own text for a link nobody handles is a bare "Operation not supported": say why.
std::string describe_failure(const std::string& uri, const GError* error) {
  if (error == nullptr) return launch_failure(G_IO_ERROR_FAILED, "unknown error");
  std::string cause = error->message;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    const GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    cause += scheme ? ": no application is set to open " + std::string(scheme.get()) + ": links"
                    : ": the text is not a link with a scheme";
  }
  return launch_failure(error->code, cause);
}

}  // namespace

Result<void> LinuxPlatform::open_uri(std::string_view uri) {
  // GIO reads a C string: a NUL would quietly cut the link short and open another one.
  if (uri.find('\0') != std::string_view::npos)
    return failure(launch_failure(G_IO_ERROR_INVALID_ARGUMENT, "the link contains a NUL character"));
  const std::string text(uri);
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw_error)) return {};
  const GErrorPtr error(raw_error);
  return failure(describe_failure(text, error.get()));
}

}  // namespace korven::platform::linux_impl

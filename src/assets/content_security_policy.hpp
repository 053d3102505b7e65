#pragma once
// The content security policy sent with every HTML page.
#include <span>
#include <string>
#include <string_view>

namespace korven::assets {

// The policy of this build: fixed directives with the service's and the web font service's
// origins taken from the build settings.
std::string configured_policy();

// A CSP hash source for an inline script: 'sha256-<base64 digest of the text>'.
std::string script_hash_source(std::string_view script_text);

// `configured` with `script_hashes` appended to script-src (and 'self' added there when
// missing): directives split at ";", sources at white space, order kept, written back as
// "name source source; name source".
std::string build_policy(std::string_view configured, std::span<const std::string> script_hashes);

// The policy of an HTML page served from the embedded assets. The host injects no inline
// script element; the page's own script element is external and adds the digest of empty content.
std::string page_policy();

// scheme://host[:port] of an absolute URL, or an empty text.
std::string origin_of(std::string_view url);

}  // namespace korven::assets

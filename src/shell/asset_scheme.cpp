/*
 * Serves the page's scheme to WebKit from memory. register_asset_scheme installs answer as the
 * handler, which WebKit then calls for requests on that scheme. The asset lookup ends either in an
 * error or in a 200 response, whose body, content type and headers are set before the request is
 * finished.
 */
#include "shell/asset_scheme.hpp"

#include <string>

#include "assets/asset_protocol.hpp"
#include "assets/page_origin.hpp"
#include "platform/glib_handle.hpp"

namespace korven::shell {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer) {
  auto response = assets::answer_asset_request(webkit_uri_scheme_request_get_uri(request));
  if (!response) {
    // A failed lookup ends the request as a load error carrying the lookup's text, not as a
    // response with an HTTP status.
    const platform::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The body is moved into GBytes and freed with them.
  auto* body = new std::string(std::move(response->body));
  // The string is on the heap because WebKit may read the stream after this function returns; the
  // stream keeps its own reference to the bytes.
  const platform::GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body));
  const platform::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));

  const platform::GObjectPtr<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(reply.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(reply.get(), response->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Content-Type is left out here because its own call above has already set it.
  for (const auto& [name, value] : assets::response_headers(*response))
    if (name != "Content-Type") soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  const std::string scheme(assets::kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korven::shell

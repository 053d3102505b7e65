/*
 * Creates libcurl transfer handles and grows header lists, with ownership held by the unique_ptr
 * wrappers.
 */
#include "net/curl/handles.hpp"

#include <mutex>
#include <string>

namespace korven::net {

Result<CurlEasy> make_curl_easy() {
  static std::once_flag once;
  // Static, so later calls also report a failed set-up.
  static CURLcode global_init = CURLE_OK;
  std::call_once(once, [] { global_init = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_init != CURLE_OK) return failure(curl_easy_strerror(global_init));
  CurlEasy handle(curl_easy_init());
  if (!handle) return failure("libcurl could not allocate a transfer handle");
  return handle;
}

bool append_line(CurlList& list, const char* line) {
  // A null list starts a new one; on failure `list` still owns its old lines.
  curl_slist* extended = curl_slist_append(list.get(), line);
  if (extended == nullptr) return false;
  (void)list.release();  // the old head is now part of the extended list
  list.reset(extended);
  return true;
}

}  // namespace korven::net

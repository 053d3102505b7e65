#pragma once
// Owning wrappers for libcurl's handles, and the library's one-time global set-up.
#include <curl/curl.h>

#include <memory>

#include "result.hpp"

namespace korven::net {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// A new easy handle, after the library's global set-up has run exactly once in this process
// (curl_global_init is not thread-safe, and requests start on several threads at once).
Result<CurlEasy> make_curl_easy();

// Appends one line to a header list; false when libcurl could not allocate.
bool append_line(CurlList& list, const char* line);

}  // namespace korven::net

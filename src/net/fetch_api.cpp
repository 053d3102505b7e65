#include "net/fetch_api.hpp"

namespace korven::net {

Result<FetchResponse> fetch_api(const FetchRequest&) {
  return failure("Network error: HTTP requests are not available in this build yet");
}

}  // namespace korven::net

// The engine helper's side of its line protocol: bytes as a program (or anyone who can reach the
// socket) sends them, cut into requests however they arrive, and each start's document checked
// against the engine's allow-list as the helper checks it before any engine reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_helper/protocol.hpp"
#include "property.hpp"
#include "vpn/engine_allow_list.hpp"

namespace {

using korven::engine_helper::HelperRequestReader;
using korven::engine_helper::kMaxHelperLine;
using korven::engine_helper::kStartVerb;
using korven::fuzz::require;

// All requests of `input` fed in pieces of `step` bytes; the lines and payloads they held.
std::string requests_of(std::string_view input, std::size_t step, bool& broken) {
  HelperRequestReader reader;
  std::string seen;
  broken = false;
  for (std::size_t at = 0; at < input.size() && !broken; at += step) {
    reader.feed(input.substr(at, step));
    for (;;) {
      auto request = reader.next();
      if (!request) {
        broken = true;
        break;
      }
      if (!*request) break;
      require((*request)->line.size() <= kMaxHelperLine, "a line longer than the limit was taken");
      require((*request)->line.find('\n') == std::string::npos, "a line holds its end");
      const bool start = (*request)->line == kStartVerb || (*request)->line.starts_with(std::string(kStartVerb) + " ");
      require(start || (*request)->payload.empty(), "only a start carries a payload");
      seen += (*request)->line + '\n' + (*request)->payload;

      if (!start) continue;
      auto vetted = korven::vpn::vet_engine_document((*request)->payload);
      if (!vetted) {
        require(vetted.error().starts_with(korven::vpn::kRefusedDocumentText), "a refusal says so");
        continue;
      }
      // What the engine reads passes the check again, unchanged.
      require(korven::vpn::vet_engine_document(*vetted) == vetted, "the checked document is stable");
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bool whole_broken = false, bytewise_broken = false;
  const std::string whole = requests_of(input, input.size() + 1, whole_broken);
  const std::string bytewise = requests_of(input, 1, bytewise_broken);
  // However the bytes arrive, the same requests come out (the stream is refused at the same point
  // or later: a reader fed in pieces may stop at a long line before it is whole).
  if (!whole_broken && !bytewise_broken) require(whole == bytewise, "the requests do not depend on how bytes arrive");
  require(bytewise.size() <= input.size() && whole.size() <= input.size(), "requests come only from the input");
  return 0;
}

#pragma once
// What a KORVEN engine may do, in one table shared by the program (which checks a document before
// it sends it, for a clear message) and the privileged engine helper (which enforces it before
// any process with rights reads the document). A sing-box document can run programs, load and
// write files and open control services; a KORVEN engine routes packets through its tunnel and
// nothing else. Everything the table does not allow is refused with a text naming the member.
#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korven::vpn {

inline constexpr std::string_view kRefusedDocumentText = "the engine document is refused: ";
// Far above any document the service sends or the program builds.
inline constexpr std::size_t kMaxEngineDocument = 4 * 1024 * 1024;

// The document as the engine is to read it (re-written from what was checked, so the engine
// reads nothing the check did not see), or kRefusedDocumentText and the reason, e.g.
// "outbounds[2].type \"tor\" runs a program".
Result<std::string> vet_engine_document(std::string_view document);

}  // namespace korven::vpn

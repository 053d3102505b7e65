/*
 * Turns response bytes into valid UTF-8. charset_of pulls the label out of a Content-Type value;
 * decode_body takes such a label, lets a byte-order mark overrule it, and picks a decoder. UTF-8
 * is decoded here, while other encodings go to convert_to_utf8 under the name iconv_name gives.
 * decode_utf8 is also the fallback when that conversion is not available, so a body always yields
 * text. Nothing is shared between calls.
 */
#include "net/charset_decoding.hpp"

#include "net/ascii_case.hpp"
#include "net/charset_converter.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace korven::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view kUtf8 = "UTF-8";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Labels whose meaning on the web differs from the iconv name of the same spelling, or that
// iconv does not know. Any other label is handed to iconv as it is.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kLabels = {{
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"ascii", "WINDOWS-1252"},
    {"us-ascii", "WINDOWS-1252"},
    {"ansi_x3.4-1968", "WINDOWS-1252"},
    {"iso-8859-1", "WINDOWS-1252"},
    {"iso8859-1", "WINDOWS-1252"},
    {"iso88591", "WINDOWS-1252"},
    {"iso_8859-1", "WINDOWS-1252"},
    {"iso_8859-1:1987", "WINDOWS-1252"},
    {"latin1", "WINDOWS-1252"},
    {"l1", "WINDOWS-1252"},
    {"cp819", "WINDOWS-1252"},
    {"ibm819", "WINDOWS-1252"},
    {"iso-ir-100", "WINDOWS-1252"},
    {"csisolatin1", "WINDOWS-1252"},
    {"x-cp1252", "WINDOWS-1252"},
    {"x-cp1251", "WINDOWS-1251"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"cskoi8r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"utf-16", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"x-user-defined", "WINDOWS-1252"},
    {"x-mac-cyrillic", "MAC-CYRILLIC"},
}};

// Maps a label to a converter name: " Latin1 " is trimmed and lowered to latin1, found in kLabels
// and returned as WINDOWS-1252.
std::string iconv_name(std::string_view label) {
  const std::string lowered = ascii_lower(trim(label));
  const bool plain_label = std::all_of(lowered.begin(), lowered.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
  });
  // An empty label means none was named. Characters outside the plain set also give UTF-8, which
  // keeps iconv suffixes such as //TRANSLIT away from the converter.
  if (lowered.empty() || !plain_label) return std::string(kUtf8);
  for (const auto& [web_label, name] : kLabels)
    if (lowered == web_label) return std::string(name);
  // Upper case matters: the iconv converter recognises two-byte units by the prefix "UTF-16", so
  // utf-16be must arrive there as UTF-16BE.
  return ascii_upper(lowered);
}

// A scalar value the decoder has checked, written as UTF-8.
void append_code_point(std::string& out, std::uint32_t code_point) {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  if (code_point < 0x80) {
    out += byte(code_point);
  } else if (code_point < 0x800) {
    out += byte(0xC0 | (code_point >> 6));
    out += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += byte(0xE0 | (code_point >> 12));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  } else {
    out += byte(0xF0 | (code_point >> 18));
    out += byte(0x80 | ((code_point >> 12) & 0x3F));
    out += byte(0x80 | ((code_point >> 6) & 0x3F));
    out += byte(0x80 | (code_point & 0x3F));
  }
}

// UTF-8 as the web decodes it: each maximal invalid subpart becomes one U+FFFD.
std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // `needed` is the number of continuation bytes the lead byte calls for, 0 between characters;
  // `seen` counts those read. The two bounds limit the next byte only and stay at 80 to BF unless
  // the lead byte narrows them.
  std::uint32_t code_point = 0;
  int needed = 0;
  int seen = 0;
  unsigned char lower_bound = 0x80;
  unsigned char upper_bound = 0xBF;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        out.push_back(static_cast<char>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code_point = byte & 0x1Fu;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // Below A0 the value would be under U+0800 and fit a shorter form; the 90 after F0 does
        // the same for four bytes.
        if (byte == 0xE0) lower_bound = 0xA0;
        if (byte == 0xED) upper_bound = 0x9F;  // no surrogates
        needed = 2;
        code_point = byte & 0x0Fu;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_bound = 0x90;
        if (byte == 0xF4) upper_bound = 0x8F;  // nothing above U+10FFFF
        needed = 3;
        code_point = byte & 0x07u;
      } else {
        // Stray continuation bytes, C0 and C1, which could only start overlong forms, and F5 to
        // FF.
        out.append(kReplacement);
      }
      continue;
    }
    // `i` does not advance in this branch: E2 41 gives one U+FFFD and then the letter A.
    if (byte < lower_bound || byte > upper_bound) {
      // The sequence ends here; this byte is read again as the start of the next one.
      needed = seen = 0;
      lower_bound = 0x80;
      upper_bound = 0xBF;
      out.append(kReplacement);
      continue;
    }
    ++i;
    lower_bound = 0x80;
    upper_bound = 0xBF;
    // For E2 82 AC the value goes from 2 to 0x82 (2 << 6 | 2) and then to 0x20AC (0x82 << 6 |
    // 0x2C).
    code_point = (code_point << 6) | (byte & 0x3Fu);
    if (++seen == needed) {
      append_code_point(out, code_point);
      needed = seen = 0;
    }
  }
  if (needed != 0) out.append(kReplacement);
  return out;
}

}  // namespace

// The first parameter named charset wins, whatever the case of its name; text/html;
// Charset="UTF-8" gives utf-8.
std::string charset_of(std::string_view content_type) {
  std::size_t position = content_type.find(';');
  while (position != std::string_view::npos) {
    std::string_view rest = content_type.substr(position + 1);
    const std::size_t end = rest.find(';');
    std::string_view parameter = trim(rest.substr(0, end));
    // `end` counts from the character after the current semicolon, hence the 1. In "a/b; x=1;
    // charset=koi8-r", 3 + 1 + 4 = 8 is the second semicolon.
    position = end == std::string_view::npos ? end : position + 1 + end;
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (ascii_lower(trim(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = trim(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return ascii_lower(trim(value));
  }
  return {};
}

std::string decode_body(std::string_view bytes, std::string_view charset) {
  std::string name = iconv_name(charset);
  // Checked after the label is mapped, so the mark overrides it. Its bytes are cut off before
  // decoding, or they would come out as U+FEFF in the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    name = kUtf8;
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFE\xFF")) {
    name = "UTF-16BE";
    bytes.remove_prefix(2);
  } else if (bytes.starts_with("\xFF\xFE")) {
    name = "UTF-16LE";
    bytes.remove_prefix(2);
  }
  if (name == kUtf8) return decode_utf8(bytes);
  auto converted = convert_to_utf8(bytes, name);
  return converted ? std::move(*converted) : decode_utf8(bytes);
}

}  // namespace korven::net

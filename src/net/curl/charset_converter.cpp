#include "net/charset_converter.hpp"

#include <glib.h>

#include <array>
#include <cerrno>
#include <memory>
#include <type_traits>

namespace korven::net {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct IconvCloser {
  void operator()(GIConv converter) const { g_iconv_close(converter); }
};

// Any other charset through iconv; an invalid sequence costs one unit (two bytes in UTF-16).
std::string decode_with_iconv(GIConv converter, std::string_view bytes, std::size_t unit) {
  std::string out;
  std::array<char, 4096> buffer;
  auto* input = const_cast<gchar*>(bytes.data());  // iconv does not write through it
  gsize input_left = bytes.size();
  while (true) {
    gchar* output = buffer.data();
    gsize output_left = buffer.size();
    const gsize converted = input_left > 0 ? g_iconv(converter, &input, &input_left, &output, &output_left)
                                           : g_iconv(converter, nullptr, nullptr, &output, &output_left);
    const int error = errno;
    out.append(buffer.data(), buffer.size() - output_left);
    if (converted != static_cast<gsize>(-1)) {
      if (input_left == 0 && output != buffer.data()) continue;  // the final shift sequence may need more room
      if (input_left == 0) break;
      continue;
    }
    if (error == E2BIG) continue;
    out.append(kReplacement);
    if (error != EILSEQ) break;  // EINVAL: a sequence cut off by the end of the body
    const gsize skip = std::min<gsize>(unit, input_left);
    input += skip;
    input_left -= skip;
    g_iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  return out;
}

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& name) {
  const GIConv converter = g_iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<GIConv>(-1)) return std::nullopt;
  const std::unique_ptr<std::remove_pointer_t<GIConv>, IconvCloser> owned(converter);
  return decode_with_iconv(converter, bytes, name.starts_with("UTF-16") ? 2 : 1);
}

}  // namespace korven::net

#include "ipc/call_args.hpp"

#include <algorithm>

namespace korven::ipc {
namespace {

std::string escape_pointer_token(std::string_view token) {
  std::string out;
  for (char c : token) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Builds the document like nlohmann's own DOM parser, but tracks the path of every container
// so that a member given twice can be recorded by its JSON pointer.
class RecordingSax : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::vector<std::string> repeated;
  std::string error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Frame& frame = stack_.back();
    if (frame.node->contains(k)) {
      std::string pointer = frame.pointer + "/" + escape_pointer_token(k);
      // The earlier value is replaced whole, and what repeated inside it goes with it.
      std::erase_if(repeated, [&pointer](const std::string& inside) {
        return inside.size() > pointer.size() && inside.starts_with(pointer) && inside[pointer.size()] == '/';
      });
      repeated.push_back(std::move(pointer));
    }
    frame.key = k;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  struct Frame {
    Json* node;
    std::string pointer;
    std::string key;
  };
  std::vector<Frame> stack_;

  // Where the next value goes, and the pointer it will have.
  std::pair<Json*, std::string> slot() {
    if (stack_.empty()) return {&root, ""};
    Frame& frame = stack_.back();
    if (frame.node->is_object()) {
      Json& member = (*frame.node)[frame.key];
      return {&member, frame.pointer + "/" + escape_pointer_token(frame.key)};
    }
    frame.node->push_back(Json());
    return {&frame.node->back(), frame.pointer + "/" + std::to_string(frame.node->size() - 1)};
  }
  bool put(Json value) {
    *slot().first = std::move(value);
    return true;
  }
  bool open(Json container) {
    auto [target, pointer] = slot();
    *target = std::move(container);
    stack_.push_back(Frame{target, std::move(pointer), {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
};

}  // namespace

Result<CallArgs> parse_call_args(std::string_view text) {
  RecordingSax sax;
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return failure(sax.error.empty() ? "invalid JSON" : sax.error);
  return CallArgs{std::move(sax.root), std::move(sax.repeated)};
}

CallArgs CallArgs::member(std::string_view pointer) const {
  CallArgs part;
  const Json::json_pointer where{std::string(pointer)};
  part.value = value.contains(where) ? value.at(where) : Json();
  for (const std::string& repeated : repeated_members)
    if (repeated.starts_with(pointer) && repeated.size() > pointer.size() && repeated[pointer.size()] == '/')
      part.repeated_members.push_back(repeated.substr(pointer.size()));
  return part;
}

std::string member_pointer(std::string_view key) { return "/" + escape_pointer_token(key); }

bool CallArgs::repeats(std::string_view key) const {
  const std::string pointer = member_pointer(key);
  return std::ranges::find(repeated_members, pointer) != repeated_members.end();
}

}  // namespace korven::ipc

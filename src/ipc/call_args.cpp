#include "ipc/call_args.hpp"

#include <algorithm>
#include <unordered_map>

namespace korven::ipc {
namespace {

std::string escape_pointer_token(std::string_view token) {
  std::string out;
  for (char c : token) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// The member at a position (an ordered object's operator[] takes a name, not a position).
template <typename J>
auto& member_at(J& object, std::size_t position) {
  return *(object.template get_ref<std::conditional_t<std::is_const_v<J>, const Json::object_t&, Json::object_t&>>()
               .begin() +
           static_cast<std::ptrdiff_t>(position));
}

// Builds the document like nlohmann's own DOM parser, in time and memory linear in the text:
// each open object keeps an index of its keys (nlohmann's ordered objects search their members
// one by one), and the JSON pointer of a member given twice is put together only when one is
// found. Nesting deeper than the limit stops the parse.
class RecordingSax : public nlohmann::json_sax<Json> {
 public:
  explicit RecordingSax(std::size_t max_depth) : max_depth_(max_depth) {}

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
    end_value(frame);
    auto& members = frame.node->get_ref<Json::object_t&>();
    const auto [known, added] = frame.keys.try_emplace(k, Member{members.size()});
    if (added) {
      // Appended directly: a lookup by name here would make building an object quadratic.
      members.Json::object_t::Container::emplace_back(k, Json());
    } else {
      // The earlier value is replaced whole, and what repeated inside it goes with it. Each
      // record is struck out at most once, so this stays linear.
      for (std::size_t i = known->second.repeats_begin; i < known->second.repeats_end; ++i) repeated[i].clear();
      repeated.push_back(pointer_to(stack_.size() - 1) + "/" + escape_pointer_token(k));
    }
    known->second.repeats_begin = known->second.repeats_end = repeated.size();
    frame.slot = known->second.position;
    frame.current = &known->second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error.empty()) error = ex.what();
    return false;
  }

 private:
  struct Member {
    std::size_t position;
    // The records of `repeated` made inside this member's latest value.
    std::size_t repeats_begin = 0;
    std::size_t repeats_end = 0;
  };
  struct Frame {
    Json* node;
    std::size_t slot = 0;                          // objects: the member the next value fills
    std::unordered_map<std::string, Member> keys;  // objects: member name -> where it stands
    Member* current = nullptr;                     // objects: the member being filled (nodes are stable)
  };

  void end_value(Frame& frame) {
    if (frame.current != nullptr) frame.current->repeats_end = repeated.size();
  }
  std::size_t max_depth_;
  std::vector<Frame> stack_;

  // The JSON pointer of the container at `depth` (0 is the root's).
  std::string pointer_to(std::size_t depth) const {
    std::string pointer;
    for (std::size_t level = 0; level < depth; ++level) {
      const Frame& frame = stack_[level];
      if (frame.node->is_object())
        pointer += "/" + escape_pointer_token(member_at(*frame.node, frame.slot).first);
      else
        pointer += "/" + std::to_string(frame.node->size() - 1);
    }
    return pointer;
  }

  // Where the next value goes.
  Json* slot() {
    if (stack_.empty()) return &root;
    Frame& frame = stack_.back();
    if (frame.node->is_object()) return &member_at(*frame.node, frame.slot).second;
    frame.node->push_back(Json());
    return &frame.node->back();
  }
  bool put(Json value) {
    *slot() = std::move(value);
    return true;
  }
  bool open(Json container) {
    if (stack_.size() >= max_depth_) {
      error = "nesting deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    Json* target = slot();
    *target = std::move(container);
    stack_.push_back(Frame{target, 0, {}, nullptr});
    return true;
  }
  bool close() {
    end_value(stack_.back());
    stack_.pop_back();
    return true;
  }
};

}  // namespace

Result<CallArgs> parse_call_args(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.max_bytes)
    return failure("the message is larger than " + std::to_string(limits.max_bytes) + " bytes");
  RecordingSax sax(limits.max_depth);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return failure(sax.error.empty() ? "invalid JSON" : sax.error);
  std::erase_if(sax.repeated, [](const std::string& struck) { return struck.empty(); });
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

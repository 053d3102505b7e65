#include "vpn/sparse_document.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

namespace korven::vpn {
namespace {

// The text's characters as the reader takes them, with the place of the next one kept where the
// SAX handler can see it: the reader has just taken the '[' or '{' when a part starts, and the
// ']' or '}' when it ends.
struct TrackedCharacter {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  const char** next;

  reference operator*() const { return *at; }
  TrackedCharacter& operator++() {
    *next = ++at;
    return *this;
  }
  TrackedCharacter operator++(int) {
    TrackedCharacter before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedCharacter& other) const { return at == other.at; }
};

// A placeholder holds where its part stands in the text: offsets of its first character and past
// its last.
Json placeholder(std::uint64_t begin, std::uint64_t end) {
  std::array<std::uint64_t, 2> span{begin, end};
  Json::binary_t::container_type bytes(sizeof span);
  std::memcpy(bytes.data(), span.data(), sizeof span);
  return Json::binary(std::move(bytes));
}

std::string_view placeholder_text(const Json::binary_t& bytes, std::string_view text) {
  std::array<std::uint64_t, 2> span{};
  std::memcpy(span.data(), bytes.data(), sizeof span);
  return text.substr(span[0], span[1] - span[0]);
}

// Builds the tree as nlohmann's own reader does: a later duplicate key wins, in the first one's
// place. A value goes into the innermost open container, which gets nothing else until that
// value is complete, so the places kept for open containers stay valid.
class TreeBuilder {
 public:
  explicit TreeBuilder(Json& root) : root_(root) {}

  void add(Json value) { place(std::move(value)); }
  void key(const std::string& name) { member_ = &(*open_.back())[name]; }
  void open(Json container) { open_.push_back(place(std::move(container))); }
  void close() { open_.pop_back(); }
  std::size_t open_count() const { return open_.size(); }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

// The tree of the document, except for the parts left in the text, whose events are passed over.
class SparseReader : public nlohmann::json_sax<Json> {
 public:
  SparseReader(Json& root, const char* text, const char* const& next, LeftInText left_in_text)
      : builder_(root), text_(text), next_(next), left_in_text_(left_in_text) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(std::move(value)); }

  bool key(string_t& name) override {
    if (skipping()) return true;
    if (builder_.open_count() == 1) root_member_ = name;
    builder_.key(name);
    return true;
  }

  bool start_object(std::size_t) override { return open(/*object=*/true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(/*object=*/false); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return false; }

 private:
  bool skipping() const { return skipped_depth_ > 0; }

  // The value is made only for the tree, not for the (many) values of parts left in the text.
  template <typename Value>
  bool add(Value&& value) {
    if (!skipping()) builder_.add(Json(std::forward<Value>(value)));
    return true;
  }

  // Called with the opening character just read.
  bool open(bool object) {
    if (builder_.open_count() + static_cast<std::size_t>(skipped_depth_) == kMaxNesting) return false;
    if (skipping()) return ++skipped_depth_, true;
    const bool root_is_object = root_is_object_.value_or(object);
    if (left_in_text_(static_cast<int>(builder_.open_count()), root_is_object ? root_member_ : std::string_view())) {
      skipped_depth_ = 1;
      skipped_begin_ = static_cast<std::uint64_t>(next_ - text_) - 1;
      return true;
    }
    if (!root_is_object_) root_is_object_ = object;
    builder_.open(object ? Json::object() : Json::array());
    return true;
  }

  // Called with the closing character just read.
  bool close() {
    if (!skipping()) {
      builder_.close();
      return true;
    }
    if (--skipped_depth_ == 0) builder_.add(placeholder(skipped_begin_, static_cast<std::uint64_t>(next_ - text_)));
    return true;
  }

  TreeBuilder builder_;
  const char* text_;
  const char* const& next_;
  LeftInText left_in_text_;
  std::optional<bool> root_is_object_;
  int skipped_depth_ = 0;
  std::uint64_t skipped_begin_ = 0;
  std::string root_member_;
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An integer the reader takes as one and writes back digit for digit: no fraction or exponent,
// not "-0", and short enough to fit every integer type it may be read into.
bool is_plain_integer(std::string_view token) {
  std::string_view digits = token;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 18) return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return token != "-0";
}

// Copies one JSON value without its layout, when that gives what reading it and writing it
// would: no escapes, fractions or exponents, no duplicate keys. The value is valid JSON (it was
// read once already), so only what could come out differently is checked.
class PlainCopy {
 public:
  PlainCopy(std::string& out, std::string_view text) : out_(out), text_(text) {}

  bool value() {
    skip_space();
    switch (text_[at_]) {
      case '[':
        return list();
      case '{':
        return object();
      case '"':
        return string(nullptr);
      default:
        return scalar();
    }
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && is_json_space(text_[at_])) ++at_;
  }

  // The separator or closing character after a member or element.
  char next_mark() {
    skip_space();
    const char mark = text_[at_++];
    out_ += mark;
    return mark;
  }

  bool list() {
    out_ += text_[at_++];
    skip_space();
    if (text_[at_] == ']') return next_mark(), true;
    do {
      if (!value()) return false;
    } while (next_mark() == ',');
    return true;
  }

  bool object() {
    out_ += text_[at_++];
    skip_space();
    if (text_[at_] == '}') return next_mark(), true;
    std::vector<std::string_view> keys;
    do {
      skip_space();
      std::string_view key;
      if (!string(&key) || std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
      keys.push_back(key);
      next_mark();  // ':'
      if (!value()) return false;
    } while (next_mark() == ',');
    return true;
  }

  bool string(std::string_view* content) {
    const std::size_t close = text_.find_first_of("\"\\", at_ + 1);
    if (close == std::string_view::npos || text_[close] == '\\') return false;
    if (content != nullptr) *content = text_.substr(at_ + 1, close - at_ - 1);
    out_.append(text_.substr(at_, close + 1 - at_));
    at_ = close + 1;
    return true;
  }

  bool scalar() {
    std::size_t end = at_;
    while (end < text_.size() && !is_json_space(text_[end]) && text_[end] != ',' && text_[end] != ']' &&
           text_[end] != '}')
      ++end;
    const std::string_view token = text_.substr(at_, end - at_);
    if (token != "true" && token != "false" && token != "null" && !is_plain_integer(token)) return false;
    out_.append(token);
    at_ = end;
    return true;
  }

  std::string& out_;
  std::string_view text_;
  std::size_t at_ = 0;
};

// Appends to a string: the library's stream output writes scalars through it straight into the
// text being built (its width 0 gives the compact form, and invalid UTF-8 throws as in dump()).
class AppendingBuffer : public std::streambuf {
 public:
  explicit AppendingBuffer(std::string& out) : out_(out) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) out_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    out_.append(text, static_cast<std::size_t>(count));
    return count;
  }

 private:
  std::string& out_;
};

class CompactWriter {
 public:
  CompactWriter(std::string& out, std::string_view text) : out_(out), text_(text), buffer_(out), scalars_(&buffer_) {}

  void write(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object: {
        out_ += '{';
        bool first = true;
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
          if (!first) out_ += ',';
          first = false;
          scalars_ << Json(name);
          out_ += ':';
          write(member);
        }
        out_ += '}';
        return;
      }
      case Json::value_t::array: {
        out_ += '[';
        bool first = true;
        for (const Json& element : value) {
          if (!first) out_ += ',';
          first = false;
          write(element);
        }
        out_ += ']';
        return;
      }
      case Json::value_t::binary:
        write_part(placeholder_text(value.get_binary(), text_));
        return;
      default:
        scalars_ << value;
    }
  }

 private:
  // A part left in the text goes through the reader and writer only when copying it would not
  // give what they give.
  void write_part(std::string_view part) {
    const std::size_t mark = out_.size();
    if (PlainCopy(out_, part).value()) return;
    out_.resize(mark);
    scalars_ << Json::parse(part);
  }

  std::string& out_;
  std::string_view text_;
  AppendingBuffer buffer_;
  std::ostream scalars_;
};

}  // namespace

std::optional<SparseDocument> SparseDocument::read(std::string_view text, LeftInText left_in_text) {
  Json root;
  const char* next = text.data();
  SparseReader reader(root, text.data(), next, left_in_text);
  const TrackedCharacter first{text.data(), &next};
  const TrackedCharacter last{text.data() + text.size(), &next};
  if (!Json::sax_parse(first, last, &reader)) return std::nullopt;
  return SparseDocument(text, std::move(root));
}

const Json& SparseDocument::view(const Json& node, Json& scratch) const {
  if (!node.is_binary()) return node;
  scratch = Json::parse(placeholder_text(node.get_binary(), text_));
  return scratch;
}

void SparseDocument::expand(Json& node) const {
  if (node.is_binary()) node = Json::parse(placeholder_text(node.get_binary(), text_));
}

std::string SparseDocument::compact_text(std::size_t expected) const {
  // A growing string would hold its old and new buffer at once each time it doubles.
  std::string text;
  text.reserve(expected);
  CompactWriter(text, text_).write(root_);
  return text;
}

}  // namespace korven::vpn

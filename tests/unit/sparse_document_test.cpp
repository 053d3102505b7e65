/*
 * Checks a JSON reader that can leave chosen parts of a document as text instead of building them
 * in the tree. A policy is asked with a depth and a root member where a list or object begins, and
 * true leaves that part in the text, with a binary value in its place in the tree. Such a part can
 * be viewed without changing the tree, or expanded there before it is edited, and compact_text
 * joins tree and text again. Whichever policy is used, the written text and the refusals must be
 * the same.
 */
#include <gtest/gtest.h>

#include "vpn/sparse_document.hpp"

namespace korven {
namespace {

using vpn::LeftInText;
using vpn::SparseDocument;

// Texts whose compact form differs from a copy without layout in every way the reader and writer
// can differ: escapes, numbers, duplicate keys, characters outside ASCII.
const char* const kTexts[] = {
    R"({"a": [1, 2, 3], "b": {"c": [ "x" , "y" ]}})",
    R"({"list": ["q\"uote", "back\\slash", "x\/y", "\u00e9", "\u0001", "\ud83d\ude00", "é"]})",
    // Each number a part of its own: one that is not copied must not hide another.
    R"({"a": [0], "b": [-0], "c": [1.0], "d": [1.50], "e": [1e2], "f": [1E+2], "g": [-1e-2],
        "h": [18446744073709551615], "i": [18446744073709551616], "j": [9223372036854775807],
        "k": [-9223372036854775808], "l": [123456789012345678], "m": [1234567890123456789], "n": [-5]})",
    R"({"a": ["q\"uote"], "b": ["x\/y"], "c": ["\u00e9"], "d": {"\u00e9": 1}, "e": {"k": 1, "k": 2}})",
    R"({"dup": {"k": [1], "k": [2], "j": {"a": 1, "a": 2}}, "dup": {"again": true}})",
    R"({"keys": {"q\"k": 1, "\u00e9": {"\u0001": [null, true, false]}, "": {}}})",
    R"({"deep": [[[[[["x"]]]]], [], {}, [{}], [{"a": [[]]}]]})",
    "{\"spaces\":\r\n\t [ 1 ,\n2\t]\r\n}",
    R"([{"root": "is a list"}, [1, {"b": [2]}]])",
    R"("just a string")",
    "{\"del\": [\"\x7f\"], \"raw\": {\"k\x7f\": [\"\xc3\xa9\"]}}",
};

bool nothing(int, std::string_view) { return false; }
bool whole_root(int depth, std::string_view) { return depth >= 0; }
bool below_root(int depth, std::string_view) { return depth >= 1; }
bool deep(int depth, std::string_view) { return depth >= 3; }
// Leaves parts under one root member only, so a single document mixes built and left parts. One
// text has "dup" twice, which also tries a left part replaced by a later one of the same name.
bool one_member(int depth, std::string_view root_member) { return depth >= 1 && root_member == "dup"; }

TEST(SparseDocument, WritesWhatTheFullTreeWrites) {
  for (const LeftInText policy : {nothing, whole_root, below_root, deep, one_member}) {
    for (const char* text : kTexts) {
      const auto document = SparseDocument::read(text, policy);
      ASSERT_TRUE(document.has_value()) << text;
      EXPECT_EQ(document->compact_text(0), Json::parse(text).dump()) << text;
    }
  }
}

TEST(SparseDocument, TellsThePolicyWhereEachPartBegins) {
  // Static, so the lambda can reach it without a capture; since it then outlives the test body, it
  // is cleared before use.
  static std::vector<std::pair<int, std::string>> seen;
  seen.clear();
  const auto record = [](int depth, std::string_view root_member) {
    seen.emplace_back(depth, std::string(root_member));
    return false;
  };
  ASSERT_TRUE(SparseDocument::read(R"({"a": {"b": [1, [2]]}, "c": [{}]})", record).has_value());
  // Only lists and objects are reported, not numbers. The root is depth 0 with no member name;
  // under "a" the object is 1, its list 2 and the inner list 3.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {1, "c"}, {2, "c"},
  };
  EXPECT_EQ(seen, expected);

  seen.clear();
  ASSERT_TRUE(SparseDocument::read(R"([{"a": [1]}])", record).has_value());
  // A list at the root has no member names, so the name stays empty at every depth.
  const std::vector<std::pair<int, std::string>> in_list = {{0, ""}, {1, ""}, {2, ""}};
  EXPECT_EQ(seen, in_list);
}

TEST(SparseDocument, RefusesWhatIsNotOneJsonValue) {
  for (const char* text : {"", " ", "{", R"({"a": [1, 2})", R"([1] x)", R"({"a": 1,})", R"({"a": [01]})",
                           "{\"a\": [\"\xff\"]}", R"({"a": ["\ud800"]})",
                           R"({"a": ["un)"
                           "\n"
                           R"(escaped"]})"}) {
    EXPECT_FALSE(SparseDocument::read(text, below_root).has_value()) << text;
    EXPECT_FALSE(SparseDocument::read(text, nothing).has_value()) << text;
  }
}

TEST(SparseDocument, ReadsNestingUpToTheLimitInTheTreeAndInTheText) {
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  for (const LeftInText policy : {nothing, below_root, deep}) {
    EXPECT_TRUE(SparseDocument::read(nested(vpn::kMaxNesting), policy).has_value());
    EXPECT_FALSE(SparseDocument::read(nested(vpn::kMaxNesting + 1), policy).has_value());
  }
}

TEST(SparseDocument, ViewsAndExpandsALeftPart) {
  auto document = SparseDocument::read(R"({"outer": {"list": [ "a", "b" ], "n": 1}})", below_root);
  ASSERT_TRUE(document.has_value());
  Json& outer = document->root()["outer"];
  EXPECT_TRUE(outer.is_binary());

  Json scratch;
  const Json& seen = document->view(outer, scratch);
  EXPECT_EQ(seen, Json::parse(R"({"list": ["a", "b"], "n": 1})"));
  EXPECT_TRUE(outer.is_binary()) << "viewing leaves the part in the text";

  // A left part is a binary value with no members to reach, so it has to be expanded in place
  // before the push_back below. The written text must then come from the changed tree and not from
  // the original text.
  document->expand(outer);
  outer["list"].push_back("c");
  EXPECT_EQ(document->compact_text(0), R"({"outer":{"list":["a","b","c"],"n":1}})");

  Json plain = 5;
  EXPECT_EQ(&document->view(plain, scratch), &plain) << "a value in the tree is its own view";
}

}  // namespace
}  // namespace korven

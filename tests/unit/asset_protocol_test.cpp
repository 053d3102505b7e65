// Asset resolution and answers over a small table stored as the Windows build packs the page;
// the same table runs on Linux and under wine. The brotli streams of the Linux build:
// asset_brotli_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_key.hpp"
#include "assets/asset_protocol.hpp"
#include "assets/content_security_policy.hpp"

namespace korven::assets {
namespace {

std::vector<unsigned char> stored(const std::string& text) { return {text.begin(), text.end()}; }

class AssetTableTest : public ::testing::Test {
 protected:
  static constexpr AssetEncoding kStored = AssetEncoding::Identity;
  std::vector<unsigned char> page_ = stored("<!doctype html><div id=root></div>");
  std::vector<unsigned char> script_ = stored("console.log('main')");
  std::vector<unsigned char> style_ = stored("body{}");
  std::vector<unsigned char> about_ = stored("<p>about</p>");
  std::vector<unsigned char> docs_ = stored("<p>docs</p>");
  std::vector<unsigned char> dotted_ = stored("dotted");
  // Not a brotli stream: corrupt where brotli is decoded, undecodable where it is not.
  const unsigned char corrupt_[4] = {0xff, 0x00, 0x13, 0x37};
  std::vector<EmbeddedAsset> table_{
      {"/index.html", page_, kStored},
      {"/assets/index-AbC.js", script_, kStored},
      {"/assets/index-AbC.css", style_, kStored},
      {"/about.html", about_, kStored},
      {"/docs/index.html", docs_, kStored},
      {"/./x.js", dotted_, kStored},
      {"/empty.txt", {}, kStored},
      {"/broken.js", corrupt_, AssetEncoding::Brotli},
  };
};

TEST_F(AssetTableTest, ResolvesRequestsByTheFallbackOrder) {
  struct Case {
    const char* url;
    const char* body;
    const char* content_type;
    bool policy;
  };
  const Case cases[] = {
      {"korven://localhost", "<!doctype html><div id=root></div>", "text/html", true},
      {"korven://localhost/", "<!doctype html><div id=root></div>", "text/html", true},
      {"", "<!doctype html><div id=root></div>", "text/html", true},
      {"/index.html", "<!doctype html><div id=root></div>", "text/html", true},
      {"korven://localhost/assets/index-AbC.js?x#y", "console.log('main')", "text/javascript", false},
      {"/assets/index-AbC.js#frag?not-a-query", "console.log('main')", "text/javascript", false},
      {"/assets/index-AbC.css", "body{}", "text/css", false},
      {"/assets/index-AbC.css/", "body{}", "text/css", false},  // one trailing "/" is dropped
      {"/assets%2Findex-AbC.js", "console.log('main')", "text/javascript", false},
      {"/assets\\index-AbC.js", "console.log('main')", "text/javascript", false},
      {"//assets//index-AbC.js", "console.log('main')", "text/javascript", false},
      {"/about", "<p>about</p>", "text/html", true},  // key + ".html"
      {"/docs/", "<p>docs</p>", "text/html", true},   // key + "/index.html"
      {"/settings", "<!doctype html><div id=root></div>", "text/html", true},
      {"/../%2Fetc", "<!doctype html><div id=root></div>", "text/html", true},
      {"/assets/../index.html", "<!doctype html><div id=root></div>", "text/html", true},
      {"/./x.js", "dotted", "text/javascript", false},  // "." is kept, never resolved
      {"/x.js", "<!doctype html><div id=root></div>", "text/javascript", true},
      {"https://elsewhere.example/assets/index-AbC.js", "<!doctype html><div id=root></div>", "text/html", true},
      {"korven://localhostile/assets/index-AbC.js", "<!doctype html><div id=root></div>", "text/html", true},
      {"/%zz%00", "<!doctype html><div id=root></div>", "text/html", true},
      {"/%2", "<!doctype html><div id=root></div>", "text/html", true},
      {"/empty.txt", "", "text/plain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto response = answer_asset_request(c.url, table_);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, c.body);
    EXPECT_EQ(response->content_type, c.content_type);
    EXPECT_EQ(response->content_security_policy.has_value(), c.policy);
    if (c.policy) {
      EXPECT_EQ(*response->content_security_policy, page_policy());
    }
  }
}

TEST_F(AssetTableTest, FailsWithoutAPageOrOnACorruptStream) {
  auto corrupt = answer_asset_request("/broken.js", table_);
  ASSERT_FALSE(corrupt);
  EXPECT_NE(corrupt.error().find("/broken.js"), std::string::npos);

  const std::vector<EmbeddedAsset> no_page{{"/assets/index-AbC.js", script_, kStored}};
  EXPECT_FALSE(answer_asset_request("/", no_page));
  EXPECT_TRUE(answer_asset_request("/assets/index-AbC.js", no_page));
}

TEST_F(AssetTableTest, AnswersCarryTheTypeTheOriginAndForPagesThePolicy) {
  auto page = answer_asset_request("korven://localhost/", table_);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(header_block(*page),
            "Content-Type: text/html\r\n"
            "Access-Control-Allow-Origin: korven://localhost\r\n"
            "Content-Security-Policy: " +
                page_policy() + "\r\n");
  auto script = answer_asset_request("korven://localhost/assets/index-AbC.js", table_);
  ASSERT_TRUE(script) << script.error();
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Content-Type", "text/javascript"}, {"Access-Control-Allow-Origin", "korven://localhost"}};
  EXPECT_EQ(response_headers(*script), expected);
}

TEST(AssetKey, KeepsDotComponentsAndDecodesOnce) {
  EXPECT_EQ(asset_key(""), "/index.html");
  EXPECT_EQ(asset_key("a/./b/../c"), "/a/./b/../c");
  EXPECT_EQ(asset_key("a\\b//c"), "/a/b/c");
  EXPECT_EQ(request_path("/%252F"), "%2F");
  EXPECT_EQ(request_path("/%D0%BF%D1%83%D1%82%D1%8C"), "путь");
  // Each byte that starts no well-formed UTF-8 sequence becomes U+FFFD.
  const std::pair<const char*, const char*> repaired[] = {
      {"/%FF", "\xEF\xBF\xBD"},
      {"/a%C0%AFb",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},                                                   // overlong "/"
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"/%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%E2%82", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
      {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [url, path] : repaired) EXPECT_EQ(request_path(url), path) << url;
  // A broken escape or "%00" leaves the path as it was sent.
  EXPECT_EQ(request_path("/a%zzb"), "a%zzb");
  EXPECT_EQ(request_path("/a%00b"), "a%00b");
  EXPECT_EQ(request_path("/a%4"), "a%4");
}

TEST(ContentType, FollowsTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.svg", "image/svg+xml"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"a.woff2", "font/woff2"},
      {"a.png", "image/png"},
      {"settings", "text/html"},
      {"a.b/c", "text/html"},
      {"a.unknownext", "text/html"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace korven::assets

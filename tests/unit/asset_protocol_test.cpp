// Asset resolution over a small table compressed here the way the build packs the page.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_key.hpp"
#include "assets/asset_protocol.hpp"
#include "assets/content_security_policy.hpp"

namespace korven::assets {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class AssetTableTest : public ::testing::Test {
 protected:
  std::vector<unsigned char> page_ = compress("<!doctype html><div id=root></div>");
  std::vector<unsigned char> script_ = compress("console.log('main')");
  std::vector<unsigned char> style_ = compress("body{}");
  std::vector<unsigned char> about_ = compress("<p>about</p>");
  std::vector<unsigned char> docs_ = compress("<p>docs</p>");
  std::vector<unsigned char> dotted_ = compress("dotted");
  const unsigned char corrupt_[4] = {0xff, 0x00, 0x13, 0x37};
  std::vector<EmbeddedAsset> table_{
      {"/index.html", page_},          {"/assets/index-AbC.js", script_},
      {"/assets/index-AbC.css", style_}, {"/about.html", about_},
      {"/docs/index.html", docs_},      {"/./x.js", dotted_},
      {"/broken.js", corrupt_},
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
      {"/about", "<p>about</p>", "text/html", true},          // key + ".html"
      {"/docs/", "<p>docs</p>", "text/html", true},           // key + "/index.html"
      {"/settings", "<!doctype html><div id=root></div>", "text/html", true},
      {"/../%2Fetc", "<!doctype html><div id=root></div>", "text/html", true},
      {"/assets/../index.html", "<!doctype html><div id=root></div>", "text/html", true},
      {"/./x.js", "dotted", "text/javascript", false},       // "." is kept, never resolved
      {"/x.js", "<!doctype html><div id=root></div>", "text/javascript", true},
      {"https://elsewhere.example/assets/index-AbC.js", "<!doctype html><div id=root></div>", "text/html", true},
      {"korven://localhostile/assets/index-AbC.js", "<!doctype html><div id=root></div>", "text/html", true},
      {"/%zz%00", "<!doctype html><div id=root></div>", "text/html", true},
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

  const std::vector<EmbeddedAsset> no_page{{"/assets/index-AbC.js", script_}};
  EXPECT_FALSE(answer_asset_request("/", no_page));
  EXPECT_TRUE(answer_asset_request("/assets/index-AbC.js", no_page));
}

TEST(AssetKey, KeepsDotComponentsAndDecodesOnce) {
  EXPECT_EQ(asset_key(""), "/index.html");
  EXPECT_EQ(asset_key("a/./b/../c"), "/a/./b/../c");
  EXPECT_EQ(asset_key("a\\b//c"), "/a/b/c");
  EXPECT_EQ(request_path("/%252F"), "%2F");
  EXPECT_EQ(request_path("/%D0%BF%D1%83%D1%82%D1%8C"), "путь");
  EXPECT_EQ(request_path("/%FF"), "\xEF\xBF\xBD");  // invalid UTF-8 becomes U+FFFD
}

TEST(ContentType, FollowsTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html"}, {"a.mjs", "text/javascript"}, {"a.json", "application/json"},
      {"a.svg", "image/svg+xml"},  {"favicon.ico", "image/vnd.microsoft.icon"},
      {"a.woff2", "font/woff2"},   {"a.png", "image/png"},   {"settings", "text/html"},
      {"a.b/c", "text/html"},      {"a.unknownext", "text/html"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace korven::assets

// The Linux build's brotli-packed assets: a stream decodes to its text, a broken one fails
// naming the asset.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_protocol.hpp"
#include "assets/brotli.hpp"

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

TEST(BrotliAssets, DecodeToTheirTextAndFailOnBrokenStreams) {
  const std::vector<unsigned char> page = compress("<!doctype html><div id=root></div>");
  const std::vector<unsigned char> script = compress("console.log('main')");
  std::vector<unsigned char> cut = script;
  cut.resize(cut.size() / 2);
  std::vector<unsigned char> trailing = script;
  trailing.push_back(0);
  const std::vector<EmbeddedAsset> table{
      {"/index.html", page}, {"/main.js", script}, {"/cut.js", cut}, {"/trailing.js", trailing}};

  auto answer = answer_asset_request("korven://localhost/main.js", table);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->body, "console.log('main')");
  EXPECT_EQ(answer_asset_request("korven://localhost/", table)->body, "<!doctype html><div id=root></div>");
  for (const char* broken : {"/cut.js", "/trailing.js"}) {
    auto failed = answer_asset_request(broken, table);
    ASSERT_FALSE(failed) << broken;
    EXPECT_NE(failed.error().find(broken), std::string::npos) << failed.error();
  }
  EXPECT_FALSE(brotli_decompress({}));
}

}  // namespace
}  // namespace korven::assets

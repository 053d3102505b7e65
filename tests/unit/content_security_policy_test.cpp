#include <gtest/gtest.h>

#include <string>

#include "build_settings.hpp"
#include "assets/content_security_policy.hpp"

namespace korven::assets {
namespace {

constexpr const char* kEmptyDigest = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

TEST(ContentSecurityPolicy, HashSourceIsTheBase64Sha256OfTheScriptText) {
  EXPECT_EQ(script_hash_source(""), kEmptyDigest);
  EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(std::string(kEmptyDigest).size(), 53u);
}

TEST(ContentSecurityPolicy, AppendsHashesToScriptSrcKeepingOrder) {
  const std::string hashes[] = {"'sha256-A'", "'sha256-B'"};
  struct Case {
    const char* configured;
    const char* built;
  };
  const Case cases[] = {
      {"default-src 'self'; script-src 'self' 'unsafe-inline'; img-src data:",
       "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-A' 'sha256-B'; img-src data:"},
      // 'self' is added in front when missing; white space and empty directives are tidied
      {"  script-src\t'unsafe-inline'  ;;default-src   'none' ",
       "script-src 'self' 'unsafe-inline' 'sha256-A' 'sha256-B'; default-src 'none'"},
      // no script-src at all: one is made
      {"default-src 'self'", "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'"},
      {"", "script-src 'self' 'sha256-A' 'sha256-B'"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_policy(c.configured, hashes), c.built) << c.configured;
  EXPECT_EQ(build_policy("default-src  'self' ;img-src data:", {}), "default-src 'self'; img-src data:");
}

TEST(ContentSecurityPolicy, PagePolicyCarriesTheSettingsAndForbidsFrames) {
  const std::string service = origin_of(build_settings::api_base_url);
  const std::string expected =
      "default-src 'self'; connect-src 'self' " + service + " https://* wss://*; script-src 'self' 'unsafe-inline' " +
      kEmptyDigest + "; style-src 'self' 'unsafe-inline' " + std::string(build_settings::font_css_origin) +
      "; img-src 'self' data: https://*; font-src 'self' " + std::string(build_settings::font_file_origin) +
      "; frame-src 'none'";
  EXPECT_EQ(page_policy(), expected);
}

TEST(ContentSecurityPolicy, OriginOfAUrl) {
  EXPECT_EQ(origin_of("https://api.korven.invalid:8443/api/v1"), "https://api.korven.invalid:8443");
  EXPECT_EQ(origin_of("http://127.0.0.1:8787"), "http://127.0.0.1:8787");
  EXPECT_EQ(origin_of("https://host?q"), "https://host");
  EXPECT_EQ(origin_of("not a url"), "");
}

}  // namespace
}  // namespace korven::assets

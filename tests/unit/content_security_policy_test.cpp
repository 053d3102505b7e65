#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/content_security_policy.hpp"
#include "build_settings.hpp"

namespace korven::assets {
namespace {

constexpr const char* kEmptyDigest = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

TEST(ContentSecurityPolicy, HashSourceIsTheBase64Sha256OfTheScriptText) {
  EXPECT_EQ(script_hash_source(""), kEmptyDigest);
  EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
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

// Directive name to its sources, read the way a browser splits a policy.
std::map<std::string, std::vector<std::string>> directives_of(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> directives;
  std::istringstream parts(policy);
  for (std::string part; std::getline(parts, part, ';');) {
    std::istringstream words(part);
    std::string name;
    if (!(words >> name)) continue;
    EXPECT_FALSE(directives.contains(name)) << "directive given twice: " << name;
    auto& sources = directives[name];
    for (std::string source; words >> source;) sources.push_back(source);
  }
  return directives;
}

TEST(ContentSecurityPolicy, PagePolicyAllowsTheServiceAndFontsAndNothingFramed) {
  using ::testing::Contains;
  using ::testing::ElementsAre;
  using ::testing::Not;
  const auto directives = directives_of(page_policy());
  EXPECT_THAT(directives.at("default-src"), ElementsAre("'self'"));
  EXPECT_THAT(directives.at("frame-src"), ElementsAre("'none'"));
  EXPECT_THAT(directives.at("connect-src"), Contains(origin_of(build_settings::api_base_url)));
  EXPECT_THAT(directives.at("script-src"), Contains(kEmptyDigest));
  EXPECT_THAT(directives.at("style-src"), Contains(std::string(build_settings::font_css_origin)));
  EXPECT_THAT(directives.at("font-src"), Contains(std::string(build_settings::font_file_origin)));
  for (const auto& [name, sources] : directives) {
    EXPECT_THAT(sources, Not(Contains("*"))) << name;
    EXPECT_THAT(sources, Not(Contains("'unsafe-eval'"))) << name;
  }
}

TEST(ContentSecurityPolicy, OriginOfAUrl) {
  EXPECT_EQ(origin_of("https://api.korven.invalid:8443/api/v1"), "https://api.korven.invalid:8443");
  EXPECT_EQ(origin_of("http://127.0.0.1:8787"), "http://127.0.0.1:8787");
  EXPECT_EQ(origin_of("https://host?q"), "https://host");
  EXPECT_EQ(origin_of("not a url"), "");
  EXPECT_EQ(origin_of("http://[::1]:8787/api"), "http://[::1]:8787");
  EXPECT_EQ(origin_of("https://user:secret@host/x"), "https://host");
  EXPECT_EQ(origin_of("file:///etc/passwd"), "");
}

}  // namespace
}  // namespace korven::assets

/*
 * Sorts command-line arguments into a start mode and a list of links, in the order given; repeated
 * links are all kept.
 */
#include "app/launch_request.hpp"

#include <algorithm>
#include <cctype>

namespace korven::app {
namespace {

constexpr std::string_view kLinkScheme = "vless://";

bool is_vless_link(std::string_view argument) {
  // A bare scheme is no link, and the size check also keeps std::equal, which reads eight
  // characters, inside the argument.
  if (argument.size() <= kLinkScheme.size()) return false;
  return std::equal(kLinkScheme.begin(), kLinkScheme.end(), argument.begin(),
                    [](char wanted, char given) { return wanted == std::tolower(static_cast<unsigned char>(given)); });
}

}  // namespace

shell::LaunchRequest read_launch_request(std::span<const std::string> args) {
  shell::LaunchRequest request;
  for (const std::string& argument : args) {
    if (argument == kBackgroundOption)
      request.mode = shell::StartMode::Background;
    else if (is_vless_link(argument))
      request.links.push_back(argument);
  }
  return request;
}

}  // namespace korven::app

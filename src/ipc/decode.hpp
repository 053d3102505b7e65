#pragma once
// Conversions from JSON argument values to the commands' types. Errors describe the mismatch
// the way the page's developers know from serde: "invalid type: integer `5`, expected a string".
#include <string>
#include <utility>
#include <vector>

#include "ipc/call_args.hpp"
#include "net/fetch_api.hpp"
#include "vpn/vpn_config.hpp"

namespace korven::ipc {

using net::HeaderList;

std::string describe_value(const Json& value);

Result<std::string> decode_text(const CallArgs& value);
Result<bool> decode_flag(const CallArgs& value);
// An object whose values are all texts, in the order given.
Result<HeaderList> decode_text_map(const CallArgs& value);
// An object with the seven keys (others ignored, none twice) or an array of the seven values.
Result<vpn::VpnConfig> decode_vpn_config(const CallArgs& value);

}  // namespace korven::ipc

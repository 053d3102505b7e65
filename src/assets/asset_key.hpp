#pragma once
// From a request URL to the key of an embedded asset, and the content type of a path.
#include <string>
#include <string_view>

namespace korven::assets {

// The decoded path of a request under the page's origin, without its leading "/"; an empty
// text for the bare origin, "/" or a URL of another origin. Query and fragment are ignored.
std::string request_path(std::string_view url);

// The asset key of a request path: components joined with "/" behind a leading "/". "." and
// ".." are kept as they are (there is no file system behind the keys); "" means "/index.html".
std::string asset_key(std::string_view path);

// The content type by the extension of the path's last component; "text/html" without one.
std::string_view content_type_for(std::string_view path);

}  // namespace korven::assets

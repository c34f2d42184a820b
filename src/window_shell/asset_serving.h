#pragma once
// How a request of the "app" scheme maps onto the asset provider: the key it looks up and the
// content type it answers with.
#include <string>
#include <string_view>

namespace orvessa {

// Percent-decodes the path; an empty path (or "/") means "index.html"; one leading "/" is put in
// front. "/assets/a%20b.js" -> "/assets/a b.js". A malformed escape is kept as it stands.
std::string asset_key_for_path(std::string_view request_path);

// From the key's extension; "application/octet-stream" for an unknown one.
std::string_view content_type_for_key(std::string_view key);

}  // namespace orvessa

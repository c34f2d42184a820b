// The app origin test that guards the bridge and navigation, and the scheme's asset keys.
#include "window_shell/app_origin.h"

#include <gtest/gtest.h>

#include "window_shell/asset_serving.h"

namespace orvessa {
namespace {

// The scheme and host compare without regard to case, and a query straight after the host is
// accepted. A host suffix, a port, userinfo, a different host, an empty host or another scheme
// each make the origin foreign.
TEST(AppOrigin, AcceptsOnlyTheAppsOwnOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost/index.html", true},
      {"app://localhost/", true},
      {"app://localhost", true},
      {"APP://LOCALHOST/index.html", true},
      {"app://localhost?x", true},
      {"app://localhost.evil.example/index.html", false},
      {"app://localhost:8080/index.html", false},
      {"app://localhost@evil/index.html", false},
      {"app://other/index.html", false},
      {"app:///index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_app_origin_uri(uri), expected) << uri;
  // `app_page_uri` joins the page to the origin with exactly one slash, whether or not the page
  // starts with one.
  EXPECT_EQ(app_page_uri("index.html"), "app://localhost/index.html");
  EXPECT_EQ(app_page_uri("/index.html"), "app://localhost/index.html");
}

// Empty and "/" both map to "/index.html", and a missing leading slash is added. A percent escape
// is decoded, so "%2F" yields a second slash. A malformed or truncated escape is kept as literal
// text.
TEST(AssetServing, MapsRequestPathsToKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"/assets/index-D5Me-M5B.js", "/assets/index-D5Me-M5B.js"},
      {"/assets/a%20b.css", "/assets/a b.css"},
      {"/%2Findex.html", "//index.html"},
      {"/bad%zzescape", "/bad%zzescape"},
      {"/trailing%2", "/trailing%2"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_for_path(path), key) << path;
}

// The type follows the extension of the last path segment only, so a dot in a folder name such as
// "assets.d" gives the octet-stream fallback.
TEST(AssetServing, NamesContentTypesByExtension) {
  EXPECT_EQ(content_type_for_key("/index.html"), "text/html");
  EXPECT_EQ(content_type_for_key("/assets/index-D5Me-M5B.js"), "text/javascript");
  EXPECT_EQ(content_type_for_key("/assets/index-BXh1OA-V.css"), "text/css");
  EXPECT_EQ(content_type_for_key("/orvessa.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for_key("/assets.d/file"), "application/octet-stream");
  EXPECT_EQ(content_type_for_key("/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace orvessa

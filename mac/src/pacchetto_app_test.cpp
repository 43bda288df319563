/*
 * Checks EseguibileDiApp against a table of paths, each paired with the bundle and executable name
 * it should yield, or with null where no bundle is expected; the loop runs every row, and
 * SCOPED_TRACE tags any failure with the path that caused it.
 */
#include "pacchetto_app.h"

#include <gtest/gtest.h>

namespace mac {
namespace {

TEST(EseguibileDiApp, FindsTheBundleWhoseMainFolderHoldsTheExecutable) {
  struct Caso {
    const char* percorso;
    const char* pacchetto;  // null: no bundle
    const char* nome;
  } casi[] = {
      {"/Applications/zoom.us.app/Contents/MacOS/zoom.us", "/Applications/zoom.us.app", "zoom.us"},
      // A helper application inside Zoom is its own bundle, with its own identifier.
      {"/Applications/zoom.us.app/Contents/Frameworks/cpthost.app/Contents/MacOS/CptHost",
       "/Applications/zoom.us.app/Contents/Frameworks/cpthost.app", "CptHost"},
      // Moved aside by Gatekeeper's translocation: still a bundle.
      {"/private/var/folders/x/T/AppTranslocation/AB/d/zoom.us.app/Contents/MacOS/zoom.us",
       "/private/var/folders/x/T/AppTranslocation/AB/d/zoom.us.app", "zoom.us"},
      {"/Applications/Name With Spaces.app/Contents/MacOS/Name", "/Applications/Name With Spaces.app",
       "Name"},
      {"/usr/bin/zsh", nullptr, nullptr},
      {"/Applications/zoom.us.app/Contents/Frameworks/zoom.us", nullptr, nullptr},
      {"/Applications/zoom.us.app/Contents/MacOS/helpers/tool", nullptr, nullptr},
      {"/Applications/zoom.us.app/Contents/MacOS/", nullptr, nullptr},
      {"/System/Library/Services/Servizio.xpc/Contents/MacOS/Servizio", nullptr, nullptr},
      {"/Applications/.app/Contents/MacOS/x", nullptr, nullptr},
      {"zoom.us.app/Contents/MacOS/zoom.us", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.percorso);
    const auto e = EseguibileDiApp(c.percorso);
    // Rows that expect no bundle check only that the result is absent, and skip the field
    // comparisons.
    if (c.pacchetto == nullptr) {
      EXPECT_FALSE(e.has_value());
      continue;
    }
    // ASSERT rather than EXPECT: a missing result ends the test here, before e-> would read an
    // empty optional.
    ASSERT_TRUE(e.has_value());
    // string_view and const char* compare by content, so the expected text must match the slice
    // exactly, with no slash after ".app".
    EXPECT_EQ(e->pacchetto, c.pacchetto);
    EXPECT_EQ(e->nome, c.nome);
  }
}

}  // namespace
}  // namespace mac

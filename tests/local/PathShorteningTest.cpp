// SPDX-License-Identifier: GPL-3.0-or-later
// Shortening a path for the path box, with a fixed measure: every character
// is 10 pixels wide.
#include <gtest/gtest.h>

#include "PathShortening.h"
#include "QtPrinters.h"

namespace {

using telefilo::DropFirstFolder;
using telefilo::ShortenPathForWidth;

// A fixed width per character makes every expected result something you can work out by hand.
int TenPerCharacter(const QString& text) { return static_cast<int>(text.size()) * 10; }

struct ShortenCase {
  const char* what;
  const char* path;
  int maxWidth;
  const char* expected;
};

const char kExample[] = "/Documents and Settings/User/My Documents";  // 41 characters

// Tracing kExample. 410 px fits as it is. At 400, the first folder is dropped, giving
// "/.../User/My Documents": 22 characters, 220 px. That fits 400 but not 210, so at 210 User also
// goes, giving 17 characters, 170 px. At 160 the root goes too: ".../My Documents" is 16
// characters, 160 px. At 150 only the 12-character name is left. The name is never cut, even when
// it still does not fit.
const ShortenCase kCases[] = {
    {"fits: untouched", kExample, 410, kExample},
    {"first folder dropped", kExample, 400, "/.../User/My Documents"},
    {"second folder dropped", kExample, 210, "/.../My Documents"},
    {"the root goes", kExample, 160, ".../My Documents"},
    {"only the name is left", kExample, 150, "My Documents"},
    {"a name that never fits stays whole", kExample, 20, "My Documents"},
    {"short path untouched", "/home/ann", 90, "/home/ann"},
    {"the root fits", "/", 10, "/"},
    {"the root that does not fit is empty", "/", 5, ""},
    {"a name without folders", "name", 10, "name"},
};

TEST(PathShorteningTest, DropsLeadingFoldersUntilThePathFits) {
  for (const ShortenCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShortenPathForWidth(QString::fromUtf8(c.path), TenPerCharacter, c.maxWidth),
              QString::fromUtf8(c.expected));
  }
}

// Each call drops one folder. The first call replaces the first folder with "...". Later calls
// drop the folder after "/.../". When nothing is left but the root, the ellipsis or a bare name,
// the result is empty.
TEST(PathShorteningTest, EachStepDropsOneFolder) {
  struct Step {
    const char* before;
    const char* after;
  };
  const Step steps[] = {
      {"/", ""},
      {"/a/b/c/", "/.../b/c/"},
      {"/.../b/c/", "/.../c/"},
      {"/.../c/", "/.../"},
      {".../", ""},
      {"a/", ".../"},
      {"a", ""},
  };
  for (const Step& step : steps) {
    QString folder = QString::fromUtf8(step.before);
    DropFirstFolder(folder);
    EXPECT_EQ(folder, QString::fromUtf8(step.after)) << step.before;
  }
}

}  // namespace

// The desktop's scheme handlers: Exec lines split as the desktop entry format says, the default
// handler found in a user's own XDG folders, and the URL handed over as one argument.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/ui/desktop_scheme_handlers.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

// The tests check how a command line is split into words, how its field codes are replaced, and
// how a URL reaches the program registered for its scheme. The last one writes a desktop entry and
// a list of defaults into a temporary folder, points the XDG variables there before any lookup,
// and opens a URL through the shared registry. The launched shell writes its argument to a file,
// which the test polls and compares.
TEST(DesktopSchemeHandlers, ExecLinesSplitIntoWords) {
  struct Case {
    std::string exec;
    std::optional<std::vector<std::string>> words;
  };
  const std::vector<Case> cases = {
      {"partner %u", std::vector<std::string>{"partner", "%u"}},
      {"\"/opt/my apps/partner\" --settings \"a \\\"b\\\"\" %U", std::vector<std::string>{"/opt/my apps/partner", "--settings", "a \"b\"", "%U"}},
      {"  spaced   out  ", std::vector<std::string>{"spaced", "out"}},
      {"\"unterminated", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(splitDesktopExec(c.exec), c.words) << c.exec;

  // The %c becomes empty text but its word stays, the %i standing alone vanishes, and %% turns
  // into one percent sign. The URL keeps its space within a single argument.
  DesktopApplication app{"x.desktop", {"prog", "--name=%c", "%i", "100%%", "%u"}};
  EXPECT_EQ(desktopCommandForURL(app, "a://b c"), (std::vector<std::string>{"prog", "--name=", "100%", "a://b c"}));
  DesktopApplication noField{"x.desktop", {"prog"}};
  EXPECT_EQ(desktopCommandForURL(noField, "a://b"), (std::vector<std::string>{"prog", "a://b"}));
}

TEST(DesktopSchemeHandlers, TheUsersDefaultHandlerGetsTheURL) {
  testsupport::TemporaryFolder home;
  std::filesystem::create_directories(home / "data/applications");
  std::filesystem::create_directories(home / "config");
  const auto written = home / "written.txt";
  // The shell gets the URL as $1, with sh filling $0, and prints it to the file. The doubled
  // percent sign survives field expansion as one. The entry lists just the scheme "other", so
  // "catchme" must be found through mimeapps.list. The temporary stream closes at the end of the
  // statement, so the file is complete before the lookups.
  std::ofstream(home / "data/applications/catcher.desktop")
      << "[Desktop Entry]\nType=Application\nName=Catcher\nExec=/bin/sh -c \"printf '%%s' \\\"\\$1\\\" > '" << written.string()
      << "'\" sh %u\nMimeType=x-scheme-handler/other;\n";
  std::ofstream(home / "config/mimeapps.list") << "[Default Applications]\nx-scheme-handler/catchme=catcher.desktop\n";
  const char* oldData = getenv("XDG_DATA_HOME");
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  // The values are copied because setenv may invalidate what getenv returned. The old pointers
  // then serve only to tell an unset variable from an empty one.
  const std::string savedData = oldData ? oldData : "", savedConfig = oldConfig ? oldConfig : "";
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

  EXPECT_TRUE(desktopHandlerForScheme("catchme"));
  EXPECT_TRUE(desktopHandlerForScheme("other"));  // listed by the entry itself
  EXPECT_FALSE(desktopHandlerForScheme("nobodys"));
  auto& registry = URLSchemeRegistry::shared();
  EXPECT_TRUE(registry.canOpenURL("catchme://x"));
  EXPECT_FALSE(registry.canOpenURL("nobodys://x"));
  // Quotes, a command substitution, a space and a semicolon would all change the text if a shell
  // ever parsed the URL as code.
  const std::string url = "catchme://host/path?a=1&b='$(touch nothing)' ;x";
  ASSERT_TRUE(registry.openURL(url));
  // The handler runs as a separate process, so the test polls for up to 500 times 10 ms, or five
  // seconds. It waits for the full size because the shell creates the file before printf fills it.
  for (int i = 0; i < 500 && !(std::filesystem::exists(written) && std::filesystem::file_size(written) == url.size()); ++i) usleep(10000);
  std::ifstream in(written);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, url);
  EXPECT_FALSE(std::filesystem::exists("nothing"));

  if (oldData) setenv("XDG_DATA_HOME", savedData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (oldConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

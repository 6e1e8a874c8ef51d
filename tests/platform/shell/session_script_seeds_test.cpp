// The session-script fuzz target's seeds: each parses whole, and together they reach every action
// the parser's table names, so the target starts from every kind of line (a seed that stops at a
// bad line reaches none of the lines after it).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/shell/session_script.hpp"

namespace platform {
namespace {

TEST(SessionScriptSeedsTest, EverySeedParsesAndTogetherTheyReachEveryAction) {
  const std::filesystem::path folder = std::filesystem::path(VURN_SOURCE_DIR) / "tests/fixtures/shell/session_script";
  // A seed that shows a refusal on purpose.
  const std::set<std::string> refused = {"bad_numbers"};
  std::set<ScriptAction::Kind> reached;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const auto actions = readSessionScript(entry.path().string());
    if (refused.count(name)) {
      EXPECT_FALSE(actions.ok()) << name;
      continue;
    }
    ASSERT_TRUE(actions.ok()) << name << ": " << actions.error().description;
    for (const ScriptAction& action : *actions) reached.insert(action.kind);
  }
  for (const ScriptActionKeyword& keyword : sessionScriptKeywords()) {
    EXPECT_TRUE(reached.count(keyword.kind)) << "no seed has a \"" << keyword.keyword << "\" line";
  }
}

}  // namespace
}  // namespace platform

// The launch's moments: when the first picture, the map's tiles and its settled labels came, from
// the refreshes the program sees; the process's start that they count from; the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/shell/start_times.hpp"

namespace platform {
namespace {

// This must be the same moment as the one SetUp puts into the environment: a refresh at kStart +
// 0.2 is then reported as 200.0 milliseconds.
constexpr double kStart = 1000;

class StartTimesTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VURN_STARTED_AT", "1000", 1); }
  // The variable belongs to the whole process, so it is taken out again before other tests run.
  void TearDown() override { ::unsetenv("VURN_STARTED_AT"); }
};

// One refresh as the program reports it, with its time in seconds after the start. In the cases,
// presented stands still while nothing new is drawn.
struct Refresh {
  double afterStart;
  int tiles, labels;
  uint64_t presented;
};

TEST_F(StartTimesTest, MomentsComeFromTheRefreshes) {
  struct Case {
    const char* name;
    std::vector<Refresh> refreshes;
    const char* summary;
  };
  // Settled is the time of the last change, reported once half a second has passed without
  // another. In the second case that is 0.9: at 1.3 only 0.4 has passed, at 1.5 it is 0.6. In the
  // third, the change at 0.75 breaks a quiet of 0.45 and the count begins again, ending at 1.25.
  const Case cases[] = {
      {"nothing drawn yet: the first picture only", {{0.2, 0, 0, 0}, {0.3, 0, 0, 0}}, "picture 200.0"},
      {"tiles, then labels fading in until 0.9, then quiet",
       {{0.2, 0, 0, 0}, {0.25, 9, 0, 1}, {0.3, 9, 4, 2}, {0.9, 9, 12, 3}, {1.3, 9, 12, 3}, {1.5, 9, 12, 3}},
       "picture 200.0 tiles 250.0 settled 900.0"},
      {"a quiet stretch shorter than half a second does not settle",
       {{0.2, 9, 0, 1}, {0.3, 9, 4, 2}, {0.7, 9, 4, 2}, {0.75, 9, 12, 3}, {1.2, 9, 12, 3}, {1.25, 9, 12, 3}},
       "picture 200.0 tiles 200.0 settled 750.0"},
      {"a map that draws no labels has not settled them", {{0.2, 9, 0, 1}, {2.0, 9, 0, 1}}, "picture 200.0 tiles 200.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTimes times("unused");
    // Refreshes are given as absolute times, in order.
    for (const Refresh& r : c.refreshes) times.addRefresh(kStart + r.afterStart, r.tiles, r.labels, r.presented);
    EXPECT_EQ(times.summary(), c.summary);
  }
}

TEST_F(StartTimesTest, TheStartIsTheGivenMomentElseTheKernels) {
  ::setenv("VURN_STARTED_AT", "1734480000,25", 1);  // a locale's decimal comma
  // The comma must be read as a decimal point; stopping at it would lose the quarter second.
  EXPECT_DOUBLE_EQ(*StartTimes::processStart(), 1734480000.25);
  for (const char* unusable : {"", "soon", "-3"}) {
    SCOPED_TRACE(unusable);
    ::setenv("VURN_STARTED_AT", unusable, 1);
    // This process started before the test, within its time limit.
    const auto start = StartTimes::processStart();
    ASSERT_TRUE(start);
    EXPECT_LE(*start, StartTimes::now());
    EXPECT_GT(*start, StartTimes::now() - 600);
  }
}

TEST_F(StartTimesTest, TheFileHoldsAMomentALine) {
  // The process number keeps runs side by side apart. The test makes neither folder, so write has
  // to create both.
  const auto file =
      std::filesystem::temp_directory_path() / ("vurn-start-times-" + std::to_string(::getpid())) / "nested" / "start.txt";
  StartTimes times(file);
  times.addRefresh(kStart + 0.2, 0, 0, 0);
  times.addRefresh(kStart + 0.25, 6, 3, 1);
  ASSERT_TRUE(times.write().ok());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // There is no settled line, because no quiet half second followed the labels at 0.25.
  EXPECT_EQ(text.str(), "# vurnmap start times: milliseconds from the process's start\npicture 200.0\ntiles 250.0\n");
  // Two levels up from the file is the folder with the process number, so the whole tree goes.
  std::filesystem::remove_all(file.parent_path().parent_path());
}

}  // namespace
}  // namespace platform

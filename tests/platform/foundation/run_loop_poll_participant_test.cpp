// A foreign event loop driven from a run loop's passes: its descriptors join the wait, its
// time-out bounds it, and a pass nested inside its own dispatch leaves it alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/foundation/run_loop.hpp"

using namespace platform;

namespace {

class PipeParticipant : public PollParticipant {
 public:
  PipeParticipant() { EXPECT_EQ(pipe(fds_), 0); }
  ~PipeParticipant() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int preparePoll(std::vector<pollfd>& fds) override {
    ++prepares;
    fds.push_back(pollfd{fds_[0], POLLIN, 0});
    return timeoutMs;
  }
  bool dispatchPoll(std::span<const pollfd> fds) override {
    if (fds.size() != 1 || !(fds[0].revents & POLLIN)) return false;
    char byte;
    EXPECT_EQ(read(fds_[0], &byte, 1), 1);
    ++dispatches;
    if (onDispatch) onDispatch();
    return true;
  }
  void poke() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }

  int timeoutMs = -1;
  int prepares = 0;
  int dispatches = 0;
  std::function<void()> onDispatch;

 private:
  int fds_[2];
};

TEST(RunLoopPollParticipant, ItsDescriptorsWakeTheLoopAndItsTimeoutBoundsTheWait) {
  RunLoop loop;
  auto participant = std::make_shared<PipeParticipant>();
  const auto id = loop.addPollParticipant(participant);

  participant->poke();
  EXPECT_TRUE(loop.runUntil([&] { return participant->dispatches == 1; }, 5));

  // Nothing ready: the participant's 20 ms time-out ends a wait that would otherwise last.
  participant->timeoutMs = 20;
  const int prepares = participant->prepares;
  const auto start = std::chrono::steady_clock::now();
  loop.runUntil([&] { return participant->prepares >= prepares + 3; }, 5);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  loop.removePollParticipant(id);
  participant->poke();
  loop.runUntilIdle();
  EXPECT_EQ(participant->dispatches, 1) << "a removed participant is not dispatched";
}

TEST(RunLoopPollParticipant, NestedPassInsideItsDispatchSkipsIt) {
  RunLoop loop;
  auto participant = std::make_shared<PipeParticipant>();
  loop.addPollParticipant(participant);
  bool nestedRan = false;
  participant->onDispatch = [&] {
    participant->poke();  // ready again, but not for the nested pass
    loop.perform([&] { nestedRan = true; });
    const int prepares = participant->prepares;
    loop.runUntilIdle();
    EXPECT_EQ(participant->prepares, prepares);
    participant->onDispatch = nullptr;
  };
  participant->poke();
  EXPECT_TRUE(loop.runUntil([&] { return participant->dispatches == 2; }, 5));
  EXPECT_TRUE(nestedRan);
}

}  // namespace

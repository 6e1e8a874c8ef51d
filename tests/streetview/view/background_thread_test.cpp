// The request thread against a loopback server: how many downloads run at once and which start
// first, what reaches the delegate for answers, failures, time-outs and cancels, and that nothing
// does once the thread or its owner is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "core/gv_connection_pool.hpp"
#include "core/net_state.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "streetview/view/background_thread.hpp"
#include "tests/support/refused_port.hpp"

namespace {

using namespace std::chrono_literals;

// The delegate's news is copied out of the task, so a report can be read whatever becomes of the
// task. The body is filled only for "response"; the other two kinds leave it empty.
struct Report {
  std::string kind;  // "response", "failure", "cancel"
  std::string url;
  std::string body;
};

// The handlers may run on a thread other than the test's, so appending and reading share one
// mutex. reports() hands out a copy, which a test can walk without holding the lock while more
// reports come in.
class RecordingDelegate : public StreetViewDelegate {
 public:
  std::shared_ptr<platform::GLContext> glContext() override { return nullptr; }
  void handleNetResponse(SvThreadTask& task) override {
    add({"response", task.url(), std::string(task.data().begin(), task.data().end())});
  }
  void handleNetFailWithError(SvThreadTask& task) override { add({"failure", task.url(), ""}); }
  void handleNetCancel(SvThreadTask& task) override { add({"cancel", task.url(), ""}); }

  std::vector<Report> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // Polls every 5 ms and is satisfied by at least `count` reports, so a surplus passes unnoticed;
  // a test that needs an exact number must check the size itself. It returns false when the limit
  // runs out.
  bool waitFor(size_t count, std::chrono::milliseconds limit = 10s) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (reports().size() >= count) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  void add(Report report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
  }
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
};

// The path should carry a query where the request line is checked: "&from=ios&pf=ios" is added on
// the way out, so "/t2?a=1" reaches the server as "/t2?a=1&from=ios&pf=ios".
std::shared_ptr<SvThreadTask> task(const testsupport::HTTPTestServer& server, const std::string& path) {
  return std::make_shared<SvThreadTask>(server.url(path), 0, 0, false);
}

// The predicate is asked once more after the deadline, so a condition that came true during the
// last sleep still counts.
template <typename F>
bool eventually(F predicate, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return predicate();
}

class BackgroundThreadTest : public ::testing::Test {
 protected:
  // The activity count belongs to no single thread object, so tests compare against the value
  // found at the start instead of against zero.
  void SetUp() override { activityBefore_ = NetStateActivityCount(); }
  testsupport::HTTPTestServer server_;
  // Each BackgroundThread is a local of its test body and so is destroyed before the server and
  // this delegate, which it uses through a plain pointer.
  RecordingDelegate delegate_;
  int activityBefore_ = 0;
};

TEST_F(BackgroundThreadTest, AtMostFourDownloadsRunAndTheNewestStartFirst) {
  testsupport::HTTPTestResponse silent;
  // Requests that are never answered keep their slots, so the number that reached the server
  // stands still and can be checked.
  silent.neverAnswer = true;
  server_.setHandler([&](const testsupport::RecordedHTTPRequest&) { return silent; });
  BackgroundThread thread;
  thread.setDelegate(&delegate_);
  for (int i = 0; i < 10; ++i) thread.addDownloadTask(task(server_, "/sv?svid=" + std::to_string(i)));
  ASSERT_TRUE(server_.waitForRequestCount(4, 10));
  // Two more passes: still four, the rest wait.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(server_.requestCount(), 4u);
  EXPECT_EQ(thread.connectingCount(), 4);
  // Running downloads stay in the list: the ten are four connecting and six waiting.
  EXPECT_EQ(thread.taskCount(), 10u);
  // The worker starts with the first task and may pass before the rest are in; the first pass
  // after the last one starts the two newest.
  std::set<std::string> started;
  for (const auto& request : server_.requests()) started.insert(request.target);
  EXPECT_EQ(started.size(), 4u);
  // Which other two tasks started depends on how many were listed when the worker made its other
  // passes, so only 9 and 8 can be demanded by name.
  EXPECT_TRUE(started.count("/sv?svid=9&from=ios&pf=ios"));
  EXPECT_TRUE(started.count("/sv?svid=8&from=ios&pf=ios"));
  EXPECT_EQ(server_.requests()[0].headers.value("User-Agent"), std::string(kGVConnectionUserAgent));
  // Detaching before the locals are destroyed leaves the thread's shutdown, with four requests
  // still open, no delegate to report to.
  thread.setDelegate(nullptr);
}

TEST_F(BackgroundThreadTest, AfterLowMemoryOneDownloadRunsAtATime) {
  testsupport::HTTPTestResponse silent;
  silent.neverAnswer = true;
  testsupport::HTTPTestResponse held;
  held.body = "<street/>";
  // The first download holds the one slot until the test lets it answer, so that the worker
  // meets the three tasks after it all at once, whatever the scheduling.
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  const auto letGo = [&] {
    std::lock_guard lock(gate);
    open = true;
    opened.notify_all();
  };
  server_.setHandler([&](const testsupport::RecordedHTTPRequest& request) {
    // The handler compares the path without its query, so "/hold?a=1" blocks here until letGo()
    // while the later tasks get the silent response.
    if (request.path != "/hold") return silent;
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
    return held;
  });
  BackgroundThread thread;
  // Declared after the thread, so it is destroyed first. A failed ASSERT leaves the test body
  // early, and without this the server's handler would stay blocked on the condition while the
  // thread and the server shut down. Letting go a second time does no harm.
  struct LetGoAtEnd {
    std::function<void()> letGo;
    ~LetGoAtEnd() { letGo(); }
  } letGoAtEnd{letGo};
  thread.setDelegate(&delegate_);
  // Called before the first task is added, so the worker never makes a pass under the larger
  // limit.
  thread.processLowMemory();
  EXPECT_EQ(thread.allowConnectCount(), 1);
  EXPECT_EQ(thread.oneOperationCount(), 1);
  thread.addDownloadTask(task(server_, "/hold?a=1"));
  ASSERT_TRUE(server_.waitForRequestCount(1, 10));
  for (int i = 0; i < 3; ++i) thread.addDownloadTask(task(server_, "/t" + std::to_string(i) + "?a=1"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server_.requestCount(), 1u) << "the slot is taken";
  letGo();
  // The answer frees the slot, and the newest waiting task takes it; the others wait.
  ASSERT_TRUE(delegate_.waitFor(1));
  ASSERT_TRUE(server_.waitForRequestCount(2, 10));
  std::this_thread::sleep_for(400ms);
  // The two are /hold and /t2. The latter is never answered, so it keeps the only slot and /t0 and
  // /t1 cannot follow.
  EXPECT_EQ(server_.requestCount(), 2u);
  EXPECT_EQ(server_.requests()[1].target, "/t2?a=1&from=ios&pf=ios");
  thread.setDelegate(nullptr);
}

// Every way a request ends, as the delegate hears it: any HTTP status is an answer for the engine
// to judge; a refused connection, a cut-off body and a server that never answers are failures.
TEST_F(BackgroundThreadTest, AnswersAndFailuresReachTheDelegate) {
  testsupport::HTTPTestResponse ok;
  ok.body = "<street/>";
  server_.route("/ok", ok);
  testsupport::HTTPTestResponse missing;
  missing.status = 404;
  missing.body = "gone";
  server_.route("/missing", missing);
  testsupport::HTTPTestResponse cut;
  // The head promises 100 bytes but the body has 9, and the connection then closes.
  // omitContentLength keeps the server from adding a true length of its own, which would make the
  // answer complete.
  cut.headers = {{"Content-Length", "100"}};
  cut.body = "only part";
  cut.omitContentLength = true;
  cut.closeConnection = true;
  server_.route("/cut", cut);
  testsupport::HTTPTestResponse silent;
  silent.neverAnswer = true;
  server_.route("/silent", silent);
  const testsupport::RefusedPort closed;

  BackgroundThread thread;
  // Short enough for the silent server's failure to arrive well inside waitFor's ten seconds.
  thread.setTimeoutInterval(0.5);
  thread.setDelegate(&delegate_);
  const struct {
    std::string url;
    std::string kind;
    std::string body;
  } cases[] = {
      {server_.url("/ok?a=1"), "response", "<street/>"},
      {server_.url("/missing?a=1"), "response", "gone"},
      {server_.url("/cut?a=1"), "failure", ""},
      {server_.url("/silent?a=1"), "failure", ""},
      {closed.url() + "x?a=1", "failure", ""},
  };
  // Five tasks against four slots: the last one starts only after an earlier one has ended, so
  // this also covers a slot being reused.
  for (const auto& c : cases) thread.addDownloadTask(std::make_shared<SvThreadTask>(c.url, 0, 0, false));
  ASSERT_TRUE(delegate_.waitFor(std::size(cases)));
  const auto reports = delegate_.reports();
  for (const auto& c : cases) {
    // Requests end in no fixed order, so each report is found by its URL. The match also requires
    // task.url() to be the address as given, without the parameters added for sending.
    const auto found = std::find_if(reports.begin(), reports.end(), [&](const Report& r) { return r.url == c.url; });
    ASSERT_NE(found, reports.end()) << c.url;
    EXPECT_EQ(found->kind, c.kind) << c.url;
    EXPECT_EQ(found->body, c.body) << c.url;
  }
  // The last report may be heard before its task has left the list, so the list is polled instead
  // of read once.
  EXPECT_TRUE(eventually([&] { return thread.taskCount() == 0; }));
  EXPECT_EQ(NetStateActivityCount(), activityBefore_);
  thread.setDelegate(nullptr);
}

TEST_F(BackgroundThreadTest, CancelReportsEveryListedTaskOnlyWhenAskedAndEmptiesTheList) {
  testsupport::HTTPTestResponse silent;
  silent.neverAnswer = true;
  server_.setHandler([&](const testsupport::RecordedHTTPRequest&) { return silent; });
  for (const bool notify : {true, false}) {
    // A fresh delegate for each round, declared before the thread so that it outlives it.
    RecordingDelegate delegate;
    BackgroundThread thread;
    thread.setDelegate(&delegate);
    for (int i = 0; i < 6; ++i) thread.addDownloadTask(task(server_, "/c" + std::to_string(i)));
    // All six count as activity although at most four can be running: a task is counted when it is
    // added, not when its download starts.
    EXPECT_EQ(NetStateActivityCount(), activityBefore_ + 6);
    thread.cancelAllRequest(notify);
    EXPECT_EQ(thread.taskCount(), 0u);
    EXPECT_EQ(thread.connectingCount(), 0);
    EXPECT_EQ(NetStateActivityCount(), activityBefore_);
    // Read without waiting, so the cancel reports must have been delivered by the time
    // cancelAllRequest returns.
    const auto reports = delegate.reports();
    EXPECT_EQ(reports.size(), notify ? 6u : 0u);
    for (const auto& report : reports) EXPECT_EQ(report.kind, "cancel");
    thread.setDelegate(nullptr);
  }
}

TEST_F(BackgroundThreadTest, ADownloadThatEndsAfterACancelIsNotHandedOver) {
  testsupport::HTTPTestResponse slow;
  slow.body = "late";
  slow.delayBeforeHead = 0.4;
  server_.route("/slow", slow);
  BackgroundThread thread;
  thread.setDelegate(&delegate_);
  thread.addDownloadTask(task(server_, "/slow?x=1"));
  // Makes sure the cancel meets a download already under way, not a task still waiting in the
  // list.
  ASSERT_TRUE(server_.waitForRequestCount(1, 10));
  thread.cancelAllRequest(false);
  // Longer than the 0.4 s the server holds the answer back, so a late hand-over would have shown
  // up by now.
  std::this_thread::sleep_for(900ms);
  EXPECT_TRUE(delegate_.reports().empty());
  // The thread goes on: the next request is answered.
  testsupport::HTTPTestResponse ok;
  ok.body = "next";
  server_.route("/next", ok);
  thread.addDownloadTask(task(server_, "/next?x=1"));
  ASSERT_TRUE(delegate_.waitFor(1));
  EXPECT_EQ(delegate_.reports()[0].body, "next");
  thread.setDelegate(nullptr);
}

TEST_F(BackgroundThreadTest, NothingReachesTheDelegateOnceTheThreadIsGone) {
  std::atomic<int> answered{0};
  testsupport::HTTPTestResponse slow;
  slow.body = "late";
  slow.delayBeforeHead = 0.2;
  server_.setHandler([&](const testsupport::RecordedHTTPRequest&) {
    ++answered;
    return slow;
  });
  {
    // The delegate stays attached on purpose: the inner scope ends with downloads in flight, and
    // the destructor itself has to silence them.
    BackgroundThread thread;
    thread.setDelegate(&delegate_);
    for (int i = 0; i < 8; ++i) thread.addDownloadTask(task(server_, "/g" + std::to_string(i)));
    ASSERT_TRUE(server_.waitForRequestCount(2, 10));
  }
  // Reports made before or during destruction are allowed, so their number is taken afterwards and
  // only has to stay the same while the 0.2 s answers fall due.
  const size_t heard = delegate_.reports().size();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(delegate_.reports().size(), heard);
  // Tasks that never finished must also have been taken off the activity count.
  EXPECT_EQ(NetStateActivityCount(), activityBefore_);
}

TEST_F(BackgroundThreadTest, ExitThreadStopsTheWorkerOnceAndANewTaskStartsItAgain) {
  testsupport::HTTPTestResponse ok;
  ok.body = "a";
  server_.route("/a", ok);
  BackgroundThread thread;
  thread.setDelegate(&delegate_);
  thread.addDownloadTask(task(server_, "/a?1"));
  ASSERT_TRUE(delegate_.waitFor(1));
  EXPECT_TRUE(thread.running());
  thread.exitThread(true);
  EXPECT_FALSE(thread.running());
  EXPECT_TRUE(thread.exitNow());
  thread.exitThread(true);  // no worker to wait for: returns at once
  // The exit flag was still set after the stop, yet adding a task is enough to start a worker,
  // with the delegate kept. waitFor(2) below includes the first answer from before the exit.
  thread.addDownloadTask(task(server_, "/a?2"));
  EXPECT_TRUE(thread.running());
  ASSERT_TRUE(delegate_.waitFor(2));
  thread.setDelegate(nullptr);
}

}  // namespace

/*
 * Checks the queue that limits how many map downloads run at once. A request waits until a slot is
 * free, is handed to the start function as a URL, and moves to a short list of finished ones when
 * the caller reports its end by that same URL. The URL is the identity throughout: it is what
 * keeps a request from being queued twice. No network is involved; a log records what would have
 * started.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/engine/gl_map_download_queue.hpp"

namespace {

// The queue takes a plain function pointer with a context, so the log's own address travels as
// that context.
struct StartLog {
  std::vector<std::string> urls;
  static void record(void* context, const char* url) { static_cast<StartLog*>(context)->urls.emplace_back(url); }
};

GLMapDownloadRequest request(const std::string& url, int kind = GLMapDownloadRequest::KindMapBlock) {
  GLMapDownloadRequest r;
  r.kind = kind;
  // The URL's length serves as a marker by which a test can see that the request's values come
  // back from finish.
  r.values[2] = static_cast<int32_t>(url.size());
  EXPECT_TRUE(r.setURL(url.c_str()));
  return r;
}

TEST(GLMapDownloadQueueTest, RunsThreeAndStartsTheNewestWaitingFirst) {
  GLMapDownloadQueue queue;
  StartLog log;
  queue.setStartFunction(&StartLog::record, &log);
  for (int i = 0; i < 5; ++i) queue.add(request("u" + std::to_string(i)));
  EXPECT_EQ(log.urls, (std::vector<std::string>{"u0", "u1", "u2"}));
  EXPECT_EQ(queue.runningCount(), 3u);
  EXPECT_EQ(queue.waitingCount(), 2u);

  GLMapDownloadRequest finished;
  // Finishing u1 frees one of the three slots, and the queue fills it within this same call.
  ASSERT_TRUE(queue.finish("u1", &finished));
  EXPECT_EQ(std::string(finished.url), "u1");
  EXPECT_EQ(finished.values[2], 2);
  EXPECT_EQ(log.urls.back(), "u4");  // newest waiting
  EXPECT_EQ(queue.finishedCount(), 1u);
}

TEST(GLMapDownloadQueueTest, DropsTheOldestWaitingBeyondSix) {
  GLMapDownloadQueue queue;  // no start function: everything waits
  for (int i = 0; i < 7; ++i) queue.add(request("w" + std::to_string(i)));
  EXPECT_EQ(queue.waitingCount(), 6u);
  StartLog log;
  queue.setStartFunction(&StartLog::record, &log);
  // Setting the function starts waiting requests at once, three of the six.
  EXPECT_EQ(log.urls, (std::vector<std::string>{"w6", "w5", "w4"}));
  // w0 was dropped: it may be queued again.
  queue.add(request("w0"));
  // Three were left waiting after the start, and w0 makes four.
  EXPECT_EQ(queue.waitingCount(), 4u);
}

TEST(GLMapDownloadQueueTest, KnownURLsAreNotQueuedAgain) {
  GLMapDownloadQueue queue;
  StartLog log;
  queue.setStartFunction(&StartLog::record, &log);
  queue.add(request("running"));
  queue.add(request("running"));  // running
  ASSERT_TRUE(queue.finish("running", nullptr));
  queue.add(request("running"));  // among the last finished
  queue.add(request("a"));
  queue.add(request("b"));
  queue.add(request("c"));
  queue.add(request("c"));  // waiting
  EXPECT_EQ(log.urls, (std::vector<std::string>{"running", "a", "b", "c"}));
  // a, b and c fill the three slots, so a second c that was accepted would show up here as
  // waiting.
  EXPECT_EQ(queue.waitingCount(), 0u);
}

TEST(GLMapDownloadQueueTest, FinishedListKeepsTheLastTwelve) {
  GLMapDownloadQueue queue;
  StartLog log;
  queue.setStartFunction(&StartLog::record, &log);
  for (int i = 0; i < 13; ++i) {
    const std::string url = "f" + std::to_string(i);
    queue.add(request(url));
    ASSERT_TRUE(queue.finish(url.c_str(), nullptr));
  }
  EXPECT_EQ(queue.finishedCount(), 12u);
  queue.add(request("f0"));   // fell out of the finished list
  queue.add(request("f12"));  // still there
  EXPECT_EQ(log.urls.back(), "f0");
  // Thirteen starts from the loop and one for f0; f12 added none.
  EXPECT_EQ(log.urls.size(), 14u);
}

TEST(GLMapDownloadQueueTest, FinishingAnUnknownURLChangesNothing) {
  GLMapDownloadQueue queue;
  StartLog log;
  queue.setStartFunction(&StartLog::record, &log);
  queue.add(request("x"));
  GLMapDownloadRequest untouched;
  // A value no request here uses, to show that a failed finish leaves the output alone.
  untouched.kind = 77;
  EXPECT_FALSE(queue.finish("y", &untouched));
  EXPECT_FALSE(queue.finish(nullptr, &untouched));
  EXPECT_EQ(untouched.kind, 77);
  EXPECT_EQ(queue.runningCount(), 1u);
  EXPECT_EQ(queue.finishedCount(), 0u);
}

TEST(GLMapDownloadQueueTest, URLsThatDoNotFitAreRefused) {
  GLMapDownloadRequest r;
  // The limit includes the terminator, so the longest URL that fits is one character shorter.
  EXPECT_FALSE(r.setURL(std::string(GLMapDownloadRequest::kURLBytes, 'a').c_str()));
  EXPECT_FALSE(r.setURL(""));
  EXPECT_TRUE(r.setURL(std::string(GLMapDownloadRequest::kURLBytes - 1, 'a').c_str()));
  GLMapDownloadQueue queue;
  // A request without a URL is ignored. As no start function is set, it would otherwise be counted
  // as waiting.
  queue.add(GLMapDownloadRequest{});
  EXPECT_EQ(queue.waitingCount(), 0u);
}

}  // namespace

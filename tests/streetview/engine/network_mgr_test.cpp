/*
 * Checks that each network call turns into a queued task in the World, with no network involved.
 * Requests go in through a NetworkMgr, and the test takes each task off the queue and compares its
 * URL, zip flag, callback and context. All cases share one queue, so a task has to be popped
 * before the next request is made. The NetworkMgr lives in an inner scope and ends before the
 * World, which leaves the task queued by its destruction readable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "streetview/engine/network_mgr.hpp"
#include "streetview/engine/world.hpp"

namespace {

// Does nothing because only its address matters: the test compares it with the pointer in the
// record.
void reply(void*, int32_t, const uint8_t*, int32_t) {}

SVEndpoints endpoints() { return {"http://127.0.0.1:1/tile/", "http://127.0.0.1:1/info/", "http://127.0.0.1:1/img/"}; }

SVRequestRecord takeRequest(World& world) {
  SVRequestRecord record;
  _LibToAppTaskInfo* task = world.PeekTask();
  // ASSERT_NE needs a void function, so a null task is reported here and then handled by the early
  // return.
  EXPECT_NE(task, nullptr);
  if (!task) return record;
  EXPECT_EQ(task->code, SVTaskRequest);
  EXPECT_EQ(task->length, static_cast<int32_t>(sizeof(record)));
  // Copied before the pop, so the result does not depend on the task's data outliving it.
  std::memcpy(&record, task->data, sizeof(record));
  world.PopTask();
  return record;
}

TEST(NetworkMgrTest, RequestsBecomeTasksWithTheirUrls) {
  World world(false, false);
  int context = 0;
  {
    NetworkMgr network(&world, endpoints());
    struct Case {
      const char* name;
      std::function<void()> request;
      std::string url;
      uint8_t zip;
    };
    const Case cases[] = {
        {"cube thumbnail", [&] { network.RequestThumb("S1", "mobile-cube", 0, reply, &context); },
         "http://127.0.0.1:1/tile/mthumb?svid=S1&x=0&y=0&level=0&size=0&mtype=mobile-cube", 0},
        {"sphere thumbnail", [&] { network.RequestThumb("S1", "mobile", 1, reply, &context); },
         "http://127.0.0.1:1/tile/mthumb?svid=S1&x=0&y=0&level=1&size=0&mtype=mobile", 0},
        {"tiles", [&] { network.RequestTiles("S1", "mobile-cube", "0_1_0,0_2_0", reply, &context); },
         "http://127.0.0.1:1/tile/multile?svid=S1&tiles=0_1_0,0_2_0&mtype=mobile-cube", 0},
        {"street information", [&] { network.RequestStreetInfo("S1", reply, &context, 1); },
         "http://127.0.0.1:1/info/sv?svid=S1&fm=1", 1},
        {"street information unzipped", [&] { network.RequestStreetInfo("S1", reply, &context, 0); },
         "http://127.0.0.1:1/info/sv?svid=S1&fm=0", 0},
        {"photos", [&] { network.RequestPhotos("park-7", reply, &context, 1); },
         "http://127.0.0.1:1/info/photos?id=park-7&fm=1&output=xml", 1},
        {"a svid cannot add parameters", [&] { network.RequestStreetInfo("S1&fm=0#x/../y", reply, &context, 1); },
         "http://127.0.0.1:1/info/sv?svid=S1%26fm%3D0%23x%2F..%2Fy&fm=1", 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.request();
      const SVRequestRecord record = takeRequest(world);
      EXPECT_EQ(std::string(record.url), c.url);
      EXPECT_EQ(record.zipFlag, c.zip);
      EXPECT_EQ(record.reply, &reply);
      EXPECT_EQ(record.context, &context);
    }

    // A URL beyond 255 characters is cut and still queued.
    const std::string longSvid(300, 'S');
    // The part before the svid takes 32 characters, so 223 of the 300 survive and the fm parameter
    // is lost.
    network.RequestStreetInfo(longSvid.c_str(), reply, &context, 1);
    const SVRequestRecord record = takeRequest(world);
    EXPECT_EQ(std::strlen(record.url), 255u);
    EXPECT_EQ(std::string(record.url), ("http://127.0.0.1:1/info/sv?svid=" + longSvid).substr(0, 255));

    char buffer[256];
    network.PhotoImageUrl("S9", buffer);
    EXPECT_STREQ(buffer, "http://127.0.0.1:1/img/image?svid=S9&source=vurn&type=exhibit");
    EXPECT_EQ(world.PeekTask(), nullptr);  // building an image URL queues nothing

    network.CancelAll();
    ASSERT_NE(world.PeekTask(), nullptr);
    EXPECT_EQ(world.PeekTask()->code, SVTaskCancelAll);
    // Popped so that the cancel found after the scope can only come from the destructor.
    world.PopTask();
  }
  // Going away cancels whatever still runs.
  ASSERT_NE(world.PeekTask(), nullptr);
  EXPECT_EQ(world.PeekTask()->code, SVTaskCancelAll);
}

}  // namespace

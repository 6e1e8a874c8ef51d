/*
 * Posts notifications to a NotificationCenter and records which handlers run, in what order and
 * with what data. Registrations come in two forms: keyed by an observer's address and removed by
 * that key, or owned by an ObserverToken that ends them when it goes away. Several tests change
 * the registrations from inside a running handler, because a delivery must cope with that. The
 * last part covers main-thread observers, the shared default center and posting from several
 * threads at once.
 */
#include "platform/foundation/notification_center.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/main_thread.hpp"

namespace {

using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;
using platform::Value;

constexpr std::string_view kChanged = "GVTestChangedNotification";
constexpr std::string_view kOther = "GVTestOtherNotification";

TEST(NotificationCenter, DeliversNameObjectUserInfoAndSenderToMatchingObservers) {
  NotificationCenter center;
  // Only the addresses of these ints matter: they serve as observer keys and as senders, and their
  // values are not used.
  int poster = 0, otherPoster = 0;
  int observer = 0, everything = 0, fromPosterOnly = 0;
  std::vector<std::string> log;
  center.addObserver(&observer, kChanged, [&](const Notification& n) {
    // any_cast throws if the object is not an int, so this handler depends on kChanged being
    // posted with one. The second post has no user info, so the key reads as an empty string and
    // the entry ends in "6:".
    log.push_back("named:" + n.name + ":" + std::to_string(std::any_cast<int>(n.object)) + ":" +
                  n.userInfo["key"].asString());
  });
  // An empty name matches notifications of any name.
  center.addObserver(&everything, "", [&](const Notification& n) { log.push_back("all:" + n.name); });
  // The last argument limits the registration to posts from `poster`, so the post from
  // `otherPoster` does not reach it.
  center.addObserver(&fromPosterOnly, kChanged, [&](const Notification&) { log.push_back("sender"); }, &poster);

  center.post(kChanged, 5, Value::dictionary({{"key", "v"}}), &poster);
  center.post(kChanged, 6, {}, &otherPoster);
  center.post(kOther);
  // Within one post the handlers run in the order they were registered, which is what makes this
  // exact list predictable.
  EXPECT_EQ(log, (std::vector<std::string>{"named:GVTestChangedNotification:5:v", "all:GVTestChangedNotification",
                                           "sender", "named:GVTestChangedNotification:6:",
                                           "all:GVTestChangedNotification", "all:GVTestOtherNotification"}));
}

TEST(NotificationCenter, RemovesOneNameOrEverythingOfAnObserver) {
  NotificationCenter center;
  int observer = 0, survivor = 0;
  int calls = 0, survivorCalls = 0;
  center.addObserver(&observer, kChanged, [&](const Notification&) { ++calls; });
  center.addObserver(&observer, kOther, [&](const Notification&) { ++calls; });
  center.addObserver(&survivor, kChanged, [&](const Notification&) { ++survivorCalls; });

  center.removeObserver(&observer, kChanged);
  center.post(kChanged);
  center.post(kOther);
  // The one call comes from kOther, because removing by name left that registration alone.
  EXPECT_EQ(calls, 1);

  center.removeObserver(&observer);
  center.post(kChanged);
  center.post(kOther);
  EXPECT_EQ(calls, 1);
  // The survivor heard both later rounds of kChanged, so removing one observer did not disturb
  // another on the same name.
  EXPECT_EQ(survivorCalls, 2);
  EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, RemovingOneSendersRegistrationKeepsTheOthers) {
  NotificationCenter center;
  int observer = 0, mapView = 0, searchBar = 0, anyone = 0;
  std::vector<std::string> heard;
  // `what` is captured by value because the returned handler outlives this call, while `heard`
  // lives as long as the test and is taken by reference.
  const auto record = [&](std::string what) { return [&heard, what](const Notification&) { heard.push_back(what); }; };
  center.addObserver(&observer, kChanged, record("from map"), &mapView);
  center.addObserver(&observer, kChanged, record("from search"), &searchBar);

  center.removeObserver(&observer, kChanged, &mapView);
  center.post(kChanged, {}, {}, &mapView);
  center.post(kChanged, {}, {}, &searchBar);
  // A sender that neither registration names, so nothing may be recorded for it.
  center.post(kChanged, {}, {}, &anyone);
  EXPECT_EQ(heard, std::vector<std::string>{"from search"});
  EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, AnObserverRemovedDuringADeliveryIsNotCalledAgain) {
  NotificationCenter center;
  int first = 0, second = 0, third = 0;
  std::vector<std::string> calls;
  center.addObserver(&first, kChanged, [&](const Notification&) {
    calls.push_back("first");
    center.removeObserver(&second);  // someone else, later in this delivery
    center.removeObserver(&first);   // and itself
  });
  center.addObserver(&second, kChanged, [&](const Notification&) { calls.push_back("second"); });
  center.addObserver(&third, kChanged, [&](const Notification&) { calls.push_back("third"); });
  center.post(kChanged);
  center.post(kChanged);
  // The first post calls first, which removes second before its turn, and then third. The second
  // post finds only third.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(NotificationCenter, AnObserverAddedDuringADeliveryWaitsForTheNextPost) {
  NotificationCenter center;
  int adder = 0, added = 0;
  int addedCalls = 0;
  center.addObserver(&adder, kChanged, [&](const Notification&) {
    // The handler removes its own registration and then goes on using its captures, so the center
    // has to keep the closure alive until it returns.
    center.removeObserver(&adder);
    center.addObserver(&added, kChanged, [&](const Notification&) { ++addedCalls; });
  });
  center.post(kChanged);
  // The observer was added while this post was being delivered, so it must not hear that same
  // post.
  EXPECT_EQ(addedCalls, 0);
  center.post(kChanged);
  EXPECT_EQ(addedCalls, 1);
}

TEST(NotificationCenter, HandlersMayPostAndAThrowingHandlerDoesNotStopDelivery) {
  NotificationCenter center;
  int relay = 0, thrower = 0, listener = 0;
  std::vector<std::string> seen;
  // Posting from inside a handler is delivered at once, before the outer post goes on; a lock held
  // across handlers would risk a deadlock here.
  center.addObserver(&relay, kChanged, [&](const Notification&) { center.post(kOther, std::string("relayed")); });
  center.addObserver(&thrower, kChanged, [](const Notification&) { throw std::runtime_error("observer failed"); });
  center.addObserver(&listener, "", [&](const Notification& n) { seen.push_back(n.name); });
  center.post(kChanged);
  // kOther comes first because the relay registered before the listener and its nested post
  // finishes first. kChanged still arrives although the thrower ran in between.
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(kOther), std::string(kChanged)}));
}

TEST(NotificationCenter, ATokensRegistrationEndsWhenTheTokenGoesAway) {
  NotificationCenter center;
  std::vector<std::string> calls;
  auto listener = [&](std::string who) {
    return [&calls, who](const Notification&) { calls.push_back(who); };
  };
  ObserverToken kept = center.addObserver(kChanged, listener("kept"));
  ObserverToken reset = center.addObserver(kChanged, listener("reset"));
  ObserverToken replaced = center.addObserver(kChanged, listener("replaced"));
  ObserverToken moved = center.addObserver(kChanged, listener("moved"));
  { ObserverToken scoped = center.addObserver(kChanged, listener("scoped")); }
  reset.remove();
  reset.remove();  // twice is harmless
  // Assignment ends the old registration and takes over the new one. The new one was registered
  // last, so it is called after "moved".
  replaced = center.addObserver(kChanged, listener("replacement"));
  ObserverToken newOwner = std::move(moved);
  EXPECT_FALSE(moved.isRegistered());
  moved.remove();  // a moved-from token owns nothing

  center.post(kChanged);
  EXPECT_EQ(calls, (std::vector<std::string>{"kept", "moved", "replacement"}));
  EXPECT_TRUE(kept.isRegistered());
  EXPECT_FALSE(reset.isRegistered());
  // The three left are kept, moved (now owned by newOwner) and replacement.
  EXPECT_EQ(center.observerCount(), 3u);
}

TEST(NotificationCenter, ATokenRemovedDuringADeliveryIsNotCalledAgain) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Declared before the handlers so that these can capture them by reference; they are filled in
  // by the assignments below.
  ObserverToken first, second;
  first = center.addObserver(kChanged, [&](const Notification&) {
    calls.push_back("first");
    second.remove();  // someone later in this delivery
    first.remove();   // and itself, from inside its own handler
  });
  second = center.addObserver(kChanged, [&](const Notification&) { calls.push_back("second"); });
  center.post(kChanged);
  center.post(kChanged);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ATokenMayOutliveItsCentre) {
  ObserverToken token;
  {
    NotificationCenter center;
    token = center.addObserver(kChanged, [](const Notification&) {});
    EXPECT_TRUE(token.isRegistered());
  }
  // The center is gone, so the token must report no registration, and remove() must do nothing
  // instead of reaching for the destroyed center.
  EXPECT_FALSE(token.isRegistered());
  token.remove();
}

TEST(NotificationCenter, TokenRegistrationsAreNotRemovedByKey) {
  // A token's registration has no key: removing an unrelated or a null key leaves it, and a post
  // on the main thread reaches it although it is a main-thread observer.
  NotificationCenter center;
  int calls = 0, unrelated = 0;
  ObserverToken token = center.addMainThreadObserver(kChanged, [&](const Notification&) { ++calls; });
  center.removeObserver(&unrelated);
  center.removeObserver(nullptr);
  center.post(kChanged);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(token.isRegistered());
}

TEST(NotificationCenterDeathTest, PostingFromAWorkerToAMainThreadObserverFailsLoudly) {
  if (!platform::kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // The threadsafe style runs the test binary afresh for the child process, which avoids forking
  // while other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NotificationCenter center;
  ObserverToken token = center.addMainThreadObserver(kChanged, [](const Notification&) {});
  // Observers that did not ask for the main thread may still hear posts from any thread.
  ObserverToken anyThread = center.addObserver(kOther, [](const Notification&) {});
  std::thread([&] { center.post(kOther); }).join();
  // The post runs in the child process, so its abort does not end this one; the message is matched
  // as a regular expression against the child's error output.
  EXPECT_DEATH(std::thread([&] { center.post(kChanged); }).join(),
               "NotificationCenter::post.*GVTestChangedNotification.* to a main-thread observer must be called on the "
               "main thread");
}

TEST(NotificationCenter, DefaultCenterIsOneInstance) {
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

TEST(NotificationCenter, StressFromSeveralThreadsPostingAndRegistering) {
  NotificationCenter center;
  // Atomic because the handler runs on whichever thread posts, so several threads may add at the
  // same time.
  std::atomic<int> delivered = 0;
  int steady = 0;
  center.addObserver(&steady, kChanged, [&](const Notification& n) {
    delivered += std::any_cast<int>(n.object);
  });
  constexpr int kThreads = 4, kPosts = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      // Each thread also churns an observer of its own, removing it from inside its handler now
      // and then, while the others post.
      auto token = std::make_unique<int>(t);
      for (int i = 0; i < kPosts; ++i) {
        if (i % 10 == 0) {
          // Registered on every tenth pass. The handler may be called by any thread's post, so the
          // removal can happen on a thread other than the one that registered it.
          center.addObserver(token.get(), kChanged, [&center, key = token.get()](const Notification&) {
            center.removeObserver(key);
          });
        }
        center.post(kChanged, 1, Value::dictionary({{"thread", t}}));
      }
      // Clears what is still registered under this key before the int behind it is freed.
      center.removeObserver(token.get());
    });
  }
  for (auto& thread : threads) thread.join();
  // One steady observer adds 1 for each post, so 4 threads with 2000 posts must give exactly 8000;
  // a lost or doubled delivery changes the sum.
  EXPECT_EQ(delivered, kThreads * kPosts);
  EXPECT_EQ(center.observerCount(), 1u);
}

}  // namespace

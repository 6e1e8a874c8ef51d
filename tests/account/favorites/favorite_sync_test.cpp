// The cloud sync against the map user server's own favourites store: the account here carries
// each request to the store as the wire carries it (compressed bodies, compressed answers) and
// hands the answer back when the test lets it.
#include <deque>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "account/favorites/favorite_cloud_requests.hpp"
#include "account/favorites/favorite_data_manager.hpp"
#include "core/base/zlib_stream.hpp"
#include "platform/foundation/file_io.hpp"
#include "service/favorite_cloud_store.hpp"
#include "tests/account/favorites/favorite_fixtures.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::Value;

namespace {

constexpr const char* kAccount = "10001";

class StoreAccount : public FavoriteCloudAccount {
 public:
  explicit StoreAccount(FavoriteCloudStore& store) : store_(store) {}

  bool isKXLogined() const override { return signedIn; }
  bool canAutoLogin() override { return false; }
  void autoLoginWithCompletion(std::function<void(bool)> completion) override { completion(false); }
  bool isRIZarServerLogined() const override { return session; }
  bool loginMapServer() override {
    sent.push_back("login");
    session = true;
    pending_.push_back([this] {
      const platform::Data reply{'{', '}'};
      callBack_(&reply, nullptr);
    });
    return true;
  }
  int staNetRequest() const override { return step_; }
  void setStaNetRequest(int step) override { step_ = step; }
  void setCallBack(CallBack callBack) override { callBack_ = std::move(callBack); }

  void idListFromKXCloud() override {
    send("ids", FavoriteCloudStore::Kind::IdList, favoriteCloudBodyHead(credentials()));
  }
  void batchDeleteFromKXCloud(const std::vector<Value>& ids) override {
    send("delete " + std::to_string(ids.size()), FavoriteCloudStore::Kind::Update, favoriteDeleteText(credentials(), ids));
  }
  void batchAddPOIToKXCloud(const std::vector<std::shared_ptr<JsonPOIInfo>>& places) override {
    send("upload " + std::to_string(places.size()), FavoriteCloudStore::Kind::Update,
         favoriteUploadText(credentials(), places));
  }
  void batchGetPOIFromKXCloud(const std::vector<Value>& ids) override {
    send("get " + std::to_string(ids.size()), FavoriteCloudStore::Kind::Get, favoriteGetText(credentials(), ids));
  }
  void cancelRequest() override { pending_.clear(); }
  void useSession(uint64_t uin, const std::string& sessionID, const std::string& userID) override {
    usedSession = std::to_string(uin) + " " + sessionID + " " + userID;
  }

  // Delivers the answers, one at a time, until none waits or `limit` were delivered.
  void deliver(size_t limit = SIZE_MAX) {
    for (size_t n = 0; n < limit && !pending_.empty(); ++n) {
      auto next = std::move(pending_.front());
      pending_.pop_front();
      next();
    }
  }
  size_t waiting() const { return pending_.size(); }

  bool signedIn = true;
  bool session = true;
  std::vector<std::string> sent;
  // Replace the next answer with these bytes (a malformed answer), or fail the next request.
  std::optional<platform::Data> nextAnswer;
  bool failNext = false;
  std::string usedSession;  // the last session another account handed over

 private:
  FavoriteCloudCredentials credentials() const { return {10001, "00aa", "u10001", "s"}; }
  void send(std::string what, FavoriteCloudStore::Kind kind, const std::string& text) {
    sent.push_back(std::move(what));
    const auto body = compressFavoriteBody(text);
    ASSERT_TRUE(body);
    std::string error;
    const auto request = FavoriteCloudStore::parseBody(kind, *body, error);
    ASSERT_TRUE(request) << error;
    // The store answers at once; the answer reaches the client when the test delivers it.
    platform::Data answer = FavoriteCloudStore::encodeAnswer(store_.answer(kAccount, *request, ++clock_));
    if (nextAnswer) answer = *std::exchange(nextAnswer, std::nullopt);
    if (std::exchange(failNext, false)) {
      pending_.push_back([this] {
        const platform::Error error{"NSURLErrorDomain", -1004, "refused", {}};
        callBack_(nullptr, &error);
      });
      return;
    }
    pending_.push_back([this, answer] { callBack_(&answer, nullptr); });
  }

  FavoriteCloudStore& store_;
  int step_ = 0;
  CallBack callBack_;
  std::deque<std::function<void()>> pending_;
  int64_t clock_ = 1'000'000;
};

struct Recorder : FavoriteSynchronizeDelegate {
  void favoriteSynchronizeDidBegin() override { ++begun; }
  void favoriteSynchronizeDidFinished(const Value& result) override { finished = result; }
  void favoriteSynchronizeDidFailWithError(const platform::Error& error) override { failed = error.code; }
  void favoriteSynchronizeDidCancel() override { cancelled = true; }
  int begun = 0;
  std::optional<Value> finished;
  std::optional<int> failed;
  bool cancelled = false;
};

class FavoriteSyncTest : public ::testing::Test {
 protected:
  std::shared_ptr<FavoriteDataManager> device(const testsupport::TemporaryFolder& folder, StoreAccount& account) {
    auto manager = std::make_shared<FavoriteDataManager>(folder.path());
    manager->loadFromArchive();
    manager->setCloudAccount(std::shared_ptr<FavoriteCloudAccount>(&account, [](auto*) {}));
    manager->setDelegate(recorder_);
    return manager;
  }
  // Runs a whole sync; the result's "SyncPOICount".
  int64_t sync(FavoriteDataManager& manager, StoreAccount& account) {
    recorder_->finished.reset();
    EXPECT_TRUE(manager.synchronize());
    account.deliver();
    EXPECT_FALSE(manager.isSynchronizing());
    return recorder_->finished ? (*recorder_->finished)["SyncPOICount"].asInt(-1) : -1;
  }
  // (id, name) of each side, which a finished sync makes equal.
  static std::set<std::pair<std::string, std::string>> local(const FavoriteDataManager& manager) {
    std::set<std::pair<std::string, std::string>> out;
    for (const auto& place : manager.POIs()) out.emplace(place->identify().asString(), place->name());
    return out;
  }
  std::set<std::pair<std::string, std::string>> cloud() {
    std::set<std::pair<std::string, std::string>> out;
    for (const Value& place : store_.entries(kAccount).asArray()) out.emplace(place["id"].asString(), place["name"].asString());
    return out;
  }
  // Another device's change to the cloud.
  void cloudAdd(int x, int y, const std::string& name) {
    auto place = placeAt(x, y, name);
    const auto body = compressFavoriteBody(favoriteUploadText({10001, "", "", ""}, {place}));
    std::string error;
    store_.answer(kAccount, *FavoriteCloudStore::parseBody(FavoriteCloudStore::Kind::Update, *body, error), 5'000'000 + x);
  }
  void cloudDelete(int64_t id) {
    const auto body = compressFavoriteBody(favoriteDeleteText({10001, "", "", ""}, {Value(id)}));
    std::string error;
    store_.answer(kAccount, *FavoriteCloudStore::parseBody(FavoriteCloudStore::Kind::Update, *body, error), 6'000'000);
  }

  testsupport::TemporaryFolder cloudFolder_, phone_;
  FavoriteCloudStore store_{cloudFolder_.path()};
  StoreAccount account_{store_};
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

TEST_F(FavoriteSyncTest, RequestsGoInThePartsOrderOneAtATime) {
  auto manager = device(phone_, account_);
  for (int i = 0; i < 25; ++i) manager->addPOI(placeAt(100 + i, 100, "p" + std::to_string(i)));
  ASSERT_TRUE(manager->synchronize());
  EXPECT_FALSE(manager->synchronize());  // one run at a time
  while (account_.waiting()) {
    EXPECT_EQ(account_.waiting(), 1u);
    account_.deliver(1);
  }
  // No deletions: the id list comes first; 25 places go up as 10, 10, 5; nothing comes down.
  EXPECT_EQ(account_.sent, (std::vector<std::string>{"ids", "upload 10", "upload 10", "upload 5", "ids"}));
  EXPECT_EQ((*recorder_->finished)["SyncPOICount"].asInt(), 25);
  EXPECT_EQ((*recorder_->finished)["SyncRouteCount"].asInt(), 0);
  EXPECT_EQ(local(*manager), cloud());
}

// Each row: what each side did since the last sync, and what both sides hold afterwards.
TEST_F(FavoriteSyncTest, LocalAndCloudChangesMeetInOneState) {
  auto manager = device(phone_, account_);
  manager->addPOI(placeAt(1, 1, "kept"));
  manager->addPOI(placeAt(2, 2, "deleted here"));
  manager->addPOI(placeAt(3, 3, "deleted there"));
  manager->addPOI(placeAt(4, 4, "renamed here"));
  manager->addPOI(placeAt(5, 5, "renamed there"));
  ASSERT_EQ(sync(*manager, account_), 5);
  const auto idOf = [&](const std::string& name) {
    for (const auto& place : manager->POIs()) {
      if (place->name() == name) return place->identify().asInt();
    }
    return int64_t{-1};
  };

  manager->addPOI(placeAt(6, 6, "new here"));
  manager->removePOIAtIndex(static_cast<size_t>(manager->findPOI(*placeAt(2, 2, ""))));
  ASSERT_TRUE(manager->addOrRenamePOI(*manager->POIs()[static_cast<size_t>(manager->findPOI(*placeAt(4, 4, "")))],
                                      "renamed here, new name"));
  cloudAdd(7, 7, "new there");
  cloudDelete(idOf("deleted there"));
  cloudAdd(5, 5, "renamed there, new name");  // same place: same id, a later stamp
  const long renamedThereAt = manager->findPOI(*placeAt(5, 5, ""));

  // Deleted here 1 + renamed here (deleted and uploaded, counted once) 1 + new here 1, deleted
  // there 1, new there and renamed there 2.
  EXPECT_EQ(sync(*manager, account_), 6);
  EXPECT_EQ(local(*manager), cloud());
  std::set<std::string> names;
  for (const auto& place : manager->POIs()) names.insert(place->name());
  EXPECT_EQ(names, (std::set<std::string>{"kept", "renamed here, new name", "renamed there, new name", "new here",
                                          "new there"}));
  // A newer cloud entry replaces the local place where it stood.
  EXPECT_EQ(manager->findPOI(*placeAt(5, 5, "")), renamedThereAt - 1);  // one place before it went
  EXPECT_TRUE(manager->deletedPOIIDs().empty());

  // Nothing changed: a second sync moves nothing and uploads nothing it just uploaded.
  account_.sent.clear();
  EXPECT_EQ(sync(*manager, account_), 0);
  EXPECT_EQ(account_.sent, (std::vector<std::string>{"ids", "ids"}));
}

// The app dies after each request in turn (the server did the work, the answer was lost); a
// fresh launch syncs again and both sides end equal, with nothing doubled in the cloud.
TEST_F(FavoriteSyncTest, ASyncKilledAfterAnyRequestConvergesWhenRunAgain) {
  for (size_t killAfter = 1;; ++killAfter) {
    SCOPED_TRACE(killAfter);
    testsupport::TemporaryFolder cloudFolder, phone;
    FavoriteCloudStore store(cloudFolder.path());
    StoreAccount account(store);
    {
      auto manager = device(phone, account);
      for (int i = 0; i < 12; ++i) manager->addPOI(placeAt(10 + i, 10, "p" + std::to_string(i)));
      manager->addPOI(syncedAt(50, 50, "gone", 900, 1));
      manager->removePOIAtIndex(12);  // an id to delete in the cloud
      manager->saveToArchive();
    }
    // Another device's place to download.
    {
      auto place = placeAt(60, 60, "from the other phone");
      const auto body = compressFavoriteBody(favoriteUploadText({10001, "", "", ""}, {place}));
      std::string error;
      store.answer(kAccount, *FavoriteCloudStore::parseBody(FavoriteCloudStore::Kind::Update, *body, error), 1);
    }
    bool finishedEarly = false;
    {
      auto manager = device(phone, account);
      ASSERT_TRUE(manager->synchronize());
      account.deliver(killAfter - 1);
      finishedEarly = !manager->isSynchronizing();
      account.cancelRequest();  // the answer to the last request is lost with the process
    }
    auto manager = device(phone, account);
    sync(*manager, account);
    std::set<std::pair<std::string, std::string>> cloudSide;
    for (const Value& place : store.entries(kAccount).asArray()) {
      cloudSide.emplace(place["id"].asString(), place["name"].asString());
    }
    EXPECT_EQ(local(*manager), cloudSide);
    EXPECT_EQ(cloudSide.size(), 13u);
    if (finishedEarly) break;
  }
}

// Runs `change` in a child process that dies at the `kill`-th step `step` of the atomic writes it
// makes (or exits once `change` returns); whether it was killed.
bool killedAt(platform::AtomicWriteStep step, int kill, const std::function<void()>& change) {
  const pid_t child = fork();
  if (child == 0) {
    int seen = 0;
    platform::setAtomicWriteHookForTesting([&](platform::AtomicWriteStep at, const std::filesystem::path&) {
      if (at == step && seen++ == kill) _exit(3);
      return true;
    });
    change();
    _exit(0);  // dies before the app would save its archive on leaving
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return WEXITSTATUS(status) == 3;
}

// A deletion and a rename of a synced place, the process killed at each step of each file they
// write (and right after they return): the next launch's sync never brings a deleted place back,
// never loses a renamed one, and leaves both sides equal. Before, the deleted id reached
// "deletedIDs.dat" only when the app left the foreground, so a kill in between lost it and the
// sync downloaded the place again; a rename wrote the list without the place before the list
// with its new name.
TEST_F(FavoriteSyncTest, AKillAtAnyWriteOfADeletionOrRenameKeepsItThroughTheNextSync) {
  using Step = platform::AtomicWriteStep;
  const Step steps[] = {Step::TemporaryCreated, Step::PartWritten,    Step::TemporaryWritten,
                        Step::TemporarySynced,  Step::TemporaryNamed, Step::Renamed};
  for (const bool rename : {false, true}) {
    for (const Step step : steps) {
      bool killed = true;
      for (int kill = 0; killed; ++kill) {
        SCOPED_TRACE(std::string(rename ? "rename" : "deletion") + ", step " + std::to_string(static_cast<int>(step)) +
                     ", write " + std::to_string(kill));
        testsupport::TemporaryFolder cloudFolder, phone;
        FavoriteCloudStore store(cloudFolder.path());
        StoreAccount account(store);
        {
          auto manager = device(phone, account);
          manager->addPOI(placeAt(1, 1, "kept"));
          manager->addPOI(placeAt(2, 2, "changed"));
          ASSERT_EQ(sync(*manager, account), 2);
        }
        killed = killedAt(step, kill, [&] {
          auto manager = device(phone, account);
          const long at = manager->findPOI(*placeAt(2, 2, ""));
          if (rename) {
            (void)manager->addOrRenamePOI(*manager->POIs()[static_cast<size_t>(at)], "new name");
          } else {
            manager->removePOIAtIndex(static_cast<size_t>(at));
          }
        });
        auto manager = device(phone, account);
        const long before = manager->findPOI(*placeAt(2, 2, ""));
        sync(*manager, account);
        std::set<std::pair<std::string, std::string>> cloudSide;
        for (const Value& place : store.entries(kAccount).asArray()) {
          cloudSide.emplace(place["id"].asString(), place["name"].asString());
        }
        EXPECT_EQ(local(*manager), cloudSide) << "the sides differ";
        std::set<std::string> names;
        for (const auto& place : manager->POIs()) names.insert(place->name());
        if (rename) {
          // The old name or the new one, never none and never both.
          EXPECT_TRUE(names == (std::set<std::string>{"kept", "changed"}) ||
                      names == (std::set<std::string>{"kept", "new name"}));
        } else if (before < 0) {
          EXPECT_EQ(names, std::set<std::string>{"kept"}) << "a deleted place came back";
        }
        // Once the deletion's file is in place, it is the deletion that survives.
        if (!killed) {
          const std::set<std::string> after =
              rename ? std::set<std::string>{"kept", "new name"} : std::set<std::string>{"kept"};
          EXPECT_EQ(names, after);
        }
      }
    }
  }
}

TEST_F(FavoriteSyncTest, MalformedAnswersLoseNothingAndAFailedRequestEndsTheRun) {
  auto manager = device(phone_, account_);
  manager->addPOI(placeAt(1, 1, "mine"));
  manager->saveToArchive();
  struct Case {
    const char* name;
    platform::Data answer;
  };
  const std::string notJson = "{\"detail\": [";
  for (const Case& c : {Case{"not compressed", platform::Data{'{', '}'}},
                        Case{"compressed garbage", *deflateAll(platform::Data(notJson.begin(), notJson.end()), ZlibFormat::Zlib)},
                        Case{"empty", {}}}) {
    SCOPED_TRACE(c.name);
    account_.nextAnswer = c.answer;  // the first id list cannot be read: nothing goes up or down
    sync(*manager, account_);
    ASSERT_EQ(manager->POIs().size(), 1u);
    EXPECT_EQ(manager->POIs()[0]->name(), "mine");
  }
  account_.failNext = true;
  ASSERT_TRUE(manager->synchronize());
  account_.deliver();
  EXPECT_EQ(recorder_->failed, -1004);
  EXPECT_FALSE(manager->isSynchronizing());
  EXPECT_EQ(account_.staNetRequest(), 0);
  // The next run does the work.
  EXPECT_EQ(sync(*manager, account_), 1);
  EXPECT_EQ(local(*manager), cloud());
}

TEST_F(FavoriteSyncTest, SignInComesFirstAndCancellingEndsTheRunAtOnce) {
  auto manager = device(phone_, account_);
  manager->addPOI(placeAt(1, 1, "mine"));
  account_.session = false;
  ASSERT_TRUE(manager->synchronize());
  account_.deliver(1);
  EXPECT_EQ(account_.sent, (std::vector<std::string>{"login", "ids"}));
  manager->cancelSynchronize();
  EXPECT_TRUE(recorder_->cancelled);
  EXPECT_FALSE(manager->isSynchronizing());
  EXPECT_EQ(account_.waiting(), 0u);

  // Without a ticket and no form to sign in with, the run ends as cancelled.
  recorder_->cancelled = false;
  account_.signedIn = false;
  ASSERT_TRUE(manager->synchronize());
  EXPECT_TRUE(recorder_->cancelled);
  bool formOpened = false;
  manager->setLoginFormOpener([&](FavoriteDataManager&) { formOpened = true; });
  ASSERT_TRUE(manager->synchronize());
  EXPECT_TRUE(formOpened);
  EXPECT_TRUE(manager->isSynchronizing());
  manager->KXLoginDidCancel();
  EXPECT_FALSE(manager->isSynchronizing());
}

// The messaging-app account as the sync sees it.
struct MessagingApp : FavoriteMessagingAppAccount {
  bool isPeloryLogined() const override { return signedIn; }
  bool isMapServerLogined() const override { return !session.empty(); }
  void submitLoginMapServerNetRequest() override { ++sessionAsked; }
  std::string sessionID() const override { return session; }
  std::string userID() const override { return session.empty() ? std::string() : "hjU"; }
  bool signedIn = true;
  std::string session;
  int sessionAsked = 0;
};

TEST_F(FavoriteSyncTest, AMessagingAppRunGoesUnderItsSessionAndWaitsForOne) {
  auto manager = device(phone_, account_);
  auto pelory = std::make_shared<MessagingApp>();
  manager->setMessagingAppAccount(pelory);
  manager->addPOI(placeAt(1, 1, "mine"));
  account_.signedIn = false;  // no messenger account: its sign-in is never asked for
  account_.session = false;

  // Without its map user server session the account is asked for one and no run is left waiting.
  manager->peloryFavoriteSynchronization();
  EXPECT_EQ(pelory->sessionAsked, 1);
  EXPECT_FALSE(manager->isSynchronizing());
  EXPECT_TRUE(account_.sent.empty());

  pelory->session = "S9";
  manager->peloryFavoriteSynchronization();
  EXPECT_TRUE(manager->isPeloryRun());
  account_.deliver();
  EXPECT_EQ(account_.usedSession, "0 S9 hjU");
  EXPECT_EQ(account_.sent, (std::vector<std::string>{"ids", "upload 1", "ids"}));
  ASSERT_TRUE(recorder_->finished);
  EXPECT_EQ((*recorder_->finished)["SyncPOICount"].asInt(), 1);
  EXPECT_EQ(local(*manager), cloud());

  // With both accounts signed in, a messenger run stays the messenger's to its end.
  account_.signedIn = account_.session = true;
  account_.usedSession.clear();
  account_.sent.clear();
  manager->addPOI(placeAt(2, 2, "second"));
  ASSERT_EQ(sync(*manager, account_), 1);
  EXPECT_FALSE(manager->isPeloryRun());
  EXPECT_TRUE(account_.usedSession.empty());
  EXPECT_EQ(account_.sent, (std::vector<std::string>{"ids", "upload 1", "ids"}));
}

TEST(FavoriteStampsTest, LaterIsTheStampsOwnOrdering) {
  const auto list = [](Value stamp) { return Value::array({Value::dictionary({{"id", 1}, {"last_edit_time", stamp}})}); };
  struct Case {
    Value local, cloud;
    bool updated;
  };
  for (const Case& c : {Case{Value(10), Value(9), true}, Case{Value(9), Value(10), false}, Case{Value(10), Value(10), false},
                        Case{Value("100"), Value(99), true}, Case{Value(99.5), Value("100"), false},
                        Case{Value("2013-05-02"), Value("2013-05-01"), true}, Case{Value(), Value(1), false}}) {
    auto place = syncedAt(1, 1, "p", 1, 0);
    place->setLastEditTime(c.local);
    EXPECT_EQ(FavoriteDataManager::isPOIOrRouteUpdatedInIdList(*place, list(c.cloud)), c.updated)
        << platform::Value(c.local).asString() << " vs " << c.cloud.asString();
  }
  EXPECT_TRUE(FavoriteDataManager::isPOIOrRouteUpdatedInIdList(*placeAt(1, 1, "new"), list(Value(1))));
  EXPECT_FALSE(FavoriteDataManager::isPOIOrRouteDeletedInIdList(*placeAt(1, 1, "new"), Value::array()));
  EXPECT_TRUE(FavoriteDataManager::isPOIOrRouteDeletedInIdList(*syncedAt(1, 1, "p", 2, 0), list(Value(1))));
}

}  // namespace

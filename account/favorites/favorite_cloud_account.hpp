#pragma once
// What the favourites' cloud sync needs of the account it runs under: the sign-in state, the
// map user server's session, the one callback slot with its step counter, and the four cloud
// requests. The login manager adopts it; tests put a cloud of their own behind it.
//
// Main thread only. Replies reach the registered callback later, on the main thread, one request
// at a time; a request that cannot be sent reports an error through the callback as well.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

class FavoriteCloudAccount {
 public:
  // (reply bytes, error): one of the two is set. The answer is ignored.
  using CallBack = std::function<int(const platform::Data* data, const platform::Error* error)>;

  virtual ~FavoriteCloudAccount() = default;

  // Holds the service ticket.
  virtual bool isKXLogined() const = 0;
  virtual bool canAutoLogin() = 0;
  virtual void autoLoginWithCompletion(std::function<void(bool)> completion) = 0;
  // Holds a map user server session.
  virtual bool isRIZarServerLogined() const = 0;
  virtual bool loginMapServer() = 0;

  // 0: replies belong to the account's own sign-in chain; else every reply goes to the callback.
  virtual int staNetRequest() const = 0;
  virtual void setStaNetRequest(int step) = 0;
  // The last caller wins.
  virtual void setCallBack(CallBack callBack) = 0;

  virtual void idListFromKXCloud() = 0;
  virtual void batchDeleteFromKXCloud(const std::vector<platform::Value>& identifiers) = 0;
  virtual void batchAddPOIToKXCloud(const std::vector<std::shared_ptr<JsonPOIInfo>>& places) = 0;
  virtual void batchGetPOIFromKXCloud(const std::vector<platform::Value>& identifiers) = 0;
  // No post waits for a microblog sign-in any more: whoever starts a sign-in of its own takes the
  // callback slot over from the microblog.
  virtual void stopMicroBlogLogining() {}
  // Drops the requests in flight: no reply arrives for them.
  virtual void cancelRequest() = 0;
  // The next requests go under this session of the map user server (the messaging-app
  // account's: uin 0 and its session); the values stay after the run.
  virtual void useSession(uint64_t uin, const std::string& sessionID, const std::string& userID) = 0;
};

// What the sync needs of the messaging-app account: whether it is signed in, its map user
// server session, and the sign-in to that server (its end reaches the favourites screen, which
// starts the run again). Main thread only.
class FavoriteMessagingAppAccount {
 public:
  virtual ~FavoriteMessagingAppAccount() = default;
  virtual bool isPeloryLogined() const = 0;
  virtual bool isMapServerLogined() const = 0;
  virtual void submitLoginMapServerNetRequest() = 0;
  virtual std::string sessionID() const = 0;
  virtual std::string userID() const = 0;
};

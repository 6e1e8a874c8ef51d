#pragma once
// The map user server's cloud favourites: one list per account, each entry a place with a
// numeric id, a name, its content (the place server's object) and an edit stamp. Each account's
// list is one JSON file "<account>.json" in the store's folder, written whole and atomically, so
// a kill or a full disk leaves the old list or the new one. A file that cannot be read is set
// aside ("….damaged-<seconds>") and the account starts empty, never written over it.
//
// Requests (the bodies are GB 18030 form text compressed as a zlib stream; answers likewise):
//   qt=favdown                 the ids and stamps: {"error":0,"detail":{"fav_list":[{id,last_edit_time}]}}
//   qt=favbatch   ids=a,b,…    the places: {"error":0,"detail":{"fav_list":[{id,last_edit_time,name,content}]}}
//   cmd_no=upfavbatch reqs={action=add&…&name=…&content={json}}… or {action=del&cmd_no=fav&id=N}…
//                              one "info" element per request: {"error":0,"id":N,"op_time":T}
// An add of a place at the position of a stored one (integer pointx and pointy) updates that
// entry and answers its id, so an upload repeated after a lost answer adds nothing twice. A
// delete of an id that is not there succeeds (it is gone either way).
//
// Bounds: 1000 places an account, 64 requests a batch, 16 KiB of content a place, 256 bytes of
// name, 1 MiB of inflated body. Stamps grow strictly per account. Any thread (one lock).
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"

class FavoriteCloudStore {
 public:
  static constexpr size_t kMaximumPlaces = 1000;
  static constexpr size_t kMaximumRequests = 64;
  static constexpr size_t kMaximumContentBytes = 16 * 1024;
  static constexpr size_t kMaximumNameBytes = 256;
  static constexpr size_t kMaximumBodyBytes = 1 << 20;

  enum class Kind { IdList, Get, Update };
  struct Request {
    Kind kind = Kind::IdList;
    uint64_t uin = 0;
    std::string skey, userID, sessionID;
    std::vector<std::string> ids;       // Get
    platform::Value operations;         // Update: [{"action": "add"|"del", …}]
  };

  explicit FavoriteCloudStore(std::filesystem::path folder);

  // A request body as the client sends it (compressed); nothing with the reason when malformed.
  static std::optional<Request> parseBody(Kind kind, const std::vector<uint8_t>& body, std::string& error);
  // The answer object for an account (the caller checked the session).
  platform::Value answer(const std::string& account, const Request& request, int64_t unixMilliseconds);
  // An answer object compressed for the wire.
  static std::vector<uint8_t> encodeAnswer(const platform::Value& answer);

  // The account's entries (tests).
  platform::Value entries(const std::string& account);

 private:
  struct Account {
    platform::Value places = platform::Value::array();
    int64_t nextId = 1;
    int64_t lastStamp = 0;
  };
  Account& load(const std::string& account);
  bool save(const std::string& account, const Account& data);
  int64_t nextStamp(Account& data, int64_t unixMilliseconds);

  std::mutex mutex_;
  std::filesystem::path folder_;
  std::map<std::string, Account> accounts_;
};

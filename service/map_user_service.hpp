#pragma once
// The map user server: sessions opened with a service ticket of the login server, the head
// pictures of its accounts and the cloud favourites (favorite_cloud_store.hpp). Its requests go
// to the root path with "s=2" in the query:
//   POST "?s=2&action=login…"   body "uin=N&skey=<ST as hex>" (UTF-8): opens a session when the
//        ticket is a live ST of appid 17 of that uin: {"detail":{"uin","nick","face",
//        "session_id","user_id","employee_tag"}}; otherwise {"error":-1,"msg":…} without "detail".
//   POST "?s=2&action=login…"   body "openid=…&access_token=…&refresh_token=…&hj_appid=…": the
//        same with a live access token of the messaging platform (pelory_platform_service.hpp):
//        {"info":{"error":0,"type":2},"detail":{"nick","face","session_id","user_id"}}; a token
//        that is not live: {"info":{"error":-1,"type":2,"msg":…}} without "detail". Such a
//        session's favourites are the messaging-app account's own, and its requests carry uin 0.
//   GET  "face?uin=N"           the account's head picture (PNG, drawn from the uin).
//   POST "?s=2&…&qt=favdown|favbatch", "…&cmd_no=upfavbatch": the favourites, under a session
//        whose id, user id and uin all match; an unknown or expired session answers 401, a body
//        that cannot be read 400, a list that cannot be stored 500.
// Every login opens a new session (the client sends no earlier one to resume). Sessions are random
// 128-bit ids, live 23 hours and are compared in constant time. An account keeps at most
// kMaximumSessionsPerAccount live sessions: a new one ends that account's oldest, so no account's
// logins, however many, end another account's session. The table holds at most kMaximumSessions;
// when many accounts fill it, the oldest session of the account holding the most goes first.
// Any thread (one lock).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/favorite_cloud_store.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class MapUserService {
 public:
  static constexpr int64_t kSessionLifetimeSeconds = 82'800;
  static constexpr size_t kMaximumSessions = 10'000;
  static constexpr size_t kMaximumSessionsPerAccount = 8;
  static constexpr uint32_t kMapAppid = 17;

  // Who a service ticket belongs to: its uin and nick name; nothing for a ticket that is not
  // live (the login server answers).
  struct TicketHolder {
    uint64_t uin = 0;
    std::string nick;
    bool employee = false;  // tagged 1 as "employee_tag"
  };
  using TicketVerifier = std::function<std::optional<TicketHolder>(const std::vector<uint8_t>& st, uint32_t appid)>;
  // Who a messaging-platform access token of that open id and app id belongs to: the login
  // account's uin and nick name; nothing for a token that is not live.
  using PeloryVerifier = std::function<std::optional<TicketHolder>(const std::string& accessToken,
                                                                   const std::string& openId, const std::string& appId,
                                                                   int64_t unixSeconds)>;

  explicit MapUserService(std::filesystem::path favoritesFolder);

  void setTicketVerifier(TicketVerifier verifier);
  void setPeloryVerifier(PeloryVerifier verifier);
  // Where the head pictures are served ("http://127.0.0.1:PORT/").
  void setBaseAddress(std::string base);

  static bool handles(const ServiceRequest& request);
  static bool handlesPath(std::string_view path) { return path == "face"; }
  ServiceAnswer answerPost(const ServiceRequest& request, const std::vector<uint8_t>& body, int64_t unixMilliseconds);
  ServiceAnswer answerFace(const ServiceRequest& request) const;

  FavoriteCloudStore& favorites() { return favorites_; }

 private:
  struct Session {
    uint64_t uin = 0;
    std::string userID;
    int64_t expires = 0;
    std::string account;  // whose favourites: the uin, or "hj_" and the open id
    uint64_t opening = 0;  // the order of opening: older sessions have smaller numbers
  };
  ServiceAnswer login(const std::vector<uint8_t>& body, int64_t unixSeconds);
  ServiceAnswer peloryLogin(const std::vector<uint8_t>& body, int64_t unixSeconds);
  // A new session (under the lock); nothing without random bytes.
  std::optional<std::string> open(Session session, int64_t unixSeconds);
  std::optional<Session> session(const std::string& id, int64_t unixSeconds);
  // Under the lock: the live sessions of an account; closing the oldest session of an account
  // (of the account holding the most when none is named).
  size_t sessionsOf(const std::string& account) const;
  void closeOldest(const std::string* account);

  std::mutex mutex_;
  TicketVerifier verifier_;
  PeloryVerifier peloryVerifier_;
  std::string base_;
  std::map<std::string, Session> sessions_;
  uint64_t openings_ = 0;
  FavoriteCloudStore favorites_;
};

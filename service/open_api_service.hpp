#pragma once
// The open platform's API as the SDK calls it, computed from the login server's accounts and
// kept in memory (bounded):
//   "oauth2.0/token" (POST name|uin, password, client_id)  an access token and the open id
//   "oauth2.0/me"                                           the open id of a token
//   "oauth2.0/<api>"                                        the graph form of any API below
//   "user/get_user_info", "user/get_vip_info", "user/get_vip_rich_info"
//   "user/set_user_face" (multipart "picture"), "user/get_user_face" (the stored bytes)
//   "photo/list_album", "photo/add_album", "photo/upload_pic", "photo/list_photo"
//   "share/add_share", "blog/add_one_blog", "relation/check_page_fans"
//   "t/add_t", "t/add_pic_t", "t/list_t", "t/get_intimate_friends", "friends/get_at_list"
//   "pub/jscall", "share/send_story", "app/invitation", "app/challenge", "app/gift_request",
//   "app/list_sent" (what an account published)
//   "kxconnectopen/openapi/policy_conf"                     the SDK policy
//   "report/report"                                         usage counters
//   "sabrin/…", "ftn_handler…"                              cloud storage (cloud_storage_service)
// Every API call but the policy, the report and the sign-in needs "access_token", "openid" and
// "oauth_consumer_key" of one session; answers are JSON with "ret" (0 success, 100014 sign in
// again, 100001 bad parameters, 100002 not found, 100003 over a limit) and "msg".
//
// Any thread (under its mutex).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/cloud_storage_service.hpp"
#include "service/open_api_accounts.hpp"
#include "service/open_api_form.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class OpenApiService {
 public:
  static constexpr size_t kMaximumSpaces = 1024;
  static constexpr size_t kMaximumItems = 200;              // of each kind per account
  static constexpr size_t kMaximumFileBytes = 4u << 20;     // one picture
  static constexpr size_t kMaximumSpaceBytes = 32u << 20;   // all pictures of one account
  static constexpr size_t kMaximumReportKeys = 4096;

  // `transferHost` is "127.0.0.1:PORT", where the cloud storage's transfers go.
  OpenApiService(loginservice::LoginAccounts accounts, std::string transferHost, platform::Value policy = {});

  static bool handlesPath(const std::string& path);
  // Paths whose POST bodies may be as large as an upload.
  static bool acceptsUploads(std::string_view path);

  ServiceAnswer answerGet(const ServiceRequest& request, int64_t nowSeconds);
  ServiceAnswer answerPost(const ServiceRequest& request, const std::vector<uint8_t>& body, int64_t nowSeconds);

  OpenApiAccounts& accounts() { return accounts_; }
  // The usage reports counted for an app id and action.
  int64_t reportCount(const std::string& appid, const std::string& action) const;

 private:
  struct Photo {
    std::string lloc;
    std::string name;
    std::string desc;
    std::vector<uint8_t> bytes;
    int64_t time = 0;
  };
  struct Album {
    std::string albumid;
    std::string name;
    std::string desc;
    std::string priv;
    int64_t time = 0;
    std::vector<Photo> photos;
  };
  struct Space {
    std::vector<Album> albums;
    std::vector<platform::Value> shares, blogs, posts, sent;
    std::vector<uint8_t> face;
    std::string faceName;
    size_t bytes = 0;
    int64_t nextId = 1;
  };

  ServiceAnswer answerCall(const std::string& path, const OpenApiForm& form, bool post, int64_t now);
  ServiceAnswer signIn(const OpenApiForm& form, int64_t now);
  ServiceAnswer answerReport(const OpenApiForm& form);
  Space* spaceFor(const std::string& openid);
  platform::Value friendsOf(const OpenApiAccounts::Session& session, const std::string& match, size_t limit) const;
  bool isFriend(const OpenApiAccounts::Session& session, const std::string& openid) const;

  OpenApiAccounts accounts_;
  CloudStorageService storage_;
  platform::Value policy_;
  mutable std::mutex mutex_;
  std::map<std::string, Space> spaces_;
  std::map<std::string, int64_t> reports_;
};

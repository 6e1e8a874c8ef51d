#pragma once
// The stand-in for the microblog's two gateways. POST "g/api" takes the sign-in ("login": the
// account number and the password's MD5, checked against the login server's accounts) and answers
// a new session ("sid", "ksid"). An account that asks for a verify code (the verifier says
// AsksVerifyCode) gets "ret" 101 instead, with a random "verifyKey" and "verifyByte", the PNG of a
// fresh four-digit code drawn as the login server draws its own verify pictures; "verifyCode"
// (the account, that key and the typed code) then answers the session. A challenge takes one
// answer: a wrong code ("ret" -4, "验证码错误") ends it, and so do a newer sign-in of the same
// account and kChallengeSeconds; an unknown, spent or expired key answers "ret" -5
// ("验证码已过期"). Other functions answer -11 (no such API). POST "fileupload_vantor/api" takes
// a post ("postPicMsg") from a session it handed out and keeps it: the text, the account and the
// picture. Answers are packets of the request's form: "iRet" open (0, or 3 for a client key it
// does not know), the rest sealed.
//
// The posts are kept in memory and bounded: the newest kMaxPosts, texts of at most kMaxTextBytes
// and pictures of at most kMaxPictureBytes (a larger one is refused with "ret" -2), sessions at
// most kMaxSessions and open challenges at most kMaxChallenges (the oldest goes first). GET "microblog/posts" lists them as JSON (newest
// last) and "microblog/posts/<n>.jpg" gives a picture, so that tests and scripts see what arrived.
//
// Any thread: one lock guards the state.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"

class MicroBlogGateway {
 public:
  static constexpr size_t kMaxPosts = 64;
  static constexpr size_t kMaxSessions = 256;
  static constexpr size_t kMaxTextBytes = 4096;
  static constexpr size_t kMaxPictureBytes = 2 * 1024 * 1024;
  static constexpr size_t kMaxChallenges = 256;
  static constexpr int64_t kChallengeSeconds = 600;

  // AsksVerifyCode: the password is right and the account answers a verify picture first.
  enum class Account { SignedIn, WrongPassword, Unknown, AsksVerifyCode };
  // Checks an account number and the password's MD5 (32 hexadecimal digits).
  using Verifier = std::function<Account(uint32_t uin, const std::string& pwdMd5)>;

  struct Post {
    uint32_t uin = 0;
    std::string content;
    platform::Data picture;  // JPEG, empty without one
    int64_t unixSeconds = 0;
  };

  // `licence` and `sealingKey` are the client's settings the gateway shares.
  MicroBlogGateway(std::string licence, std::string sealingKey, Verifier verifier);

  static bool handlesPostPath(const std::string& path);
  static bool handlesGetPath(const std::string& path);

  // HTTP status, content type and body.
  struct Answer {
    int status = 200;
    std::string contentType;
    platform::Data body;
  };
  Answer answerPost(const std::string& path, const platform::Data& body, int64_t unixSeconds);
  Answer answerGet(const std::string& path) const;

  std::vector<Post> posts() const;

 private:
  struct Session {
    uint32_t uin = 0;
    std::string ksid;
  };
  struct Challenge {
    uint32_t uin = 0;
    std::string code;
    int64_t expires = 0;
  };
  Answer reply(int32_t requestId, const std::string& funcName, int32_t iRet, int32_t ret,
               const std::map<std::string, std::string>& strings, const platform::Data* verifyByte = nullptr);
  // A new session for the account, as "sid" and "ksid".
  std::map<std::string, std::string> openSession(uint32_t uin);
  Answer askVerifyCode(int32_t requestId, const std::string& funcName, uint32_t uin, int64_t unixSeconds);
  Answer answerVerifyCode(int32_t requestId, const std::string& funcName, uint32_t uin, const std::string& key,
                          const std::string& code, int64_t unixSeconds);

  std::string licence_;
  std::string key_;
  Verifier verifier_;
  mutable std::mutex mutex_;
  std::map<std::string, Session> sessions_;
  std::deque<std::string> sessionOrder_;
  std::map<std::string, Challenge> challenges_;
  std::deque<std::string> challengeOrder_;
  std::deque<Post> posts_;
  uint64_t serial_ = 0;
};

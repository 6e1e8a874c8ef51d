#pragma once
// KXMicroBlogSession: what the login manager asks of the microblog that lives above it (share/):
// the microblog's sign-in and verify-code packets, the reading of their replies, the picture of
// the last verify-code challenge (which the login form shows), the microblog session's place in
// "user.dat", and whether a post waits for the sign-in steps. The launch plugs
// the microblog manager in (KXLoginManager::setMicroBlogSession) before the login manager is made.
//
// Main thread only.
#include <cstdint>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

class NSDataArchive;

class KXMicroBlogSession {
 public:
  virtual ~KXMicroBlogSession() = default;
  // The sign-in packet's URL and body; false when none can be built (no gateway configured).
  virtual bool getBlogLoginData(uint32_t uin, const std::string& pwdMd5, std::string& url, platform::Data& body) = 0;
  // The verify-code packet for the code the user typed.
  virtual bool getSendVerifyData(uint32_t uin, const std::string& text, std::string& url, platform::Data& body) = 0;
  // Reads a sign-in or verify-code reply: 0 signed in, 101 a verify code is needed, other values
  // failures (with the error when `error` is given).
  virtual int handleLoginData(const platform::Data& reply, platform::Error* error) = 0;
  // The picture's bytes of the last reply that asked for a verify code (empty: none came).
  virtual const platform::Data& dataVerifyByte() const = 0;
  // The session's two strings in the user archive.
  virtual void loadFromArchive(NSDataArchive& archive) = 0;
  virtual void saveToArchive(NSDataArchive& archive) const = 0;
  virtual void logout() = 0;
  virtual bool isMicroBlogLogining() const = 0;
  virtual void setIsMicroBlogLogining(bool value) = 0;
};

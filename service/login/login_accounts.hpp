#pragma once
// The accounts of the local login server, read from "login_accounts.json" in its data folder.
//
// A password is never stored: each account keeps the key that the login protocol derives from
// it, MD5 over the password's MD5, four zero bytes and the uin (so the uin salts it), as 32
// hexadecimal digits under "passwordKey". That key is what the server needs to open the password
// ticket a client sends; a wrong password fails to open it.
//
//   {"accounts": [{"uin": 10001, "name": "alice", "passwordKey": "…", "nick": "Alice",
//                  "face": 3, "age": 30, "gender": 1, "locked": false, "verifyCode": "4321"}]}
//
// "name", "nick", "face", "age", "gender", "locked", "verifyCode" (when not empty, a verify
// picture is asked for before the login; the picture's code is drawn afresh each time, this text is
// only the mark), "employee" (a staff account) and "microBlogVerify" (the microblog's gateway asks
// a verify picture before it opens a microblog session) are optional. Any thread once loaded (read only).
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.hpp"

namespace loginservice {

using PasswordKey = std::array<uint8_t, 16>;

struct LoginAccount {
  uint32_t uin = 0;
  std::string name;
  PasswordKey passwordKey{};
  std::string nick;
  uint16_t face = 0;
  uint8_t age = 0;
  uint8_t gender = 0;
  bool locked = false;
  std::string verifyCode;
  bool employee = false;  // a staff account: the map user server tags it (company shuttles)
  bool microBlogVerify = false;  // the microblog's sign-in asks a verify picture first
};

class LoginAccounts {
 public:
  static constexpr const char* kFileName = "login_accounts.json";

  static platform::Result<LoginAccounts> load(const std::filesystem::path& dataFolder);
  // Writes the accounts atomically.
  platform::Status save(const std::filesystem::path& dataFolder) const;

  static PasswordKey passwordKeyFor(uint32_t uin, std::string_view password);
  // The same key from the password's MD5 as 32 hexadecimal digits; nothing for other text.
  static std::optional<PasswordKey> passwordKeyForMd5(uint32_t uin, std::string_view md5Hex);

  const LoginAccount* byUin(uint32_t uin) const;
  const LoginAccount* byName(std::string_view name) const;
  // Adds or replaces the account of the same uin.
  void put(LoginAccount account);
  const std::vector<LoginAccount>& all() const { return accounts_; }

 private:
  std::vector<LoginAccount> accounts_;
};

}  // namespace loginservice

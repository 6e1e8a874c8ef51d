/*
 * Reads the login accounts from a JSON file into a list, writes them back, looks them up and
 * derives the key that stands in for a password. Loading is all or nothing: one entry with a bad
 * uin or key fails the whole load. Saving leaves out empty and zero fields, and makes sure of the
 * file's mode before any key is written to it. The two key derivations hash the same 24 bytes, so
 * a password and the MD5 text of that password give the same key.
 */
#include "service/login/login_accounts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "loginsdk/quvok_crypto.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

namespace loginservice {
namespace {

using platform::Value;

platform::Error accountsError(std::string description) {
  return platform::Error{"LoginAccounts", 1, std::move(description), Value()};
}

// Takes exactly 32 hexadecimal digits in either case. Another length or a single other character
// gives nothing, never a partly filled key.
std::optional<PasswordKey> keyFromHex(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  PasswordKey key{};
  for (size_t i = 0; i < key.size(); ++i) {
    unsigned value = 0;
    // Shifts the first digit up and adds the second: "a3" gives 10, then 10 * 16 + 3 = 163.
    for (char c : hex.substr(i * 2, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    key[i] = static_cast<uint8_t>(value);
  }
  return key;
}

}  // namespace

platform::Result<LoginAccounts> LoginAccounts::load(const std::filesystem::path& dataFolder) {
  auto bytes = platform::readFile(dataFolder / kFileName);
  if (!bytes.ok()) return bytes.error();
  auto json = platform::parseJSON(*bytes);
  if (!json.ok()) return json.error();
  LoginAccounts accounts;
  for (const Value& entry : json.value()["accounts"].asArray()) {
    LoginAccount account;
    const int64_t uin = entry["uin"].asInt(-1);
    // The range is checked in 64 bits before the cast, so 4294967297 is refused instead of
    // becoming uin 1. The -1 default falls in the refused range too.
    if (uin <= 0 || uin > UINT32_MAX) return accountsError("an account has no valid uin");
    account.uin = static_cast<uint32_t>(uin);
    auto key = keyFromHex(entry["passwordKey"].asString());
    if (!key) return accountsError("account " + std::to_string(uin) + " has no valid passwordKey");
    account.passwordKey = *key;
    account.name = entry["name"].asString();
    account.nick = entry["nick"].asString();
    account.face = static_cast<uint16_t>(entry["face"].asInt());
    account.age = static_cast<uint8_t>(entry["age"].asInt());
    account.gender = static_cast<uint8_t>(entry["gender"].asInt());
    account.locked = entry["locked"].asBool();
    account.verifyCode = entry["verifyCode"].asString();
    account.employee = entry["employee"].asBool();
    account.microBlogVerify = entry["microBlogVerify"].asBool();
    // Going through put keeps one account per uin: a later entry in the file replaces an earlier
    // one.
    accounts.put(std::move(account));
  }
  return accounts;
}

platform::Status LoginAccounts::save(const std::filesystem::path& dataFolder) const {
  Value list = Value::array();
  for (const LoginAccount& account : accounts_) {
    // These two fields are written for every account because load refuses an entry without them;
    // the others are left out at their defaults.
    Value entry = Value::dictionary({{"uin", account.uin},
                                     {"passwordKey", loginsdk::hex_string(account.passwordKey)}});
    if (!account.name.empty()) entry.set("name", account.name);
    if (!account.nick.empty()) entry.set("nick", account.nick);
    if (account.face) entry.set("face", account.face);
    if (account.age) entry.set("age", account.age);
    if (account.gender) entry.set("gender", account.gender);
    if (account.locked) entry.set("locked", true);
    if (!account.verifyCode.empty()) entry.set("verifyCode", account.verifyCode);
    if (account.employee) entry.set("employee", true);
    if (account.microBlogVerify) entry.set("microBlogVerify", true);
    list.push(entry);
  }
  // The text is built before the disk is touched, so a failure here leaves the existing file as it
  // was.
  auto text = platform::writeJSON(Value::dictionary({{"accounts", list}}), platform::JSONStyle::Pretty);
  if (!text.ok()) return text.error();
  if (auto made = platform::createDirectory(dataFolder); !made.ok()) return made;
  // The keys open every password ticket: only the owner may read them. The atomic writer keeps
  // the permissions of the file it replaces, so the file is made (with no accounts, as if it
  // did not exist) or narrowed to 0600 before the accounts go in.
  const std::filesystem::path path = dataFolder / kFileName;
  // O_EXCL makes the call succeed only when the file is absent. An existing file gives EEXIST,
  // which is the normal case on a second save, and its accounts are not truncated.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // Valid JSON, so that a stop between here and the final write leaves a file with an empty
    // account list and not a broken one.
    static constexpr std::string_view kEmpty = "{\"accounts\": []}\n";
    const bool written = ::write(fd, kEmpty.data(), kEmpty.size()) == static_cast<ssize_t>(kEmpty.size());
    ::close(fd);
    if (!written) return accountsError("cannot write " + path.string());
  } else if (errno != EEXIST) {
    return accountsError("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  // This matters for a file that was already there with a wider mode such as 0644, which the
  // exclusive open did not touch.
  if (::chmod(path.c_str(), 0600) != 0) return accountsError("cannot protect " + path.string() + ": " + std::strerror(errno));
  return platform::writeFileAtomically(path, text.value());
}

// The hashed input is 16 + 4 + 4 = 24 bytes. For uin 10001 it ends in 00 00 00 00 00 00 27 11, the
// uin being big-endian.
PasswordKey LoginAccounts::passwordKeyFor(uint32_t uin, std::string_view password) {
  const auto passwordMd5 =
      loginsdk::md5_digest(loginsdk::ByteView(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
  loginsdk::Data input(passwordMd5.begin(), passwordMd5.end());
  loginsdk::put_u32_be(input, 0);
  loginsdk::put_u32_be(input, uin);
  return loginsdk::md5_digest(input);
}

// Decodes the text into the 16 bytes that passwordKeyFor gets from its first MD5, then goes on in
// the same way.
std::optional<PasswordKey> LoginAccounts::passwordKeyForMd5(uint32_t uin, std::string_view md5Hex) {
  if (md5Hex.size() != 32) return std::nullopt;
  loginsdk::Data input;
  for (size_t i = 0; i < 32; i += 2) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(md5Hex[i]), low = digit(md5Hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    input.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  loginsdk::put_u32_be(input, 0);
  loginsdk::put_u32_be(input, uin);
  return loginsdk::md5_digest(input);
}

// The result points into the vector, so it must not be kept across a put, which may move or
// overwrite the accounts.
const LoginAccount* LoginAccounts::byUin(uint32_t uin) const {
  for (const LoginAccount& account : accounts_) {
    if (account.uin == uin) return &account;
  }
  return nullptr;
}

const LoginAccount* LoginAccounts::byName(std::string_view name) const {
  for (const LoginAccount& account : accounts_) {
    // Accounts without a name are skipped, or an empty name would find the first of them.
    if (!account.name.empty() && account.name == name) return &account;
  }
  return nullptr;
}

// Keeps the uin unique, which lets byUin stop at its first match. Names are not compared here;
// byName returns the first match in list order.
void LoginAccounts::put(LoginAccount account) {
  for (LoginAccount& existing : accounts_) {
    if (existing.uin == account.uin) {
      existing = std::move(account);
      return;
    }
  }
  accounts_.push_back(std::move(account));
}

}  // namespace loginservice

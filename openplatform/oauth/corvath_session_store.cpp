/*
 * Loads the session dictionary from its keychain item at construction and writes it back whole
 * after each setter. The optional members are the working copy: a setter changes one, then save()
 * rebuilds the dictionary from all three.
 */
#include "openplatform/oauth/corvath_session_store.hpp"

#include "platform/foundation/log.hpp"

using platform::Value;

namespace {
constexpr std::string_view kSessionKey = "kSecValueData";
}

CorvathSessionStore::CorvathSessionStore(const std::string& appId, std::shared_ptr<platform::SecretStore> store)
    : item_("CorvathOAuthSession." + appId, "", std::move(store)) {
  // A failed read or a non-dictionary value leaves the session empty; each field is type-checked
  // separately, so one bad entry does not discard the others.
  auto stored = item_.objectForKey(kSessionKey);
  if (!stored.ok() || !stored->isDictionary()) return;
  if ((*stored)["access_token"].isString()) accessToken_ = (*stored)["access_token"].asString();
  if ((*stored)["openid"].isString()) openId_ = (*stored)["openid"].asString();
  if ((*stored)["expiration"].isNumber()) expirationDate_ = (*stored)["expiration"].asDouble();
}

void CorvathSessionStore::setAccessToken(const std::optional<std::string>& token) {
  accessToken_ = token;
  save();
}

void CorvathSessionStore::setOpenId(const std::optional<std::string>& openId) {
  openId_ = openId;
  save();
}

void CorvathSessionStore::setExpirationDate(std::optional<double> seconds) {
  expirationDate_ = seconds;
  save();
}

void CorvathSessionStore::save() {
  Value session = Value::dictionary();
  if (accessToken_) session.set("access_token", *accessToken_);
  if (openId_) session.set("openid", *openId_);
  if (expirationDate_) session.set("expiration", *expirationDate_);
  // Unset fields are left out above, so clearing all three in turn stores two entries, then one,
  // then resets the item.
  platform::Status saved = session.size() == 0 ? item_.resetKeychainItem() : item_.setObjectForKey(kSessionKey, session);
  if (!saved.ok() && !warned_) {
    warned_ = true;
    platform::log(platform::LogLevel::Warning, "CorvathOAuth", "the session could not be kept in the secret store");
  }
}

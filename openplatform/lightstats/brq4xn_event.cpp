/*
 * Turns one analytics event, together with the device facts and settings of the moment, into JSON
 * text. toJsonString writes the keys common to all kinds first, then calls the virtual encode so
 * that the event's own kind adds its fields, and serialises last. Several optional facts are left
 * out when empty instead of being written as empty strings.
 */
#include "openplatform/lightstats/brq4xn_event.hpp"

#include "openplatform/lightstats/brq4xn_config.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"

BRQ4XNEventContext BRQ4XNEventContext::current(const BRQ4XNEnv& env) {
  return BRQ4XNEventContext{BRQ4XNHelper::getMacAddress(), env.deviceid, env.ifa, env.ifv,
                            BRQ4XNConfig::getInstance().appkey()};
}

BRQ4XNEvent::BRQ4XNEvent() : ts(static_cast<uint64_t>(platform::Clock::current()->wallTime())) {}

std::string BRQ4XNEvent::toJsonString(const BRQ4XNEventContext& context) const {
  platform::Value dictionary = platform::Value::dictionary({
      {"ts", ts},
      {"si", sid},
      {"mc", context.mac},
      {"ui", context.deviceId},
  });
  if (!context.ifa.empty()) dictionary.set("ifa", context.ifa);
  if (!context.ifv.empty()) dictionary.set("ifv", context.ifv);
  dictionary.set("et", getType());
  if (!context.appkey.empty()) dictionary.set("ky", context.appkey);
  encode(dictionary);
  // When writing fails the result is "{}", so callers get the text of a JSON object either way.
  return platform::writeJSON(dictionary).valueOr(std::string("{}"));
}

void BRQ4XNSessionEnv::encode(platform::Value& dictionary) const {
  platform::Value facts = platform::Value::dictionary({
      {"tz", env.timezone},
      {"ov", env.os_version},
      {"av", env.app_version},
      {"os", 2},
      {"sv", env.sdk_version},
      {"lg", env.language},
      {"sr", env.resolution},
  });
  if (!env.mccmnc.empty()) facts.set("op", env.mccmnc);
  facts.set("md", env.devicename);
  facts.set("mf", env.modulename);
  facts.set("ch", channel);
  if (!network.empty()) facts.set("cn", network);
  dictionary.set("ev", std::move(facts));
  // Tests presence and not value: a user type of 0 is still written, as "ut": 0.
  if (userType) dictionary.set("ut", *userType);
  if (env.jailbroken) dictionary.set("jb", 1);
  if (!cfg.isNull()) dictionary.set("cfg", cfg);
}

void BRQ4XNCustomEvent::encode(platform::Value& dictionary) const {
  dictionary.set("ei", eventID);
  // Both checks look at the value's kind, so null arguments add no key at all, while an empty
  // array is still written.
  if (args.isArray()) dictionary.set("ar", args);
  if (kvs.isDictionary()) dictionary.set("kv", kvs);
  if (duration != 0) dictionary.set("du", duration);
}

void BRQ4XNAdditionEvent::encode(platform::Value& dictionary) const {
  if (!kx.empty()) dictionary.set("kx", kx);
}

// The answers both apps give: sign-ins and commands answered through the pasteboard the request
// came on, then the caller's own URL.
#include <cstdio>

#include "platform/foundation/keyed_archive.hpp"
#include "platform/security/digest.hpp"
#include "tools/partner/partner_apps.hpp"

namespace partner {
namespace {

std::string returnURL(const std::string& appScheme, const std::string& nameOrType, const std::string& command, bool general) {
  return appScheme + "://mrapp/" + nameOrType + "/" + command + "?generalpastboard=" + (general ? "1" : "0");
}

// Two lower-case digits per byte, so the 16 bytes of an MD5 digest become 32 characters; `digits`
// has room for one pair and its terminator.
std::string md5Hex(const std::string& text) {
  const auto digest = platform::md5Digest(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::string hex;
  char digits[3];
  for (uint8_t b : digest) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    hex += digits;
  }
  return hex;
}

}  // namespace

// Reads the request, puts the answer in its place and only then opens the caller's URL. Returns 2
// when there is no readable request, 3 when the answer cannot be written or the URL cannot be
// opened, and 0 otherwise, silence included.
int answerSignIn(const Settings& settings, const std::string& app, bool general, const std::string& nameOrType,
                 const std::string& appScheme) {
  auto request = readDictionary(general, nameOrType);
  if (!request) {
    note(settings, app + ": no sign-in request on the pasteboard");
    return 2;
  }
  note(settings, app + ": sign-in asked by " + (*request)["app_name"].asString() + " for app " + (*request)["app_id"].asString());
  platform::Value answer = platform::Value::dictionary();
  switch (settings.behaviour) {
    case Behaviour::Silent:
      note(settings, app + ": stays silent");
      return 0;
    // Returns from inside the switch, because the common write below would replace the damaged
    // bytes with a proper answer.
    case Behaviour::Damage:
      writeDamaged(general, nameOrType);
      note(settings, app + ": answered with damaged bytes");
      return openURL(returnURL(appScheme, nameOrType, "0", general)) ? 0 : 3;
    case Behaviour::Cancel:
    case Behaviour::Refuse:
      answer.set("user_cancelled", "YES");
      break;
    case Behaviour::Answer: {
      auto grant = signIn(settings, (*request)["app_id"].asString(), (*request)["scope"].asString());
      // A refusal by the service still reaches the caller: the break leads to the common write,
      // and "NO" without a token tells it apart from a user who cancelled.
      if (!grant) {
        note(settings, app + ": the service refused the sign-in");
        answer.set("user_cancelled", "NO");
        break;
      }
      answer.set("openid", grant->openId);
      answer.set("access_token", grant->accessToken);
      answer.set("expires_in", std::to_string(grant->expiresIn));
      // The app's own encrypted form of the session, which the SDK leaves with the social-space site.
      answer.set("encrytoken", md5Hex("enc:" + grant->accessToken + ":" + grant->openId));
      note(settings, app + ": signed in as " + grant->openId);
      break;
    }
  }
  if (!writeDictionary(general, nameOrType, answer)) {
    note(settings, app + ": cannot write the answer");
    return 3;
  }
  return openURL(returnURL(appScheme, nameOrType, "0", general)) ? 0 : 3;
}

// Works in the order of answerSignIn and with the same exit statuses, but answers with an archived
// record instead of plain keys, and the return URL repeats the command.
int answerCommand(const Settings& settings, const std::string& app, bool general, const std::string& nameOrType,
                  const std::string& appScheme, const std::string& command) {
  auto request = readDictionary(general, nameOrType);
  if (!request) {
    note(settings, app + ": no request for command " + command);
    return 2;
  }
  if (settings.behaviour == Behaviour::Silent) {
    note(settings, app + ": stays silent");
    return 0;
  }
  // A story (or any other command) is "published" under an id made from its content.
  const std::string title = (*request)["title"].asString();
  // The same title, summary and address give the same id on every run. The line breaks keep the
  // fields apart: "ab" and "c" hash differently from "a" and "bc".
  const std::string content = title + "\n" + (*request)["summary"].asString() + "\n" + (*request)["url"].asString();
  const bool refused = settings.behaviour == Behaviour::Refuse || settings.behaviour == Behaviour::Cancel;
  platform::Value json = refused ? platform::Value::dictionary({{"ret", 1}, {"msg", "user cancelled"}})
                                 : platform::Value::dictionary({{"ret", 0}, {"storyid", md5Hex(content)}});
  // A refusal shows in detailRetCode, errorMsg and the JSON's "ret", while retCode stays 0 in both
  // cases.
  platform::Value response = platform::archivedObject(
      "APIResponse", {{"detailRetCode", refused ? 1 : 0}, {"retCode", 0}, {"seq", 0}, {"errorMsg", refused ? "user cancelled" : ""},
                      {"jsonResponse", json}, {"message", "published"}});
  // Archived twice: these bytes become the value of "response_data" in a dictionary that
  // writeDictionary archives again, so a reader has to unarchive both layers.
  auto archive = platform::archivedDataWithRootObject(response);
  if (!archive.ok()) return 3;
  if (settings.behaviour == Behaviour::Damage) {
    writeDamaged(general, nameOrType);
  } else if (!writeDictionary(general, nameOrType, platform::Value::dictionary({{"response_data", *archive}}))) {
    return 3;
  }
  note(settings, app + ": command " + command + " \"" + title + "\" answered " + (refused ? "refused" : "published"));
  return openURL(returnURL(appScheme, nameOrType, command, general)) ? 0 : 3;
}

}  // namespace partner

/*
 * Holds the device's location sharing sessions in memory, mirrors them in a JSON file and trades
 * commands with the share server. A command builds a URL and goes through request(); the answer
 * passes processResultData() and handleData(), which change the sessions, save them and tell the
 * screens through notifications. Once start() has run, a one-second timer drives upload(), which
 * sends the own position while a session is live and brings back the friends' positions and
 * statuses. Commands and uploads share the countdown and the cancel flags, so a command can put
 * off an upload or have its answer dropped. currSession_ points to one of the objects in
 * sessions_, and sessions are compared by pointer.
 */
#include "account/locshare/location_share_data_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "account/locshare/location_share_phone.hpp"
#include "core/geodesic_distance.hpp"
#include "core/gv_file_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/sandbox.hpp"

using platform::NotificationCenter;
using platform::Value;

namespace {

constexpr const char* kTag = "LocationShare";
constexpr const char* kSessionsFile = "locShareSessions.dat";
// The keys processServiceNumber() accepts; other keys in the server's answer are ignored.
const std::vector<std::string> kCarriers = {"china_mobile", "china_unicom", "china_telecom"};

LocationShareDataManager::Environment& defaultEnvironment() {
  static platform::NeverDestroyed<LocationShareDataManager::Environment> environment;
  return *environment;
}

// A session without a status reads as -2, the value a closed session gets, so it neither shares
// nor keeps the uploads going.
int statusOf(const Value& session) { return static_cast<int>(session["status"].asInt(-2)); }
// The unsigned cast turns negative statuses into huge numbers (-2 becomes 4294967294), so just 0
// and 1 pass.
bool isSharing(int status) { return static_cast<unsigned>(status) < 2; }
// Text or number, as the server gave it.
std::string idText(const Value& id) { return id.isString() ? id.asString() : id.isNumber() ? std::to_string(id.asInt()) : ""; }
// Reads a number given as a number or as text; "12.5" and "12.5m" both give 12.5. Unreadable or
// non-finite input gives 0, which callers such as the before_distance check take as "not known
// yet".
double numberOf(const Value& value) {
  if (value.isString()) {
    char* end = nullptr;
    const std::string text = value.asString();
    const double number = std::strtod(text.c_str(), &end);
    return end == text.c_str() || !std::isfinite(number) ? 0 : number;
  }
  const double number = value.asDouble();
  return std::isfinite(number) ? number : 0;
}
// Escapes the value alone; the first argument goes in as it stands, with its "&" and "=".
std::string param(std::string_view format, std::string_view value) {
  return std::string(format) + platform::escapeURLArgument(value);
}
// The key is a string_view that need not end in a zero byte, hence the explicit length. real("x",
// 116.5) gives "&x=116.500000".
std::string real(std::string_view key, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "&%.*s=%f", static_cast<int>(key.size()), key.data(), value);
  return text;
}

}  // namespace

std::shared_ptr<LocationShareDataManager> LocationShareDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<LocationShareDataManager>> instance([] {
    // The empty path makes the constructor choose defaultSessionsFile().
    return std::make_shared<LocationShareDataManager>(defaultEnvironment(), LocationShareTransport::connectionPool(),
                                                      std::filesystem::path());
  }());
  return *instance;
}

// Gives the path in the user's directory and, on the way, moves a file left in the documents
// directory there. If the move fails, the new path is returned all the same, and the manager then
// finds no file and starts without sessions.
std::filesystem::path LocationShareDataManager::defaultSessionsFile() {
  const std::filesystem::path file = std::filesystem::path(GVFileManager::defaultManager()->userDirectory()) / kSessionsFile;
  const std::filesystem::path old = platform::Sandbox::documentsDirectory() / kSessionsFile;
  std::error_code error;
  // A file already at the new place wins, so an old one cannot overwrite newer sessions.
  if (!std::filesystem::exists(file, error) && std::filesystem::exists(old, error)) {
    std::filesystem::create_directories(file.parent_path(), error);
    if (!platform::moveFileDurably(old, file).ok()) logf(platform::LogLevel::Warning, kTag, "the old sessions file stays where it was");
  }
  return file;
}

// Must run before the first defaultManager() call: the manager takes its own copy of the
// environment when it is built and does not see later changes here.
void LocationShareDataManager::setDefaultEnvironment(Environment environment) {
  defaultEnvironment() = std::move(environment);
}

// Loads the saved state. A missing file is normal and passes silently, an unreadable one is
// logged; both leave an empty dictionary and no sessions. The timer is not started here.
LocationShareDataManager::LocationShareDataManager(Environment environment,
                                                   std::shared_ptr<LocationShareTransport> transport,
                                                   std::filesystem::path file)
    : environment_(std::move(environment)), transport_(std::move(transport)), file_(std::move(file)) {
  if (file_.empty()) file_ = defaultSessionsFile();
  dictionary_ = Value::dictionary();
  const auto bytes = platform::readFile(file_);
  if (bytes) {
    auto parsed = platform::parseJSON(platform::stringView(*bytes));
    if (parsed && parsed->isDictionary()) {
      dictionary_ = std::move(*parsed);
    } else {
      logf(platform::LogLevel::Warning, kTag, "the sessions file is unreadable; starting with no sessions");
    }
  }
  // Sessions move out of the dictionary into shared objects, so that currSession_, notifications
  // and callers can refer to the same one. Entries without a members array are dropped.
  for (const Value& session : dictionary_["detail"]["sessions"].asArray()) {
    if (session.isDictionary() && session["members"].isArray()) sessions_.push_back(std::make_shared<Value>(session));
  }
  // From here on sessions_ is the sole holder of the sessions; saveJsonDataChange() puts "detail"
  // back for the file.
  dictionary_.remove("detail");
  checkUpdateLocation();
}

LocationShareDataManager::~LocationShareDataManager() { stop(); }

// A second call changes nothing while the timer runs. The manager must be owned by a shared_ptr,
// otherwise the weak pointer is empty and the ticks do nothing.
void LocationShareDataManager::start() {
  if (timer_) return;
  std::weak_ptr<LocationShareDataManager> weak = weak_from_this();
  timer_ = platform::Timer::scheduledTimer(1, true, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->tick();
  });
}

void LocationShareDataManager::stop() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

// Runs once a second. With a live session and the countdown below 1 it uploads, and while that
// upload is out it waits without counting further. With no live session the countdown simply runs
// on below zero, so the first tick after a session appears can upload at once.
void LocationShareDataManager::tick() {
  const double now = platform::Clock::current()->monotonicTime();
  if (onQuery_ && countdown_ < 1) {
    if (!uploading_) upload();
    return;
  }
  --countdown_;
  const double gone = now - startTimeStamp_;
  // When more than kUploadSeconds have passed since the last upload answer, for instance because
  // ticks were held up, the elapsed seconds come off in one go and the next tick finds the upload
  // due.
  if (startTimeStamp_ > 0 && gone > kUploadSeconds) countdown_ -= static_cast<int>(gone);
}

std::string LocationShareDataManager::getUuid() const { return environment_.uuid ? environment_.uuid() : ""; }

// A missing and an empty number both give nullopt, so the commands leave the parameter out instead
// of sending it blank.
std::optional<std::string> LocationShareDataManager::getMyPhoneNum() const {
  const Value& phone = dictionary_["my_phone_num"];
  if (!phone.isString() || phone.asString().empty()) return std::nullopt;
  return phone.asString();
}

// With idOptional an id of fewer than two characters is left out, which suits creating and
// accepting; the other commands send the parameter even when it is empty.
std::string LocationShareDataManager::commandURL(std::string_view command, bool idOptional) const {
  const std::string base = environment_.serverBase ? environment_.serverBase() : "";
  const std::string uuid = getUuid();
  std::string url = base + "?s=2&pf=3&action=vadd&cmd_no=" + std::string(command);
  if (!idOptional || uuid.size() > 1) url += param("&imsi=", uuid);
  return url;
}

// Leaves the URL as it was when there is no fix, the accuracy is not positive or the coordinates
// are invalid. x is the longitude and y the latitude, here and in the members' data.
void LocationShareDataManager::appendFix(std::string& url) const {
  const auto fix = environment_.fix ? environment_.fix() : std::nullopt;
  if (!fix || fix->accuracy <= 0 || !isValidLocation(fix->longitude, fix->latitude)) return;
  url += real("x", fix->longitude) + real("y", fix->latitude) + real("r", fix->accuracy);
}

// Sends one command at a time: a new one cancels whatever is under way, a running upload included.
// A meeting request is the exception, since it is sent from within the handling of an upload's
// answer and must not disturb a command the user has started.
void LocationShareDataManager::request(int32_t cmd, std::string url) {
  if (cmd != LocationShareCommandMeet) cancelCurrNetRequest();
  cmdOfNetRequest_ = cmd;
  std::weak_ptr<LocationShareDataManager> weak = weak_from_this();
  transport_->send(cmd, url, [weak, cmd](std::optional<std::string> text, std::optional<platform::Error> failure) {
    auto self = weak.lock();
    if (!self) return;
    // Cleared only if this command is still the recorded one, so a late answer does not wipe out
    // the mark of a newer command.
    if (self->cmdOfNetRequest_ == cmd) self->cmdOfNetRequest_ = 0;
    if (text) {
      self->processResultData(*text, cmd);
    } else {
      self->connectionFailed(cmd);
    }
  });
}

void LocationShareDataManager::cancelCurrNetRequest() {
  transport_->cancelAll();
  // A cancelled upload may never call back; left set, this flag would keep tick() from starting
  // another.
  uploading_ = false;
  cmdOfNetRequest_ = 0;
}

void LocationShareDataManager::createShare(const std::string& name, const std::string& phone) {
  // Kept until the answer comes: processCommBusinessData() fills the friend's placeholder from
  // them. A later create overwrites them, which is fine because request() cancels the earlier one.
  smsName_ = name;
  smsPhoneNum_ = phone;
  std::string url = commandURL("locshare_create", true);
  if (auto own = getMyPhoneNum()) url += param("&a_pho=", *own);
  if (!phone.empty()) url += param("&b_pho=", phone);
  appendFix(url);
  if (!name.empty()) url += param("&b_name=", name);
  request(LocationShareCommandCreate, std::move(url));
}

// The accepting side is "b", so the own number goes into b_pho, whereas createShare() sends it as
// a_pho. The friend's number is added when the session is already held here and has one; an
// unknown session is accepted by its id alone.
void LocationShareDataManager::acceptShare(const std::string& sessionId) {
  cancelRecentUpdate();
  std::string url = commandURL("locshare_accept", true);
  if (!sessionId.empty()) url += param("&session_id=", sessionId);
  if (auto own = getMyPhoneNum()) url += param("&b_pho=", *own);
  if (auto session = getSessionBySessionId(sessionId)) {
    if (const Value* friendMember = getFriend(session); friendMember && !(*friendMember)["pho"].asString().empty()) {
      const std::string phone = (*friendMember)["pho"].asString();
      url += param("&a_pho=", phone);
      if (const std::string name = searchFriendNameFromContact(phone); !name.empty()) url += param("&b_name=", name);
    }
  }
  request(LocationShareCommandAccept, std::move(url));
}

// Here the link stands in for the session id, and the session itself may first be created from the
// answer in processCommBusinessData().
void LocationShareDataManager::acceptShareUrl(const std::string& link) {
  cancelRecentUpdate();
  std::string url = commandURL("locshare_accept", true);
  if (!link.empty()) url += param("&url=", link);
  if (auto own = getMyPhoneNum()) url += param("&b_pho=", *own);
  request(LocationShareCommandAccept, std::move(url));
}

// Finds the link anywhere in the text, so a whole pasted message counts. Without a server base the
// answer is false, as the bare "locshare/" would match links to other hosts.
bool LocationShareDataManager::isInvitationLink(const std::string& text) const {
  const std::string base = environment_.serverBase ? environment_.serverBase() : "";
  return !base.empty() && text.find(base + "locshare/") != std::string::npos;
}

// Only tells the server. handleData() has no case for this command, so the answer merely reaches
// the observers through postSource(); taking the session off the list is left to removeSession().
void LocationShareDataManager::deleteShare(const LocationShareSession& session) {
  request(LocationShareCommandDelete,
          commandURL("locshare_delete", false) + param("&session_id=", idText((*session)["session_id"])));
}

void LocationShareDataManager::closeShare(const LocationShareSession& session) {
  request(LocationShareCommandClose, commandURL("locshare_close", false) + param("&session_id=", idText((*session)["session_id"])));
  cancelRecentUpdate();
}

// The answer takes the same path as that of a create and ends in GVLocationShareSendSMS, so the
// friend can be invited again.
void LocationShareDataManager::activeShare(const LocationShareSession& session) {
  request(LocationShareCommandActive,
          commandURL("locshare_active", false) + param("&session_id=", idText((*session)["session_id"])));
}

// Sends the same server command as closeShare() under another local number, so that handleData()
// updates the session named in the answer and not the current one.
void LocationShareDataManager::cancelInviteShare(const LocationShareSession& session) {
  request(LocationShareCommandCancelInvite,
          commandURL("locshare_close", false) + param("&session_id=", idText((*session)["session_id"])));
  cancelRecentUpdate();
}

// Needs a valid own position but, unlike appendFix(), does not look at its accuracy. Without a
// position nothing is sent; the next upload's answer can try again.
void LocationShareDataManager::sendMeetRequest(const LocationShareSession& session, double distance) {
  const auto fix = environment_.fix ? environment_.fix() : std::nullopt;
  if (!fix || !isValidLocation(fix->longitude, fix->latitude)) return;
  std::string url = commandURL("locshare_meet", false) + real("x", fix->longitude) + real("y", fix->latitude) +
                    real("distance", distance) + param("&session_id=", idText((*session)["session_id"]));
  request(LocationShareCommandMeet, std::move(url));
}

// Goes straight to the transport and not through request(), so a command under way is not
// cancelled by the periodic upload.
void LocationShareDataManager::upload() {
  std::string url = commandURL("locshare_up", false);
  appendFix(url);
  uploading_ = true;
  std::weak_ptr<LocationShareDataManager> weak = weak_from_this();
  transport_->send(LocationShareCommandUpload, url, [weak](std::optional<std::string> text, std::optional<platform::Error>) {
    auto self = weak.lock();
    if (!self) return;
    self->uploading_ = false;
    // The countdown restarts when the answer or the failure arrives, so the gap between uploads is
    // kUploadSeconds plus the time the exchange took.
    self->countdown_ = kUploadSeconds;
    self->startTimeStamp_ = platform::Clock::current()->monotonicTime();
    // cancelRecentUpdate() has marked this answer as out of date; it is dropped once and the next
    // one counts again.
    if (self->bCancelUpdate_) {
      self->bCancelUpdate_ = false;
      return;
    }
    // A failed or empty upload is dropped without a word.
    if (text && !text->empty()) self->processResultData(*text, LocationShareCommandUpload);
  });
}

// Keeps an upload from crossing a command that is about to change the sessions. At 0 an upload is
// due or out, so its answer is marked to be dropped and the countdown starts over; at 2 the upload
// is just put off; at 3 or more nothing changes.
void LocationShareDataManager::cancelRecentUpdate() {
  if (countdown_ < 1) bCancelUpdate_ = true;
  if (countdown_ < 3) countdown_ = kUploadSeconds;
}

// The payload is an array with the result code first and the command second.
void LocationShareDataManager::postSource(const Value& code, int32_t cmd) {
  NotificationCenter::defaultCenter().post(GVLocationShareSourceChanged, Value::array({code, cmd}));
}

void LocationShareDataManager::connectionFailed(int32_t cmd) { postSource(kLocationShareRequestFailed, cmd); }

// Sessions are updated before the result is posted, so observers already find the new state. A
// missing error code counts as -1, a failure.
void LocationShareDataManager::processResultData(const std::string& text, int32_t cmd) {
  auto parsed = platform::parseJSON(text);
  if (!parsed || !parsed->isDictionary()) {
    postSource(kLocationShareAnswerUnreadable, cmd);
    return;
  }
  const Value& error = (*parsed)["info"]["error"];
  const int64_t code = error.asInt(-1);
  // Code -8 ends here without a change and without a notification.
  if (code == -8) return;
  // A close is carried out locally even when the server reports an error, so the user is not left
  // in a session they have ended.
  if (code == 0 || cmd == LocationShareCommandClose) handleData(cmd, *parsed);
  postSource(error.isNull() ? Value(-1) : error, cmd);
}

void LocationShareDataManager::handleData(int32_t cmd, const Value& reply) {
  auto& center = NotificationCenter::defaultCenter();
  switch (cmd) {
    case LocationShareCommandCreate:
    case LocationShareCommandActive:
      // An answer without a session id gives no session, and then nothing is saved and no message
      // is offered.
      if (auto session = processCommBusinessData(reply, cmd)) {
        saveJsonDataChange();
        center.post(GVLocationShareSendSMS, session);
      }
      break;
    case LocationShareCommandAccept:
      if (auto session = processCommBusinessData(reply, cmd)) {
        saveJsonDataChange();
        // Only an accepted session that is really sharing (status 0 or 1) becomes the current one
        // and opens the map; with another status it is just saved.
        if (isSharing(statusOf(*session))) {
          currSession_ = session;
          // acceptShare() may have set this flag; left on, it would throw away the first upload
          // answer of the new session.
          bCancelUpdate_ = false;
          startUpdateLocationInfo();
          center.post(GVLocationShareEnterMapFromManagerView);
        }
      }
      break;
    case LocationShareCommandUpload: processUpdateBusinessData(reply); break;
    case LocationShareCommandMeet: {
      // Only a meeting of a session held here, and one card a session.
      const LocationShareSession session = getSessionBySessionId(idText(reply["detail"]["session_id"]));
      // The flag is read here and set by markMeetCardShowed(), so a card that was not confirmed as
      // shown can be offered again.
      if (session && !(*session)["meet_card_showed"].asBool()) center.post(GVLocationShareGetMeetCardNotification, reply);
      break;
    }
    case LocationShareCommandClose:
      // A session that is already at -2 is skipped, so a second close posts no second change. The
      // notification goes out before the status is set, and therefore carries both the old and the
      // new value.
      if (currSession_ && statusOf(*currSession_) != -2) {
        const int old = statusOf(*currSession_);
        center.post(GVLocationShareStatusChangeNotification, LocationShareStatusChange{old, -2, currSession_});
        currSession_->set("status", -2);
        reSortSession(currSession_);
        sortSessions();
        saveJsonDataChange();
      }
      break;
    case LocationShareCommandCancelInvite:
      processCommBusinessData(reply, cmd);
      saveJsonDataChange();
      startUpdateLocationInfo();
      break;
    default: break;
  }
}

// Applies the answer to a command: finds the session by id or creates it, sets its status, makes
// sure it has two members and merges the server's member data. Gives null without an id. Saving is
// up to the caller.
LocationShareSession LocationShareDataManager::processCommBusinessData(const Value& reply, int32_t cmd) {
  const Value& detail = reply["detail"];
  const std::string id = idText(detail["session_id"]);
  if (id.empty()) return nullptr;
  LocationShareSession session = getSessionBySessionId(id);
  const int status = static_cast<int>(detail["status"].asInt(-2));
  if (session) {
    setNewStatus(status, session);
    // Moving to the front comes before the stable sort, so the session just touched ends up first
    // among those of equal rank.
    reSortSession(session);
    sortSessions();
    if (detail["url"].isString()) session->set("url", detail["url"]);
  } else {
    session = std::make_shared<Value>(Value::dictionary({{"session_id", detail["session_id"]}, {"status", status}}));
    if (detail["url"].isString()) session->set("url", detail["url"]);
    sessions_.insert(sessions_.begin(), session);
    sortSessions();
  }
  // Keeps the rule that a session has two members, the friend first and this device second. The
  // friend gets a placeholder id until the server sends the real one; for a create, also the name
  // and number the user entered.
  if ((*session)["members"].size() != 2) {
    Value placeholder = Value::dictionary({{"imsi", kFriendPlaceholderImsi}});
    if (cmd == LocationShareCommandCreate) {
      placeholder.set("name", smsName_);
      placeholder.set("pho", smsPhoneNum_);
    }
    session->set("members", Value::array({placeholder, Value::dictionary({{"imsi", getUuid()}})}));
  }
  const Value& net = detail["members"];
  if (net.isArray() && net.size() == 2 && net[0].isDictionary() && net[1].isDictionary()) {
    Value& members = *session->mutableValue("members");
    // The server may list the two members in either order, so they are matched by id. If its first
    // entry carries this device's id, that entry goes into local1 and the second, the friend, into
    // local0, where it also replaces the placeholder id.
    const auto imsi = [](const Value& member) { return member["imsi"].asString(); };
    Value& local0 = *members.mutableElement(0);
    Value& local1 = *members.mutableElement(1);
    if (imsi(net[0]) == imsi(local0)) {
      updateLocMemberFromNet(local0, net[0]);
      updateLocMemberFromNet(local1, net[1]);
    } else if (imsi(net[0]) == imsi(local1)) {
      updateLocMemberFromNet(local1, net[0]);
      updateLocMemberFromNet(local0, net[1]);
    } else if (imsi(net[1]) == imsi(local1)) {
      updateLocMemberFromNet(local1, net[1]);
      updateLocMemberFromNet(local0, net[0]);
    } else {
      // No id matched, so which entry is whose cannot be told; the first is taken as the friend's
      // and the own entry stays as it is.
      logf(platform::LogLevel::Warning, kTag, "process accept json have error=01");
      updateLocMemberFromNet(local0, net[0]);
    }
  }
  // Lets a new live session switch the uploads on.
  checkUpdateLocation();
  return session;
}

void LocationShareDataManager::updateLocMemberFromNet(Value& local, const Value& net) {
  const std::string name = local["name"].asString();
  if (name.empty() || name == "好友") {
    const std::string phone = net["pho"].asString();
    std::string found = phone.empty() ? "" : searchFriendNameFromContact(phone);
    if (found.empty() || net["imsi"].asString() == getUuid()) found = net["name"].asString();
    local.set("name", found);
  }
  // Keys the answer leaves out keep their old values, so a partial answer does not erase a known
  // position.
  for (const char* key : {"imsi", "x", "y", "r", "update_time"}) {
    if (net.contains(key)) local.set(key, net[key]);
  }
  if (!net["pho"].asString().empty()) local.set("pho", net["pho"]);
}

// Handles an upload's answer: learns the own number, then for each session held here takes over
// the status, the friend's position and the distance, and asks for a meeting when both are close.
// The sessions are reordered and saved after the loop.
void LocationShareDataManager::processUpdateBusinessData(const Value& reply) {
  const Value& detail = reply["detail"];
  const Value& me = detail["member"];
  const std::string myPhone = me["pho"].asString();
  if (me["imsi"].asString() == getUuid() && !myPhone.empty() && getMyPhoneNum() != myPhone) {
    dictionary_.set("my_phone_num", myPhone);
  }
  auto& center = NotificationCenter::defaultCenter();
  std::vector<LocationShareSession> changed;
  const double now = platform::Clock::current()->wallTime();
  for (const Value& net : detail["sessions"].asArray()) {
    const std::string id = idText(net["session_id"]);
    // Only sessions this device holds: an answer cannot plant a session or move another one.
    LocationShareSession session = id.empty() ? nullptr : getSessionBySessionId(id);
    if (!session || !net["status"].isNumber()) continue;
    // Read before the status is overwritten: the notification needs it, and so does the meeting
    // check below.
    const int old = statusOf(*session);
    const int status = static_cast<int>(net["status"].asInt());
    if (old != status) {
      center.post(GVLocationShareStatusChangeNotification, LocationShareStatusChange{old, status, session});
      session->set("status", status);
      changed.push_back(session);
    }
    // Forgets the first distance and the shown card, so that a session made active again is
    // measured and can offer its card afresh.
    if (status == -3 || status == -2) {
      session->set("before_distance", 0);
      session->set("meet_card_showed", false);
      continue;
    }
    const Value& members = net["members"];
    if (members.isArray() && members.size() > 0 && members[0].isDictionary()) {
      Value* local = getFriend(session);
      if (local) {
        updateLocMemberFromNet(*local, members[0]);
      } else {
        logf(platform::LogLevel::Warning, kTag, "have error=01");
      }
    }
    const double distance = calCurrDistance(session);
    if (isSharing(status)) {
      const Value* friendMember = getFriend(session);
      const double before = numberOf((*session)["before_distance"]);
      // 0 means not measured yet. The first pair of valid positions sets the starting distance,
      // and later answers leave it alone until the session leaves the sharing state through -2 or
      // -3.
      if (before == 0 && friendMember) {
        const double myX = numberOf(me["x"]), myY = numberOf(me["y"]);
        const double friendX = numberOf((*friendMember)["x"]), friendY = numberOf((*friendMember)["y"]);
        if (isValidLocation(myX, myY) && isValidLocation(friendX, friendY)) {
          session->set("before_distance", static_cast<double>(static_cast<float>(geodesicDistanceMeters(myY, myX, friendY, friendX))));
          checkUpdateLocation();
        }
      }
      const double updateTime = friendMember ? numberOf((*friendMember)["update_time"]) : 0;
      // The session must have been sharing before this answer too, so one that has just begun does
      // not trigger a meeting at once. The distance is -1 or 0 when it is unknown, hence the lower
      // bound, and the friend's position must be recent. Until the card is marked as shown, each
      // further answer may ask again.
      if (isSharing(old) && distance > 0 && distance <= kMeetMeters && !(*session)["meet_card_showed"].asBool() &&
          updateTime > 0 && std::fabs(now - updateTime) <= kMeetFreshSeconds) {
        sendMeetRequest(session, std::trunc(numberOf((*session)["before_distance"])));
      }
    }
    if (session == currSession_) updateLocationData(session, distance, true);
  }
  // Sorting once after the loop posts a single list change however many sessions changed.
  for (const auto& session : changed) reSortSession(session);
  if (!changed.empty()) sortSessions();
  checkUpdateLocation();
  // New positions alone do not cause a write; they stay in memory until something else saves.
  if (!changed.empty()) saveJsonDataChange();
}

void LocationShareDataManager::updateLocationData(const LocationShareSession& session, double distance, bool animated) {
  if (!session) return;
  if (const Value* friendMember = getFriend(session)) {
    const double x = numberOf((*friendMember)["x"]), y = numberOf((*friendMember)["y"]);
    const double r = static_cast<double>(static_cast<int64_t>(numberOf((*friendMember)["r"])));
    if (isValidLocation(x, y) && r > 0 &&
        (!friendFix_ || friendFix_->latitude != y || friendFix_->longitude != x || friendFix_->accuracy != r)) {
      friendFix_ = LocationShareFix{y, x, r};
      NotificationCenter::defaultCenter().post(GVFriendLocationShareChangedNotification, Value(animated));
    }
  }
  // Sent on each call while sharing, also with -1 or 0, so observers must expect a distance that
  // is not known.
  if (isSharing(statusOf(*session))) NotificationCenter::defaultCenter().post(GVUpdateDistanceLocationShareNotification, Value(distance));
}

std::string LocationShareDataManager::sessionIdText(const Value& id) { return idText(id); }

// Saved at once, so the card does not come back after a restart. False means the session is not
// held here; a failed write still gives true.
bool LocationShareDataManager::markMeetCardShowed(const std::string& sessionId) {
  const LocationShareSession session = getSessionBySessionId(sessionId);
  if (!session) return false;
  session->set("meet_card_showed", true);
  saveJsonDataChange();
  return true;
}

Value* LocationShareDataManager::getFriend(const LocationShareSession& session) const { return member(session, false); }

Value* LocationShareDataManager::getSelf(const LocationShareSession& session) const { return member(session, true); }

// Picks the first member whose id equals the own one, or differs from it when self is false. The
// pointer leads into the session's own data: changes through it take effect there, and it must not
// be kept after the members are replaced.
Value* LocationShareDataManager::member(const LocationShareSession& session, bool self) const {
  if (!session) return nullptr;
  Value* members = session->mutableValue("members");
  if (!members) return nullptr;
  const std::string uuid = getUuid();
  for (size_t i = 0; i < members->size(); ++i) {
    Value* entry = members->mutableElement(i);
    if (((*entry)["imsi"].asString() == uuid) == self) return entry;
  }
  return nullptr;
}

// Takes the name, then the number, then "好友", the same word updateLocMemberFromNet() treats as no
// name.
std::string LocationShareDataManager::getFriendName(const Value* member) {
  if (!member) return "好友";
  if (!(*member)["name"].asString().empty()) return (*member)["name"].asString();
  if (!(*member)["pho"].asString().empty()) return (*member)["pho"].asString();
  return "好友";
}

LocationShareSession LocationShareDataManager::getSessionBySessionId(const std::string& id) const {
  if (id.empty()) return nullptr;
  for (const auto& session : sessions_) {
    // Ids are compared as text, so the number 42 and the text "42" mean the same session.
    if (idText((*session)["session_id"]) == id) return session;
  }
  return nullptr;
}

// Gives (latitude, longitude) pairs, the friend's before the own. A friend with kWapFriendImsi
// yields the marker (-1, -1) in place of a position. An invalid position is left out, so a single
// entry may be the own one. For the own position the live fix goes before the one stored in the
// session.
std::vector<std::pair<double, double>> LocationShareDataManager::getBothLocation(const LocationShareSession& session) const {
  std::vector<std::pair<double, double>> positions;
  const Value* friendMember = getFriend(session);
  if (!friendMember) return positions;
  if ((*friendMember)["imsi"].asString() == kWapFriendImsi) {
    positions.emplace_back(-1, -1);
  } else {
    const double x = numberOf((*friendMember)["x"]), y = numberOf((*friendMember)["y"]);
    if (isValidLocation(x, y)) positions.emplace_back(y, x);
  }
  const auto fix = environment_.fix ? environment_.fix() : std::nullopt;
  if (fix && isValidLocation(fix->longitude, fix->latitude)) {
    positions.emplace_back(fix->latitude, fix->longitude);
  } else if (const Value* me = getSelf(session)) {
    const double x = numberOf((*me)["x"]), y = numberOf((*me)["y"]);
    if (isValidLocation(x, y)) positions.emplace_back(y, x);
  }
  return positions;
}

// Gives metres, -1 when the friend has the marker position, and 0 when fewer than two positions
// are known. Callers must test for more than 0 before using it as a distance.
double LocationShareDataManager::calCurrDistance(const LocationShareSession& session) const {
  const auto positions = getBothLocation(session);
  if (positions.empty()) return 0;
  if (positions[0] == std::pair<double, double>(-1, -1)) return -1;
  if (positions.size() < 2) return 0;
  if (positions[1] == std::pair<double, double>(-1, -1)) return -1;
  return geodesicDistanceMeters(positions[0].first, positions[0].second, positions[1].first, positions[1].second);
}

// Looks for the first session that is not at -2; a status of -3 still counts as live. It decides
// whether tick() uploads, and fills currSession_ only when that is empty, so the session on show
// is not swapped for another.
void LocationShareDataManager::checkUpdateLocation() {
  LocationShareSession live;
  for (const auto& session : sessions_) {
    if (statusOf(*session) != -2) {
      live = session;
      break;
    }
  }
  if (live && !currSession_) currSession_ = live;
  onQuery_ = live != nullptr;
}

Value LocationShareDataManager::sessionsValue() const {
  Value array = Value::array();
  for (const auto& session : sessions_) array.push(*session);
  return array;
}

// Writes a copy of the dictionary with the sessions put back under "detail". On a failure the
// state in memory stays and false is returned; the live session check runs either way.
bool LocationShareDataManager::saveJsonDataChange() {
  Value whole = dictionary_;
  whole.set("detail", Value::dictionary({{"sessions", sessionsValue()}}));
  const auto text = platform::writeJSON(whole);
  bool saved = false;
  if (!text) {
    logf(platform::LogLevel::Warning, kTag, "the sessions have no JSON form: %s", text.error().description.c_str());
  } else if (auto written = platform::writeFileAtomically(file_, *text); !written) {
    logf(platform::LogLevel::Warning, kTag, "the sessions file was not written: %s", written.error().description.c_str());
  } else {
    saved = true;
  }
  checkUpdateLocation();
  return saved;
}

// Orders by status from high to low, with -3 ranked as -1 so that it stands above the closed ones:
// -2, 1, -3, 0 becomes 1, 0, -3, -2. The stable sort keeps the order reSortSession() gave to
// equals. The notification is posted even if nothing moved.
void LocationShareDataManager::sortSessions() {
  const auto rank = [](const LocationShareSession& session) {
    const int status = statusOf(*session);
    return status == -3 ? -1 : status;
  };
  std::stable_sort(sessions_.begin(), sessions_.end(),
                   [&](const auto& a, const auto& b) { return rank(a) > rank(b); });
  NotificationCenter::defaultCenter().post(GVLocationShareUIChanged, Value::array({kLocationShareSessionsResorted}));
}

void LocationShareDataManager::reSortSession(const LocationShareSession& session) {
  const auto found = std::find(sessions_.begin(), sessions_.end(), session);
  if (found == sessions_.end()) return;
  // Moves the session to the front and keeps the others in order: A, B, C with C chosen becomes C,
  // A, B. sortSessions() has to follow to restore the order by status.
  std::rotate(sessions_.begin(), found, found + 1);
}

bool LocationShareDataManager::setNewStatus(int status, const LocationShareSession& session) {
  // The number test matters for a session without a status: it reads as -2, yet setting -2 must
  // still write the field.
  if (statusOf(*session) == status && (*session)["status"].isNumber()) return false;
  session->set("status", status);
  return true;
}

void LocationShareDataManager::setNewStatusAll(int status, const LocationShareSession& session) {
  setNewStatus(status, session);
  reSortSession(session);
  sortSessions();
}

// Neither saves nor posts. The next save runs checkUpdateLocation(), which chooses a new current
// session or stops the uploads.
void LocationShareDataManager::removeSession(const LocationShareSession& session) {
  std::erase(sessions_, session);
  if (currSession_ == session) currSession_ = nullptr;
}

// Does nothing while sessions remain. The flag makes the next invitationSMS() include the service
// number even if the own number has been learned again by then.
void LocationShareDataManager::clearMyPhoneNum() {
  if (!sessions_.empty()) return;
  dictionary_.remove("my_phone_num");
  bJustClearMyPhoneNum_ = true;
}

// A number sent by the server goes before the built-in one for the same carrier.
std::string LocationShareDataManager::getServiceNumber() const {
  const std::string_view carrier = carrierKeyForNetworkCode(environment_.mobileNetworkCode ? environment_.mobileNetworkCode() : 0);
  const std::string stored = dictionary_["service_num"][carrier].asString();
  return stored.empty() ? std::string(builtInServiceNumber(carrier)) : stored;
}

// Takes over non-empty text for the known carriers and writes the file only if something differs,
// so repeating the same answer costs no write.
void LocationShareDataManager::processServiceNumber(const Value& numbers) {
  if (!dictionary_["service_num"].isDictionary()) dictionary_.set("service_num", Value::dictionary());
  Value& stored = *dictionary_.mutableValue("service_num");
  bool changed = false;
  for (const std::string& carrier : kCarriers) {
    const Value& given = numbers[carrier];
    if (!given.isString() || given.asString().empty()) continue;
    if (stored[carrier] != given) {
      stored.set(carrier, given);
      changed = true;
    }
  }
  if (changed) saveJsonDataChange();
}

// Compares numbers in their simplified form, and an empty one matches nothing. The first match in
// list order decides, so a sharing session goes before a closed one: sharing opens the map, -2 is
// made active again, another status leads to a new invitation. False means no session has this
// number.
bool LocationShareDataManager::findFriendByPhoneNum(const std::string& phone) {
  const std::string wanted = simplePhoneNum(phone);
  for (const auto& session : sessions_) {
    for (const Value& member : (*session)["members"].asArray()) {
      if (wanted.empty() || simplePhoneNum(member["pho"].asString()) != wanted) continue;
      const int status = statusOf(*session);
      if (isSharing(status)) {
        currSession_ = session;
        startUpdateLocationInfo();
        NotificationCenter::defaultCenter().post(GVLocationShareEnterMapFromManagerView);
      } else if (status == -2) {
        activeShare(session);
      } else {
        NotificationCenter::defaultCenter().post(GVLocationShareSendSMS, session);
      }
      return true;
    }
  }
  return false;
}

std::string LocationShareDataManager::searchFriendNameFromContact(const std::string& phone) const {
  if (phone.empty() || !environment_.contactName) return "";
  return environment_.contactName(phone);
}

// Gives the recipients and the text. The service number comes first when the own number is unknown
// or was just cleared. The call uses up that flag, so a second call may give a shorter list.
std::pair<std::vector<std::string>, std::string> LocationShareDataManager::invitationSMS(const LocationShareSession& session) {
  std::vector<std::string> recipients;
  if (!getMyPhoneNum() || bJustClearMyPhoneNum_) {
    recipients.push_back(getServiceNumber());
    bJustClearMyPhoneNum_ = false;
  }
  if (const Value* friendMember = getFriend(session); friendMember && !(*friendMember)["pho"].asString().empty()) {
    recipients.push_back((*friendMember)["pho"].asString());
  }
  const std::string text = "我在找你， Corvath地图能使我们看见彼此";
  const std::string url = (*session)["url"].asString();
  // Without a link the sentence goes out alone, so the message has no empty place to tap.
  return {recipients, url.empty() ? text : text + "，点击:" + url + " 进入"};
}

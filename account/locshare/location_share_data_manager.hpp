#pragma once
// LocationShareDataManager: the live location-share sessions with friends. It keeps them in the
// sessions file "locShareSessions.dat" (UTF-8 JSON {"detail":{"sessions":[…]},"my_phone_num",
// "service_num"}), talks to the map user server (create 232, accept 233, upload 234, delete 235,
// close 236, activate 237, meet 238, cancel an invitation 239), decides each session's status,
// works out the distance between the two parties and tells the screens what changed through the
// notifications below.
//
// A session is a JSON object: "session_id", "status" (-3 waiting for the friend, 0 or 1 sharing,
// -2 closed, anything else ended), "url" (the invitation link), "members" (the friend, then the
// user, when made here), "before_distance", "meet_card_showed". A member: "imsi" ("friend_imsi"
// before the friend is known, kWapFriendImsi for a friend without the app), "name", "pho", "x",
// "y", "r", "update_time".
//
// A meet answer (238) for a held session whose meet card was not shown yet is posted as
// GVLocationShareGetMeetCardNotification (the main screen shows the card); the card marks the
// session with markMeetCardShowed, which ends the meet requests for it.
//
// The upload loop ticks once a second on the main run loop (start()): while some session is live
// it uploads the own position every 15 s and applies the answer; a tick that finds more than 15 s
// gone since the last upload (after a pause) uploads at once.
//
// The file is written whole or not at all; a file that is no JSON object (torn, foreign) is read
// as no sessions and left in place until the next write replaces it. Answers from the server are
// checked before use: anything that is not a JSON object, a session the manager does not hold,
// or members that are not two are not taken in.
//
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/locshare/location_share_notifications.hpp"
#include "account/locshare/location_share_transport.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/foundation/value.hpp"

// The member id of a friend who follows the share in a web page, without the app.
inline constexpr std::string_view kWapFriendImsi = "rorizezivo2012";
inline constexpr std::string_view kFriendPlaceholderImsi = "friend_imsi";
// The SIM's mobile network code (an integer; there is no SIM on the desktop).
inline constexpr std::string_view kSIMMobileNetworkCodeSetting = "SIMMobileNetworkCode";

enum LocationShareCommand : int32_t {
  LocationShareCommandCreate = 232,
  LocationShareCommandAccept = 233,
  LocationShareCommandUpload = 234,
  LocationShareCommandDelete = 235,
  LocationShareCommandClose = 236,
  LocationShareCommandActive = 237,
  LocationShareCommandMeet = 238,
  LocationShareCommandCancelInvite = 239,
};

// Codes of GVLocationShareSourceChanged besides the server's own "error".
inline constexpr int kLocationShareRequestFailed = 20001;
inline constexpr int kLocationShareSessionsResorted = 20004;
inline constexpr int kLocationShareAnswerUnreadable = 20005;


struct LocationShareFix {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres
};

class LocationShareDataManager : public std::enable_shared_from_this<LocationShareDataManager> {
 public:
  static constexpr int kUploadSeconds = 15;
  static constexpr double kMeetMeters = 20;
  static constexpr double kMeetFreshSeconds = 120;

  static std::shared_ptr<LocationShareDataManager> defaultManager();

  // What the manager reads of its surroundings; the launch plugs the application's in.
  struct Environment {
    std::function<std::string()> uuid;                      // the own device id
    std::function<std::optional<LocationShareFix>()> fix;   // the user location, when there is one
    std::function<std::string()> serverBase;                // the map user server, ending with "/"
    std::function<std::string(const std::string&)> contactName;  // address-book name of a number
    std::function<int64_t()> mobileNetworkCode;
  };
  // The application's sessions file: "locShareSessions.dat" in the user folder. A file that an
  // older build kept in Documents moves there first.
  static std::filesystem::path defaultSessionsFile();
  // `file`: the sessions file (empty: the application's); read now.
  LocationShareDataManager(Environment environment, std::shared_ptr<LocationShareTransport> transport,
                           std::filesystem::path file);
  ~LocationShareDataManager();

  // The application's manager: the environment of the launch, the pool, the user folder's file.
  static void setDefaultEnvironment(Environment environment);

  // The upload loop: a tick a second until stop().
  void start();
  void stop();
  void tick();

  // ---- Requests.
  void createShare(const std::string& name, const std::string& phone);
  void acceptShare(const std::string& sessionId);
  void acceptShareUrl(const std::string& url);
  void deleteShare(const LocationShareSession& session);
  void closeShare(const LocationShareSession& session);
  void activeShare(const LocationShareSession& session);
  void sendMeetRequest(const LocationShareSession& session, double distance);
  void cancelInviteShare(const LocationShareSession& session);
  void cancelCurrNetRequest();
  // Whether `text` is an invitation link of the server (else a session id).
  bool isInvitationLink(const std::string& text) const;

  // ---- Sessions.
  const std::vector<LocationShareSession>& arrSessions() const { return sessions_; }
  std::string getUuid() const;
  std::optional<std::string> getMyPhoneNum() const;
  LocationShareSession currSession() const { return currSession_; }
  void changeCurrSession(LocationShareSession session) { currSession_ = std::move(session); }
  platform::Value* getFriend(const LocationShareSession& session) const;
  platform::Value* getSelf(const LocationShareSession& session) const;
  static std::string getFriendName(const platform::Value* member);
  LocationShareSession getSessionBySessionId(const std::string& id) const;
  // Positions as (latitude, longitude): the friend's first ((-1, -1) for a friend without the
  // app), then the own one; see calCurrDistance.
  std::vector<std::pair<double, double>> getBothLocation(const LocationShareSession& session) const;
  // Metres between the two; -1 when the friend has no app; 0 when a position is missing.
  double calCurrDistance(const LocationShareSession& session) const;
  static bool isValidLocation(double longitude, double latitude) { return longitude > 0.01 && latitude > 0.01; }
  void updateLocationData(const LocationShareSession& session, double distance, bool animated);
  // The meet card of the session with this id was shown: no more meet requests for it; the
  // sessions file is written. False when no held session has the id.
  bool markMeetCardShowed(const std::string& sessionId);
  // A "session_id" as text, whether the server gave a text or a number ("" for anything else).
  static std::string sessionIdText(const platform::Value& id);
  void startUpdateLocationInfo() { countdown_ = 0; }
  void cancelRecentUpdate();
  void checkUpdateLocation();
  // Writes the sessions file; false (logged) when it could not be written.
  bool saveJsonDataChange();
  void sortSessions();
  void reSortSession(const LocationShareSession& session);
  bool setNewStatus(int status, const LocationShareSession& session);
  void setNewStatusAll(int status, const LocationShareSession& session);
  void removeSession(const LocationShareSession& session);
  void clearMyPhoneNum();
  std::string getServiceNumber() const;
  void processServiceNumber(const platform::Value& numbers);
  bool findFriendByPhoneNum(const std::string& phone);
  std::string searchFriendNameFromContact(const std::string& phone) const;
  // The invitation SMS of a session: recipients and body.
  std::pair<std::vector<std::string>, std::string> invitationSMS(const LocationShareSession& session);

  // The user location as the environment tells it (none without a fix).
  std::optional<LocationShareFix> userFix() const { return environment_.fix ? environment_.fix() : std::nullopt; }

  // ---- The friend's marker: its position and accuracy as last told (none before).
  std::optional<LocationShareFix> friendFix() const { return friendFix_; }

  // ---- Flags.
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  bool bWap() const { return bWap_; }
  void setBWap(bool wap) { bWap_ = wap; }
  bool onQuery() const { return onQuery_; }
  int countdown() const { return countdown_; }
  bool bCancelUpdate() const { return bCancelUpdate_; }
  const std::string& smsName() const { return smsName_; }
  const std::string& smsPhoneNum() const { return smsPhoneNum_; }
  bool bJustClearMyPhoneNum() const { return bJustClearMyPhoneNum_; }
  bool bNOFirstSendSms() const { return bNOFirstSendSms_; }
  void setBNOFirstSendSms(bool value) { bNOFirstSendSms_ = value; }
  int32_t cmdOfNetRequest() const { return cmdOfNetRequest_; }

  // Reply handling, as the transport delivers answers (public for tests of malformed answers).
  void processResultData(const std::string& text, int32_t cmd);
  void connectionFailed(int32_t cmd);

 private:
  // The first member that is this device (self) or is not (the friend).
  platform::Value* member(const LocationShareSession& session, bool self) const;
  std::string commandURL(std::string_view command, bool idOptional) const;
  void appendFix(std::string& url) const;
  void request(int32_t cmd, std::string url);
  void upload();
  void handleData(int32_t cmd, const platform::Value& reply);
  LocationShareSession processCommBusinessData(const platform::Value& reply, int32_t cmd);
  void processUpdateBusinessData(const platform::Value& reply);
  void updateLocMemberFromNet(platform::Value& local, const platform::Value& net);
  void postSource(const platform::Value& code, int32_t cmd);
  platform::Value& detail();
  platform::Value sessionsValue() const;

  Environment environment_;
  std::shared_ptr<LocationShareTransport> transport_;
  std::filesystem::path file_;
  platform::Value dictionary_;  // "my_phone_num", "service_num"; the sessions live in sessions_
  std::vector<LocationShareSession> sessions_;
  LocationShareSession currSession_;
  std::string smsName_, smsPhoneNum_;
  bool onQuery_ = false;
  int countdown_ = 2;
  double startTimeStamp_ = 0;
  bool hidden_ = true;
  bool bWap_ = false;
  bool bCancelUpdate_ = false;
  bool uploading_ = false;
  bool bJustClearMyPhoneNum_ = false;
  bool bNOFirstSendSms_ = false;
  int32_t cmdOfNetRequest_ = 0;
  std::optional<LocationShareFix> friendFix_;
  std::shared_ptr<platform::Timer> timer_;
};

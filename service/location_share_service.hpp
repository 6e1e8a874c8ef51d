#pragma once
// The map user server's live location sharing: sessions between two devices, kept in memory.
// Every request is a GET to the root path with "s=2&pf=3&action=vadd&cmd_no=locshare_…&imsi=ID"
// and answers JSON {"info":{"error":E},"detail":{…}}:
//   locshare_create  (b_pho, b_name, a_pho, x, y, r): a session waiting for the friend (-3), its
//                    invitation link "<base>locshare/<128-bit token>" and its two members;
//   locshare_accept  (url, or session_id of a session the caller is in; b_pho): the friend takes
//                    the invited member's place and the session shares (0);
//   locshare_up      (x, y, r): the caller's position in each of its sessions; answers "member"
//                    (the caller, with its number once known) and "sessions" (each with the
//                    other member first);
//   locshare_close   (session_id): closed (-2), from either side;
//   locshare_active  (session_id): a closed session invites again under a new link (-3);
//   locshare_delete  (session_id): the caller no longer sees the session;
//   locshare_meet    (session_id, x, y, distance): the meeting's rank, time, place and distance.
// Refusals: -1 a request without the caller's id or with a bad value, -4 a link that no session
// has, -5 a session that is unknown or closed for what was asked, -6 a session the caller is not
// in (or its own invitation), -7 too many sessions (the caller's own bound, or all of them).
//
// Who may do what: the device id ("imsi") is the one thing a request proves, so it never leaves
// the device that sent it. A member is the device that created the session or accepted its link
// (a random 128-bit token) or its session id as a member; only a member asks about the session
// (accept by id, close, re-open, delete, meet) and only its own sessions come back in an upload.
// Answers show the other member under a name of its own for that session ("m" and 64 random
// bits), never its device id: a friend cannot speak as the inviter in the inviter's other sessions.
// A device holds at most `sessionsPerDevice` sessions (at the bound its oldest ended one goes
// first), so one device never fills the table that everyone shares. A sharing session whose member has not sent a position for
// kTimeoutSeconds drops to -1 (disconnected) and shares again (0) once both are heard from;
// a waiting invitation lapses after kInvitationLifetimeSeconds.
//
// The test peer (setPeer) plays the friend whose number is the one given: it accepts an
// invitation to that number a few seconds after it was made and walks from a point near the
// inviter towards the inviter, so a whole flow runs against one service.
//
// Any thread (one lock).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

struct LocationShareLimits {
  size_t sessions = 10'000;        // held in all
  size_t sessionsPerDevice = 64;   // that one device is a member of
};

class LocationShareService {
 public:
  static constexpr int64_t kTimeoutSeconds = 60;
  static constexpr int64_t kInvitationLifetimeSeconds = 86'400;
  static constexpr size_t kMaximumTextBytes = 64;
  static constexpr std::string_view kLinkPath = "locshare/";

  struct Peer {
    std::string phone;              // the invited number the peer answers to
    double acceptAfterSeconds = 3;  // after the invitation was made
    double metersPerSecond = 4;     // its walk towards the inviter
    double startMeters = 600;       // how far from the inviter it starts
    double stopAfterSeconds = 0;    // > 0: it closes the session this long after accepting
  };

  explicit LocationShareService(LocationShareLimits limits = {}) : limits_(limits) {}

  static bool handles(const ServiceRequest& request);

  // Where the invitation links point ("http://127.0.0.1:PORT/").
  void setBaseAddress(std::string base);
  void setPeer(std::optional<Peer> peer);

  ServiceAnswer answer(const ServiceRequest& request, double unixSeconds);

  // For tests: the sessions held.
  size_t sessionCount() const;

 private:
  struct Member {
    std::string imsi;
    std::string alias;  // how the other member sees it
    std::string name;
    std::string phone;
    std::optional<double> x, y, r;
    double updateTime = 0;
    bool deleted = false;
  };
  struct Session {
    std::string id;
    std::string linkToken;
    int status = -3;
    Member inviter;
    Member friendMember;  // imsi "friend_imsi" until someone accepts
    double invitedAt = 0;
    double acceptedAt = 0;
    double startX = 0, startY = 0;  // where the test peer starts
  };

  platform::Value refuse(int error, std::string_view why) const;
  platform::Value sessionDetail(const Session& session, const std::string& caller) const;
  static platform::Value memberValue(const Member& member, const std::string& caller);
  // Gives the member a device and a fresh name for the other member to see.
  bool join(Member& member, const std::string& imsi) const;
  // Makes room for one more session of the device, within its bound and the table's; false when
  // there is none.
  bool roomFor(const std::string& imsi);
  Session* findSession(std::string_view id);
  Session* findByLink(std::string_view url);
  static bool isMember(const Session& session, std::string_view imsi);
  Member& self(Session& session, std::string_view imsi);
  // Timeouts, lapsed invitations and the test peer, as of `now`.
  void advance(Session& session, double now);
  std::optional<std::string> newToken(size_t bytes) const;
  std::string linkFor(const Session& session) const;

  platform::Value create(const ServiceRequest& request, const std::string& imsi, double now);
  platform::Value accept(const ServiceRequest& request, const std::string& imsi, double now);
  platform::Value upload(const ServiceRequest& request, const std::string& imsi, double now);
  platform::Value close(const ServiceRequest& request, const std::string& imsi, double now);
  platform::Value activate(const ServiceRequest& request, const std::string& imsi, double now);
  platform::Value remove(const ServiceRequest& request, const std::string& imsi);
  platform::Value meet(const ServiceRequest& request, const std::string& imsi, double now);

  LocationShareLimits limits_;
  mutable std::mutex mutex_;
  std::string base_;
  std::optional<Peer> peer_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, std::string> phones_;  // imsi → the number the server learned for it
  int64_t meetings_ = 0;
};

/*
 * Keeps location-sharing sessions between two devices and answers the JSON commands on them.
 * answer() takes the mutex, picks the handler by cmd_no and passes the clock down; the private
 * methods take no lock and rely on that one. Status -3 is an open invitation, 0 a live session, -1
 * one that expired or fell silent, -2 one that was ended. No timer runs here: advance() moves a
 * session on when a request touches it.
 */
#include "service/location_share_service.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geodesic_distance.hpp"
#include "platform/foundation/json.hpp"
#include "platform/security/secure_random.hpp"

using platform::Value;

namespace {

// Holds the friend's place until someone accepts. answer() refuses it as a caller's imsi, so no
// device can pass for the open place.
constexpr std::string_view kFriendPlaceholder = "friend_imsi";
constexpr double kMetersPerDegree = 111'320;

// The loop gathers differences instead of stopping at the first, so its running time does not tell
// how much of a link token matched. Only a length mismatch returns early.
bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Empty, malformed, non-finite and out-of-range text all give nullopt, the same as a missing key.
// strtod alone would read "12abc" as 12, so the end pointer must reach the last character; "1e999"
// becomes infinity and is refused.
std::optional<double> number(const ServiceRequest& request, std::string_view key, double minimum, double maximum) {
  const std::string* text = request.value(key);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !std::isfinite(value) || value < minimum || value > maximum) {
    return std::nullopt;
  }
  return value;
}

// Both coordinates must exceed 0.01, so a pair of zeros counts as no position.
bool validPosition(const std::optional<double>& x, const std::optional<double>& y) {
  return x && y && *x > 0.01 && *y > 0.01;
}

bool isPhoneNumber(std::string_view phone) {
  return phone.size() == 11 && phone[0] != '0' && std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// answer() dereferences cmd_no without a check, so a request must pass here first.
bool LocationShareService::handles(const ServiceRequest& request) {
  const std::string* s = request.value("s");
  const std::string* command = request.value("cmd_no");
  return request.path.empty() && s && *s == "2" && command && command->starts_with("locshare_");
}

void LocationShareService::setBaseAddress(std::string base) {
  std::lock_guard lock(mutex_);
  base_ = std::move(base);
}

void LocationShareService::setPeer(std::optional<Peer> peer) {
  std::lock_guard lock(mutex_);
  peer_ = std::move(peer);
}

size_t LocationShareService::sessionCount() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

// Refusals travel inside an ordinary JSON reply: answer() leaves an error that is already set
// alone and wraps the reply with ServiceAnswer::ok.
Value LocationShareService::refuse(int error, std::string_view why) const {
  return Value::dictionary({{"info", Value::dictionary({{"error", error}, {"msg", why}})}});
}

Value LocationShareService::memberValue(const Member& member, const std::string& caller) {
  // The caller sees itself under its own id, the other member under that member's name here.
  const std::string& shown = member.imsi == caller || member.imsi == kFriendPlaceholder ? member.imsi : member.alias;
  Value value = Value::dictionary({{"imsi", shown}, {"name", member.name}, {"pho", member.phone}});
  if (member.x && member.y) {
    value.set("x", *member.x);
    value.set("y", *member.y);
    value.set("r", member.r.value_or(0));
  }
  value.set("update_time", static_cast<int64_t>(member.updateTime));
  return value;
}

Value LocationShareService::sessionDetail(const Session& session, const std::string& caller) const {
  const bool inviterAsks = session.inviter.imsi == caller;
  // The other member first: that is the caller's friend.
  Value members = Value::array({memberValue(inviterAsks ? session.friendMember : session.inviter, caller),
                                memberValue(inviterAsks ? session.inviter : session.friendMember, caller)});
  Value detail = Value::dictionary({{"session_id", session.id}, {"status", session.status}, {"members", members}});
  if (session.status == -3) detail.set("url", linkFor(session));
  return detail;
}

std::string LocationShareService::linkFor(const Session& session) const {
  return base_ + std::string(kLinkPath) + session.linkToken;
}

// Two hex digits per byte: 0xa7 gives "a7", so 8 bytes make 16 characters and 16 make 32. Nullopt
// means the random source failed, and callers then give up the step they were at.
std::optional<std::string> LocationShareService::newToken(size_t bytes) const {
  std::vector<uint8_t> random(bytes);
  if (!platform::secureRandomBytes(random)) return std::nullopt;
  std::string token;
  for (uint8_t byte : random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

// Puts a device into a member's place with a new random alias, which the other side sees instead
// of the imsi. The token is drawn before anything is written, so a failure leaves the member as it
// was.
bool LocationShareService::join(Member& member, const std::string& imsi) const {
  const auto alias = newToken(8);
  if (!alias) return false;
  member.imsi = imsi;
  member.alias = "m" + *alias;
  return true;
}

// Makes room for one more session. A device at its own limit loses its oldest ended session, or
// gets false if none has ended. At the overall limit all ended sessions go, whoever their members
// are. Ended means -1 as well as -2, so a session that only fell silent can be dropped, while -3
// and 0 stay.
bool LocationShareService::roomFor(const std::string& imsi) {
  const auto ended = [](const Session& session) { return session.status < 0 && session.status != -3; };
  std::vector<std::map<std::string, Session>::iterator> own;
  for (auto entry = sessions_.begin(); entry != sessions_.end(); ++entry) {
    if (isMember(entry->second, imsi)) own.push_back(entry);
  }
  if (own.size() >= limits_.sessionsPerDevice) {
    // The device's oldest ended session goes (deleted on its side, as a delete would).
    std::vector<std::map<std::string, Session>::iterator> over;
    for (auto entry : own) {
      if (ended(entry->second)) over.push_back(entry);
    }
    if (over.empty()) return false;
    const auto oldest = *std::min_element(over.begin(), over.end(), [](auto a, auto b) {
      return a->second.invitedAt < b->second.invitedAt;
    });
    Session& session = oldest->second;
    session.status = -2;
    session.linkToken.clear();
    self(session, imsi).deleted = true;
    // The entry is erased only when nobody is left to see it: the inviter has deleted it, and the
    // friend has too or never accepted. Otherwise the other member goes on seeing it as ended.
    const bool friendGone = session.friendMember.deleted || session.friendMember.imsi == kFriendPlaceholder;
    if (session.inviter.deleted && friendGone) sessions_.erase(oldest);
  }
  if (sessions_.size() >= limits_.sessions) {
    std::erase_if(sessions_, [&ended](const auto& entry) { return ended(entry.second); });
  }
  return sessions_.size() < limits_.sessions;
}

LocationShareService::Session* LocationShareService::findSession(std::string_view id) {
  const auto found = sessions_.find(std::string(id));
  return found == sessions_.end() ? nullptr : &found->second;
}

// An empty base matches nothing, as otherwise a bare path would pass for a link. The loop does not
// stop at a match, and it skips cleared tokens, which would equal a link with nothing after the
// prefix.
LocationShareService::Session* LocationShareService::findByLink(std::string_view url) {
  const std::string prefix = base_ + std::string(kLinkPath);
  if (base_.empty() || !url.starts_with(prefix)) return nullptr;
  const std::string_view token = url.substr(prefix.size());
  Session* match = nullptr;
  for (auto& [id, session] : sessions_) {
    if (!session.linkToken.empty() && constantTimeEqual(session.linkToken, token)) match = &session;
  }
  return match;
}

// A member who deleted the session no longer counts, so it vanishes from that device's list while
// the other keeps it.
bool LocationShareService::isMember(const Session& session, std::string_view imsi) {
  return (session.inviter.imsi == imsi && !session.inviter.deleted) ||
         (session.friendMember.imsi == imsi && !session.friendMember.deleted);
}

LocationShareService::Member& LocationShareService::self(Session& session, std::string_view imsi) {
  return session.inviter.imsi == imsi ? session.inviter : session.friendMember;
}

// Brings a session up to now in a fixed order: an old invitation expires, the configured peer may
// accept, the peer walks, then contact is judged. Expiry comes first, or the peer could accept an
// invitation past its lifetime. The walk is computed from acceptedAt, not added up, so repeated
// calls do not speed it up.
void LocationShareService::advance(Session& session, double now) {
  if (session.status == -3 && now - session.invitedAt > kInvitationLifetimeSeconds) session.status = -1;
  if (peer_ && session.status == -3 && session.friendMember.imsi == kFriendPlaceholder &&
      session.friendMember.phone == peer_->phone && now - session.invitedAt >= peer_->acceptAfterSeconds) {
    if (!join(session.friendMember, "peer-" + peer_->phone)) return;
    session.status = 0;
    // The moment the peer was due, not the moment of this call, so a session polled late finds the
    // peer as far along as one polled often.
    session.acceptedAt = session.invitedAt + peer_->acceptAfterSeconds;
    session.linkToken.clear();
    const double latitude = session.inviter.y.value_or(0);
    // The start lies north-east of the inviter, with startMeters as the diagonal of two equal
    // legs. 1000 m gives legs of 707 m, or 0.00635 degrees of latitude; at latitude 60 the cosine
    // of 0.5 doubles that to 0.0127 degrees of longitude. The floor of 0.1 keeps the division
    // bounded near the poles.
    const double offset = peer_->startMeters / std::numbers::sqrt2;
    session.startY = latitude + offset / kMetersPerDegree;
    session.startX = session.inviter.x.value_or(0) +
                     offset / (kMetersPerDegree * std::max(0.1, std::cos(latitude * std::numbers::pi / 180)));
  }
  const bool peerPlays = peer_ && session.friendMember.imsi == "peer-" + peer_->phone;
  if (peerPlays && session.status >= -1 && session.status <= 1) {
    if (peer_->stopAfterSeconds > 0 && now - session.acceptedAt >= peer_->stopAfterSeconds) {
      session.status = -2;
      return;
    }
    // The peer walks from its start towards where the inviter is now, and stops 5 m short.
    Member& walker = session.friendMember;
    const double targetX = session.inviter.x.value_or(session.startX);
    const double targetY = session.inviter.y.value_or(session.startY);
    // Measured afresh from the start to the inviter's latest position. At 2 m/s the peer has
    // walked 200 m after 100 s; of 1000 m in all that is a share of 0.2, applied to both
    // coordinates. A total of zero would divide by zero, so share is then 0.
    const double total = geodesicDistanceMeters(session.startY, session.startX, targetY, targetX);
    const double walked = std::min(std::max(0.0, now - session.acceptedAt) * peer_->metersPerSecond,
                                   std::max(0.0, total - 5));
    const double share = total > 0 ? walked / total : 0;
    walker.x = session.startX + (targetX - session.startX) * share;
    walker.y = session.startY + (targetY - session.startY) * share;
    walker.r = 20;
    walker.updateTime = now;
  }
  // Both members must have been heard within kTimeoutSeconds. One silent member turns the session
  // to -1, and it returns to 0 once both report again.
  if (session.status == 0 || session.status == 1 || session.status == -1) {
    const bool heard = now - session.inviter.updateTime <= kTimeoutSeconds &&
                       now - session.friendMember.updateTime <= kTimeoutSeconds;
    session.status = heard ? 0 : -1;
  }
}

ServiceAnswer LocationShareService::answer(const ServiceRequest& request, double unixSeconds) {
  const std::string* command = request.value("cmd_no");
  const std::string* imsi = request.value("imsi");
  Value reply;
  {
    // One lock covers the whole handler, so no other request can erase the session it points to.
    // The JSON is written after release, from reply alone.
    std::lock_guard lock(mutex_);
    if (!imsi || imsi->empty() || imsi->size() > kMaximumTextBytes || *imsi == kFriendPlaceholder) {
      reply = refuse(-1, "imsi names no device");
    } else if (*command == "locshare_create") {
      reply = create(request, *imsi, unixSeconds);
    } else if (*command == "locshare_accept") {
      reply = accept(request, *imsi, unixSeconds);
    } else if (*command == "locshare_up") {
      reply = upload(request, *imsi, unixSeconds);
    } else if (*command == "locshare_close") {
      reply = close(request, *imsi, unixSeconds);
    } else if (*command == "locshare_active") {
      reply = activate(request, *imsi, unixSeconds);
    } else if (*command == "locshare_delete") {
      reply = remove(request, *imsi);
    } else if (*command == "locshare_meet") {
      reply = meet(request, *imsi, unixSeconds);
    } else {
      return ServiceAnswer::notFound("no such location-share command");
    }
  }
  if (!reply["info"].contains("error")) reply.mutableValue("info")->set("error", 0);
  const auto text = platform::writeJSON(reply);
  if (!text) return ServiceAnswer::dataError("the answer has no JSON form");
  return ServiceAnswer::ok("application/json; charset=utf-8", std::vector<uint8_t>(text->begin(), text->end()));
}

// Checks the phone numbers and name, makes room, draws the random values and stores the session
// last, so a refusal leaves no half-made one. roomFor() may have dropped an old session by then.
Value LocationShareService::create(const ServiceRequest& request, const std::string& imsi, double now) {
  const std::string* friendPhone = request.value("b_pho");
  if (!friendPhone || !isPhoneNumber(*friendPhone)) return refuse(-1, "b_pho is no mobile number");
  const std::string* name = request.value("b_name");
  if (name && name->size() > kMaximumTextBytes) return refuse(-1, "b_name is too long");
  const std::string* ownPhone = request.value("a_pho");
  if (ownPhone && !ownPhone->empty() && !isPhoneNumber(*ownPhone)) return refuse(-1, "a_pho is no mobile number");
  if (!roomFor(imsi)) return refuse(-7, "too many sessions");
  const auto id = newToken(8);
  const auto token = newToken(16);
  Session session;
  if (!id || !token || !join(session.inviter, imsi)) return refuse(-1, "no random bytes");
  session.id = *id;
  session.linkToken = *token;
  session.invitedAt = now;
  if (ownPhone && !ownPhone->empty()) phones_[imsi] = *ownPhone;
  const auto known = phones_.find(imsi);
  if (known != phones_.end()) session.inviter.phone = known->second;
  session.inviter.x = number(request, "x", -180, 180);
  session.inviter.y = number(request, "y", -90, 90);
  session.inviter.r = number(request, "r", 0, 1e7);
  if (validPosition(session.inviter.x, session.inviter.y)) session.inviter.updateTime = now;
  session.friendMember.imsi = std::string(kFriendPlaceholder);
  session.friendMember.phone = *friendPhone;
  session.friendMember.name = name ? *name : "";
  // std::move is only a cast, so the key is still read from session.id before the assignment moves
  // the contents out.
  const Session& stored = sessions_[session.id] = std::move(session);
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})}, {"detail", sessionDetail(stored, imsi)}});
}

// The url way asks for no membership, since holding the link is the invitation. The session_id way
// is for a member coming back, such as a friend whose session fell silent.
Value LocationShareService::accept(const ServiceRequest& request, const std::string& imsi, double now) {
  const std::string* url = request.value("url");
  const std::string* id = request.value("session_id");
  const std::string* ownPhone = request.value("b_pho");
  if (ownPhone && !ownPhone->empty() && !isPhoneNumber(*ownPhone)) return refuse(-1, "b_pho is no mobile number");
  Session* session = nullptr;
  if (url && !url->empty()) {
    session = findByLink(*url);
    if (!session) return refuse(-4, "no session has this link");
  } else if (id && !id->empty()) {
    session = findSession(*id);
    if (!session) return refuse(-5, "no such session");
    if (!isMember(*session, imsi)) return refuse(-6, "not a member of this session");
  } else {
    return refuse(-1, "url or session_id is needed");
  }
  // Refreshed before the checks, or an invitation past its lifetime would still read -3 and be
  // accepted.
  advance(*session, now);
  if (session->inviter.imsi == imsi) return refuse(-6, "an invitation is accepted by the friend");
  // Status -1 has two meanings: with the placeholder it is an expired invitation and refused, with
  // a real friend it is a silent session that can be resumed.
  if (session->status == -2 || session->status < -3 || (session->status == -1 && session->friendMember.imsi == kFriendPlaceholder)) {
    return refuse(-5, "the session is over");
  }
  if (session->friendMember.imsi != kFriendPlaceholder && session->friendMember.imsi != imsi) {
    return refuse(-6, "someone else accepted this invitation");
  }
  Member& friendMember = session->friendMember;
  if (friendMember.imsi != imsi && !join(friendMember, imsi)) return refuse(-1, "no random bytes");
  // The place may have belonged to a member who deleted the session before activate() reopened it;
  // left set, the flag would hide the session from the new friend.
  friendMember.deleted = false;
  if (ownPhone && !ownPhone->empty()) friendMember.phone = *ownPhone;
  // The invited number is the accepting device's from now on.
  if (!friendMember.phone.empty()) phones_[imsi] = friendMember.phone;
  friendMember.updateTime = now;
  if (session->status == -3) session->acceptedAt = now;
  session->status = 0;
  session->linkToken.clear();
  advance(*session, now);
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})}, {"detail", sessionDetail(*session, imsi)}});
}

// A device reports and polls in one call: its position goes into each session it belongs to that
// is not ended, and all of them come back, ended ones included. The position is stored before
// advance() so that contact and the peer's walk are judged by it.
Value LocationShareService::upload(const ServiceRequest& request, const std::string& imsi, double now) {
  const auto x = number(request, "x", -180, 180);
  const auto y = number(request, "y", -90, 90);
  const auto r = number(request, "r", 0, 1e7);
  Value sessions = Value::array();
  for (auto& [id, session] : sessions_) {
    if (!isMember(session, imsi)) continue;
    Member& me = self(session, imsi);
    if (validPosition(x, y) && session.status != -2) {
      me.x = x;
      me.y = y;
      me.r = r;
      me.updateTime = now;
    } else if (session.status != -2) {
      me.updateTime = now;  // heard from, without a fix
    }
    advance(session, now);
    sessions.push(sessionDetail(session, imsi));
  }
  const auto phone = phones_.find(imsi);
  Value member = Value::dictionary({{"imsi", imsi}, {"pho", phone == phones_.end() ? std::string() : phone->second}});
  if (validPosition(x, y)) {
    member.set("x", *x);
    member.set("y", *y);
  }
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})},
                            {"detail", Value::dictionary({{"member", member}, {"sessions", sessions}})}});
}

// Ends the session for both members but deletes it for neither; it stays in their lists until
// remove() or roomFor() takes it away.
Value LocationShareService::close(const ServiceRequest& request, const std::string& imsi, double now) {
  const std::string* id = request.value("session_id");
  Session* session = id ? findSession(*id) : nullptr;
  if (!session) return refuse(-5, "no such session");
  if (!isMember(*session, imsi)) return refuse(-6, "not a member of this session");
  advance(*session, now);
  session->status = -2;
  session->linkToken.clear();
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})}, {"detail", sessionDetail(*session, imsi)}});
}

// Reopens a session that is not live, under a new token. A pending invitation qualifies too, and
// its old link stops working.
Value LocationShareService::activate(const ServiceRequest& request, const std::string& imsi, double now) {
  const std::string* id = request.value("session_id");
  Session* session = id ? findSession(*id) : nullptr;
  if (!session) return refuse(-5, "no such session");
  if (!isMember(*session, imsi)) return refuse(-6, "not a member of this session");
  advance(*session, now);
  if (session->status >= 0) return refuse(-5, "the session is live");
  const auto token = newToken(16);
  if (!token) return refuse(-1, "no random bytes");
  // Whoever asks invites again; the other member is invited anew by number.
  if (session->friendMember.imsi == imsi) std::swap(session->inviter, session->friendMember);
  // The friend's place keeps its name and phone but loses id, alias and position, so whoever
  // accepts joins as a newcomer with a new alias.
  session->friendMember.imsi = std::string(kFriendPlaceholder);
  session->friendMember.alias.clear();
  session->friendMember.x.reset();
  session->friendMember.y.reset();
  // Zero is far in the past, so if this invitation expires, advance() finds the friend unheard and
  // leaves the status at -1.
  session->friendMember.updateTime = 0;
  session->status = -3;
  session->linkToken = *token;
  session->invitedAt = now;
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})}, {"detail", sessionDetail(*session, imsi)}});
}

// Hides the session from the caller only, yet ends it for both. A friend's place that nobody took
// counts as gone, since no one is there to delete it.
Value LocationShareService::remove(const ServiceRequest& request, const std::string& imsi) {
  const std::string* id = request.value("session_id");
  Session* session = id ? findSession(*id) : nullptr;
  if (!session) return refuse(-5, "no such session");
  if (!isMember(*session, imsi)) return refuse(-6, "not a member of this session");
  session->status = -2;
  session->linkToken.clear();
  self(*session, imsi).deleted = true;
  const bool friendGone = session->friendMember.deleted || session->friendMember.imsi == kFriendPlaceholder;
  if (session->inviter.deleted && friendGone) sessions_.erase(session->id);
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})}});
}

// The counter runs across all sessions, and a repeated report counts again, so rank is not a place
// within one session. The input is checked first, so a refused report uses up no rank.
Value LocationShareService::meet(const ServiceRequest& request, const std::string& imsi, double now) {
  const std::string* id = request.value("session_id");
  Session* session = id ? findSession(*id) : nullptr;
  if (!session) return refuse(-5, "no such session");
  if (!isMember(*session, imsi)) return refuse(-6, "not a member of this session");
  const auto x = number(request, "x", -180, 180);
  const auto y = number(request, "y", -90, 90);
  const auto distance = number(request, "distance", 0, 1e8);
  if (!validPosition(x, y) || !distance) return refuse(-1, "x, y and distance are needed");
  ++meetings_;
  return Value::dictionary({{"info", Value::dictionary({{"error", 0}})},
                            {"detail", Value::dictionary({{"rank", meetings_},
                                                          {"meet_time", static_cast<int64_t>(now)},
                                                          {"session_id", session->id},
                                                          {"meet_x", *x},
                                                          {"meet_y", *y},
                                                          {"meet_distance", *distance}})}});
}

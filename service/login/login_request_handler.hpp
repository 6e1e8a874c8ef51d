#pragma once
// The login server's answers, without sockets: one request frame in, one reply frame out.
// Pings answer the server time and the client's address, and the next server when a redirect is
// configured. Password logins open the password ticket with the account's key and answer tickets
// (TGT, ST and the asked-for others, each with its key) sealed under the ticket's own key;
// accounts marked for it get a verify picture first: each picture shows a fresh random code, good
// until the next picture or the session's end, and a session takes kMaximumVerifyAnswers wrong
// codes and kMaximumVerifyPictures pictures at most. Names resolve to uins, a TGT that this
// server issued buys fresh tickets, and the transport command takes an app's data under a valid ST.
//
// Refusals carry a reply code and the text of record 0xa:
//   1 wrong password, 3 no such account, 4 account locked, 5 ticket not valid (also an expired,
//   replayed or untimely one), 6 bad request.
//
// Against replays: a password ticket and the data part of a transfer carry the client's idea of
// the server's time; outside kReplayWindowSeconds of the server's clock they are refused, and
// within it each is accepted once (the head's sequence number cannot serve: the client always
// sends 0). A remembered password ticket (the app's stored sign-in) is reused by design, so for
// it the whole frame is what is accepted once (kFrameMarkSeconds). Tickets expire (an ST after the exchange time the reply names and an hour's grace, a
// TGT after a week), verify sessions after ten minutes; every table is bounded. Tickets and
// sessions are compared in constant time. Any thread (one lock).
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "loginsdk/quvok_frame.hpp"
#include "loginsdk/quvok_tlv.hpp"
#include "service/login/login_accounts.hpp"
#include "service/login/secret_table.hpp"

namespace loginservice {

using loginsdk::ByteView;
using loginsdk::Data;

enum LoginReplyCode : uint8_t {
  LoginReplySuccess = 0,
  LoginReplyWrongPassword = 1,
  LoginReplyNeedPicture = 2,
  LoginReplyNoAccount = 3,
  LoginReplyLocked = 4,
  LoginReplyBadTicket = 5,
  LoginReplyBadRequest = 6,
};

struct LoginRedirect {
  std::string host;
  uint16_t port = 0;
};

// What the transport command delivered.
struct TransportDelivery {
  uint32_t uin = 0;
  uint32_t appid = 0;
  uint32_t role = 0;
  Data data;
};

class LoginRequestHandler {
 public:
  static constexpr int64_t kReplayWindowSeconds = 600;
  static constexpr int64_t kFrameMarkSeconds = 7 * 86400;  // frames with a remembered ticket
  static constexpr int64_t kExchangeAfterSeconds = 86400;
  static constexpr int64_t kStLifetimeSeconds = kExchangeAfterSeconds + 3600;
  static constexpr int64_t kTgtLifetimeSeconds = 7 * 86400;
  static constexpr int64_t kSessionLifetimeSeconds = 600;
  static constexpr size_t kMaximumTickets = 20000;    // per table (TGTs, STs)
  static constexpr size_t kMaximumSessions = 1000;
  static constexpr int kMaximumVerifyAnswers = 5;
  static constexpr int kMaximumVerifyPictures = 10;
  static constexpr size_t kMaximumSeen = 100000;      // replay marks within the window
  static constexpr size_t kMaximumRecorded = 1000;    // deliveries() and requests() keep the latest
  using Clock = std::function<int64_t()>;  // Unix seconds

  explicit LoginRequestHandler(LoginAccounts accounts);
  // For tests: the server's clock.
  void setClock(Clock clock);

  // The server to name in ping answers (record 0x140); nothing: none.
  void setRedirect(std::optional<LoginRedirect> redirect);
  // The reply frame, or nothing when the frame is not a request (the connection is dropped).
  std::optional<Data> handle(ByteView frame, uint32_t clientAddress, uint16_t clientPort);

  // The account a live ST of `appid` that this server issued belongs to (its uin and nick), for
  // the map user server that opens sessions with it; nothing for any other bytes.
  struct TicketHolder {
    uint32_t uin = 0;
    std::string nick;
    bool employee = false;
  };
  std::optional<TicketHolder> serviceTicketHolder(ByteView st, uint32_t appid);

  std::vector<TransportDelivery> deliveries() const;
  // "0x810/1" for each request handled, in order.
  std::vector<std::string> requests() const;

 private:
  struct TicketGrant {
    uint32_t uin = 0;
    uint32_t appid = 0;
    Data key;
  };
  // Whether a ticket or transfer stamped `stamp` with these bytes is new and timely; marks it.
  bool acceptOnce(uint32_t stamp, ByteView bytes, int64_t now);
  // Marks the bytes until `forgetAt`; false when they are marked already (or no room is left).
  bool mark(ByteView bytes, int64_t forgetAt, int64_t now);
  template <typename T>
  static void record(std::deque<T>& list, T entry) {
    list.push_back(std::move(entry));
    if (list.size() > kMaximumRecorded) list.pop_front();
  }
  struct VerifySession {
    uint32_t uin = 0;
    Data a1Key;
    uint32_t appid = 0;
    uint32_t sigBitmap = 0;
    std::vector<uint32_t> otherAppids;
    bool verified = false;
    std::string code;  // the one shown in the last picture
    int wrongAnswers = 0;
    int pictures = 0;
  };
  struct Reply {
    uint8_t code = LoginReplySuccess;
    std::vector<std::shared_ptr<loginsdk::QuvokTlv>> records;
    std::vector<std::shared_ptr<loginsdk::QuvokTlv>> sealedRecords;
    Data sealingKey;
  };
  using Records = std::map<uint16_t, std::shared_ptr<loginsdk::QuvokTlv>>;

  Data loginReplyBody(uint16_t subCommand, Reply reply);
  Reply ping(uint32_t clientAddress, uint16_t clientPort);
  Reply passwordLogin(uint32_t uin, const Records& records, ByteView frame);
  Reply checkPicture(const Records& records);
  Reply refreshPicture(const Records& records);
  // Files a fresh random secret in the table; empty when no random bytes could be drawn.
  template <typename T>
  Data fileSecret(SecretTable<T>& table, size_t length, T value, int64_t expires);
  Reply nameToUin(const Records& records);
  Reply exchange(uint32_t uin, const Records& records);
  std::optional<Data> transport(const loginsdk::QuvokRequestFrame& request, loginsdk::QuvokServerPkgHead head);
  Reply grantTickets(const LoginAccount& account, const Data& sealingKey, uint32_t appid, uint32_t sigBitmap,
                     const std::vector<uint32_t>& otherAppids, bool withKsid);
  // A new picture with a new code for the live session; a refusal when it has had its share.
  Reply pictureReply(const Data& session);
  static Reply refusal(uint8_t code, const std::string& text);

  mutable std::mutex mutex_;
  LoginAccounts accounts_;
  std::optional<LoginRedirect> redirect_;
  Clock clock_;
  int64_t now_ = 0;  // the clock, read once per request
  SecretTable<TicketGrant> tgts_{kMaximumTickets};
  SecretTable<TicketGrant> sts_{kMaximumTickets};
  SecretTable<VerifySession> sessions_{kMaximumSessions};
  std::map<Data, int64_t> seen_;  // digest of a ticket or transfer accepted → when its mark may go
  std::deque<TransportDelivery> deliveries_;
  std::deque<std::string> requests_;
};

}  // namespace loginservice

/*
 * Keeps the server settings and the list of sessions built from them. A new session copies the
 * settings at its creation, so prepare() has to come first for it to get the resolved address.
 * Creating a session does not list it; addSession does that. The three bulk calls share takeOut,
 * which splits the list into sessions that stay and sessions handed back.
 */
#include "voice/dvx_recognize_connection.hpp"

#include <algorithm>

#include "platform/net/blocking_socket.hpp"

bool DVXRecognizeConnection::prepare() {
  // A dotted address is used as it stands (the local service is named so).
  if (serverDomain_.empty()) return false;
  const std::string address = platform::resolveIPv4Address(serverDomain_);
  if (address.empty()) return false;
  serverIP_ = address;
  mPrepared = true;
  // Checked before the narrowing cast, which would turn 65616 into port 80. The connection already
  // counts as prepared here.
  if (serverPort_ > 65535) return false;
  platform::BlockingSocket trial;
  return trial.connect(serverIP_, static_cast<uint16_t>(serverPort_), DVXHttpProtocol::kTimeoutMicros) == 0;
}

std::shared_ptr<DVXRecognizeSession> DVXRecognizeConnection::createNewSession() {
  // Counting up before use makes the first number 1, which leaves 0 free to mean "every session"
  // in takeOut.
  return DVXRecognizeSession::initWithSessionId(++mAssignedSessionId, *this);
}

void DVXRecognizeConnection::addSession(const std::shared_ptr<DVXRecognizeSession>& session) {
  if (std::find(mSessionList.begin(), mSessionList.end(), session) == mSessionList.end()) mSessionList.push_back(session);
}

// Matches by address and neither cancels nor closes the session; null means it was not listed.
std::shared_ptr<DVXRecognizeSession> DVXRecognizeConnection::removeSession(const DVXRecognizeSession& session) {
  const auto found = std::find_if(mSessionList.begin(), mSessionList.end(), [&](const auto& s) { return s.get() == &session; });
  if (found == mSessionList.end()) return nullptr;
  auto removed = *found;
  mSessionList.erase(found);
  return removed;
}

bool DVXRecognizeConnection::isAnyRecognizerSessionActive() const {
  return std::any_of(mSessionList.begin(), mSessionList.end(), [](const auto& s) { return s->isActive(); });
}

// Rebuilds the list in its old order. An active session stays even when cancelled, because its
// thread is still running; a later call takes it out once that run has ended.
DVXRecognizeConnection::Sessions DVXRecognizeConnection::takeOut(bool (*cancelsActive)(const DVXRecognizeSession&),
                                                                 int onlyId) {
  Sessions removed;
  Sessions kept;
  for (auto& session : mSessionList) {
    if (onlyId != 0 && session->getSessionId() != onlyId) {
      kept.push_back(std::move(session));
    } else if (session->isActive()) {
      if (cancelsActive(*session)) session->cancel();
      kept.push_back(std::move(session));
    } else {
      session->close();
      removed.push_back(std::move(session));
    }
  }
  mSessionList = std::move(kept);
  return removed;
}

DVXRecognizeConnection::Sessions DVXRecognizeConnection::cancelAllSessions() {
  return takeOut([](const DVXRecognizeSession&) { return true; }, 0);
}

DVXRecognizeConnection::Sessions DVXRecognizeConnection::cancelSession(int sessionId) {
  return takeOut([](const DVXRecognizeSession&) { return true; }, sessionId);
}

DVXRecognizeConnection::Sessions DVXRecognizeConnection::arrangeSessionList() {
  return takeOut([](const DVXRecognizeSession&) { return false; }, 0);
}

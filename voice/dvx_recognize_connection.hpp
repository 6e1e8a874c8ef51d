#pragma once
// The speech server as the recognizer sees it: the host name resolved once, the address, port and
// client settings, and the numbered sessions handed out and kept.
//
// Sessions taken out of the list are handed back to the caller, which drops them once it holds
// no lock a session's thread may wait for. Thread: the recognizer's, under its lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "voice/dvx_recognize_session.hpp"

class DVXRecognizeConnection {
 public:
  using Sessions = std::vector<std::shared_ptr<DVXRecognizeSession>>;

  // Resolves `serverDomain` (a dotted address stands for itself) and tries a connection. A
  // failed trial leaves the connection prepared.
  bool prepare();
  bool isReady() const { return mPrepared; }
  std::shared_ptr<DVXRecognizeSession> createNewSession();
  void addSession(const std::shared_ptr<DVXRecognizeSession>& session);
  std::shared_ptr<DVXRecognizeSession> removeSession(const DVXRecognizeSession& session);
  bool isAnyRecognizerSessionActive() const;
  // Active sessions are cancelled; every other one is closed and taken out (returned).
  Sessions cancelAllSessions();
  Sessions cancelSession(int sessionId);
  // Closes and takes out every inactive session.
  Sessions arrangeSessionList();

  const Sessions& getSessionList() const { return mSessionList; }
  const std::string& getHostIPAddress() const { return serverIP_; }
  uint32_t getHostPort() const { return serverPort_; }

  const std::string& source() const { return source_; }
  void setSource(std::string source) { source_ = std::move(source); }
  const std::string& secret() const { return secret_; }
  void setSecret(std::string secret) { secret_ = std::move(secret); }
  const std::string& postUrl() const { return postUrl_; }
  void setPostUrl(std::string url) { postUrl_ = std::move(url); }
  const std::string& serverDomain() const { return serverDomain_; }
  void setServerDomain(std::string domain) { serverDomain_ = std::move(domain); }
  const std::string& serverIP() const { return serverIP_; }
  void setServerIP(std::string ip) { serverIP_ = std::move(ip); }
  uint32_t serverPort() const { return serverPort_; }
  void setServerPort(uint32_t port) { serverPort_ = port; }

 private:
  Sessions takeOut(bool (*which)(const DVXRecognizeSession&), int onlyId);

  Sessions mSessionList;
  int mAssignedSessionId = 0;
  bool mPrepared = false;
  std::string source_;
  std::string secret_;
  std::string postUrl_;
  std::string serverDomain_;
  std::string serverIP_;
  uint32_t serverPort_ = 80;
};

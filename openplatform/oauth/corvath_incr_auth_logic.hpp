#pragma once
// The sign-in delegate of an incremental authorisation: a sign-in for more permissions ends, for
// the application, as an update of its session. Success counts the report action (when one is
// set) and tells the facade corvathDidUpdate; a failure tells it corvathFailedUpdate with the
// reason: 2 the user cancelled, 1 any other failure, 3 no network.
//
// Main thread only. The facade is not owned; it owns this object.
#include <string>

#include "openplatform/oauth/corvath_delegates.hpp"

class CorvathIncrAuthLogic : public CorvathLoginDelegate {
 public:
  static constexpr int kFailedUpdateOther = 1;
  static constexpr int kFailedUpdateCancelled = 2;
  static constexpr int kFailedUpdateNoNetwork = 3;

  explicit CorvathIncrAuthLogic(CorvathOAuth& oauth) : corvathOAuth_(&oauth) {}

  const std::string& reportAction() const { return reportAction_; }
  void setReportAction(std::string action) { reportAction_ = std::move(action); }

  void corvathDidLogin() override;
  void corvathDidNotLogin(bool cancelled) override;
  void corvathDidNotNetWork() override;

 private:
  CorvathOAuth* corvathOAuth_;
  std::string reportAction_;
};

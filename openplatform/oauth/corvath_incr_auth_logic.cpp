/*
 * Carries a sign-in's three outcomes back to the facade, which hands them to its session delegate
 * as updates.
 */
#include "openplatform/oauth/corvath_incr_auth_logic.hpp"

#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/oauth/corvath_oauth.hpp"

void CorvathIncrAuthLogic::corvathDidLogin() {
  // Reported before the facade is told, since telling it runs the application's delegate.
  if (!reportAction_.empty()) {
    PZDataReport::reportData(0, platform::Value(reportAction_), corvathOAuth_->appId(), std::nullopt);
  }
  corvathOAuth_->corvathDidUpdate();
}

void CorvathIncrAuthLogic::corvathDidNotLogin(bool cancelled) {
  corvathOAuth_->corvathFailedUpdate(cancelled ? kFailedUpdateCancelled : kFailedUpdateOther);
}

void CorvathIncrAuthLogic::corvathDidNotNetWork() { corvathOAuth_->corvathFailedUpdate(kFailedUpdateNoNetwork); }

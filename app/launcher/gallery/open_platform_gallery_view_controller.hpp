#pragma once
// The gallery of the open platform's own screens (`vurnmap --gallery open-platform`): the web
// sign-in in the SDK's window against the sign-in server, the account page of the signed-in token
// in the same kind of window (its bar set up by the page), and the head-picture screen with a
// picture (the file the setting "OpenPlatformSamplePicture" names, else one drawn here) uploaded
// through the open API. A status line says what came back. Main thread only.
#include <memory>
#include <string>

#include "openplatform/oauth/corvath_oauth.hpp"
#include "openplatform/uikit/pz_ui_kit.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"

class CorvathOpenApi;
class SetUserHeaderImageUiKit;

class OpenPlatformGalleryViewController : public platform::ViewController, public CorvathSessionDelegate {
 public:
  static constexpr std::string_view kSamplePictureSetting = "OpenPlatformSamplePicture";

  OpenPlatformGalleryViewController();
  ~OpenPlatformGalleryViewController() override;

  void loadView() override;

  void signInOnThePage();
  void openAccountPage();
  void setHeadPicture();

  CorvathOAuth* oauth() const { return oauth_.get(); }
  PZUiKit& uiKit() { return uiKit_; }
  SetUserHeaderImageUiKit& headPictureKit() { return *headKit_; }
  platform::Label* statusLabel() const { return status_.get(); }
  void report(const std::string& text);

  // CorvathSessionDelegate.
  void corvathDidLogin() override;
  void corvathDidNotLogin(bool cancelled) override;
  void corvathDidNotNetWork() override;

 private:
  class Bridge;
  std::shared_ptr<platform::Button> addButton(const std::string& title, double y, void (OpenPlatformGalleryViewController::*run)());

  std::unique_ptr<CorvathOAuth> oauth_;
  PZUiKit uiKit_;
  std::unique_ptr<SetUserHeaderImageUiKit> headKit_;
  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<CorvathOpenApi> api_;
  std::shared_ptr<platform::Label> status_;
};

/*
 * Puts the system's text-message composer over a caller's screen and takes it down again.
 * shareBySMS remembers the presenting controller and gives the composer a weak reference to this
 * object as its delegate; the delegate call then dismisses through the remembered controller,
 * without looking at the result.
 */
#include "share/gv_sms.hpp"

#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/never_destroyed.hpp"

std::shared_ptr<GVSMS> GVSMS::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<GVSMS>> instance(std::make_shared<GVSMS>());
  return *instance;
}

bool GVSMS::canSendText() { return platform::SMSComposerViewController::canSendText(); }

void GVSMS::shareBySMS(const std::string& body, const std::optional<std::vector<std::string>>& telNumbers,
                       platform::ViewController* parentViewController) {
  parentViewController_ = parentViewController;
  if (!parentViewController || !canSendText()) return;
  auto composer = std::make_shared<platform::SMSComposerViewController>();
  if (telNumbers) composer->setRecipients(*telNumbers);
  composer->setBody(body);
  // weak_from_this gives a usable reference only while a shared_ptr owns the object, as the one
  // made in sharedInstance does.
  composer->setMessageComposeDelegate(weak_from_this());
  // As every modal screen: no slide while the application is in the background.
  GVCompatibility::presentViewControllerGVCompatibly(*parentViewController, composer, true);
}

void GVSMS::messageComposeViewControllerDidFinishWithResult(platform::SMSComposerViewController& controller,
                                                            platform::MessageComposeResult) {
  if (parentViewController_) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*parentViewController_, true);
}

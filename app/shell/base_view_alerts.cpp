// The alerts and notices the main screen shows.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"

using namespace platform;

void BaseViewController::observeAlertNotifications() {}

#include "share/composer/micro_blog_failure.hpp"

#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/application.hpp"

double microBlogSendTimeoutSeconds() { return OfflineMapDataManager::defaultManager()->is3GNetwork() ? 60 : 30; }

void openMicroBlogSite() {
  const std::string site = platform::Settings::shared().string("MicroBlogSiteURL");
  if (!site.empty()) platform::Application::sharedApplication().openURL(site);
}

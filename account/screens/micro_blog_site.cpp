/*
 * Hands the configured microblog address to the application to open; with an empty setting,
 * nothing happens.
 */
#include "account/screens/micro_blog_site.hpp"

#include "platform/foundation/settings.hpp"
#include "platform/ui/application.hpp"

void openMicroBlogSite() {
  const std::string site = platform::Settings::shared().string("MicroBlogSiteURL");
  if (!site.empty()) platform::Application::sharedApplication().openURL(site);
}

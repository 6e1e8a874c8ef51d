#include "share/composer/micro_blog_failure.hpp"

#include "offline/offline_map_data_manager.hpp"

double microBlogSendTimeoutSeconds() { return OfflineMapDataManager::defaultManager()->is3GNetwork() ? 60 : 30; }

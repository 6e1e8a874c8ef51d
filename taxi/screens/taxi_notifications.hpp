#pragma once
// The notifications between the taxi screens and the main screen.
#include <string_view>

// Object: a number (platform::Value bool: YES opens the taxi screen, NO leaves it) or a
// std::shared_ptr<GVShowTaxiRequest> (taxi/order/gv_taxi_data_mgr.hpp).
inline constexpr std::string_view GVShowTaxiNotification = "GVShowTaxiNotification";
// Object: a number (platform::Value double), the zoom control's new alpha.
inline constexpr std::string_view GVHandleSetZoomViewAlphaNotification = "GVHandleSetZoomViewAlphaNotification";

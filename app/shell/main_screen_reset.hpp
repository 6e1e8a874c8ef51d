#pragma once
// Back to the plain map: what a launch link (and later the taxi and location-share screens) does
// to the main screen before it shows something of its own. Every alert and action sheet goes,
// with its cancel button; the modal screen and every pushed screen go, without animation; the
// callouts close, the UI mode returns to the plain map, the results leave it and the map tab is
// selected.
//
// Main thread only.
#include <string_view>

#include "app/shell/base_view_controller.hpp"

// Entering or leaving the location-share map (GVLocationShareShowMapNotification, a boolean):
// leaving it here posts NO.
#include "account/locshare/location_share_notifications.hpp"

// The whole reset.
void closeOtherUI(BaseViewController& screen);
// Alerts and sheets in every window (each as its cancel button would, without animation), then
// the presented screen and the pushed ones.
void cancelAllSuccesiveViewControllers(BaseViewController& screen);

#pragma once
// The names of the location-share notifications and what they carry, for the manager, its
// screens and the main map screen. GVLocationShareSourceChanged: array [code, command];
// GVLocationShareUIChanged: array [20004]; GVLocationShareSendSMS: the session;
// GVLocationShareStatusChangeNotification: a LocationShareStatusChange;
// GVFriendLocationShareChangedNotification: bool (animated); GVUpdateDistanceLocationShareNotification:
// double metres; GVLocationShareShowWaitingDlg: the text or nothing; GVLocationShareShowMapNotification:
// bool (enter or leave the share map); GVLocationShareEnterMapFromManagerView: nothing;
// GVLocationShareGetMeetCardNotification: the meet answer (a Value, shows the meet card) or
// nothing (removes it); GVLocationShareMapSendSMSNotification: array of the friend's numbers;
// GVGVFriendLocationShareDidUpdateReverseInfo: nothing (the friend's address changed).
//
// Any thread (constants).
#include <memory>
#include <string_view>

#include "platform/foundation/value.hpp"

inline constexpr std::string_view GVLocationShareSourceChanged = "GVLocationShareSourceChanged";
inline constexpr std::string_view GVLocationShareUIChanged = "GVLocationShareUIChanged";
inline constexpr std::string_view GVLocationShareSendSMS = "GVLocationShareSendSMS";
inline constexpr std::string_view GVLocationShareEnterMapFromManagerView = "GVLocationShareEnterMapFromManagerView";
inline constexpr std::string_view GVLocationShareStatusChangeNotification = "GVLocationShareStatusChangeNotification";
inline constexpr std::string_view GVFriendLocationShareChangedNotification = "GVFriendLocationShareChangedNotification";
inline constexpr std::string_view GVUpdateDistanceLocationShareNotification = "GVUpdateDistanceLocationShareNotification";
inline constexpr std::string_view GVLocationShareShowWaitingDlg = "GVLocationShareShowWaitingDlg";
inline constexpr std::string_view GVLocationShareShowMapNotification = "GVLocationShareShowMapNotification";
inline constexpr std::string_view GVLocationShareGetMeetCardNotification = "GVLocationShareGetMeetCardNotification";
inline constexpr std::string_view GVLocationShareMapSendSMSNotification = "GVLocationShareMapSendSMSNotification";
inline constexpr std::string_view GVGVFriendLocationShareDidUpdateReverseInfo = "GVGVFriendLocationShareDidUpdateReverseInfo";


// A session: shared, so that the list, the map and the manager see one object.
using LocationShareSession = std::shared_ptr<platform::Value>;

struct LocationShareStatusChange {
  int oldStatus = 0;
  int newStatus = 0;
  LocationShareSession session;
};

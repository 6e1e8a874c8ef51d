#pragma once
// The share picker's channels and how a share ended. A channel's value is also the title of its
// button in the picker's sheet: the picker learns the chosen channel from the tapped button's
// title, and every screen compares channels by string equality against these constants.
//
// Any thread (constants only).
#include <string_view>

inline constexpr std::string_view GVShareChannelSMS = "短信";
inline constexpr std::string_view GVShareChannelMail = "邮件";
inline constexpr std::string_view GVShareChannelMobileKX = "手机KX";
inline constexpr std::string_view GVShareChannelPelorySession = "Dunami好友";
inline constexpr std::string_view GVShareChannelPeloryTimeline = "Dunami朋友圈";
inline constexpr std::string_view GVShareChannelFenlo = "Corvath微博";
inline constexpr std::string_view GVShareChannelMarfo = "Marfo";

enum GVShareFinishType : int {
  GVShareFinishTypeReturned = 0,   // handed to the messaging app or the messenger, and the user came back
  GVShareFinishTypeSent = 1,       // SMS, mail or the share composer sent it
  GVShareFinishTypeFailed = 2,     // sending failed, or no short link was obtained
  GVShareFinishTypeCancelled = 3,  // cancelled, a mail saved as a draft, no channel chosen
};

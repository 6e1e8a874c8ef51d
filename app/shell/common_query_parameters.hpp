#pragma once
// The suffix of common parameters that every query-string request to the map servers ends with:
// "&pf=iPhone&fr=<channel>&imei=<device>&mobver=<version>&nettp=<3g|wifi>". It begins with "&", so
// callers append it directly after their last parameter. Nothing is escaped: every value is
// letters and digits. Built afresh on every call (the network kind may change between two).
//
// Any thread (the facts it reads are fixed or atomic flags).
#include <string>
#include <string_view>

// The distribution channel of this build, sent as "fr" and handed to the usage statistics.
inline constexpr std::string_view kApplicationChannelID = "02000";

// The suffix for the running application: its channel, the device identifier, the bundle
// version and the offline-map manager's cellular flag.
std::string commonQueryParameters();

// The suffix for given facts: the identifier loses its "-", the version its ".", and the network
// kind is "3g" on a cellular network and "wifi" otherwise (also with no network at all).
std::string commonQueryParametersFor(std::string_view channelID, std::string_view identifierForVendor,
                                     std::string_view version, bool cellular);

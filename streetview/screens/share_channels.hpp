#pragma once
// The share picker's channels as the street-view screens compare them, and the finish types it
// reports: the sharing subsystem's own constants.
#include "share/channels/gv_share_channels.hpp"

#pragma once
// The guidance engine's fixed texts: the phrase table looked up by number, the junction action
// texts, the bridge texts and the pronunciation fixes applied to road names before speaking.
#include <cstddef>

#include "route/nav/route_guidance_records.hpp"

enum RouteGuidancePhraseNumber : int {
  kPhraseFront,            // 前方
  kPhraseTwoKilometres,    // 2公里后
  kPhraseOneKilometre,     // 1公里后
  kPhraseSixHundred,       // 600米后
  kPhraseThreeHundred,     // 300米后
  kPhraseKeepStraightFormat,   // 前方%s，请保持顺行
  kPhraseComma,            // ，
  kPhraseThen,             // 然后
  kPhraseEnter,            // 驶入
  kPhraseUnnamedRoad,      // 无名路
  kPhraseDestination,      // 目的地
  kPhraseDirection,        // 方向
  kPhraseDrive,            // 行驶
  kPhraseTurn,             // 转弯
  kPhraseKeepLeft,         // 保持左侧行驶
  kPhraseKeepRight,        // 保持右侧行驶
  kPhraseDestinationLeft,  // 目的地在当前道路左侧
  kPhraseDestinationRight, // 目的地在当前道路右侧
  kPhraseAfter,            // 后
  kPhraseMetresFormat,     // %d米
  kPhraseKilometresFormat, // %d公里
  kPhraseKilometresOneFormat,    // %d点一公里
  kPhraseKilometresTwoFormat,    // %d点二公里
  kPhraseKilometresDecimalFormat,// %d点%d公里
  kPhraseTollFormat,       // %s，高速收费站，请减速慢行
  kPhraseServiceFormat,    // %s，服务区，请检查燃油是否充足
  kPhraseServiceNextFormat,// %s，服务区，请检查燃油是否充足，下一服务区距此%s
  kPhraseMergeFormat,      // %s，车辆交汇点，请小心驾驶
  kPhraseTunnelFormat,     // %s，隧道，请小心驾驶
  kPhraseFrontMetresFormat,// 前方%d米
  kPhraseRedLightFormat,   // %s，闯红灯摄像，请依规定行驶
  kPhraseMonitorFormat,    // %s，电子监控，请依规定行驶
  kPhraseFixedSpeedingFormat,  // %s，固定测速照相，限速%d，当前已超速
  kPhraseFixedFormat,          // %s，固定测速照相，限速%d
  kPhraseMobileSpeedingFormat, // %s，移动测速照相，限速%d，当前已超速
  kPhraseMobileFormat,         // %s，移动测速照相，限速%d
  kPhraseOntoBridge,       // 上桥
  kPhraseOffBridge,        // 下桥
  kPhraseNotOntoBridge,    // 不上桥
  kPhraseStraight,         // 直行 (the first action text)
  kPhraseDigitZero = kPhraseStraight + 23,  // 零 … 九 follow the 23 action texts
  kPhraseCount = kPhraseDigitZero + 10,
};

// A fixed text by number; the empty text beyond the table.
const RGChar* RouteGuidancePhrase(int number);
// The spoken text of a junction action code; empty for codes without one.
const RGChar* RouteGuidanceActionText(int action);
// The bridge text of an enterAction value; empty for 0 and unknown values.
const RGChar* RouteGuidanceBridgeText(int enterAction);
// Rewrites road-name characters whose reading a speech engine gets wrong, in place.
void RouteGuidanceFixPronunciation(RGChar* text);

bool RouteGuidanceIsLeftAction(int action);
bool RouteGuidanceIsRightAction(int action);
bool RouteGuidanceIsArrivalAction(int action);

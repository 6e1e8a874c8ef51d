/*
 * Holds the fixed Chinese texts of the spoken prompts and the lookups into them. Phrase numbers
 * index one table directly, while action codes go through a second table built at compile time
 * that gives a phrase number. Both lookups answer an unknown number with an empty text. A separate
 * step rewrites a finished text in place, swapping characters with several readings for others
 * that are read as intended.
 */
#include "route/nav/route_guidance_phrases.hpp"

#include <array>
#include <cstring>

namespace {

// Texts of at most 127 units each, in the order of RouteGuidancePhraseNumber.
constexpr std::array<const char16_t*, kPhraseCount> kPhrases = {
    u"前方", u"2公里后", u"1公里后", u"600米后", u"300米后", u"前方%s，请保持顺行", u"，", u"然后", u"驶入",
    u"无名路", u"目的地", u"方向", u"行驶", u"转弯", u"保持左侧行驶", u"保持右侧行驶", u"目的地在当前道路左侧",
    u"目的地在当前道路右侧", u"后", u"%d米", u"%d公里", u"%d点一公里", u"%d点二公里", u"%d点%d公里",
    u"%s，高速收费站，请减速慢行", u"%s，服务区，请检查燃油是否充足",
    u"%s，服务区，请检查燃油是否充足，下一服务区距此%s", u"%s，车辆交汇点，请小心驾驶", u"%s，隧道，请小心驾驶",
    u"前方%d米", u"%s，闯红灯摄像，请依规定行驶", u"%s，电子监控，请依规定行驶",
    u"%s，固定测速照相，限速%d，当前已超速", u"%s，固定测速照相，限速%d", u"%s，移动测速照相，限速%d，当前已超速",
    u"%s，移动测速照相，限速%d", u"上桥", u"下桥", u"不上桥",
    // The action texts.
    u"直行", u"向左转", u"向右转", u"调头", u"进入环岛", u"向左前方", u"靠左行驶", u"保持左侧", u"向右前方",
    u"靠右行驶", u"保持右侧", u"向左后转弯", u"向右后转弯", u"请出第一出口", u"请出第二出口", u"请出第三出口",
    u"请出第四出口", u"请出第五出口", u"请出第六出口", u"请出第七出口", u"请出第八出口", u"请出第九出口",
    u"到达目的地附近",
    // Digits as they are read out.
    u"零", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};

// An initializer list shorter than the array leaves null pointers at its end, so this catches a
// phrase number added without a text. It cannot notice texts in the wrong order.
constexpr bool allPhrasesPresent() {
  for (const char16_t* phrase : kPhrases) {
    if (phrase == nullptr) return false;
  }
  return true;
}
static_assert(allPhrasesPresent(), "every phrase number has its text");

// These are offsets from the first action text, so the action texts must stay together and in this
// order; inserting one in the middle shifts all that follow.
constexpr int kActionStraight = kPhraseStraight;
constexpr int kActionLeft = kPhraseStraight + 1;
constexpr int kActionRight = kPhraseStraight + 2;
constexpr int kActionUTurn = kPhraseStraight + 3;
constexpr int kActionRoundabout = kPhraseStraight + 4;
constexpr int kActionFrontLeft = kPhraseStraight + 5;
constexpr int kActionBearLeft = kPhraseStraight + 6;
constexpr int kActionKeepLeft = kPhraseStraight + 7;
constexpr int kActionFrontRight = kPhraseStraight + 8;
constexpr int kActionBearRight = kPhraseStraight + 9;
constexpr int kActionKeepRight = kPhraseStraight + 10;
constexpr int kActionBackLeft = kPhraseStraight + 11;
constexpr int kActionBackRight = kPhraseStraight + 12;
constexpr int kActionFirstExit = kPhraseStraight + 13;
constexpr int kActionArrival = kPhraseStraight + 22;

// The phrase of each action code 0-62; -1 for none.
constexpr std::array<int, 63> kActionPhrase = [] {
  std::array<int, 63> table{};
  // Zero is a real phrase number, so codes without a text need -1 instead.
  for (int& entry : table) entry = -1;
  table[1] = kActionStraight;
  table[2] = kActionLeft;
  table[3] = kActionRight;
  table[4] = kActionUTurn;
  table[5] = kActionRoundabout;
  table[10] = kActionFrontLeft;
  table[11] = kActionBearLeft;
  table[12] = table[13] = kActionKeepLeft;
  table[20] = kActionFrontRight;
  table[21] = kActionBearRight;
  table[22] = table[23] = kActionKeepRight;
  table[30] = table[31] = kActionBackLeft;
  table[40] = table[41] = kActionBackRight;
  // Codes 51 to 59 are the nine roundabout exits: 53 is reached with exit = 2 and gives the third
  // exit's text.
  for (int exit = 0; exit < 9; ++exit) table[51 + exit] = kActionFirstExit + exit;
  table[60] = table[61] = table[62] = kActionArrival;
  return table;
}();

// Source and replacement of equal length, at most 7 units each, tried in this order.
struct PronunciationFix {
  // Seven units and the terminator. Both texts must have the same length, because the replacement
  // is copied using the length of the source.
  char16_t source[8];
  char16_t replacement[8];
};
// The first match ends the search, so an entry that forms the beginning of a longer one has to
// stand after it.
constexpr PronunciationFix kPronunciationFixes[] = {
    {u"后", u"厚"}, {u"地", u"弟"}, {u"可汗", u"客韩"}, {u"且末", u"居末"}, {u"百色", u"博色"},
    {u"丽江", u"利江"}, {u"丽水", u"梨水"}, {u"将乐", u"酱仂"}, {u"月氏", u"月支"}, {u"乐陵", u"仂陵"},
    {u"乐山", u"仂山"}, {u"乐亭", u"涝亭"}, {u"乐清", u"月清"}, {u"龟兹", u"丘词"}, {u"六安", u"路安"},
    {u"六合", u"路合"}, {u"冠县", u"观县"}, {u"厦门", u"下门"}, {u"单县", u"善县"}, {u"什邡", u"市邡"},
    {u"任丘", u"人丘"}, {u"佛山", u"坲山"}, {u"侗族", u"洞族"}, {u"闽侯", u"闽猴"}, {u"天台", u"天胎"},
    {u"台州", u"胎州"}, {u"东阿", u"东婀"}, {u"黄陂", u"黄皮"}, {u"泌阳", u"必阳"}, {u"七里沋", u"七里龙"},
    {u"沋水镇", u"霜水镇"}, {u"泺水", u"洛水"}, {u"济水", u"记水"}, {u"浒湾", u"栩湾"}, {u"浒墅关", u"栩墅关"},
    {u"浒浦", u"栩浦"}, {u"涡河", u"锅河"}, {u"浚县", u"旬县"}, {u"渑池", u"免赤"}, {u"渑水", u"绳水"},
    {u"溱头河", u"屒头河"}, {u"溱潼", u"秦潼"}, {u"滃江", u"翁江"}, {u"漯河", u"洛河"}, {u"澄江", u"撑江"},
    {u"澄海", u"撑海"}, {u"瀑河", u"爆河"}, {u"应县", u"硬县"}, {u"尉氏", u"位是"}, {u"尉犁", u"玉犁"},
    {u"掖县", u"业县"}, {u"垌塚", u"童钟"}, {u"大埔", u"大布"}, {u"吴堡", u"吴补"}, {u"东莞", u"东管"},
    {u"莎车", u"纱车"}, {u"莘县", u"深县"}, {u"莘庄", u"辛庄"}, {u"蔚县", u"欲县"}, {u"奓山", u"渣山"},
    {u"蠡县", u"礼县"}, {u"燕山", u"淹山"}, {u"珲春", u"魂春"}, {u"瑷珲", u"瑷灰"}, {u"枞阳", u"宗阳"},
    {u"柞水", u"榨水"}, {u"柏乡", u"百乡"}, {u"栎阳", u"月阳"}, {u"栟茶", u"锛茶"}, {u"荥阳", u"型阳"},
    {u"荥经", u"营经"}, {u"牟平", u"木平"}, {u"犍为", u"钱为"}, {u"歙县", u"奢县"}, {u"畹町", u"畹盯"},
    {u"番禺", u"潘禺"}, {u"监利", u"兼利"}, {u"铅山", u"盐山"}, {u"筠连", u"军连"}, {u"解县", u"蟹县"},
    {u"解池", u"蟹池"}, {u"乌鞘岭", u"乌烧岭"}, {u"剡溪", u"善溪"}, {u"剡界岭", u"善界岭"}, {u"会稽", u"筷稽"},
    {u"什房", u"实房"}, {u"句容", u"具容"}, {u"麻涌", u"麻充"}, {u"马家堡", u"马家舖"}};
static_assert(std::size(kPronunciationFixes) == 89);

}  // namespace

const RGChar* RouteGuidancePhrase(int number) {
  // The result is an empty text rather than null, so it can be read or copied without a check.
  if (number < 0 || number >= kPhraseCount) return u"";
  return kPhrases[size_t(number)];
}

const RGChar* RouteGuidanceActionText(int action) {
  // The range is tested before the table is read, and the last test sorts out codes inside the
  // range that have no text.
  if (action < 0 || action >= int(kActionPhrase.size()) || kActionPhrase[size_t(action)] < 0) return u"";
  return RouteGuidancePhrase(kActionPhrase[size_t(action)]);
}

const RGChar* RouteGuidanceBridgeText(int enterAction) {
  switch (enterAction) {
    case 1: return RouteGuidancePhrase(kPhraseOntoBridge);
    case 2: return RouteGuidancePhrase(kPhraseOffBridge);
    case 3: return RouteGuidancePhrase(kPhraseNotOntoBridge);
    default: return u"";
  }
}

// The text must be writable and terminated; its length does not change. At each position the first
// fitting entry is applied, so "东莞后" becomes "东管厚". The position then moves on by one unit, not by
// the length replaced, so the rest of a replacement is itself compared with the table.
void RouteGuidanceFixPronunciation(RGChar* text) {
  for (size_t position = 0; text[position] != 0; ++position) {
    for (const PronunciationFix& fix : kPronunciationFixes) {
      // The comparison stops at the end of the text, since the terminator differs from any
      // remaining source character.
      size_t k = 0;
      while (fix.source[k] != 0 && text[position + k] == fix.source[k]) ++k;
      if (fix.source[k] == 0) {
        std::memcpy(text + position, fix.replacement, k * sizeof(RGChar));
        break;
      }
    }
  }
}

// Covers the codes whose texts turn, bear or keep left. The U-turn, the roundabout and its exits
// belong to neither side, so a false result here does not mean right.
bool RouteGuidanceIsLeftAction(int action) {
  return action == 2 || action == 10 || action == 11 || action == 12 || action == 13 || action == 30 || action == 31;
}

// Mirrors the left codes: 20 to 23 stand opposite 10 to 13, and 40 and 41 opposite 30 and 31. A
// code added to the phrase table for one side has to be added here or above as well.
bool RouteGuidanceIsRightAction(int action) {
  return action == 3 || action == 20 || action == 21 || action == 22 || action == 23 || action == 40 || action == 41;
}

// The three codes that share the arrival text.
bool RouteGuidanceIsArrivalAction(int action) { return action >= 60 && action <= 62; }

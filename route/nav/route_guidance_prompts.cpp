// Composing the spoken prompts of junctions, roadside items and cameras.
#include "route/nav/route_guidance.hpp"
#include "route/nav/route_guidance_phrases.hpp"
#include "route/nav/wide_string.hpp"

namespace {

constexpr size_t kUnits = kRouteGuidanceTextUnits;

// Prompts come two seconds of travel early.
int32_t EffectiveDistance(int32_t distance, float speed) {
  // At 10 m/s a point 620 m away counts as 600. Below 2 m/s or above 100 m/s the raw distance
  // stands. Close to the point the result can turn negative, so the near-range checks below test
  // just an upper bound.
  if (speed >= 2.0f && speed <= 100.0f) return int32_t(double(distance) - 2.0 * double(speed));
  return distance;
}

// Grade 0 is left out because the callers give it wider ranges of its own.
bool IsMajorGrade(int32_t grade) { return grade == 1 || grade == 2 || grade == 6 || grade == 7; }

const RGChar* Phrase(int number) { return RouteGuidancePhrase(number); }

// Formats into a scratch buffer big enough for any template and argument, then cuts to 255 units.
template <typename... Arguments>
void FormatInto(RGChar* output, const RGChar* format, Arguments... arguments) {
  // wide_format does not check the size of its output, so it writes here and wide_copy does the
  // cutting.
  RGChar scratch[kUnits * 3];
  wide_format(scratch, format, arguments...);
  wide_copy(output, scratch, kUnits);
}

}  // namespace

// Rounding gets coarser with distance: tens below 100 m, hundreds below 950 m, then tenths of a
// kilometre. Up to 50 m the text is 前方 without a number, and withAfter has no effect. The output
// must hold at least 128 units, the bound used for the final append.
void RouteGuidance::FormatDistance(RGChar* output, int32_t f, bool withAfter) {
  if (f < 51) {
    wide_copy(output, Phrase(kPhraseFront), kUnits);
    return;
  }
  if (f < 100) {
    wide_format(output, Phrase(kPhraseMetresFormat), (f + 5) / 10 * 10);
  } else if (f < 950) {
    wide_format(output, Phrase(kPhraseMetresFormat), (f + 50) / 100 * 100);
  } else {
    // 950 is where rounding to hundreds would reach 1000 m, so 950 reads 1公里. 1260 gives m = 1310,
    // km = 1 and rest = 310, read as 1点3公里.
    const int32_t m = f + 50;
    const int32_t km = m / 1000;
    const int32_t rest = m % 1000;
    // A zero tenth is not spoken, and from 20 km on the tenth is dropped: 23480 gives m = 23530,
    // read as 23公里.
    if (rest < 100 || m >= 20000) {
      wide_format(output, Phrase(kPhraseKilometresFormat), km);
    } else if (rest < 200) {
      wide_format(output, Phrase(kPhraseKilometresOneFormat), km);
    } else if (rest < 300) {
      wide_format(output, Phrase(kPhraseKilometresTwoFormat), km);
    } else {
      wide_format(output, Phrase(kPhraseKilometresDecimalFormat), km, rest / 100);
    }
  }
  if (withAfter) wide_append(output, Phrase(kPhraseAfter), 128);
}

// Yields 驶入 plus the event's nextName in speakable form. A null event leaves the output empty,
// while an empty name still yields 驶入 alone. The work is done on a copy, so the record keeps its
// original name.
void RouteGuidance::FormatRoadName(RGChar* output, int32_t size, const _RouteGuidanceEventPoint* event) {
  if (size <= 0) return;
  output[0] = 0;
  if (event == nullptr) return;
  RGChar name[kUnits];
  wide_copy(name, event->nextName, kUnits);
  for (size_t i = 0; name[i] != 0; ++i) {
    const RGChar c = name[i];
    if (c == u'/') {
      name[i] = u'.';
    } else if (c >= u'0' && c <= u'9') {
      // Numbers are read digit by digit, 15 as 一五. The digit phrases stand in order from 零, so the
      // digit is the offset, and taking one unit keeps the name's length unchanged for this
      // in-place loop.
      name[i] = Phrase(kPhraseDigitZero + (c - u'0'))[0];
    } else if (c >= 0xFF10 && c <= 0xFF19) {
      name[i] = Phrase(kPhraseDigitZero + (c - 0xFF10))[0];
    }
  }
  RouteGuidanceFixPronunciation(name);
  wide_copy(output, Phrase(kPhraseEnter), size_t(size));
  wide_append(output, name, size_t(size));
}

// Picks at most one due stage, reports the approach, then composes lead, action and extras into
// one text. Stage bits are marked after the callback accepts the text, so a refused prompt is
// tried again on a later call while its window still holds.
void RouteGuidance::PromptEvent(_RouteGuidanceEventPoint* event, const _RouteGuidanceEventPoint* following,
                                float speed) {
  if (event->type != 1) return;
  const int32_t f = EffectiveDistance(event->distance, speed);
  RGChar text[kUnits];

  if (f >= 3000) {
    RGChar distance[kUnits];
    FormatDistance(distance, f, false);
    FormatInto(text, Phrase(kPhraseKeepStraightFormat), distance);
    // The first reminder is spoken once per event; repeats wait until fixesSincePrompt_ exceeds
    // 300. A refused first reminder leaves the flag clear and is offered again.
    if ((event->promptFlags & kRouteGuidanceKeepStraightSpoken) == 0) {
      if (Call(kRouteGuidancePrompt, text) != 0) {
        PromptAccepted();
        event->promptFlags |= kRouteGuidanceKeepStraightSpoken;
      }
    } else if (fixesSincePrompt_ > 300 && Call(kRouteGuidancePrompt, text) != 0) {
      PromptAccepted();
    }
    return;
  }

  // The stage due, by the grade's windows.
  const int32_t flags = event->promptFlags;
  const bool arrival = RouteGuidanceIsArrivalAction(event->action);
  int32_t stage = -1;
  int leadPhrase = -1;
  // The first matching window wins, and stage n is tracked in bit n - 1. On grade 0, f = 1950
  // picks stage 1; f = 800 lies between windows and picks none.
  auto window = [&](int32_t number, int32_t low, int32_t high, int phrase) {
    if (stage < 0 && f >= low && f <= high && (flags & (1 << (number - 1))) == 0) {
      stage = number;
      leadPhrase = phrase;
    }
  };
  int32_t closeRange = 49;
  if (event->grade == 0) {
    window(1, 1901, 2199, kPhraseTwoKilometres);
    window(2, 901, 1199, kPhraseOneKilometre);
    window(3, 501, 699, kPhraseSixHundred);
    closeRange = 149;
  } else if (IsMajorGrade(event->grade)) {
    window(1, 901, 1199, kPhraseOneKilometre);
    window(2, 501, 699, kPhraseSixHundred);
    closeRange = 99;
  } else {
    window(1, 501, 699, kPhraseSixHundred);
    window(2, 201, 349, kPhraseThreeHundred);
  }
  // Stage 4 has no lower bound, so it still fires at or just past the junction. An arrival waits
  // for 50 m even where closeRange is 149, and a non-zero prevInterDist holds the prompt back
  // until f is below it.
  if (stage < 0 && f <= closeRange && (flags & 8) == 0 && (!arrival || f <= 50) &&
      (event->prevInterDist == 0 || f < event->prevInterDist)) {
    stage = 4;
    leadPhrase = kPhraseFront;
  }

  // The approach report, whether or not a prompt is due.
  const bool wideApproach = event->grade == 0 || IsMajorGrade(event->grade);
  if ((event->promptFlags & kRouteGuidanceApproachReported) == 0 && event->action != 1 &&
      (f <= 200 || (wideApproach && f <= 500))) {
    // Set before the call and whatever it returns, so the junction is reported once at most.
    event->promptFlags |= kRouteGuidanceApproachReported;
    Call(kRouteGuidanceJunctionNear, event);
  }

  // The manoeuvre right after this one.
  const RGChar* followOn = u"";
  if (following != nullptr && (f < 700 || event->action == 5)) {
    // Both distances are raw, so speed does not change the gap. Under 100 m the next action is
    // named outright. With a gap of 250 m, a following left action becomes 保持左侧行驶 instead.
    const int32_t gap = following->distance - event->distance;
    if (gap < 100 || event->action == 5) {
      followOn = RouteGuidanceActionText(following->action);
    } else if ((following->grade == 0 && gap < 600) || (following->grade != 0 && gap < 300)) {
      if (RouteGuidanceIsLeftAction(following->action)) {
        followOn = Phrase(kPhraseKeepLeft);
      } else if (RouteGuidanceIsRightAction(following->action)) {
        followOn = Phrase(kPhraseKeepRight);
      } else if (!(event->action == 1 && following->action == 1)) {
        followOn = RouteGuidanceActionText(following->action);
      }
    }
  }

  RGChar lead[kUnits];
  if (stage >= 0) {
    wide_copy(lead, Phrase(leadPhrase), kUnits);
  } else if (force_) {
    // A forced prompt speaks the rounded distance. Stage 0 matches none of the stage tests below,
    // so it can name the road but not the destination's side.
    FormatDistance(lead, f, true);
    stage = 0;
  } else {
    return;
  }

  const RGChar* comma = Phrase(kPhraseComma);
  const RGChar* action = RouteGuidanceActionText(event->action);
  wide_copy(text, lead, kUnits);
  wide_append(text, comma, kUnits);
  wide_append(text, action, kUnits);
  if (arrival) {
    wide_append(text, comma, kUnits);
    if (stage == 4 && event->action == 61) wide_append(text, Phrase(kPhraseDestinationLeft), kUnits);
    if (stage == 4 && event->action == 62) wide_append(text, Phrase(kPhraseDestinationRight), kUnits);
  } else if (event->action == 5 && followOn[0] != 0) {
    // The road comes from the following event, since its action is the one announced here. At
    // other stages the text ends after this event's own action.
    if (stage == 1 || stage == 2) {
      RGChar road[kUnits];
      FormatRoadName(road, kUnits, following);
      wide_append(text, comma, kUnits);
      wide_append(text, followOn, kUnits);
      wide_append(text, comma, kUnits);
      wide_append(text, road, kUnits);
    }
  } else {
    // Close to the junction, or when the road name stays the same, the name is left out and some
    // actions get a closing verb instead.
    if (stage == 3 || stage == 4 || wide_compare(event->roadName, event->nextName) == 0) {
      const int a = event->action;
      if (a == 12 || a == 13 || a == 22 || a == 23) wide_append(text, Phrase(kPhraseDrive), kUnits);
      if (a == 10 || a == 20) wide_append(text, Phrase(kPhraseTurn), kUnits);
    } else {
      RGChar road[kUnits];
      FormatRoadName(road, kUnits, event);
      wide_append(text, comma, kUnits);
      wide_append(text, RouteGuidanceBridgeText(event->enterAction), kUnits);
      wide_append(text, road, kUnits);
    }
    if (followOn[0] != 0) {
      wide_append(text, comma, kUnits);
      wide_append(text, Phrase(kPhraseThen), kUnits);
      wide_append(text, followOn, kUnits);
    }
  }

  if (Call(kRouteGuidancePrompt, text) != 0) {
    PromptAccepted();
    MarkPrompted(&event->promptFlags, stage);
  }
  // Arrival is signalled separately from the spoken text, even if that text was refused.
  if (stage == 4 && arrival && Call(kRouteGuidanceArrival, nullptr) != 0) PromptAccepted();
}

// Tolls can be spoken twice, near 600 m and within 149 m. Service areas get the far prompt alone,
// and merging points, tunnels and free text the near one alone. A toll 640 m away at 20 m/s gives
// f = 600 and so stage 3.
void RouteGuidance::PromptAccessory(_RouteGuidanceAccessoryPoint* accessory, float speed) {
  if (accessory->type == 0) return;
  if (accessory->type == 4) {
    PromptCamera(accessory, speed);
    return;
  }
  const int32_t f = EffectiveDistance(accessory->distance, speed);
  int32_t stage = 0;
  const RGChar* lead = nullptr;
  if (f >= 501 && f <= 699 && (accessory->promptFlags & 4) == 0 && (accessory->type == 2 || accessory->type == 3)) {
    stage = 3;
    lead = Phrase(kPhraseSixHundred);
  } else if (f <= 149 && (accessory->promptFlags & 8) == 0 && accessory->type != 3) {
    stage = 4;
    lead = Phrase(kPhraseFront);
  } else {
    return;
  }
  RGChar text[kUnits];
  switch (accessory->type) {
    case 2:
      FormatInto(text, Phrase(kPhraseTollFormat), lead);
      break;
    case 3:
      // Zero means there is no distance to a next service area to speak.
      if (accessory->value == 0) {
        FormatInto(text, Phrase(kPhraseServiceFormat), lead);
      } else {
        RGChar next[kUnits];
        FormatDistance(next, accessory->value, false);
        FormatInto(text, Phrase(kPhraseServiceNextFormat), lead, static_cast<const RGChar*>(next));
      }
      break;
    case 5:
      FormatInto(text, Phrase(kPhraseMergeFormat), lead);
      break;
    case 6:
      FormatInto(text, Phrase(kPhraseTunnelFormat), lead);
      break;
    case 8:
      wide_copy(text, lead, kUnits);
      wide_append(text, accessory->name, kUnits);
      break;
    default:
      // Leaves before the callback, so no flag is set.
      return;  // no words for this kind of item
  }
  if (Call(kRouteGuidancePrompt, text) != 0) {
    PromptAccepted();
    MarkPrompted(&accessory->promptFlags, stage);
  }
}

// A camera is prompted once, tracked by the stage 4 bit alone. The range depends on the camera
// type and, for speed cameras, on the road grade.
void RouteGuidance::PromptCamera(_RouteGuidanceAccessoryPoint* camera, float speed) {
  if ((camera->promptFlags & 8) != 0) return;
  const int32_t f = EffectiveDistance(camera->distance, speed);
  bool due = false;
  switch (camera->cameraType) {
    case 1: due = f <= 200; break;
    case 2: due = f <= 400; break;
    case 3:
    case 4: due = f <= (camera->grade == 0 ? 700 : IsMajorGrade(camera->grade) ? 500 : 300); break;
    default: break;
  }
  if (!due) return;
  RGChar lead[kUnits];
  if (f < 100) {
    wide_copy(lead, Phrase(kPhraseFront), kUnits);
  } else {
    // Rounds up to the next 50 m: 101 becomes 150, while 150 stays 150.
    wide_format(lead, Phrase(kPhraseFrontMetresFormat), (f + 49) / 50 * 50);
  }
  const double kilometresPerHour = double(speed) * 3.6;
  const int32_t limit = camera->value;
  RGChar text[kUnits];
  text[0] = 0;
  const RGChar* leadText = lead;
  switch (camera->cameraType) {
    case 1:
      FormatInto(text, Phrase(kPhraseRedLightFormat), leadText);
      break;
    case 2:
      FormatInto(text, Phrase(kPhraseMonitorFormat), leadText);
      break;
    case 3:
    case 4: {
      const bool fixed = camera->cameraType == 3;
      // With a limit of 80, 90 km/h gets the speeding text and 60 the plain one. At 40 or less the
      // text stays empty and no flag is set, so a driver who speeds up later can still be warned.
      if (kilometresPerHour > limit) {
        FormatInto(text, Phrase(fixed ? kPhraseFixedSpeedingFormat : kPhraseMobileSpeedingFormat), leadText, int(limit));
      } else if (kilometresPerHour > limit / 2.0) {
        FormatInto(text, Phrase(fixed ? kPhraseFixedFormat : kPhraseMobileFormat), leadText, int(limit));
      }
      break;
    }
    default:
      break;
  }
  if (text[0] == 0) return;
  if (Call(kRouteGuidancePrompt, text) != 0) {
    PromptAccepted();
    MarkPrompted(&camera->promptFlags, 4);
  }
}

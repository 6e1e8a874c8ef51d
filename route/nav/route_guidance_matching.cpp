// Matching a fix to the route and the progress along it.
#include <climits>
#include <cmath>

#include "route/nav/route_guidance.hpp"

namespace {

// Projects the position onto the segment and holds the result between its ends. For a = (0, 0), b
// = (10, 0) and position (4, 3), t is 0.4 and the foot is (4, 0); a position at x = -5 gives a.
// Equal ends return early, as the division would be 0 / 0.
_RouteGuidanceMapPoint NearestPoint(_RouteGuidanceMapPoint a, _RouteGuidanceMapPoint b, int32_t px, int32_t py) {
  if (a.x == b.x && a.y == b.y) return a;
  const double dx = double(b.x) - a.x;
  const double dy = double(b.y) - a.y;
  const double t = ((double(px) - a.x) * dx + (double(py) - a.y) * dy) / (dx * dx + dy * dy);
  if (t < 0) return a;
  if (t > 1) return b;
  return {int32_t(a.x + t * dx), int32_t(a.y + t * dy)};
}

// With x as the first argument of atan2 the angle runs clockwise from north: due east is 90, and
// due west comes out as -90 and becomes 270.
float Bearing(_RouteGuidanceMapPoint a, _RouteGuidanceMapPoint b) {
  float bearing = std::atan2(float(double(b.x) - a.x), float(double(b.y) - a.y)) * 57.295776f;
  if (bearing < 0) bearing += 360.0f;
  return bearing;
}

// Takes the shorter way round the circle: 350 against 10 differs by 340, which becomes 20.
float CourseDifference(float course, float bearing) {
  float diff = std::fabs(course - bearing);
  if (diff > 180.0f) diff = 360.0f - diff;
  return diff;
}

}  // namespace

// Combines the offsets of both positions within their segments with the segment lengths between.
// With m 30 m into segment 2, p 10 m into segment 4 and 150 m of segments between their starts,
// the result is 10 - 30 + 150 = 130. A position behind also gives a positive length, so callers
// have to know the direction themselves. Only i is clamped; s must be a matched segment.
int32_t RouteGuidance::DistanceAlong(_RouteGuidanceMapPoint m, int32_t s, _RouteGuidanceMapPoint p, int32_t i) const {
  const int32_t last = points_.count() - 1;
  if (i > last) i = last;  // indices from outside may run past the route
  if (i < 0) i = 0;
  if (i == s) return int32_t(Distance(m.x, m.y, p.x, p.y));
  const double a = Distance(Point(i).x, Point(i).y, p.x, p.y);
  const double b = Distance(Point(s).x, Point(s).y, m.x, m.y);
  if (i > s) return int32_t(double(int32_t(a)) - b) + int32_t(LengthBetween(s, i));
  return int32_t(-double(int32_t(a)) + b) + int32_t(LengthBetween(i, s));
}

// Makes a foot far along the route from the last match look more distant. After a foot 500 m or
// more along, a candidate 10 m from the fix counts as 510 and loses to one 35 m away near the last
// match. Without an earlier match there is nothing to compare with.
int32_t RouteGuidance::JumpPenalty(int32_t segment, _RouteGuidanceMapPoint foot) const {
  if (lastMatch_.segmentIndex < 0) return 0;
  const int32_t d = DistanceAlong({lastMatch_.x, lastMatch_.y}, lastMatch_.segmentIndex, foot, segment);
  if (d >= 500) return 500;
  if (d > 99 && lastMatch_.speed <= 8.333334f) return 250;
  return 0;
}

bool RouteGuidance::Match(const _RouteGuidanceGPSPoint* fix, _RouteGuidanceGPSPoint* output) {
  output->segmentIndex = -1;
  // Accuracy widens the search, and a fix without a course gets 100 m extra instead of 40.
  const int64_t radius = int64_t(fix->accuracy) + (fix->course == -1.0f ? 100 : 40);
  const bool useCourse = fix->course >= 0 && fix->speed >= 1.0f;
  // Without a usable course the previous match is returned whole, including its speed. With
  // accuracy 10, course 90 and speed 0 the radius is 50, so the match holds while the fix is less
  // than 90 m away.
  if (!useCourse && lastMatch_.segmentIndex >= 0 &&
      Distance(fix->x, fix->y, lastMatch_.x, lastMatch_.y) < double(radius) + 40.0) {
    *output = lastMatch_;  // a slow or standing car stays where it was matched
    return true;
  }
  const int32_t count = points_.count();
  if (count < 2) return false;

  // A cheap test in world units before the costly Distance. A unit is about a metre at the equator
  // and half a metre at 60 degrees latitude, hence the factor of two.
  const double planarLimit = 2.0 * radius;
  int32_t best = -1;
  int64_t bestDistance = INT64_MAX;
  float bestDiff = 0;
  float bestBearing = 0;
  _RouteGuidanceMapPoint bestFoot{};
  for (size_t block = 0; block < blocks_.size(); ++block) {
    const Bounds& bounds = blocks_[block];
    if (fix->x < bounds.minX - planarLimit || fix->x > bounds.maxX + planarLimit ||
        fix->y < bounds.minY - planarLimit || fix->y > bounds.maxY + planarLimit) {
      continue;  // no segment of this run can pass the planar test
    }
    const int32_t first = int32_t(block) * kBlockSegments;
    const int32_t end = std::min(first + kBlockSegments, count - 1);
    for (int32_t i = first; i < end; ++i) {
      const _RouteGuidanceMapPoint a = Point(i);
      const _RouteGuidanceMapPoint b = Point(i + 1);
      // A segment of no length has no direction; its bearing would come out as a false north.
      if (a.x == b.x && a.y == b.y) continue;
      const _RouteGuidanceMapPoint foot = NearestPoint(a, b, fix->x, fix->y);
      const double dx = double(fix->x) - foot.x;
      const double dy = double(fix->y) - foot.y;
      const int64_t planar = int64_t(std::sqrt(dx * dx + dy * dy));
      if (double(planar) >= planarLimit) continue;
      const int32_t metres = int32_t(Distance(fix->x, fix->y, foot.x, foot.y));
      if (metres >= radius) continue;
      // The penalty is added after the radius test, so it affects the ranking but does not rule a
      // segment out.
      const int64_t distance = int64_t(metres) + JumpPenalty(i, foot);
      const float bearing = Bearing(a, b);
      const float diff = CourseDifference(fix->course, bearing);
      // A segment running nearly against the car's course is not a candidate.
      if (useCourse && diff >= 150.0f) continue;
      const bool nearer = distance < bestDistance;
      // A later segment up to 14 farther still wins if its heading fits better by more than 30
      // degrees: 15 m with a difference of 10 replaces 5 m with a difference of 80.
      const bool betterHeading = useCourse && best >= 0 && distance >= bestDistance &&
                                 distance - bestDistance <= 14 && diff < bestDiff - 30.0f;
      if (nearer || betterHeading) {
        best = i;
        bestDistance = distance;
        bestDiff = diff;
        bestBearing = bearing;
        bestFoot = foot;
      }
    }
  }
  if (best < 0) return false;
  output->segmentIndex = best;
  output->x = bestFoot.x;
  output->y = bestFoot.y;
  output->course = bestBearing;
  lastMatch_ = *output;
  return true;
}

void RouteGuidance::UpdateLocation(const _RouteGuidanceGPSPoint* input, _RouteGuidanceGPSPoint* output,
                                   _RouteGuidanceEventPoint* outputEvent,
                                   _RouteGuidanceAccessoryPoint* outputAccessory, int32_t mode) {
  *output = *input;
  // Type 0 tells the caller that no event or accessory was filled in, which holds for each early
  // return below.
  outputEvent->type = 0;
  outputAccessory->type = 0;
  if (points_.count() == 0 || events_.count() == 0) return;

  if (!Match(input, output)) {
    // The count is tested before it is raised, so the third miss in a row reports, and reports
    // once until a match resets the count.
    if (unmatchedCount_ == 2 && Call(kRouteGuidanceOffRoute, nullptr) != 0) PromptAccepted();
    ++unmatchedCount_;
    return;
  }
  unmatchedCount_ = 0;
  ++fixesSincePrompt_;
  // Stays set over later fixes until a prompt is accepted or the engine is reset.
  if (mode == 2) force_ = true;

  const _RouteGuidanceMapPoint matched{output->x, output->y};
  const int32_t segment = output->segmentIndex;
  int32_t ahead = -1;
  for (int32_t i = 0; i < events_.count(); ++i) {
    // Events have to be in route order for the first hit to be the nearest. On segment 5, between
    // points 5 and 6, an event at point 6 is ahead and one at point 5 is already behind.
    if (events_.at<_RouteGuidanceEventPoint>(i)->pointIndex > segment) {
      ahead = i;
      break;
    }
  }
  if (ahead < 0) return;

  auto pointOf = [this](int32_t index) {
    const int32_t last = points_.count() - 1;
    return Point(index < 0 ? 0 : (index > last ? last : index));
  };
  auto* event = events_.at<_RouteGuidanceEventPoint>(ahead);
  event->distance = DistanceAlong(matched, segment, pointOf(event->pointIndex), event->pointIndex);
  event->remainDistance = DistanceAlong(matched, segment, Point(points_.count() - 1), points_.count() - 1);
  // The event ahead has changed, so the junction counts as passed; clearing the flag keeps it from
  // being reported twice.
  if (currentEvent_ != nullptr && currentEvent_ != event &&
      (currentEvent_->promptFlags & kRouteGuidanceApproachReported) != 0) {
    currentEvent_->promptFlags &= ~kRouteGuidanceApproachReported;
    Call(kRouteGuidanceJunctionPassed, nullptr);
  }
  // The caller's copy is taken before PromptEvent runs, so changes made there stay in the engine's
  // record.
  currentEvent_ = event;
  *outputEvent = *event;

  _RouteGuidanceEventPoint* following = nullptr;
  if (ahead + 1 < events_.count()) {
    following = events_.at<_RouteGuidanceEventPoint>(ahead + 1);
    following->distance = DistanceAlong(matched, segment, pointOf(following->pointIndex), following->pointIndex);
  }
  // Mode 1 still computes distances but composes no prompts. The speed comes from the input
  // because the output may hold that of an earlier match.
  if (mode != 1) PromptEvent(event, following, input->speed);

  FindAccessoryAhead(*output, outputAccessory, mode, input->speed);
}

void RouteGuidance::FindAccessoryAhead(const _RouteGuidanceGPSPoint& matched, _RouteGuidanceAccessoryPoint* output,
                                       int32_t mode, float speed) {
  const int32_t segment = matched.segmentIndex;
  const _RouteGuidanceMapPoint start = Point(segment);
  const double matchedFromStart = Distance(start.x, start.y, matched.x, matched.y);
  for (int32_t i = 0; i < accessories_.count(); ++i) {
    auto* accessory = accessories_.at<_RouteGuidanceAccessoryPoint>(i);
    // On the matched segment both offsets from its start are compared; an item exactly level with
    // the car still counts as ahead.
    const bool ahead =
        accessory->pointIndex > segment ||
        (accessory->pointIndex == segment &&
         Distance(start.x, start.y, accessory->point.x, accessory->point.y) >= matchedFromStart);
    if (!ahead) continue;
    const int32_t distance =
        DistanceAlong({matched.x, matched.y}, segment, accessory->point, accessory->pointIndex);
    // The first item ahead decides: if it is out of range the search ends and the output keeps
    // type 0.
    if (distance > 999 || (accessory->type == 4 && distance > 699)) return;
    accessory->distance = distance;
    if (mode != 1) PromptAccessory(accessory, speed);
    *output = *accessory;
    return;
  }
}

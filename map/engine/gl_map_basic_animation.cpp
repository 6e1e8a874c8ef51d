/*
 * Moves the recorded keys of a transaction's targets along an easing curve and puts them at their
 * end values when it ends. Entries gathered by addEntry are replayed on each step from the values
 * stored in them, not from what the target holds at that moment. A step past the duration writes
 * nothing and returns 1, and the caller then calls finish, which writes the ends and runs the
 * completion.
 */
#include "map/engine/gl_map_basic_animation.hpp"

#include <algorithm>

#include "map/engine/gl_map_easing.hpp"
#include "map/engine/gl_map_relative_key.hpp"

namespace {

constexpr size_t kMinimumEntryCapacity = 256;

void markDirtyIfShown(const GLMapKeyValueObject& target, bool& dirty) {
  if (!dirty && target.affectsDisplay() == 1) dirty = true;
}

// Each component eased on its own: integers truncated toward zero, floats kept as floats.
GLMapValue interpolateValue(int32_t curve, GLMapValue from, GLMapValue to, double elapsed, double duration) {
  // A count of 2 is a pair of integers; other values are eased as one float and get their own
  // count back afterwards.
  if (to.count == 2) {
    const auto component = [&](int32_t a, int32_t b) {
      return static_cast<int32_t>(GLMapInterpolate(curve, a, b, elapsed, duration));
    };
    return {2, component(from.first, to.first), component(from.second, to.second)};
  }
  const double value = GLMapInterpolate(curve, from.floatValue(), to.floatValue(), elapsed, duration);
  GLMapValue result = GLMapValue::ofFloat(static_cast<float>(value));
  result.count = to.count;
  return result;
}

// Entries keep keys cut to 31 characters; look-ups compare the same cut.
std::string_view storedKey(std::string_view key) {
  return key.substr(0, GLMapAnimationEntry::kKeyCapacity - 1);
}

// Keeps the count of the offset, so that interpolateValue takes the same branch for both of its
// ends.
GLMapValue zeroLike(GLMapValue value) {
  return value.count == 2 ? GLMapValue::ofPoint(0, 0) : GLMapValue{value.count, GLMapValue::ofFloat(0).first, 0};
}

GLMapValue difference(GLMapValue a, GLMapValue b) {
  if (a.count == 2) return GLMapValue::ofPoint(a.first - b.first, a.second - b.second);
  GLMapValue result = GLMapValue::ofFloat(a.floatValue() - b.floatValue());
  result.count = a.count;
  return result;
}

}  // namespace

void GLMapBasicAnimation::addEntry(GLMapKeyValueObject* target, std::string_view key, GLMapValue from,
                                   GLMapValue to, GLMapValue by) {
  key = storedKey(key);
  GLMapAnimationEntry* entry = nullptr;
  for (auto& existing : entries_) {
    if (existing.target.get() == target && existing.keyView() == key) {
      entry = &existing;
      break;
    }
  }
  if (!entry) {
    if (entries_.size() == entries_.capacity()) {
      entries_.reserve(std::max(kMinimumEntryCapacity, 2 * entries_.size()));
    }
    entry = &entries_.emplace_back();
    entry->target = GLMapRef<GLMapKeyValueObject>::retained(target);
    // storedKey has cut the key to at most 31 characters, so the terminator always lands inside
    // the array.
    entry->key[key.copy(entry->key, key.size())] = '\0';
  }
  entry->from = from;
  entry->to = to;
  entry->by = by;
}

bool GLMapBasicAnimation::hasEntry(const GLMapKeyValueObject* target, std::string_view key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const GLMapAnimationEntry& entry) {
    return entry.target.get() == target && entry.keyView() == storedKey(key);
  });
}

int GLMapBasicAnimation::step(double timeSeconds, bool& dirty) {
  if (!started_) {
    started_ = true;
    startTime_ = timeSeconds;
  }
  // With a start at 10.0, a delay of 0.5 and a duration of 0.2, a step at 10.4 gives -0.1 and
  // waits, 10.6 gives 0.1 and eases, 10.8 gives 0.3 and ends.
  const double elapsed = timeSeconds - startTime_ - delay_;
  if (elapsed < 0.0) return 0;
  // A duration of 0 ends here too, so the easing never divides by it.
  if (elapsed >= duration_) return 1;
  for (const auto& entry : entries_) {
    // Asked before and after the change, since setting a key may itself alter whether the target
    // affects the display.
    markDirtyIfShown(*entry.target, dirty);
    stepEntry(entry, elapsed);
    markDirtyIfShown(*entry.target, dirty);
  }
  return 0;
}

void GLMapBasicAnimation::stepEntry(const GLMapAnimationEntry& entry, double elapsed) const {
  GLMapKeyValueObject& target = *entry.target;
  const std::string_view key = entry.keyView();
  if (!entry.by.hasValue()) {
    target.setValueForKey(key, interpolateValue(curve_, entry.from, entry.to, elapsed, duration_));
    return;
  }
  const GLMapValue eased = interpolateValue(curve_, zeroLike(entry.by), entry.by, elapsed, duration_);
  const GLMapRelativeKey relativeKey(key);
  if (!entry.to.hasValue()) {
    // Runs from `from` to from + by.
    if (entry.from.hasValue()) target.setValueForKey(key, entry.from);
    // The base is rewritten on every step because the offset is relative to it: eased offsets of
    // 25 and then 40 give from + 40, not from + 65.
    target.setValueForKey(relativeKey.view(), eased);
  } else {
    // Runs from to + by to `to`.
    target.setValueForKey(key, entry.to);
    // With to = 10 and by = 100, the key starts at 110, stands at 85 once 25 is eased, and arrives
    // at 10.
    target.setValueForKey(relativeKey.view(), difference(entry.by, eased));
  }
}

void GLMapBasicAnimation::finish(int finished, std::string_view skipKey, bool& dirty) {
  for (const auto& entry : entries_) {
    if (!skipKey.empty() && entry.keyView() == skipKey) continue;
    GLMapKeyValueObject& target = *entry.target;
    markDirtyIfShown(target, dirty);
    // An end value wins over an offset, as both kinds of motion arrive at it. With an offset alone
    // the end is rebuilt from the base: from 50 by 30 gives 80.
    if (entry.to.hasValue()) {
      target.setValueForKey(entry.keyView(), entry.to);
    } else if (entry.from.hasValue() && entry.by.hasValue()) {
      target.setValueForKey(entry.keyView(), entry.from);
      target.setValueForKey(GLMapRelativeKey(entry.keyView()).view(), entry.by);
    }
    markDirtyIfShown(target, dirty);
  }
  // Runs last, so the completion finds the keys already at their ends; without entries it is all
  // that happens.
  if (completion_) completion_(finished, completionContext_);
}

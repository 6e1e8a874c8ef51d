#pragma once
// Scene objects for the animation tests: a float key "value", a position key "center.xy" with
// its relative form "center.xy.by", and a log of every set.
#include <string>
#include <string_view>
#include <vector>

#include "map/engine/gl_map_key_value_object.hpp"

namespace maptest {

class AnimatedObject : public GLMapKeyValueObject {
 public:
  explicit AnimatedObject(int* destroyed = nullptr, int affectsDisplay = 1)
      : destroyed_(destroyed), affectsDisplay_(affectsDisplay) {}
  ~AnimatedObject() override {
    if (destroyed_) ++*destroyed_;
  }

  void setValueForKey(std::string_view key, GLMapValue value) override {
    sets.emplace_back(key);
    if (key == "value") {
      value_ = value.floatValue();
    } else if (key == "center.xy") {
      x_ = value.first;
      y_ = value.second;
    } else if (key == "center.xy.by") {
      x_ += value.first;
      y_ += value.second;
    }
  }
  GLMapValue valueForKey(std::string_view key) const override {
    if (key == "value") return GLMapValue::ofFloat(value_);
    if (key == "center.xy") return GLMapValue::ofPoint(x_, y_);
    return GLMapValue::none();
  }
  int affectsDisplay() const override { return affectsDisplay_; }

  float value() const { return value_; }
  int x() const { return x_; }
  int y() const { return y_; }

  std::vector<std::string> sets;

 private:
  int* destroyed_;
  int affectsDisplay_;
  float value_ = 0.0f;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace maptest

#pragma once
// Base of everything in the scene that can move smoothly: its animatable properties are read
// and written by name. A key ending in ".by" is the relative form of the key before it: setting
// it adds the value to the current value (only objects that implement the relative form react).
//
// Scene objects carry the engine's own reference count: 1 after construction; release() deletes
// the object when the count was 1. Make them with GLMapMake and hold them in a GLMapRef. An owner
// that deletes an object directly (the world) overrides retain and release to do nothing.
// Main thread only.
#include <cstdint>
#include <string_view>
#include <utility>

#include "map/engine/gl_map_value.hpp"

class GLMapKeyValueObject {
 public:
  GLMapKeyValueObject() = default;
  GLMapKeyValueObject(const GLMapKeyValueObject&) = delete;
  GLMapKeyValueObject& operator=(const GLMapKeyValueObject&) = delete;
  virtual ~GLMapKeyValueObject() = default;

  // Unknown keys are ignored.
  virtual void setValueForKey(std::string_view key, GLMapValue value);
  // Unknown keys read as a value with count 0.
  virtual GLMapValue valueForKey(std::string_view key) const;
  // 1 when a change of this object must redraw the frame.
  virtual int affectsDisplay() const { return 1; }

  virtual GLMapKeyValueObject* retain();
  virtual void release();

  int32_t refCount() const { return refCount_; }

 private:
  int32_t refCount_ = 1;
};

// Holds one reference of a scene object; copying retains, dropping releases.
template <typename T>
class GLMapRef {
 public:
  GLMapRef() = default;
  GLMapRef(std::nullptr_t) {}
  // Takes over a reference the caller already owns (the one a new object starts with).
  static GLMapRef adopt(T* object) {
    GLMapRef ref;
    ref.object_ = object;
    return ref;
  }
  // Takes a reference of its own.
  static GLMapRef retained(T* object) {
    if (object) object->retain();
    return adopt(object);
  }

  GLMapRef(const GLMapRef& other) : object_(other.object_) {
    if (object_) object_->retain();
  }
  GLMapRef(GLMapRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <typename U>
  GLMapRef(GLMapRef<U> other) : object_(other.detach()) {}
  GLMapRef& operator=(GLMapRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GLMapRef() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) object->release();
  }
  // Gives up the reference without releasing it.
  T* detach() { return std::exchange(object_, nullptr); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A new scene object with its first reference in the returned holder. Its delete is in release().
template <typename T, typename... Args>
GLMapRef<T> GLMapMake(Args&&... args) {
  return GLMapRef<T>::adopt(new T(std::forward<Args>(args)...));
}

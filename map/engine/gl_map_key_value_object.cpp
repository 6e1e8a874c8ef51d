#include "map/engine/gl_map_key_value_object.hpp"

void GLMapKeyValueObject::setValueForKey(std::string_view, GLMapValue) {}

GLMapValue GLMapKeyValueObject::valueForKey(std::string_view) const { return GLMapValue::none(); }

GLMapKeyValueObject* GLMapKeyValueObject::retain() {
  ++refCount_;
  return this;
}

void GLMapKeyValueObject::release() {
  // Objects are made by GLMapMake; the last reference deletes them here.
  if (refCount_-- == 1) delete this;
}

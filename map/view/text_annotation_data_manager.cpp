/*
 * Holds at most one place record and announces each change. The record is swapped before the
 * notification goes out, so an observer that reads it back finds the new state. setName builds a
 * fresh record instead of editing the old one, so whoever still holds that one keeps its content.
 */
#include "map/view/text_annotation_data_manager.hpp"

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"

namespace {

void postChanged() { platform::NotificationCenter::defaultCenter().post(GVTextAnnotationChangedNotification); }

}  // namespace

TextAnnotationDataManager& TextAnnotationDataManager::defaultManager() {
  // Never destroyed, so calls made during process exit still find it.
  static platform::NeverDestroyed<TextAnnotationDataManager> instance;
  return *instance;
}

void TextAnnotationDataManager::setName(const std::string& name, _ZGMapPoint coordinate) {
  platform::assertMainThread("TextAnnotationDataManager::setName");
  platform::Value content = platform::Value::dictionary(
      {{"name", name},
       {"pointx", int64_t{CoordinateTransformer::clientToServerX(coordinate.x)}},
       {"pointy", int64_t{CoordinateTransformer::clientToServerY(coordinate.y)}}});
  auto record = JsonPOIInfo::initWithContent(content);
  record->setCategory(kCategory);
  textAnnotationPoint_ = std::move(record);
  postChanged();
}

void TextAnnotationDataManager::clear() {
  platform::assertMainThread("TextAnnotationDataManager::clear");
  textAnnotationPoint_.reset();
  // Posted even when no record was held.
  postChanged();
}

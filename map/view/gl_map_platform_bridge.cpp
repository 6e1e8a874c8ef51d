/*
 * Fills the callback table with lambdas that capture nothing: each casts the context pointer back
 * to the bridge and forwards the call to the graphics object or the downloader. When that object
 * is null, the call does nothing or returns an empty result.
 */
#include "map/view/gl_map_platform_bridge.hpp"

GLMapPlatformCallbacks GLMapPlatformBridge::callbacks() {
  GLMapPlatformCallbacks callbacks;
  callbacks.context = this;
  callbacks.drawString = [](void* context, ZGTextBitmap* bitmap, const uint16_t* text, int count, int fontSize,
                            float density) {
    auto* self = static_cast<GLMapPlatformBridge*>(context);
    if (self->graphics_ && bitmap) self->graphics_->drawString(*bitmap, text, count, fontSize, density);
  };
  callbacks.measureText = [](void* context, const uint16_t* text, int count, int fontSize) {
    auto* self = static_cast<GLMapPlatformBridge*>(context);
    return self->graphics_ ? self->graphics_->calcTextSize(text, count, fontSize) : ZGSize{};
  };
  callbacks.startDownload = [](void* context, const char* url) {
    auto* self = static_cast<GLMapPlatformBridge*>(context);
    if (self->downloader_) self->downloader_->startDownload(url);
  };
  callbacks.loadImage = [](void* context, const char* name, int code) -> ZGBitmap* {
    auto* self = static_cast<GLMapPlatformBridge*>(context);
    // release gives up ownership, so whoever receives the raw pointer must free the bitmap.
    return self->graphics_ ? self->graphics_->loadImage(name, code).release() : nullptr;
  };
  return callbacks;
}

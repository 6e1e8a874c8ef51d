#pragma once
// The scene root of the map engine: one per map view, made by GLMapCreate and reached only through
// the flat GLMap* functions. Holds the camera values as animatable keys ("center.xy", "scale",
// "rotate", "skew", "center.offsetY"), owns the camera, the animation manager, the overlay
// manager, the tile manager and the icon cache, keeps the labels of the current view, and draws
// each frame in a fixed order. All arithmetic (levels, fits, hit tests) runs without GL; only the
// draw functions and the icon upload touch it. Main thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "map/engine/gl_map_animation_manager.hpp"
#include "map/engine/gl_map_key_value_object.hpp"
#include "map/engine/gl_map_label.hpp"
#include "map/engine/gl_map_platform_callbacks.hpp"
#include "map/engine/gl_map_scale.hpp"
#include "map/engine/gl_map_set_viewport.hpp"
#include "map/engine/gl_map_texture_cache.hpp"
#include "map/engine/gl_map_tile_manager_world.hpp"
#include "map/engine/gl_map_tile_request.hpp"
#include "map/engine/gl_map_world_buildings.hpp"

class GLMapOverlayManager;
class GLMapTileManager;

// What the hit test found (the flat interface's tapped element).
struct GLMapTappedElement {
  enum Type : int32_t { None = 0, Label = 1, Compass = 2, OverlayItem = 3, Route = 4 };
  int32_t type = None;
  int32_t x = 0;  // the map point of a label
  int32_t y = 0;
  uint16_t name[32] = {};  // a label's text, at most 31 units and a 0
  void* item = nullptr;    // the item handle (type 3) or the route index (type 4)
};

// The settings GLMapCreate hands the world.
struct GLMapWorldSettings {
  float density = 1.0f;  // 1 or 2 pixels per point
  int32_t tileSize = 256;
  bool retina = false;
  bool es2 = false;  // icon textures at the bitmaps' own sizes rather than powers of two
};

// The alpha a label is drawn with this frame: 1 when not animated or while all overlays are
// hidden (snapshots); else its last alpha plus 1/36 when it was drawn in the last frame (lastAlpha
// not null), else 0.2 for the first half of the labels and −0.1 for the second, so the second half
// fades in about ten frames later. Labels at 0.2 or below are not drawn.
float GLMapLabelAlpha(bool animated, bool allHidden, const float* lastAlpha, int32_t index, int32_t count);

using GLMapEventCallback = int (*)(void* context, int event, int argument1, int argument2);
using GLMapCompletionFunction = void (*)(int finished, void* context);

class GLMapWorld : public GLMapKeyValueObject, public GLMapViewportHost, public GLMapTileManagerWorld {
 public:
  static constexpr int kLabelCapacity = 256;
  static constexpr int kDrawnLabels = 100;
  static constexpr float kCentreTapRadius = 44.0f;  // a point closer than this to the view centre means the centre
  static constexpr uint32_t kIconCacheBudget = 2 * 1048576;

  // Makes a texture of an icon bitmap: the texture id (0 for none) and its size in pixels.
  using IconTextureMaker = std::function<uint32_t(const ZGBitmap& bitmap, bool es2, int32_t* width, int32_t* height)>;

  // deleter and graphics are OpenGL's unless a test hands in its own.
  explicit GLMapWorld(const GLMapWorldSettings& settings, GLMapTextureDeleter& deleter = GLMapTextureDeleter::gles(),
                      GLMapViewportGL& graphics = GLMapViewportGL::gles());
  ~GLMapWorld() override;

  // Creates the vector renderer over the data root; its result (0, or the renderer's error code).
  int initTiles(const char* rootDirectory);

  // Keys.
  void setValueForKey(std::string_view key, GLMapValue value) override;
  GLMapValue valueForKey(std::string_view key) const override;
  // Deleted directly by GLMapDestroy, never by references.
  GLMapKeyValueObject* retain() override { return this; }
  void release() override {}

  // GLMapViewportHost.
  GLMapViewGeometry& viewGeometry() override { return geometry_; }
  GmCamera& camera() override { return camera_; }
  void viewSizeDidChange() override;
  // GLMapTileManagerWorld.
  void setNeedsRedraw() override { dirty_ = true; }
  void projectToScreen(const BlockMapPoint& mapPoint, CanvasPoint& screenPoint) override;

  const GLMapViewGeometry& geometry() const { return geometry_; }
  const GLMapWorldSettings& settings() const { return settings_; }
  GLMapAnimationManager& animations() { return animations_; }
  GLMapOverlayManager& overlays() { return *overlays_; }
  GLMapTileManager& tiles() { return *tiles_; }
  bool viewIsSet() const { return geometry_.viewWidth() > 0 && geometry_.viewHeight() > 0; }

  // Frame state.
  bool needsRedraw() const { return dirty_; }
  void setDirty(bool dirty) { dirty_ = dirty; }
  bool scaleChanged() const { return scaleChanged_; }
  bool positionChanged() const { return positionChanged_; }
  void setEventCallback(GLMapEventCallback callback, void* context);
  void sendEvent(int event, int argument1, int argument2);
  void setPlatformCallbacks(const GLMapPlatformCallbacks& callbacks);
  // Steps the animations; reports a camera move through event 0 and clears the change flags.
  void stepAnimations(double timeSeconds);

  // Camera values.
  float scale() const { return scale_; }
  int32_t level() const { return geometry_.level(); }
  float levelFraction() const { return geometry_.levelFraction(); }
  float rotation() const { return geometry_.rotation(); }
  float tilt() const { return geometry_.tilt(); }
  _ZGMapPoint center() const { return {geometry_.centerX(), geometry_.centerY()}; }
  float centerOffsetY() const { return geometry_.centerOffsetY(); }
  int32_t mapMode() const { return mapMode_; }
  bool isNavigationMode() const { return mapMode_ == 3; }
  int32_t tileSize() const { return settings_.tileSize; }
  // Pixels across the world at the current level.
  double worldWidthPixels() const;

  // Camera operations (the flat interface's; animated ones open their own transaction).
  void moveCenterTo(_ZGMapPoint point);
  void moveByScreen(float dx, float dy);
  void setScaleAnimated(float scale, bool animated);
  void setCenter(_ZGMapPoint point, bool animated, GLMapCompletionFunction completion, void* context);
  void setCenterAndLevel(_ZGMapPoint point, int32_t level, bool animated);
  void moveBy(float dx, float dy, bool animated);
  // −1 when no step is left; otherwise 1 when no point was given (x, y = −1) or it lies near the
  // view centre, else 0.
  int zoomInAt(float x, float y);
  int zoomOut();
  bool pinch(float x, float y, float factor);
  void zoomByFactor(float scale, bool relative);
  bool rotateAt(float x, float y, float radians);
  void setRotation(float degrees, bool animated, GLMapCompletionFunction completion, void* context);
  void setSkew(float degrees, bool animated, GLMapCompletionFunction completion, void* context);
  void resetRotateAndSkew();
  void fling(float vx, float vy);
  void stopMoving();
  void setCenterMoveDown(bool down);
  void showRegion(double longitudeSpan, double latitudeSpan, float top, float left, float bottom, float right,
                  double centerLongitude, double centerLatitude, bool animated, GLMapCompletionFunction completion,
                  void* context);
  void setMapMode(int32_t mode);
  void setFollowWithHeading(bool heading) { followWithHeading_ = heading; }
  void setShowTraffic(bool show) { showTraffic_ = show; }
  bool showTraffic() const { return showTraffic_; }
  void setCompassTop(int32_t top) { compassTop_ = top; }

  // Hit test at a view point; cancels a gliding centre first.
  void hitTest(float x, float y, GLMapTappedElement& element);
  // Markers.
  void startDropDown(int32_t type, GLMapCompletionFunction completion, void* context);
  void startWaveAnimation();

  // Labels of the current view (filled by the label pass, or by tests).
  GLMapLabel* labels() { return labels_; }
  int32_t labelCount() const { return labelCount_; }
  void setLabelCount(int32_t count) { labelCount_ = count < 0 ? 0 : (count > kLabelCapacity ? kLabelCapacity : count); }

  // Icons by image name: the cached texture record, loading and uploading it on a miss; null
  // when the image cannot be had.
  const GLMapTextureEntry* icon(const char* name);
  void setIconTextureMaker(IconTextureMaker maker) { iconMaker_ = std::move(maker); }
  void clearIcons() { icons_.clear(); }
  // The compass's centre on screen and its half size, in points.
  bool compassShown() const { return geometry_.tilt() != 0.0f || geometry_.rotation() != 0.0f; }
  void compassCentre(float* x, float* y);

  // Drawing (GL).
  void drawFrame(bool animated);
  // What the last frame drew: tile quads of the first pass (a coarser or finer tile standing in
  // for one counts once a quad) and labels shown (not faded out).
  int32_t tilesDrawn() const { return tilesDrawn_; }
  int32_t labelsDrawn() const { return labelsDrawn_; }
  void buildTileRequest(GLMapTileRequest& request, const GLMapVisibleRect& rect);
  bool requestVisibleTiles();
  GLMapBuildingGrowth& buildingGrowth() { return buildings_; }

  // Marks the world as going away: its own completions then do nothing.
  bool destroying() const { return destroying_; }

 private:
  void setScaleValue(float scale);
  // Projection × model-view of the frame, column-major.
  std::array<float, 16> frameMatrix() const;
  void zoomAbout(float x, float y, const std::function<void()>& change);
  bool nearViewCentre(float x, float y) const;
  void drawLabels(bool animated);
  void drawCompass();
  // `stencil`: the framebuffer has stencil bits, so the second tile pass is limited to buildings.
  void drawTiles(const GLMapVisibleRect& rect, bool stencil, bool* growing);
  bool drawTilePass(const GLMapTileRequest& request, std::vector<uint8_t>* outside, bool second);
  void drawBuildings(const GLMapVisibleRect& rect, bool* growing);

  GLMapWorldSettings settings_;
  GLMapViewGeometry geometry_;
  GmCamera camera_;
  GLMapAnimationManager animations_;
  GLMapTextureCache icons_;
  IconTextureMaker iconMaker_;
  std::unique_ptr<GLMapOverlayManager> overlays_;
  std::unique_ptr<GLMapTileManager> tiles_;
  GLMapPlatformCallbacks callbacks_;
  GLMapEventCallback eventCallback_ = nullptr;
  void* eventContext_ = nullptr;
  std::vector<std::pair<int32_t, float>> labelFades_;
  GLMapLabel labels_[kLabelCapacity];
  int32_t labelCount_ = 0;
  int32_t tilesDrawn_ = 0;
  int32_t labelsDrawn_ = 0;
  GLMapBuildingGrowth buildings_;
  float scale_ = 1.0f / 128.0f;
  int32_t mapMode_ = 1;
  int32_t compassLeft_ = 24;
  int32_t compassTop_ = 53;
  bool showTraffic_ = false;
  bool followWithHeading_ = false;
  // The textures thread sets it too (a texture arrived), while the main thread reads and clears it.
  std::atomic<bool> dirty_{true};
  bool scaleChanged_ = true;
  bool positionChanged_ = true;
  bool destroying_ = false;
};

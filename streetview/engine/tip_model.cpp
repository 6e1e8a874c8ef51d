/*
 * Freezes the current frame as a texture on the inside of a long box, then moves the box while it
 * fades. Build makes the box, Capture grabs the screen, SetTarget projects the box's vertices onto
 * that picture, Step advances the motion and Draw shows it until Hide. Build must run before
 * SetTarget, which needs depth_ and the vertices, and SetTarget before Step, which needs the
 * target distance.
 */
#include "streetview/engine/tip_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "map/engine/matrix4.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/sv_functions.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/tweens.hpp"
#include "streetview/engine/world.hpp"

namespace {

constexpr float kEyeHeight = 5;
constexpr float kGround = 0;
constexpr float kFocalLength = 300;
constexpr int kColumns = 12;

void appendGrid(std::vector<uint16_t>& indices, int start, int rows) {
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < kColumns; ++j) {
      // b is the vertex one row after c. For start 0 the first cell gives 13, 0, 1 and 1, 14, 13:
      // two triangles with the same winding.
      const auto b = static_cast<uint16_t>(start + (kColumns + 1) * (i + 1) + j);
      const auto c = static_cast<uint16_t>(start + (kColumns + 1) * i + j);
      indices.insert(indices.end(), {b, c, static_cast<uint16_t>(c + 1), static_cast<uint16_t>(c + 1),
                                     static_cast<uint16_t>(b + 1), b});
    }
  }
}

}  // namespace

void TIPModel::Build() {
  if (!vertexArray_.empty()) return;
  Camera& camera = world_->GetCamera();
  const float W = static_cast<float>(camera.Viewport()[2]);
  const float H = static_cast<float>(camera.Viewport()[3]);
  const float aspect = camera.Aspect() != 0 ? camera.Aspect() : 1;
  const float half = W * 5 / 200;
  const float halfY = half / aspect;
  const float A = half, B = half;
  const float C = std::fabs(kEyeHeight - 2 * halfY);
  const float D = std::fabs(kGround - kEyeHeight);
  // This comes to (H - 10) * 60: a height of 480 gives a depth of 28200 and k = 95, and the box
  // runs from z = -14100 to 14100.
  depth_ = (H - kEyeHeight - D) * kFocalLength / D;
  const float k = (kFocalLength + depth_) / kFocalLength;
  const float x0 = -A * k, x1 = B * k;
  const float y0 = std::fabs(C * k - kEyeHeight);
  const float y1 = y0 - D * k;
  const float zN = -depth_ / 2, zF = depth_ / 2;
  const float sx = std::fabs(x1 - x0) / 12, sy = std::fabs(y0 - y1) / 12, sz = depth_ / 108;

  auto block = [&](int rows, auto vertex) {
    // Comes before the loop, while VertexCount() is still the number the block's first vertex will
    // get.
    appendGrid(indexArray_, builder_.VertexCount(), rows);
    for (int i = 0; i <= rows; ++i) {
      for (int j = 0; j <= kColumns; ++j) {
        float v[3];
        vertex(i, j, v);
        builder_.AddVertex(v[0], v[1], v[2]);
      }
    }
  };
  // The far wall at zN, then left side, top, right side and bottom; the end at zF stays open. That
  // makes 13 x 13 + 4 x 109 x 13 = 5837 vertices, which fit 16-bit indices.
  block(12, [&](int i, int j, float* v) { v[0] = x0 + sx * j, v[1] = y1 + sy * i, v[2] = zN; });
  block(108, [&](int i, int j, float* v) { v[0] = x0, v[1] = y0 - sy * j, v[2] = zF - sz * i; });
  block(108, [&](int i, int j, float* v) { v[0] = x0 + sx * j, v[1] = y0, v[2] = zN + sz * i; });
  block(108, [&](int i, int j, float* v) { v[0] = x1, v[1] = y0 - sy * j, v[2] = zN + sz * i; });
  block(108, [&](int i, int j, float* v) { v[0] = x0 + sx * j, v[1] = y1, v[2] = zF - sz * i; });

  vertexArray_.resize(static_cast<size_t>(builder_.FloatCount()));
  builder_.CopyTo(vertexArray_.data());
  texCoordArray_.assign(vertexArray_.size() / 3 * 2, 0.0f);
  SetVertices(vertexArray_.data(), static_cast<int>(vertexArray_.size()));
  SetTriangleIndices(indexArray_.data(), static_cast<int>(indexArray_.size()));
  SetTexCoords(texCoordArray_.data());
}

void TIPModel::Capture() {
  if (shown_) return;
  shown_ = 1;
  Camera& camera = world_->GetCamera();
  const int width = camera.Viewport()[2];
  const int height = camera.Viewport()[3];
  if (width <= 0 || height <= 0) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Four bytes a pixel make every row a multiple of 4, so no padding is added and the buffer fits
  // exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const int name = world_->GetTextureMgr().Generate();
  UploadTexture(name, pixels.data(), width, height, 0, 0);
  // The old texture goes first, while the model still holds its name.
  DeleteTexture();
  SetTexture(name);
}

void TIPModel::Hide() {
  shown_ = 0;
  DeleteTexture();
}

void TIPModel::SetTarget(float travel, float yaw, float pitch) {
  pitch_ = pitch;
  yaw_ = yaw;
  targetDistance_ = std::max(50.0f, travel) * depth_ / 300;
  ComputeTexCoords();
  distance_ = 0;
  frameCounter_ = 0;
}

void TIPModel::ComputeTexCoords() {
  if (vertexArray_.empty()) return;
  constexpr float kDegreesToRadians = 3.1415927f / 180;
  float rotateY[16], rotateX[16], m[16], projection[16];
  Matrix4RotateY(yaw_ * kDegreesToRadians, rotateY);
  Matrix4RotateX(pitch_ * kDegreesToRadians, rotateX);
  // The rotations follow the order in Draw, without its shift, so the picture is pinned to the box
  // as seen at distance 0.
  Matrix4Multiply(rotateY, rotateX, m);
  int32_t viewport[4];
  Camera::GetViewport(viewport);
  Camera::GetProjectionMatrix(projection);
  const float W = static_cast<float>(viewport[2]);
  const float H = static_cast<float>(viewport[3]);
  const float PW = static_cast<float>(std::max(1, SVNextPowerOfTwo(W)));
  const float PH = static_cast<float>(std::max(1, SVNextPowerOfTwo(H)));
  const size_t count = vertexArray_.size() / 3;
  for (size_t i = 0; i < count; ++i) {
    float screen[3] = {0, 0, 0};
    SVProject(m, viewport, projection, vertexArray_[3 * i], vertexArray_[3 * i + 1], vertexArray_[3 * i + 2], screen);
    // A point off the screen is pulled to its edge. With W = 320 and PW = 512 the limit is 0.625,
    // where the captured pixels end.
    texCoordArray_[2 * i] = std::max(0.0f, std::min(screen[0] / PW, W / PW));
    texCoordArray_[2 * i + 1] = std::max(0.0f, std::min(screen[1] / PH, H / PH));
  }
}

int TIPModel::Step() {
  ++frameCounter_;
  const int32_t t = sv::TweenElapsedMilliseconds(frameInterval_, frameCounter_);
  const int32_t d = duration_ == 0 ? 1000 : duration_;
  // 1 means finished; distance_ and alpha_ keep the values of the last step.
  if (t > d) return 1;
  distance_ = static_cast<float>(SVEaseOutQuad(t, 0, targetDistance_, d));
  // Fades from 1 towards 0.2 over a fixed 1000 ms, whatever duration_ is: about 0.95 at 500 ms.
  alpha_ = static_cast<float>(1 - SVEaseInQuart(t, 0, 0.8, 1000));
  return 0;
}

void TIPModel::Draw(void* frame) {
  if (!shown_) return;
  Camera::PushMatrix();
  Camera::Rotate(yaw_, 0, 1, 0);
  Camera::Rotate(pitch_, 1, 0, 0);
  // Vertices are scaled by 0.002, which is 1 / 500, so distance_ counts in box units: 4700 moves a
  // far wall at z = -14100 to -9400.
  Camera::Translate(0, 0, distance_ / 500);
  glScalef(0.002f, 0.002f, 0.002f);
  SetColor(1, 1, 1, alpha_);
  Object3D::Draw(frame);
  Camera::PopMatrix();
}

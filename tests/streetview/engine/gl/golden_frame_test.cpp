// A golden frame: a cube panorama of the local service (its thumbnail, the six faces side by
// side) drawn through the engine's decoder, texture upload, renderer set-up, camera and meshes,
// as the frame applies the camera, at three headings; read back from an offscreen framebuffer
// and compared with tests/fixtures/streetview/golden/ within a stated tolerance.
// VURN_UPDATE_GOLDEN=1 (re)writes the expected images for a person to review.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gl_framebuffer.hpp"
#include "platform/gl/gles.hpp"
#include "platform/graphics/image.hpp"
#include "service/map_service.hpp"
#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/object3d.hpp"
#include "streetview/engine/sv_functions.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/world.hpp"
#include "tests/platform/gl/gl_test_support.hpp"
#include "tests/streetview/engine/gl/golden_support.hpp"

namespace fs = std::filesystem;

namespace {

using svtest::matchesGolden;

// The view layer's decoder, as the street-view view installs it.
uint8_t* platformDecoder(const uint8_t* bytes, size_t length, int* width, int* height) {
  const auto image = platform::Image::fromData(platform::ByteView(bytes, length));
  if (!image) return nullptr;
  const platform::Data pixels = image->rgbaPixels(true);
  auto* copy = static_cast<uint8_t*>(std::malloc(pixels.size()));
  std::memcpy(copy, pixels.data(), pixels.size());
  *width = image->pixelWidth();
  *height = image->pixelHeight();
  return copy;
}

// One face of the cube around the eye (which stands at (0, 2, 0)): a quad whose corners are the
// directions of the face's image corners, textured from its sixth of the thumbnail strip.
struct FaceMesh {
  std::array<float, 12> vertices;
  std::array<float, 8> texCoords;
  std::array<uint16_t, 6> indices = {0, 1, 2, 0, 2, 3};
};

void faceCorner(int face, float u, float v, float* out) {
  const float half = 10;
  float d[3];
  switch (face) {
    case 0: d[0] = u, d[1] = -v, d[2] = -1; break;   // north
    case 1: d[0] = 1, d[1] = -v, d[2] = u; break;    // east
    case 2: d[0] = -u, d[1] = -v, d[2] = 1; break;   // south
    case 3: d[0] = -1, d[1] = -v, d[2] = -u; break;  // west
    case 4: d[0] = u, d[1] = 1, d[2] = -v; break;    // up
    default: d[0] = u, d[1] = -1, d[2] = v; break;   // down
  }
  out[0] = d[0] * half;
  out[1] = d[1] * half + 2;
  out[2] = d[2] * half;
}

FaceMesh faceMesh(int face, float usedWidth) {
  FaceMesh mesh;
  // Bottom left, bottom right, top right, top left as seen from inside: counter-clockwise.
  const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) {
    faceCorner(face, corners[i][0], corners[i][1], &mesh.vertices[3 * static_cast<size_t>(i)]);
    mesh.texCoords[2 * static_cast<size_t>(i)] = (face + (corners[i][0] + 1) / 2) / 6 * usedWidth;
    mesh.texCoords[2 * static_cast<size_t>(i) + 1] = (corners[i][1] + 1) / 2;
  }
  return mesh;
}

class GoldenFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SVSetImageDecoder(nullptr);
    platform::GLContext::clearCurrent();
  }
};

TEST_F(GoldenFrameTest, CubePanoramaAtThreeHeadings) {
  VURN_REQUIRE_GL_CONTEXT(context);
  constexpr int kWidth = 320, kHeight = 480;
  std::string error;
  auto framebuffer = platform::GLFramebuffer::create(kWidth, kHeight, true, &error);
  ASSERT_TRUE(framebuffer) << error;

  // The panorama at the junction, as the service sends its thumbnail.
  auto service = MapService::load(std::string(VURN_SOURCE_DIR) + "/resources/map/", error);
  ASSERT_TRUE(service) << error;
  const ServiceAnswer thumb =
      service->answer("/mthumb?svid=0100HF0004&x=0&y=0&level=0&size=0&mtype=mobile-cube", 0);
  ASSERT_EQ(thumb.status, 200) << thumb.error;

  SVSetImageDecoder(platformDecoder);
  int width = 0, height = 0;
  uint8_t* pixels = DecodeImage(thumb.body.data(), thumb.body.size(), &width, &height);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(width, 768);
  ASSERT_EQ(height, 128);

  World world(false, false);
  Camera& camera = world.GetCamera();
  camera.SetViewport(0, 0, kWidth, kHeight);
  camera.FitViewport();
  ESRenderer(&world).Setup(0, 0, kWidth, kHeight);
  const int texture = world.GetTextureMgr().Generate();
  ASSERT_EQ(UploadTexture(texture, pixels, width, height, 0, 0), 1);  // padded to 1024 x 128
  std::free(pixels);
  const float usedWidth = static_cast<float>(width) / static_cast<float>(SVNextPowerOfTwo(static_cast<float>(width)));

  std::vector<FaceMesh> meshes;
  for (int f = 0; f < 6; ++f) meshes.push_back(faceMesh(f, usedWidth));
  std::vector<std::unique_ptr<Object3D>> faces;
  for (const FaceMesh& mesh : meshes) {
    auto object = std::make_unique<Object3D>(&world);
    object->SetVertices(mesh.vertices.data(), 12);
    object->SetTriangleIndices(mesh.indices.data(), 6);
    object->SetTexCoords(mesh.texCoords.data());
    faces.push_back(std::move(object));
  }
  // The faces share one texture; one of them owns it.
  faces[0]->SetTexture(texture);
  for (size_t i = 1; i < faces.size(); ++i) faces[i]->SetTexture(texture);

  std::vector<platform::Data> frames;
  for (const double heading : {0.0, 120.0, 240.0}) {
    SCOPED_TRACE(heading);
    camera.SetYaw(heading);
    camera.SetPitch(-5);  // a little upwards, so the skyline sits across the middle
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera::Rotate(camera.Pitch(), 1, 0, 0);
    Camera::Rotate(camera.Yaw(), 0, 1, 0);
    Camera::Translate(0, -2, 0);
    for (auto& face : faces) face->Draw(nullptr);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto image = framebuffer->readImage();
    ASSERT_TRUE(image);
    EXPECT_TRUE(matchesGolden(*image, "cube_heading_" + std::to_string(static_cast<int>(heading))));
    // Nothing of the black clear colour shows: the cube closes around the eye.
    EXPECT_NE(image->pixelAt(0, 0).r + image->pixelAt(0, 0).g + image->pixelAt(0, 0).b, 0);
    frames.push_back(image->rgbaPixels(true));
  }
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
  for (size_t i = 1; i < faces.size(); ++i) faces[i]->SetTexture(-1);
}

}  // namespace

/*
 * Checks on a real GL ES 1 context how pixels become textures and who releases them. An upload is
 * padded or kept at its size depending on a flag, and since GL ES 1 gives no size back, the tests
 * probe the edges of the result with one-texel writes. Names come from a TextureMgr, which counts
 * and deletes them, while its slot table separately remembers a name and an image size by number.
 * The last test reads back the GL state and the projection that laying out a world leaves behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/gl/gles.hpp"
#include "streetview/engine/es_renderer.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/sv_world.hpp"
#include "streetview/engine/object3d.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/world.hpp"
#include "tests/platform/gl/gl_test_support.hpp"
#include "tests/streetview/engine/gl/engine_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

class StreetViewTexturesTest : public ::testing::Test {
 protected:
  // Runs after the test body has returned, so a World or TextureMgr local to the body is destroyed
  // before the current context is cleared.
  void TearDown() override { platform::GLContext::clearCurrent(); }
};

// GL ES 1 cannot be asked a texture's size; a sub-image write tells: it fails beyond the edge.
bool holdsTexel(int texture, int x, int y) {
  // A write that succeeds overwrites the texel, so this suits textures whose picture no longer
  // matters to the test.
  const uint8_t pixel[4] = {1, 2, 3, 4};
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  // GL keeps an error until it is read. Older ones are drained here so that the last glGetError
  // speaks for the sub-image write alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The write fails when x + 1 exceeds the width: for a texture 128 wide, x = 127 passes and x =
  // 128 does not. Reading the error afterwards also clears it for later checks.
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return glGetError() == GL_NO_ERROR;
}

TEST_F(StreetViewTexturesTest, UploadPadsToPowersOfTwoUnlessTheGLTakesAnySize) {
  VURN_REQUIRE_GL_CONTEXT(context);
  TextureMgr textures;
  const std::vector<uint8_t> pixels(100 * 60 * 4, 200);
  const int padded = textures.Generate();
  // The fifth argument asks for the exact size when it is 1 and for padding when it is 0; the
  // sixth marks three-byte RGB pixels. The result is 1 on success and 0 on refusal.
  ASSERT_EQ(UploadTexture(padded, pixels.data(), 100, 60, 0, 0), 1);
  EXPECT_TRUE(holdsTexel(padded, 127, 63));  // a 128 x 64 texture
  EXPECT_FALSE(holdsTexel(padded, 128, 0));
  EXPECT_FALSE(holdsTexel(padded, 0, 64));

  const int exact = textures.Generate();
  if (UploadTexture(exact, pixels.data(), 100, 60, 1, 0) == 1) {  // where the GL has no NPOT, it refuses
    EXPECT_TRUE(holdsTexel(exact, 99, 59));
    EXPECT_FALSE(holdsTexel(exact, 100, 0));
  }
  // Five RGB pixels make rows of 15 bytes, 45 in all. Read with GL's default four-byte row
  // alignment, each row would start 16 bytes after the last and the third would run past the
  // buffer.
  const std::vector<uint8_t> rgb(3 * 5 * 3, 9);  // RGB rows are tightly packed
  EXPECT_EQ(UploadTexture(textures.Generate(), rgb.data(), 5, 3, 0, 1), 1);
  EXPECT_EQ(UploadTexture(textures.Generate(), pixels.data(), 0, 60, 0, 0), 0);
}

TEST_F(StreetViewTexturesTest, ManagerDeletesByNameAndAllAtOnce) {
  VURN_REQUIRE_GL_CONTEXT(context);
  const uint8_t pixel[4] = {255, 0, 0, 255};
  TextureMgr textures;
  const int a = textures.Generate(), b = textures.Generate(), c = textures.Generate();
  // A generated name becomes a texture when it is first bound, so without these uploads
  // glIsTexture would be false for each name and the checks below would prove nothing.
  for (int name : {a, b, c}) UploadTexture(name, pixel, 1, 1, 0, 0);
  textures.SetSlot(47, c, 64, 32);
  EXPECT_EQ(textures.SlotTexture(47), c);
  EXPECT_EQ(textures.SlotWidth(47), 64);
  EXPECT_EQ(textures.SlotTexture(3), -1);
  EXPECT_EQ(textures.SlotTexture(50), -1);  // outside the table
  textures.SetSlot(-1, a, 1, 1);             // ignored

  textures.Delete(b);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(b)), GL_FALSE);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(a)), GL_TRUE);
  textures.Delete(b);   // a second time: nothing
  textures.Delete(-1);  // none: nothing
  EXPECT_EQ(textures.GeneratedCount(), 2);

  // An object gives its texture back when it goes.
  World world(false, false);
  // The name must come from the world's own manager, since that is the one whose count has to fall
  // to 0 when the object goes.
  const int owned = world.GetTextureMgr().Generate();
  UploadTexture(owned, pixel, 1, 1, 0, 0);
  {
    Object3D object(&world);
    object.SetTexture(owned);
  }
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(owned)), GL_FALSE);
  EXPECT_EQ(world.GetTextureMgr().GeneratedCount(), 0);

  textures.DeleteAll();
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(a)), GL_FALSE);
  EXPECT_EQ(glIsTexture(static_cast<GLuint>(c)), GL_FALSE);
  // A slot number other than -1 is therefore no proof that the texture still exists.
  EXPECT_EQ(textures.SlotTexture(47), c);  // the slot table stays
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Slot images, from pixels (message 2) or from a file (message 11), take the engine's own
// non-power-of-two flag: a GL that takes any size keeps the image as it is, so that the
// slot's users may address the whole image with coordinates up to 1.
TEST_F(StreetViewTexturesTest, SlotImagesUploadWithTheEnginesFlag) {
  VURN_REQUIRE_GL_CONTEXT(context);
  SVSetImageDecoder(svtest::fakeDecoder);
  testsupport::TemporaryFolder folder;
  const std::string file = (folder / "street_road.png").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // world opens the file.
  std::ofstream(file) << "IMG 100 60";
  for (const bool anySize : {true, false}) {
    SCOPED_TRACE(anySize ? "any size" : "powers of two");
    World* world = SVWorldCreate(false, anySize);
    // For message 11 the last argument carries the slot number, not a length.
    SVWorldSendMessage(world, 11, file.c_str(), 47);
    SVIconRecord icon;
    icon.iconId = 4;
    icon.pixels = static_cast<uint8_t*>(std::calloc(100 * 60 * 4, 1));
    icon.width = 100;
    icon.height = 60;
    SVWorldSendMessage(world, 2, &icon, sizeof(icon));
    for (const int slot : {47, 4}) {
      const int texture = world->GetTextureMgr().SlotTexture(slot);
      ASSERT_NE(texture, -1) << slot;
      // The slot remembers the image's width, 100, even where the texture itself was padded to
      // 128.
      EXPECT_EQ(world->GetTextureMgr().SlotWidth(slot), 100);
      EXPECT_EQ(holdsTexel(texture, 99, 59), true) << slot;
      EXPECT_EQ(holdsTexel(texture, 127, 63), !anySize) << slot;
    }
    SVWorldDestroy(world);
  }
  // The decoder is set for the whole process, so it is taken out again before other tests run.
  SVSetImageDecoder(nullptr);
}

TEST_F(StreetViewTexturesTest, RendererSetUpWritesTheFixedState) {
  VURN_REQUIRE_GL_CONTEXT(context);
  glDisable(GL_DEPTH_TEST);
  // Counter-clockwise is GL's initial front face; without this change the GL_CCW check below would
  // pass even if set-up wrote nothing.
  glFrontFace(GL_CW);
  World world(false, false);
  svtest::layOutWorld(world, 320, 480);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  GLint value = 0;
  glGetIntegerv(GL_FRONT_FACE, &value);
  EXPECT_EQ(value, GL_CCW);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LESS);
  glGetIntegerv(GL_BLEND_SRC, &value);
  EXPECT_EQ(value, GL_SRC_ALPHA);
  // The 78° frustum with near 0.01 and far 1500.
  float projection[16];
  Camera::GetProjectionMatrix(projection);
  // The 78° are the vertical angle, so the y scale is 1 / tan(39°), about 1.235. The x scale
  // divides that by the aspect 320 / 480, giving about 1.852.
  EXPECT_NEAR(projection[5], 1 / std::tan(39 * 3.14159265f / 180), 1e-4);
  EXPECT_NEAR(projection[0], projection[5] * 480 / 320, 1e-4);
  EXPECT_NEAR(projection[14], -2 * 1500 * 0.01f / (1500 - 0.01f), 1e-5);
  EXPECT_EQ(world.GetCamera().Aspect(), 320.0f / 480.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

/*
 * Tracks generated GL names in heap cells and uploads pixels into textures. A name from Generate
 * stays listed until Delete or DeleteAll, which the destructor calls, so a GL context of the share
 * group must be current then. The slots merely note a name and size and do not own the texture.
 */
#include "streetview/engine/texture_mgr.hpp"

#include "platform/gl/gles.hpp"
#include "streetview/engine/sv_functions.hpp"

TextureMgr::TextureMgr() = default;

TextureMgr::~TextureMgr() { DeleteAll(); }

int TextureMgr::Generate() {
  auto* cell = new uint32_t(0);
  glGenTextures(1, cell);
  std::lock_guard lock(generatedLock_);
  generated_.SetAtGrow(generated_.size(), cell);
  return static_cast<int>(*cell);
}

void TextureMgr::Delete(int name) {
  uint32_t* found = nullptr;
  {
    std::lock_guard lock(generatedLock_);
    for (int32_t i = generated_.size() - 1; i >= 0; --i) {
      if (static_cast<int>(*generated_[i]) == name) {
        found = generated_[i];
        generated_.RemoveAt(i);
        break;
      }
    }
  }
  if (!found) return;
  // The cell is already off the list, so no other thread can find it and the GL call needs no
  // lock.
  glDeleteTextures(1, found);
  delete found;
}

void TextureMgr::DeleteAll() {
  std::lock_guard lock(generatedLock_);
  for (int32_t i = 0; i < generated_.size(); ++i) {
    glDeleteTextures(1, generated_[i]);
    delete generated_[i];
  }
  generated_.SetSize(0);
}

void TextureMgr::SetSlot(int index, int texture, int width, int height) {
  // An index outside 0 to 49 is ignored here and read back as texture -1 and size 0.
  if (index < 0 || index >= kSlotCount) return;
  slots_[index] = Slot{texture, width, height};
}

int TextureMgr::SlotTexture(int index) const { return index >= 0 && index < kSlotCount ? slots_[index].texture : -1; }
int TextureMgr::SlotWidth(int index) const { return index >= 0 && index < kSlotCount ? slots_[index].width : 0; }
int TextureMgr::SlotHeight(int index) const { return index >= 0 && index < kSlotCount ? slots_[index].height : 0; }

int TextureMgr::GeneratedCount() {
  std::lock_guard lock(generatedLock_);
  return generated_.size();
}

int UploadTexture(int name, const uint8_t* pixels, int width, int height, int nonPowerOfTwo, int rgbFormat) {
  // Sizes come from decoded images and viewports; GL would refuse the rest with an error anyway.
  if (width <= 0 || height <= 0 || !pixels) return 0;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
  // Just level 0 is uploaded, and GL's default minifying filter wants mipmaps, so without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const GLenum format = rgbFormat != 0 ? GL_RGB : GL_RGBA;
  // Rows of RGB images are tightly packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (nonPowerOfTwo == 1) {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  } else {
    // A 300 x 200 image gets a 512 x 256 texture; the null pointer reserves it and the next call
    // fills the 300 x 200 corner.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), SVNextPowerOfTwo(static_cast<float>(width)),
                 SVNextPowerOfTwo(static_cast<float>(height)), 0, format, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
  }
  const GLenum error = glGetError();
  // Pushes the commands out so that the other context of the share group can come to see the
  // texture.
  glFlush();
  return error == GL_NO_ERROR ? 1 : 0;
}

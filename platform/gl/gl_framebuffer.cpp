/*
 * Makes offscreen framebuffers from renderbuffers and reads their pixels back as images. Creation
 * has two steps: makeStorage allocates the renderbuffers, which contexts of a share group have in
 * common, and attach builds the framebuffer object, which belongs to the context current at that
 * moment. This lets one context allocate and another attach; create does both in one. The GL calls
 * here act on the calling thread's current context, so one must be current first.
 */
#include "platform/gl/gl_framebuffer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gl/gl_capabilities.hpp"

namespace platform {
namespace {
constexpr int kMaxSide = 16384;
}

std::optional<GLFramebuffer::Storage> GLFramebuffer::makeStorage(int width, int height, GLDrawableDepth depth,
                                                                 std::string* error) {
  auto fail = [error](std::string reason) -> std::optional<Storage> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return fail("framebuffer size out of range");
  GLCapabilities caps = GLCapabilities::query();
  if (!caps.framebufferObjects) return fail("the driver has no framebuffer objects");
  // drawableDepth records the depth asked for, even where the driver gets a smaller format below,
  // so a later search by the requested depth still matches.
  Storage storage{.width = width, .height = height, .drawableDepth = depth};
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
  glGenRenderbuffersOES(1, &storage.color);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, storage.color);
  glRenderbufferStorageOES(GL_RENDERBUFFER_OES, caps.has("GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGB565_OES,
                           width, height);
  if (depth != GLDrawableDepth::None) {
    // Depth24Stencil8 without the packed extension loses its stencil and falls back to 24-bit
    // depth, or to 16-bit if GL_OES_depth24 is missing as well. Depth16 stays at 16 bits whatever
    // the driver offers.
    storage.stencil = depth == GLDrawableDepth::Depth24Stencil8 && caps.has("GL_OES_packed_depth_stencil");
    glGenRenderbuffersOES(1, &storage.depth);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, storage.depth);
    GLenum format = GL_DEPTH_COMPONENT16_OES;
    if (storage.stencil) format = GL_DEPTH24_STENCIL8_OES;
    else if (depth != GLDrawableDepth::Depth16 && caps.has("GL_OES_depth24")) format = GL_DEPTH_COMPONENT24_OES;
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, format, width, height);
  }
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(bound));
  return storage;
}

void GLFramebuffer::deleteStorage(const Storage& storage) {
  if (storage.depth) glDeleteRenderbuffersOES(1, &storage.depth);
  if (storage.color) glDeleteRenderbuffersOES(1, &storage.color);
}

// Takes over the storage whether it succeeds or not: on an incomplete framebuffer, fb goes out of
// scope and its destructor deletes the renderbuffers too, so the caller must not call
// deleteStorage afterwards. On success the new framebuffer and its color renderbuffer are left
// bound.
std::unique_ptr<GLFramebuffer> GLFramebuffer::attach(const Storage& storage, std::string* error) {
  std::unique_ptr<GLFramebuffer> fb(new GLFramebuffer());
  fb->storage_ = storage;
  glGenFramebuffersOES(1, &fb->framebuffer_);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, fb->framebuffer_);
  glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, storage.color);
  if (storage.depth) {
    glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, storage.depth);
    if (storage.stencil) {
      // A packed format holds depth and stencil in one renderbuffer, so the same name is attached
      // at both points and deleted once.
      glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_STENCIL_ATTACHMENT_OES, GL_RENDERBUFFER_OES, storage.depth);
    }
  }
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, storage.color);
  GLenum status = fb->status();
  if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
    if (error) {
      char text[64];
      std::snprintf(text, sizeof text, "failed to make complete framebuffer object %x", status);
      *error = text;
    }
    return nullptr;
  }
  return fb;
}

std::unique_ptr<GLFramebuffer> GLFramebuffer::create(int width, int height, GLDrawableDepth depth, std::string* error) {
  auto storage = makeStorage(width, height, depth, error);
  return storage ? attach(*storage, error) : nullptr;
}

// Needs a context current in which these names are valid, since GL deletes by name in whichever
// context is current.
GLFramebuffer::~GLFramebuffer() {
  deleteStorage(storage_);
  if (framebuffer_) glDeleteFramebuffersOES(1, &framebuffer_);
}

void GLFramebuffer::bind() const {
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  glBindRenderbufferOES(GL_RENDERBUFFER_OES, storage_.color);
}

// Restores the previous binding, so a check made while another framebuffer is being drawn into
// does not redirect that drawing.
GLenum GLFramebuffer::status() const {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  GLenum status = glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
  return status;
}

std::shared_ptr<const Image> GLFramebuffer::readImage(double scale, bool opaque) const {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
  // readBuffer_ is kept between calls, so repeated reads at an unchanged size do not allocate it
  // again.
  auto image = readFramebufferImage(0, 0, storage_.width, storage_.height, scale, opaque, readBuffer_);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
  return image;
}

std::shared_ptr<const Image> readFramebufferImage(int x, int y, int width, int height, double scale, bool opaque) {
  std::vector<uint8_t> buffer;
  return readFramebufferImage(x, y, width, height, scale, opaque, buffer);
}

std::shared_ptr<const Image> readFramebufferImage(int x, int y, int width, int height, double scale, bool opaque,
                                                  std::vector<uint8_t>& buffer) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // Every byte is written by the read: a buffer kept from the last frame needs no clearing.
  buffer.resize(rowBytes * height);
  // Pack alignment is context state that other code may have changed. With 8, a row 3 pixels wide
  // would take 16 bytes instead of 12 and the read would run past the buffer; with 4, rows of
  // 4-byte pixels have no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
  // GL's first row is the bottom one: flip in place.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    // The two indices meet in the middle: for a height of 5, rows 0 and 4 are swapped, then 1 and
    // 3, and row 2 stays.
    std::swap_ranges(buffer.begin() + static_cast<ptrdiff_t>(top * rowBytes),
                     buffer.begin() + static_cast<ptrdiff_t>((top + 1) * rowBytes),
                     buffer.begin() + static_cast<ptrdiff_t>(bottom * rowBytes));
  }
  if (opaque) {
    // Alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on; the color bytes stay
    // as read.
    for (size_t i = 3; i < buffer.size(); i += 4) buffer[i] = 255;
  }
  return Image::fromRgba(width, height, buffer, true, scale);
}

}  // namespace platform

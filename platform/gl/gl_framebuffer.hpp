#pragma once
// An offscreen framebuffer object with a colour renderbuffer (RGBA8 where the driver has it,
// else RGB565) and optionally a depth renderbuffer: 16-bit, 24-bit, or 24-bit with an 8-bit
// stencil in one packed buffer. Created, used and destroyed with the same context current (framebuffer
// objects belong to one context).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gl/gles.hpp"
#include "platform/graphics/image.hpp"

namespace platform {

// What a framebuffer keeps beside its colours.
enum class GLDrawableDepth {
  None,
  Depth16,
  // Falls back to Depth16 where the driver has no 24-bit depth.
  Depth24,
  // Falls back to Depth16 (no stencil bits) where the driver cannot pack the two.
  Depth24Stencil8,
};

class GLFramebuffer {
 public:
  // The renderbuffers of a framebuffer without the framebuffer object. Renderbuffers are shared
  // by the contexts of a share group while framebuffer objects are not, so storage made with one
  // context can be attached by another: making it touches all its memory (tens of milliseconds
  // at the screen's size with the software rasteriser), which another thread can then do while
  // the attaching context is busy. Owned by whoever holds it until attached.
  struct Storage {
    int width = 0;
    int height = 0;
    GLDrawableDepth drawableDepth = GLDrawableDepth::None;
    GLuint color = 0;
    GLuint depth = 0;  // 0 without depth
    bool stencil = false;
  };
  // Storage made with the current context; none, with the reason in *error, when the sizes are
  // out of range or the driver has no framebuffer objects.
  static std::optional<Storage> makeStorage(int width, int height, GLDrawableDepth depth, std::string* error = nullptr);
  // Deletes storage that will not be attached (with a context of its share group current).
  static void deleteStorage(const Storage& storage);
  // A framebuffer of the current context over `storage`, which it owns from here on (and
  // deletes when the framebuffer is incomplete). Leaves the new framebuffer bound.
  static std::unique_ptr<GLFramebuffer> attach(const Storage& storage, std::string* error = nullptr);

  // Null, with the reason in *error, when the sizes are out of range or the framebuffer is
  // incomplete. Leaves the new framebuffer bound.
  static std::unique_ptr<GLFramebuffer> create(int width, int height, GLDrawableDepth depth,
                                               std::string* error = nullptr);
  static std::unique_ptr<GLFramebuffer> create(int width, int height, bool withDepth = true,
                                               std::string* error = nullptr) {
    return create(width, height, withDepth ? GLDrawableDepth::Depth16 : GLDrawableDepth::None, error);
  }
  ~GLFramebuffer();
  GLFramebuffer(const GLFramebuffer&) = delete;
  GLFramebuffer& operator=(const GLFramebuffer&) = delete;

  void bind() const;
  int width() const { return storage_.width; }
  int height() const { return storage_.height; }
  GLuint framebuffer() const { return framebuffer_; }
  GLuint colorRenderbuffer() const { return storage_.color; }
  GLuint depthRenderbuffer() const { return storage_.depth; }
  // The format asked for at creation, and whether the depth renderbuffer also holds a stencil.
  GLDrawableDepth drawableDepth() const { return storage_.drawableDepth; }
  bool hasStencil() const { return storage_.stencil; }
  GLenum status() const;

  // The framebuffer's pixels as an image, top row first (premultiplied RGBA as drawn). Opaque:
  // the colours alone, as an opaque layer shows them, whatever alpha the drawing left.
  std::shared_ptr<const Image> readImage(double scale = 1.0, bool opaque = false) const;

 private:
  GLFramebuffer() = default;
  GLuint framebuffer_ = 0;
  Storage storage_;
  // The read's pixels, kept for the next read of the same size.
  mutable std::vector<uint8_t> readBuffer_;
};

// Reads the bound framebuffer's rectangle (GL's bottom-left origin) into an image with its top
// row first. Null when the size is out of range.
std::shared_ptr<const Image> readFramebufferImage(int x, int y, int width, int height, double scale = 1.0,
                                                  bool opaque = false);
// The same, reading through `buffer` (resized as needed), so that repeated reads reuse it.
std::shared_ptr<const Image> readFramebufferImage(int x, int y, int width, int height, double scale, bool opaque,
                                                  std::vector<uint8_t>& buffer);

}  // namespace platform

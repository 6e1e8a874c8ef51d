/*
 * Stores RGBA images as PNG files and loads them back through libpng. Writing uses the row-based
 * interface, where libpng reports errors by a jump, and fills a side file that takes the final
 * name only once it is flushed and closed. Reading uses the simplified png_image interface, which
 * reports errors by return value.
 */
#include "tools/render_tiles/png_file.hpp"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool writePng(const std::string& path, const RgbaImage& image) {
  // The buffer must hold exactly four bytes per pixel with no row padding: 2 x 3 pixels need 24
  // bytes.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * image.height * 4) {
    return false;
  }
  const std::string temporary = path + ".part";
  {
    File file(std::fopen(temporary.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      return false;
    }
    // The row pointers refer straight into the image, so no pixels are copied.
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
      rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width * 4);
    }
    // A libpng error in the calls below lands here; the file is closed before its partial output
    // is removed.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      file.reset();
      std::remove(temporary.c_str());
      return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

bool readPng(const std::string& path, RgbaImage& image) {
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
  // Set before the size is computed, so libpng converts other PNG layouts to 8-bit RGBA.
  reader.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(reader));
  if (!png_image_finish_read(&reader, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&reader);
    return false;
  }
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  // The caller's image changes only after a complete read.
  image.pixels = std::move(pixels);
  return true;
}

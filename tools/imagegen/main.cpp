// imagegen: draws the stand-in resource images at 1× and 2× into a folder (default
// resources/images of the source tree). Output is deterministic; run it again after adding an
// icon and commit the files it writes.
#include <cstdio>
#include <filesystem>

#include "icons.hpp"
#include "platform/foundation/file_io.hpp"

int main(int argc, char** argv) {
  std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1])
                                          : std::filesystem::path(VURN_SOURCE_DIR) / "resources" / "images";
  std::filesystem::create_directories(folder);
  int written = 0;
  for (const imagegen::Icon& icon : imagegen::allIcons()) {
    for (double scale : {1.0, 2.0}) {
      if (icon.onlyAt2x && scale < 2) continue;
      if (icon.jpeg && scale > 1) continue;
      auto context = platform::BitmapContext::create(icon.size, scale);
      if (!context) {
        std::fprintf(stderr, "imagegen: %s has no size\n", icon.name.c_str());
        return 1;
      }
      icon.draw(*context, icon.size);
      auto png = icon.jpeg ? context->makeImage()->jpegData(0.85) : context->makeImage()->pngData();
      std::string file = icon.name + (icon.jpeg ? ".jpg" : scale > 1 ? "@2x.png" : ".png");
      std::filesystem::create_directories((folder / file).parent_path());
      if (!png || !platform::writeFileAtomically(folder / file, *png)) {
        std::fprintf(stderr, "imagegen: cannot write %s\n", (folder / file).c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("imagegen: %d images in %s\n", written, folder.c_str());
  return 0;
}

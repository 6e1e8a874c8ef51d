// The map draws labels and icons on its textures thread while screens measure and draw on the
// main thread: shared fonts, images and the text engine must give the same results from any
// number of threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/text.hpp"

namespace platform {
namespace {

TEST(GraphicsThreads, SharedFontsAndImagesGiveTheSameResultsOnEveryThread) {
  auto font = Font::named("Helvetica-Bold", 14);
  auto icon = Image::withColor(Color::rgb255(0, 128, 255), {4, 4})->resizableImage({1, 1, 1, 1});
  const char* labels[] = {"中关村", "Wudaokou", "海淀黄庄 3号", "Zhichun Road"};
  std::vector<Size> expected;
  for (const char* label : labels) expected.push_back(sizeOfText(label, *font));

  constexpr int kThreads = 6;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < std::size(labels); ++i) {
          if (sizeOfText(labels[i], *font) != expected[i]) ++failures[t];
        }
        auto context = BitmapContext::createWithPixels(64, 24, BitmapFormat::Gray);
        context->setFillColor(Color::whiteColor());
        drawText(*context, labels[round % 4], Point{1, 1}, *font);
        context->drawImage(*icon, Rect(40, 4, 20, 16));
        if (context->pixelAt(50, 12).r == 0) ++failures[t];
        if (round % 10 == 0) purgeTextMeasurementCache();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace platform

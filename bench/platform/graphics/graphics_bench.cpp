// Speed goals of the graphics layer: measuring 1,000 short map and list labels (20 ms or less)
// and drawing a 512 × 512 nine-part image; a shadowed label on a full screen.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/text.hpp"

namespace {

std::vector<std::string> shortLabels() {
  const char* stems[] = {"中关村", "海淀黄庄", "西直门", "Wudaokou", "知春路", "Zhichun Rd", "国贸", "三里屯"};
  const char* suffixes[] = {"", "站", "东口", "北", " 2", "大厦", "(西门)", "路"};
  std::vector<std::string> labels;
  for (int i = 0; labels.size() < 1000; ++i) {
    labels.push_back(std::string(stems[i % 8]) + suffixes[(i / 8) % 8] + std::to_string(i / 64));
  }
  return labels;
}

// Every label measured afresh: the layout cost itself.
void BM_Measure1000LabelsCold(benchmark::State& state) {
  auto labels = shortLabels();
  auto font = platform::Font::systemFont(13);
  for (auto _ : state) {
    state.PauseTiming();
    platform::purgeTextMeasurementCache();
    state.ResumeTiming();
    for (const auto& label : labels) benchmark::DoNotOptimize(platform::sizeOfText(label, *font));
  }
}
BENCHMARK(BM_Measure1000LabelsCold)->Unit(benchmark::kMillisecond);

// The same labels measured again, as screens do on every layout.
void BM_Measure1000LabelsCached(benchmark::State& state) {
  auto labels = shortLabels();
  auto font = platform::Font::systemFont(13);
  for (const auto& label : labels) platform::sizeOfText(label, *font);
  for (auto _ : state) {
    for (const auto& label : labels) benchmark::DoNotOptimize(platform::sizeOfText(label, *font));
  }
}
BENCHMARK(BM_Measure1000LabelsCached)->Unit(benchmark::kMillisecond);

void BM_DrawNinePart512(benchmark::State& state) {
  auto source = platform::BitmapContext::create({21, 21}, 2);
  source->setFillColor(platform::Color::rgb255(60, 140, 230));
  source->fillRoundedRect({0, 0, 21, 21}, 6);
  auto image = source->makeImage()->resizableImage({10, 10, 10, 10},
                                                    state.range(0) ? platform::ImageResizingMode::Stretch
                                                                   : platform::ImageResizingMode::Tile);
  auto canvas = platform::BitmapContext::createWithPixels(512, 512, platform::BitmapFormat::PremultipliedRGBA);
  for (auto _ : state) {
    canvas->clearRect({0, 0, 512, 512});
    canvas->drawImage(*image, platform::Rect(0, 0, 512, 512));
  }
}
BENCHMARK(BM_DrawNinePart512)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A label with a one-point shadow on a full 2x screen, as the lists draw their titles.
void BM_ShadowedLabelOnScreen(benchmark::State& state) {
  auto screen = platform::BitmapContext::create({320, 480}, 2);
  auto font = platform::Font::boldSystemFont(17);
  screen->setShadow({0, -1}, 0, platform::Color::black());
  screen->setFillColor(platform::Color::whiteColor());
  for (auto _ : state) platform::drawText(*screen, "周边搜索 Nearby", platform::Point{20, 200}, *font);
}
BENCHMARK(BM_ShadowedLabelOnScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

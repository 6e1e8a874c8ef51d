// The street-view answers of the service, read back by the engine's own parser and by the image
// decoder, and the panoramas' scenes checked against the bearings they were drawn from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/nsdata_gzip.hpp"
#include "platform/graphics/image.hpp"
#include "service/streetview/panorama_renderer.hpp"
#include "service/streetview/street_view_images.hpp"
#include "streetview/engine/street_info_parser.hpp"
#include "streetview/engine/sv_functions.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

constexpr const char* kJunction = "0100HF0004";  // on 长江中路 where 阜阳路 and 金寨路 meet it

ServiceAnswer get(const std::string& target) { return sampleService().answer(target, kMorningRush); }

std::shared_ptr<const platform::Image> decode(const std::vector<uint8_t>& bytes) {
  return platform::Image::fromData(platform::ByteView(bytes.data(), bytes.size()));
}

TEST(StreetViewHandlerTest, StreetInformationReadsBackThroughTheEngineParser) {
  const ServiceAnswer plain = get(std::string("/sv?svid=") + kJunction + "&fm=0");
  ASSERT_EQ(plain.status, 200) << plain.error;
  const ServiceAnswer zipped = get(std::string("/sv?svid=") + kJunction + "&fm=1");
  ASSERT_EQ(zipped.status, 200);
  const auto inflated = inflateValue(zipped.body);
  ASSERT_TRUE(inflated);
  EXPECT_EQ(std::vector<uint8_t>(inflated->begin(), inflated->end()), plain.body);

  StreetInfo info;
  ASSERT_TRUE(StreetInfoParser().Parse(&info, reinterpret_cast<const char*>(plain.body.data()), plain.body.size()));
  EXPECT_STREQ(info.svid, kJunction);
  EXPECT_STREQ(info.mclevel0, "2*12");
  EXPECT_STREQ(info.mclevel1, "4*24");
  EXPECT_STREQ(info.scenic_id, "hefei-changjiang");
  EXPECT_GT(info.x, 13000000);
  const Road* road = info.CurrentRoad();
  ASSERT_NE(road, nullptr);
  EXPECT_STREQ(road->name, "长江中路");
  EXPECT_EQ(road->points.size(), 7);
  // Walking along the street: the neighbours on either side.
  ASSERT_NE(road->PointBefore(kJunction, 1), nullptr);
  EXPECT_STREQ(road->PointBefore(kJunction, 1)->svid, "0100HF0003");
  EXPECT_STREQ(road->PointAfter(kJunction, 1)->svid, "0100HF0005");
  EXPECT_EQ(info.points.size(), 2);
  // The crossing roads run north and south through the junction.
  std::vector<std::string> names;
  for (int32_t i = 0; i < info.roads.size(); ++i) names.push_back(info.roads[i]->name);
  EXPECT_NE(std::find(names.begin(), names.end(), "阜阳路"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "金寨路"), names.end());
}

TEST(StreetViewHandlerTest, PhotoListReadsBack) {
  const ServiceAnswer answer = get("/photos?id=hefei-changjiang&fm=1&output=xml");
  ASSERT_EQ(answer.status, 200) << answer.error;
  const auto xml = inflateValue(answer.body);
  ASSERT_TRUE(xml);
  StreetInfo info;
  ASSERT_TRUE(StreetInfoParser().ParsePhotos(&info, reinterpret_cast<const char*>(xml->data()), xml->size()));
  // The scenes of the scenic area: the last two panoramas of the walk.
  ASSERT_EQ(info.photos.size(), 2);
  EXPECT_STREQ(info.photos[0]->svid, "0100HF0006");
  EXPECT_STREQ(info.photos[1]->svid, "0100HF0007");
}

// The scenic area: the gate carries the entrance marker into it, the area's panoramas name the
// gate as the way out and their scene after the address's comma.
TEST(StreetViewHandlerTest, ScenicAreaGateAndScenes) {
  struct Case {
    const char* svid;
    const char* quit;
    int entrances;
    bool sceneInAddress;
  };
  const Case cases[] = {{"0100HF0005", "", 1, false}, {"0100HF0006", "0100HF0005", 0, true}, {"0100HF0007", "0100HF0005", 0, true}};
  for (const Case& c : cases) {
    const ServiceAnswer answer = get(std::string("/sv?svid=") + c.svid + "&fm=0");
    ASSERT_EQ(answer.status, 200) << c.svid;
    StreetInfo info;
    ASSERT_TRUE(StreetInfoParser().Parse(&info, reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
    EXPECT_STREQ(info.quit_svid, c.quit) << c.svid;
    ASSERT_EQ(info.entrances.size(), c.entrances) << c.svid;
    if (c.entrances) {
      EXPECT_STREQ(info.entrances[0]->reid, "0100HF0006");
    }
    EXPECT_EQ(std::string(info.append_addr).find(',') != std::string::npos, c.sceneInAddress) << c.svid;
  }
}

// The recommendations' topic page and pictures.
TEST(StreetViewHandlerTest, TopicPageAndSpotPictures) {
  const ServiceAnswer page = get("/svtopic?road=%E9%95%BF%E6%B1%9F%E4%B8%AD%E8%B7%AF");
  ASSERT_EQ(page.status, 200) << page.error;
  const std::string html(page.body.begin(), page.body.end());
  EXPECT_NE(html.find("svtopic?id=diaoyudaofenxiang&amp;title="), std::string::npos);
  EXPECT_NE(html.find("svtopic?id=namechange&amp;title="), std::string::npos);
  EXPECT_EQ(get("/svtopic?road=elsewhere").status, 404);
  // A recommendation's picture is the view ahead at the list's proportions (200 × 140), not
  // a strip of the panorama's six faces squeezed into it.
  const ServiceAnswer picture = get("/svpic/0100HF0003.jpg");
  ASSERT_EQ(picture.status, 200) << picture.error;
  const auto pictureImage = decode(picture.body);
  ASSERT_TRUE(pictureImage);
  EXPECT_EQ(pictureImage->pixelWidth(), 200);
  EXPECT_EQ(pictureImage->pixelHeight(), 140);
  EXPECT_EQ(get("/svpic/0100HF9999.jpg").status, 404);
  EXPECT_EQ(get("/svpic/..%2Fx.jpg").status, 404);
}

TEST(StreetViewHandlerTest, ThumbnailTilesAndExhibitDecode) {
  const ServiceAnswer thumb = get(std::string("/mthumb?svid=") + kJunction + "&x=0&y=0&level=0&size=0&mtype=mobile-cube");
  ASSERT_EQ(thumb.status, 200) << thumb.error;
  EXPECT_EQ(thumb.contentType, "image/jpeg");
  const auto thumbImage = decode(thumb.body);
  ASSERT_TRUE(thumbImage);
  EXPECT_EQ(thumbImage->pixelWidth(), 6 * 128);
  EXPECT_EQ(thumbImage->pixelHeight(), 128);

  const ServiceAnswer batch = get(std::string("/multile?svid=") + kJunction + "&tiles=0_3_0,1_23_3,0_0_1&mtype=mobile-cube");
  ASSERT_EQ(batch.status, 200) << batch.error;
  // int32 count, the sizes, then the images, as the engine's tile reply reader takes them.
  ASSERT_GE(batch.body.size(), 16u);
  ASSERT_EQ(SVReadInt32LE(batch.body.data(), 0), 3);
  size_t offset = 16;
  for (int i = 0; i < 3; ++i) {
    const int32_t size = SVReadInt32LE(batch.body.data(), 4 + 4 * i);
    ASSERT_LE(offset + static_cast<size_t>(size), batch.body.size());
    const auto tile = decode(std::vector<uint8_t>(batch.body.begin() + static_cast<long>(offset),
                                                  batch.body.begin() + static_cast<long>(offset) + size));
    ASSERT_TRUE(tile) << i;
    EXPECT_EQ(tile->pixelWidth(), 256);
    EXPECT_EQ(tile->pixelHeight(), 256);
    offset += static_cast<size_t>(size);
  }
  EXPECT_EQ(offset, batch.body.size());

  const ServiceAnswer exhibit = get(std::string("/image?svid=") + kJunction + "&source=vurn&type=exhibit");
  ASSERT_EQ(exhibit.status, 200);
  const auto exhibitImage = decode(exhibit.body);
  ASSERT_TRUE(exhibitImage);
  EXPECT_EQ(exhibitImage->pixelWidth(), 512);
}

TEST(StreetViewHandlerTest, RefusedRequests) {
  const std::string svid = std::string("svid=") + kJunction;
  struct Case {
    std::string target;
    int status;
  };
  const std::string tooMany = [] {
    std::string keys;
    for (int i = 0; i < 33; ++i) keys += (i ? "," : "") + std::string("0_0_0");
    return keys;
  }();
  const Case cases[] = {
      {"/sv?fm=1", 400},
      {"/sv?svid=&fm=1", 400},
      {"/sv?svid=nope&fm=1", 404},
      {"/sv?svid=..%2F..%2Fetc&fm=1", 404},
      {"/sv?" + svid, 400},
      {"/sv?" + svid + "&fm=2", 400},
      {"/photos?id=hefei-changjiang&fm=1", 400},
      {"/photos?id=hefei-changjiang&fm=1&output=json", 400},
      {"/photos?id=elsewhere&fm=1&output=xml", 404},
      {"/mthumb?" + svid + "&level=0&mtype=mobile", 404},
      {"/mthumb?" + svid + "&level=0", 400},
      {"/mthumb?" + svid + "&level=1&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=0_1&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=0_12_0&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=0_0_2&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=2_0_0&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=-1_0_0&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=0_0_0,&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=a_b_c&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=00000_0_0&mtype=mobile-cube", 400},
      {"/multile?" + svid + "&tiles=" + tooMany + "&mtype=mobile-cube", 400},
      {"/image?svid=nope&source=vurn&type=exhibit", 404},
  };
  for (const Case& c : cases) {
    const ServiceAnswer answer = get(c.target);
    EXPECT_EQ(answer.status, c.status) << c.target;
    if (answer.status != 200) {
      EXPECT_TRUE(answer.body.empty()) << c.target;
    }
  }
}

// The scene's roads and places stand at the bearings they were drawn from.
TEST(StreetViewHandlerTest, RoadsAndPlacesStandAtTheirBearings) {
  PanoramaSite site;
  site.svid = "test";
  site.roads.push_back({"东西路", 12, 90, 0, 0});       // east-west through the position
  site.places.push_back({"北塔", 30, 40});               // north-north-east, 40 m
  const int size = 256;
  const auto front = renderCubeFace(site, CubeFace::Front, size);  // north: bearings 315 to 45
  const auto right = renderCubeFace(site, CubeFace::Right, size);  // east: 45 to 135
  auto pixel = [&](const std::vector<uint8_t>& face, double u, double v) {
    const int x = std::clamp(static_cast<int>((u + 1) / 2 * size), 0, size - 1);
    const int y = std::clamp(static_cast<int>((v + 1) / 2 * size), 0, size - 1);
    const uint8_t* p = &face[(static_cast<size_t>(y) * size + static_cast<size_t>(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto isSky = [](std::array<int, 3> c) { return c[2] > c[0] + 15; };  // bluish
  auto isAsphalt = [](std::array<int, 3> c) { return c[0] < 90 && c[1] < 90 && c[2] < 100; };
  // On the front face, bearing b at the horizon lies at u = tan(b).
  const double u30 = std::tan(30 * 3.141592653589793 / 180);
  EXPECT_FALSE(isSky(pixel(front, u30, -0.05))) << "the block stands at bearing 30";
  EXPECT_TRUE(isSky(pixel(front, -u30, -0.05))) << "nothing at bearing 330";
  // 10 m away along the ground: to the east (just beside the centre line) the road, to the
  // north, beyond its 6 m half-width, the pavement.
  EXPECT_TRUE(isAsphalt(pixel(right, 0.05, 0.2)));
  EXPECT_FALSE(isAsphalt(pixel(front, 0, 0.2)));
  // The place keeps its look from every position: a function of its name only.
  EXPECT_EQ(renderCubeFace(site, CubeFace::Front, 64), renderCubeFace(site, CubeFace::Front, 64));
}

}  // namespace

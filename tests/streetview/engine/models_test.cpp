// Panorama geometry: tile counts, positions and coordinates of the cube and sphere models.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "streetview/engine/model_adapter.hpp"

namespace {

TEST(ModelAdapterTest, CubeGridsAndTilePositions) {
  std::unique_ptr<ModelAdapter> cube(CreateModel(1, 12, 2, 3, 3, 0, 1000));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->IsCube(), 1);
  EXPECT_EQ(cube->TileCount(), 24);
  EXPECT_EQ(cube->VertexFloatCount(), 48);
  EXPECT_EQ(cube->IndexCount(), 54);
  double position[2];
  cube->TilePosition(5, position);  // face 1 (right), row 0, column 1
  EXPECT_EQ(position[0], 3);
  EXPECT_EQ(position[1], 0);
  EXPECT_EQ(cube->TileIndices(0), cube->TileIndices(23)) << "one index array for every tile";
}

// Each face, seen from the centre, runs left to right and top to bottom; face 0 lies ahead
// (-Z), face 1 to the right (+X, east), then back, left, top and bottom, as the service draws.
TEST(ModelAdapterTest, CubeFacesStandWhereTheServiceDrawsThem) {
  std::unique_ptr<ModelAdapter> cube(CreateModel(1, 12, 2, 3, 3, 0, 1000));
  struct Case {
    int tile;
    float first[3];  // its top-left vertex
    float u;         // the thumbnail's u there
  };
  const Case cases[] = {
      {0, {-500, 500, -500}, 0},          // front: top left is north-west, up
      {4, {500, 500, -500}, 1.0f / 6},    // right: top left is the front's top right
      {8, {500, 500, 500}, 2.0f / 6},     // back
      {12, {-500, 500, 500}, 3.0f / 6},   // left
      {16, {-500, 500, 500}, 4.0f / 6},   // top: continues up from the front's top edge
      {20, {-500, -500, -500}, 5.0f / 6}, // bottom: continues down from the front's bottom edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tile);
    const float* v = cube->TileVertices(c.tile);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], c.first[i]);
    EXPECT_FLOAT_EQ(cube->ThumbTexCoords(c.tile)[0], c.u);
    EXPECT_FLOAT_EQ(cube->ThumbTexCoords(c.tile)[1], 0);
  }
  // The last vertex of the front's bottom-right tile is the face's bottom-right corner.
  const float* last = cube->TileVertices(3);
  EXPECT_FLOAT_EQ(last[45], 500);
  EXPECT_FLOAT_EQ(last[46], -500);
  EXPECT_FLOAT_EQ(cube->TileTexCoords()[30], 1);
  EXPECT_FLOAT_EQ(cube->TileTexCoords()[31], 1);
}

TEST(ModelAdapterTest, AnOddCubeSizeUsesTheWholeHalfEdge) {
  std::unique_ptr<ModelAdapter> cube(CreateModel(1, 12, 2, 2, 2, 1, 901));
  EXPECT_FLOAT_EQ(cube->TileVertices(0)[2], -450);
  EXPECT_EQ(cube->Size(), 901);
}

TEST(ModelAdapterTest, SphereGridsAndTilePositions) {
  std::unique_ptr<ModelAdapter> sphere(CreateModel(0, 8, 4, 6, 6, 0, 1000));
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->IsCube(), 0);
  EXPECT_EQ(sphere->TileCount(), 32);
  EXPECT_EQ(sphere->VertexFloatCount(), 49 * 3);
  EXPECT_EQ(sphere->IndexCount(), 216);
  double position[2];
  sphere->TilePosition(0, position);
  EXPECT_EQ(position[0], 7);
  EXPECT_EQ(position[1], 0);
  // Row 0 is the top: its first vertex is the north pole's direction, at the radius.
  const float* v = sphere->TileVertices(0);
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1000, 0.05);
  EXPECT_NEAR(v[1], 1000, 0.05);
}

TEST(ModelAdapterTest, OnlyCubesAndSpheresOfDrawableGridsAreMade) {
  struct Case {
    int kind, columns, rows, segments;
  };
  const Case refused[] = {{2, 12, 2, 3}, {-1, 8, 4, 6}, {1, 5, 2, 3}, {0, 0, 4, 6}, {0, 8, 0, 6},
                          {0, 8, 4, 0}, {0, 100000, 4, 6}, {1, 12, 2, 1000}};
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.columns << "x" << c.rows << " /" << c.segments);
    EXPECT_EQ(CreateModel(c.kind, c.columns, c.rows, c.segments, c.segments, 0, 1000), nullptr);
  }
}

}  // namespace

#pragma once

// The geometry of one panorama level: a cube or a sphere around the eye cut into a grid of
// tiles, each a small mesh with its own vertices, with texture coordinates into the thumbnail
// (the whole panorama, small) and into the tile's own image. Built once, shared by every
// panorama of the same kind and size; tiles only point into its arrays, which it owns.
// Immutable after construction: any thread may read it.

#include <cstddef>
#include <cstdint>
#include <vector>

class ModelAdapter {
 public:
  ModelAdapter() = default;
  ModelAdapter(const ModelAdapter&) = delete;
  ModelAdapter& operator=(const ModelAdapter&) = delete;
  virtual ~ModelAdapter() = default;

  virtual int IsCube() const = 0;
  int Level() const { return level_; }
  int Size() const { return size_; }
  virtual int TileCount() const = 0;
  // The tile's column and row in the image grid.
  virtual void TilePosition(int index, double out[2]) const = 0;
  const float* TileVertices(int index) const { return vertices_[static_cast<size_t>(index)].data(); }
  virtual const uint16_t* TileIndices(int index) const = 0;
  const float* TileTexCoords() const { return tileTexCoords_.data(); }
  const float* ThumbTexCoords(int index) const { return thumbTexCoords_[static_cast<size_t>(index)].data(); }
  int VertexFloatCount() const { return vertexFloatCount_; }
  int IndexCount() const { return indexCount_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 protected:
  ModelAdapter(int columns, int rows, int segX, int segY, int level, int size);

  std::vector<std::vector<float>> thumbTexCoords_;
  std::vector<float> tileTexCoords_;
  std::vector<std::vector<float>> vertices_;
  int columns_;
  int rows_;
  int segX_;
  int segY_;
  int vertexFloatCount_;
  int indexCount_;
  int level_;
  int size_;
};

// Six faces in the order front (north), right, back, left, top, bottom; `columns` per face.
class CubeModel : public ModelAdapter {
 public:
  CubeModel(int columnsPerFace, int rows, int segX, int segY, int level, int size);
  int IsCube() const override { return 1; }
  int TileCount() const override { return columns_ * rows_ * 6; }
  void TilePosition(int index, double out[2]) const override;
  const uint16_t* TileIndices(int) const override { return indices_.data(); }

 private:
  std::vector<uint16_t> indices_;
};

// Columns of tiles around the vertical axis, rows from the top; the image runs right to left.
class SphereModel : public ModelAdapter {
 public:
  SphereModel(int columns, int rows, int segX, int segY, int level, int size);
  int IsCube() const override { return 0; }
  int TileCount() const override { return columns_ * rows_; }
  void TilePosition(int index, double out[2]) const override;
  // Every tile has the same pattern, so one array serves them all.
  const uint16_t* TileIndices(int) const override { return indices_.data(); }

 private:
  std::vector<uint16_t> indices_;
};

// kind 1: a cube with columns / 6 columns per face; kind 0: a sphere. Null for other kinds and
// for grids whose tiles would not fit 16-bit indices or that hold no tile at all.
ModelAdapter* CreateModel(int kind, int columns, int rows, int segX, int segY, int level, int size);

/*
 * Computes the meshes of a cube or sphere grid in the constructors, after CreateModel has bounded
 * the grid. Vertices and thumbnail coordinates are stored per tile; indices and tile coordinates
 * are stored once, because the tiles share one mesh pattern. The order in which the loops append
 * tiles defines the tile index, and TilePosition inverts that order, so the two must change
 * together.
 */
#include "streetview/engine/model_adapter.hpp"

#include <cmath>

namespace {
// Grids come from the server's street information; keep them to what a phone could draw.
constexpr int kMaxGrid = 256;
// At 64 by 64 segments a tile has 65 * 65 = 4225 points, well within the 16-bit indices.
constexpr int kMaxSegments = 64;
constexpr double kPi = 3.141592653589793;
}  // namespace

ModelAdapter::ModelAdapter(int columns, int rows, int segX, int segY, int level, int size)
    : columns_(columns),
      rows_(rows),
      segX_(segX),
      segY_(segY),
      vertexFloatCount_((segX + 1) * (segY + 1) * 3),
      indexCount_(segX * segY * 6),
      level_(level),
      size_(size) {}

CubeModel::CubeModel(int C, int R, int Sx, int Sy, int level, int S) : ModelAdapter(C, R, Sx, Sy, level, S) {
  const float c = static_cast<float>(S / 2);
  const float w = static_cast<float>(S) / static_cast<float>(C);
  const float h = static_cast<float>(S) / static_cast<float>(R);
  const float dx = 2 * c / static_cast<float>(C * Sx);
  const float dy = 2 * c / static_cast<float>(R * Sy);
  for (int face = 0; face < 6; ++face) {
    for (int i = 0; i < R; ++i) {
      for (int j = 0; j < C; ++j) {
        std::vector<float> v;
        std::vector<float> t;
        v.reserve(static_cast<size_t>(vertexFloatCount_));
        for (int k = 0; k <= Sy; ++k) {
          for (int l = 0; l <= Sx; ++l) {
            // With S = 512, C = 2 and Sx = 4, w is 256 and dx 64, so b runs from -256 to 0 in
            // column 0. b2 is b negated: the back and left faces need it to run left to right as
            // seen from the eye.
            const float a = c - h * static_cast<float>(i) - dy * static_cast<float>(k);
            const float b = w * static_cast<float>(j) - c + dx * static_cast<float>(l);
            const float b2 = c - w * static_cast<float>(j) - dx * static_cast<float>(l);
            float p[3];
            switch (face) {
              case 0: p[0] = b, p[1] = a, p[2] = -c; break;
              case 1: p[0] = c, p[1] = a, p[2] = b; break;
              case 2: p[0] = b2, p[1] = a, p[2] = c; break;
              case 3: p[0] = -c, p[1] = a, p[2] = b2; break;
              case 4: p[0] = b, p[1] = c, p[2] = c - h * static_cast<float>(i) - dy * static_cast<float>(k); break;
              default: p[0] = b, p[1] = -c, p[2] = h * static_cast<float>(i) - c + dy * static_cast<float>(k); break;
            }
            v.insert(v.end(), p, p + 3);
            // The thumbnail holds the six faces side by side, so face 1 starts at u = 1/6.
            t.push_back(static_cast<float>(C * Sx * face + Sx * j + l) / static_cast<float>(C * Sx * 6));
            t.push_back(static_cast<float>(Sy * i + k) / static_cast<float>(R * Sy));
          }
        }
        vertices_.push_back(std::move(v));
        thumbTexCoords_.push_back(std::move(t));
      }
    }
  }
  for (int i = 0; i < Sy; ++i) {
    for (int j = 0; j < Sx; ++j) {
      const int t = i * (Sx + 1) + j;
      for (int n : {t + 1, t, t + Sx + 1, t + Sx + 1, t + Sx + 2, t + 1}) indices_.push_back(static_cast<uint16_t>(n));
    }
  }
  for (int k = 0; k <= Sy; ++k) {
    for (int l = 0; l <= Sx; ++l) {
      tileTexCoords_.push_back(static_cast<float>(l) / static_cast<float>(Sx));
      tileTexCoords_.push_back(static_cast<float>(k) / static_cast<float>(Sy));
    }
  }
}

void CubeModel::TilePosition(int index, double out[2]) const {
  // Faces lie side by side in the image grid: with 2 columns and 2 rows per face, index 7 is on
  // face 1 and gives column 1 + 2 * 1 = 3, row 3 / 2 = 1.
  out[0] = index % columns_ + columns_ * (index / (columns_ * rows_));
  out[1] = (index % (columns_ * rows_)) / columns_;
}

SphereModel::SphereModel(int C, int R, int Sx, int Sy, int level, int S) : ModelAdapter(C, R, Sx, Sy, level, S) {
  // Half the vertical steps, which centres L on the horizon: for R = 2 and Sy = 8, L runs from -8
  // to 8 and phi from -90 to 90 degrees, top first.
  const int m = (R * Sy) / 2;
  for (int c = 0; c < C; ++c) {
    for (int r = 0; r < R; ++r) {
      std::vector<float> v;
      std::vector<float> t;
      for (int k = 0; k <= Sx; ++k) {
        for (int l = 0; l <= Sy; ++l) {
          const int K = c * Sx + k;
          const int L = r * Sy + l - m;
          const double theta = 2 * kPi * K / (C * Sx);
          const double phi = kPi * L / (R * Sy);
          v.push_back(static_cast<float>(S * std::cos(phi) * std::sin(theta)));
          v.push_back(static_cast<float>(-S * std::sin(phi)));
          v.push_back(static_cast<float>(S * std::cos(phi) * std::cos(theta)));
          // Theta grows leftward for an eye at the centre, so u falls from 1 to 0 to keep the
          // image from being mirrored.
          t.push_back(static_cast<float>(C * Sx - c * Sx - k) / static_cast<float>(C * Sx));
          t.push_back(static_cast<float>(r * Sy + l) / static_cast<float>(R * Sy));
        }
      }
      vertices_.push_back(std::move(v));
      thumbTexCoords_.push_back(std::move(t));
    }
  }
  for (int k = 0; k < Sx; ++k) {
    for (int l = 0; l < Sy; ++l) {
      const int t = k * (Sy + 1) + l;
      for (int n : {t, t + Sy + 1, t + Sy + 2, t + Sy + 2, t + 1, t}) indices_.push_back(static_cast<uint16_t>(n));
    }
  }
  for (int k = 0; k <= Sx; ++k) {
    for (int l = 0; l <= Sy; ++l) {
      tileTexCoords_.push_back(static_cast<float>(Sx - k) / static_cast<float>(Sx));
      tileTexCoords_.push_back(static_cast<float>(l) / static_cast<float>(Sy));
    }
  }
}

void SphereModel::TilePosition(int index, double out[2]) const {
  // Tiles were appended column by column, and image columns count the other way: with 8 columns
  // and 4 rows, index 5 gives column 8 - 1 - 1 = 6, row 1.
  out[0] = columns_ - index / rows_ - 1;
  out[1] = index % rows_;
}

ModelAdapter* CreateModel(int kind, int columns, int rows, int segX, int segY, int level, int size) {
  if (kind != 0 && kind != 1) return nullptr;
  // For a cube, columns counts all six faces: 12 gives 2 per face, and fewer than 6 gives 0 and is
  // refused.
  const int perFace = kind == 1 ? columns / 6 : columns;
  if (perFace < 1 || rows < 1 || perFace > kMaxGrid || rows > kMaxGrid) return nullptr;
  if (segX < 1 || segY < 1 || segX > kMaxSegments || segY > kMaxSegments) return nullptr;
  if (kind == 1) return new CubeModel(perFace, rows, segX, segY, level, size);
  return new SphereModel(perFace, rows, segX, segY, level, size);
}

#pragma once

#include "map/engine/cq_array.hpp"

// Screen-to-scene unprojection, projection and ray picking with 4 x 4 column-major matrices as
// the fixed-function pipeline keeps them. Viewports are (x, y, width, height) in pixels.
// Stateless; any thread.

// Vertices as consecutive (x, y, z) floats.
class VertexList {
 public:
  VertexList() = default;
  VertexList(const VertexList&) = delete;
  VertexList& operator=(const VertexList&) = delete;
  virtual ~VertexList() = default;

  void AddVertex(float x, float y, float z);
  void Vertex(int index, float out[3]) const;
  int VertexCount() const { return floats_.size() / 3; }
  void CopyTo(float* buffer) const;
  int FloatCount() const { return floats_.size(); }

 private:
  CQArray<float> floats_;
};

class SVTriangle {
 public:
  // Stores the three vertices (A, B, C as nine floats) and appends them to its list.
  void Set(const float vertices[9]);
  const float* Vertices() const { return vertices_; }
  // Heron's formula in float.
  float Area() const;
  // True when the point lies inside or on the triangle (within an area difference of 0.001).
  bool Contains(const float point[3]) const;

 private:
  float vertices_[9] = {};
  VertexList list_;
};

// (M · (x, y, z, 1)).xyz / w.
void SVTransformPoint(float x, float y, float z, const float matrix[16], float out[3]);
// The scene point under window point (x, y), y counted from the top, at depth 0 (near) to 1
// (far). A singular matrix or w = 0 leaves out zero and prints "unProject fail".
void SVUnproject(float x, float y, float depth, const float modelView[16], const int viewport[4],
                 const float projection[16], float out[3]);
// The direction of the ray under (x, y): far point minus near point.
void SVPickRay(float x, float y, const float modelView[16], const int viewport[4], const float projection[16],
               float out[3]);
// Window coordinates of a scene point (y counted from the bottom); nothing written when w is 0.
void SVProject(const float modelView[16], const int viewport[4], const float projection[16], float x, float y,
               float z, float out[3]);
// (B − A) × (C − A), not normalised.
void SVTriangleNormal(const float vertices[9], float out[3]);
bool SVIntersectRayPlane(const float normal[3], const float planePoint[3], const float direction[3],
                         const float origin[3], float out[3]);
// True when the ray under (x, y), with an identity model-view, hits the triangle.
bool SVPickTriangle(float x, float y, const int viewport[4], const float projection[16], const SVTriangle& triangle);

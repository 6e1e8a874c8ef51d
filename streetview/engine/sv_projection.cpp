/*
 * Maps points between window and scene and tests which triangle lies under a window point.
 * Unprojection combines the two matrices, inverts the product and carries a window point back
 * through it; doing so at depths 0 and 1 gives the two ends of a picking ray. Triangle picking
 * intersects that ray with the triangle's plane and then compares areas to see whether the hit
 * lies within the triangle. The matrix work is done in double and the results are narrowed to
 * float at the end.
 */
#include "streetview/engine/sv_projection.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "map/engine/matrix4.hpp"

namespace {

// The public GLU library's helpers: column-major 4 x 4 in double.
void multiplyMatrixVector(const double m[16], const double in[4], double out[4]) {
  // Each output element reads all of in, so out must not be the same array.
  for (int i = 0; i < 4; ++i) {
    out[i] = in[0] * m[0 * 4 + i] + in[1] * m[1 * 4 + i] + in[2] * m[2 * 4 + i] + in[3] * m[3 * 4 + i];
  }
}

// With column-major storage the result is b · a: a vector meets a first, then b. SVUnproject
// therefore passes the model-view as a and the projection as b. Neither input may double as out.
void multiplyMatrices(const double a[16], const double b[16], double out[16]) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                       a[i * 4 + 3] * b[3 * 4 + j];
    }
  }
}

// The inverse by cofactors; false for a zero determinant.
bool invertMatrix(const double m[16], double out[16]) {
  // Collected locally and copied at the end, so m stays intact while it is read and out is
  // untouched when the matrix is singular.
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first column of m, reusing the four cofactors that already stand in the
  // first row of inv.
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) return false;
  det = 1.0 / det;
  for (int i = 0; i < 16; ++i) out[i] = inv[i] * det;
  return true;
}

void widen(const float in[16], double out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = in[i];
}

float distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Needs only the side lengths, so it works for triangles at any tilt in space. Sides 3, 4 and 5
// give s = 6 and the root of 6 · 3 · 2 · 1 = 36, an area of 6.
float heron(const float* a, const float* b, const float* c) {
  const float ab = distance(a, b), bc = distance(b, c), ca = distance(c, a);
  const float s = (ab + bc + ca) * 0.5f;
  return std::sqrt(s * (s - ab) * (s - bc) * (s - ca));
}

}  // namespace

void VertexList::AddVertex(float x, float y, float z) {
  // The old size is taken before growing, as it is the index of the new vertex's x.
  const int32_t at = floats_.size();
  floats_.SetSize(at + 3);
  floats_[at] = x;
  floats_[at + 1] = y;
  floats_[at + 2] = z;
}

// The index is not checked; it must lie from 0 to VertexCount() - 1.
void VertexList::Vertex(int index, float out[3]) const {
  std::memcpy(out, floats_.data() + 3 * index, sizeof(float) * 3);
}

// The buffer must have room for FloatCount() floats; an empty list leaves it untouched.
void VertexList::CopyTo(float* buffer) const {
  if (floats_.size() > 0) std::memcpy(buffer, floats_.data(), sizeof(float) * static_cast<size_t>(floats_.size()));
}

void SVTriangle::Set(const float vertices[9]) {
  // This copy is overwritten on each call while the list keeps growing; Area and Contains read
  // only this copy.
  std::memcpy(vertices_, vertices, sizeof(vertices_));
  for (int i = 0; i < 3; ++i) list_.AddVertex(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
}

float SVTriangle::Area() const { return heron(vertices_, vertices_ + 3, vertices_ + 6); }

bool SVTriangle::Contains(const float point[3]) const {
  const float* a = vertices_;
  const float* b = vertices_ + 3;
  const float* c = vertices_ + 6;
  // The point forms a triangle with each side. Inside, the three areas add up to the whole;
  // outside or off the plane they exceed it. For (0,0), (4,0), (0,3) with area 6, the point (1,1)
  // gives 2 + 1.5 + 2.5 = 6, while (4,3) gives 6 + 6 + 6 = 18.
  const float sum = heron(point, a, b) + heron(point, a, c) + heron(point, b, c);
  // The tolerance absorbs float rounding. It is an absolute area, so it does not scale with the
  // triangle.
  return std::fabs(Area() - sum) < 0.001f;
}

void SVTransformPoint(float x, float y, float z, const float matrix[16], float out[3]) {
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = matrix[i] * x + matrix[4 + i] * y + matrix[8 + i] * z + matrix[12 + i];
  // The division matters for perspective matrices; an affine one has w = 1. The caller must make
  // sure that w is not 0.
  out[0] = v[0] / v[3];
  out[1] = v[1] / v[3];
  out[2] = v[2] / v[3];
}

void SVUnproject(float x, float y, float depth, const float modelView[16], const int viewport[4],
                 const float projection[16], float out[3]) {
  // Cleared first, so that both failure returns below leave a defined result.
  out[0] = out[1] = out[2] = 0;
  double model[16], project[16], product[16], inverse[16];
  widen(modelView, model);
  widen(projection, project);
  multiplyMatrices(model, project, product);
  // Window y counts downward while the viewport's y counts upward. In a viewport 100 high, 25 from
  // the top becomes 75.
  const double windowY = static_cast<double>(viewport[3]) - y;
  double in[4] = {x, windowY, depth, 1.0};
  // The viewport sizes are divisors below, so a zero width or height fails here along with a
  // singular matrix.
  if (viewport[2] == 0 || viewport[3] == 0 || !invertMatrix(product, inverse)) {
    std::printf("unProject fail\n");
    return;
  }
  // Window range to -1..1: x = 75 in a viewport from 0 with width 100 gives 0.75 · 2 - 1 = 0.5.
  // Depth 0 and 1 likewise become -1 and 1.
  in[0] = (in[0] - viewport[0]) / viewport[2] * 2 - 1;
  in[1] = (in[1] - viewport[1]) / viewport[3] * 2 - 1;
  in[2] = in[2] * 2 - 1;
  double result[4];
  multiplyMatrixVector(inverse, in, result);
  // The inverse of a perspective matrix yields homogeneous coordinates, so the point is valid only
  // after dividing by w.
  if (result[3] == 0) {
    std::printf("unProject fail\n");
    return;
  }
  out[0] = static_cast<float>(result[0] / result[3]);
  out[1] = static_cast<float>(result[1] / result[3]);
  out[2] = static_cast<float>(result[2] / result[3]);
}

void SVPickRay(float x, float y, const float modelView[16], const int viewport[4], const float projection[16],
               float out[3]) {
  float nearPoint[3], farPoint[3];
  SVUnproject(x, y, 0, modelView, viewport, projection, nearPoint);
  SVUnproject(x, y, 1, modelView, viewport, projection, farPoint);
  // Not normalised: its length is the distance between the near and far points. When both
  // unprojections fail, it is the zero vector.
  for (int i = 0; i < 3; ++i) out[i] = farPoint[i] - nearPoint[i];
}

void SVProject(const float modelView[16], const int viewport[4], const float projection[16], float x, float y,
               float z, float out[3]) {
  double model[16], project[16];
  widen(modelView, model);
  widen(projection, project);
  const double in[4] = {x, y, z, 1.0};
  double eye[4], clip[4];
  multiplyMatrixVector(model, in, eye);
  multiplyMatrixVector(project, eye, clip);
  // Tested before out is touched, so the caller's earlier values remain and nothing signals the
  // failure.
  if (clip[3] == 0) return;
  const double nx = clip[0] / clip[3] * 0.5 + 0.5;
  const double ny = clip[1] / clip[3] * 0.5 + 0.5;
  const double nz = clip[2] / clip[3] * 0.5 + 0.5;
  out[0] = static_cast<float>(nx * viewport[2] + viewport[0]);
  // Counted from the bottom, unlike the y that SVUnproject takes; to go back, pass viewport[3] -
  // out[1].
  out[1] = static_cast<float>(ny * viewport[3] + viewport[1]);
  out[2] = static_cast<float>(nz);
}

// A, B, C counter-clockwise as seen by the viewer give a normal towards the viewer: (0,0,0),
// (1,0,0), (0,1,0) yields (0,0,1). Coinciding vertices yield the zero vector.
void SVTriangleNormal(const float v[9], float out[3]) {
  const float u[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
  const float w[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
  out[0] = u[1] * w[2] - u[2] * w[1];
  out[1] = u[2] * w[0] - u[0] * w[2];
  out[2] = u[0] * w[1] - u[1] * w[0];
}

bool SVIntersectRayPlane(const float normal[3], const float planePoint[3], const float direction[3],
                         const float origin[3], float out[3]) {
  const float d = normal[0] * direction[0] + normal[1] * direction[1] + normal[2] * direction[2];
  // Zero when the direction runs parallel to the plane, even within it, and also for a zero normal
  // or direction; out is then not written.
  if (d == 0) return false;
  // Solves normal · (origin + t · direction - planePoint) = 0. With normal (0,0,1), plane z = -5,
  // origin z = -1 and direction z = -8, t = -4 / -8 = 0.5 and the hit is at z = -5. t is not
  // limited, so a negative one also counts as a hit.
  const float t = (normal[0] * (planePoint[0] - origin[0]) + normal[1] * (planePoint[1] - origin[1]) +
                   normal[2] * (planePoint[2] - origin[2])) /
                  d;
  for (int i = 0; i < 3; ++i) out[i] = origin[i] + t * direction[i];
  return true;
}

bool SVPickTriangle(float x, float y, const int viewport[4], const float projection[16], const SVTriangle& triangle) {
  float identity[16];
  // With no model-view to undo, the ray comes out in the space the projection takes as input, and
  // the triangle's vertices must be given in that space.
  Matrix4Identity(identity);
  float nearPoint[3], farPoint[3];
  // Both ends are unprojected here because SVPickRay returns only the direction, and the near
  // point is needed as the ray's origin.
  SVUnproject(x, y, 0, identity, viewport, projection, nearPoint);
  SVUnproject(x, y, 1, identity, viewport, projection, farPoint);
  const float direction[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1], farPoint[2] - nearPoint[2]};
  float normal[3], hit[3];
  SVTriangleNormal(triangle.Vertices(), normal);
  // Any vertex can stand for the plane; Vertices() points at the first. Failed unprojections leave
  // a zero direction, which is rejected here as no hit.
  if (!SVIntersectRayPlane(normal, triangle.Vertices(), direction, nearPoint, hit)) return false;
  return triangle.Contains(hit);
}

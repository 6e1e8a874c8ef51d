/*
 * Derives clip planes from a combined matrix, rejects point sets that lie wholly beyond one of
 * them, and projects single points to window coordinates. The planes depend on the matrix alone,
 * so one extraction can serve many point tests; projecting needs no planes. Matrices are read
 * column by column, as OpenGL stores them.
 */
#include "map/engine/frustum.hpp"

#include <cmath>

namespace {
// Row r of column c sits at 4c + r: at(0, 3), the x translation, is element 12.
constexpr int at(int row, int column) { return 4 * column + row; }
}  // namespace

void FrustumExtractPlanes(const float m[16], float planes[6][4]) {
  // Row 3 (w) plus or minus rows 0, 1 and 2 give left/right, bottom/top, near/far.
  int plane = 0;
  for (int row = 0; row < 3; ++row) {
    for (int sign = 1; sign >= -1; sign -= 2) {
      float* p = planes[plane++];
      for (int column = 0; column < 4; ++column) {
        p[column] = m[at(3, column)] + static_cast<float>(sign) * m[at(row, column)];
      }
      const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // A plane without a normal keeps its raw values rather than dividing by zero.
      if (length > 0.0f) {
        for (int i = 0; i < 4; ++i) p[i] /= length;
      }
    }
  }
}

// A set spread over the outsides of two planes, but wholly outside neither, still gives 1, so 1
// means "perhaps visible". No points at all give 0.
int FrustumTestPoints(const float planes[6][4], const float* points, int count) {
  for (int plane = 0; plane < 6; ++plane) {
    const float* p = planes[plane];
    bool allOutside = true;
    for (int i = 0; i + 2 < count; i += 3) {
      if (p[0] * points[i] + p[1] * points[i + 1] + p[2] * points[i + 2] + p[3] > 0.0f) {
        allOutside = false;
        break;
      }
    }
    if (allOutside) return 0;
  }
  return 1;
}

void ProjectPoint(const float modelView[16], const int viewport[4], const float projection[16],
                  float x, float y, float z, float* windowX, float* windowY, float* windowZ) {
  const double in[4] = {x, y, z, 1.0};
  double eye[4];
  for (int row = 0; row < 4; ++row) {
    eye[row] = 0.0;
    for (int k = 0; k < 4; ++k) eye[row] += static_cast<double>(modelView[at(row, k)]) * in[k];
  }
  double clip[4];
  for (int row = 0; row < 4; ++row) {
    clip[row] = 0.0;
    for (int k = 0; k < 4; ++k) clip[row] += static_cast<double>(projection[at(row, k)]) * eye[k];
  }
  const double w = clip[3];
  if (w == 0.0) {
    *windowX = *windowY = *windowZ = 0.0f;
    return;
  }
  *windowX = static_cast<float>((clip[0] / w * 0.5 + 0.5) * viewport[2] + viewport[0]);
  *windowY = static_cast<float>((clip[1] / w * 0.5 + 0.5) * viewport[3] + viewport[1]);
  *windowZ = static_cast<float>(clip[2] / w * 0.5 + 0.5);
}

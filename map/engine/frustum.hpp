#pragma once
// View-frustum tests and window projection for the engine's visibility checks.
// Stateless; any thread.

// The six clip planes of a combined projection x model-view matrix, each (a, b, c, d)
// normalised by the length of (a, b, c).
void FrustumExtractPlanes(const float matrix[16], float planes[6][4]);

// points are float triples and count counts floats. 0 when every point lies outside one
// plane (a x + b y + c z + d <= 0), else 1.
int FrustumTestPoints(const float planes[6][4], const float* points, int count);

// gluProject: window coordinates of (x, y, z); a homogeneous w of 0 gives (0, 0, 0).
void ProjectPoint(const float modelView[16], const int viewport[4], const float projection[16],
                  float x, float y, float z, float* windowX, float* windowY, float* windowZ);

#pragma once

// Bearings and distances on the map plane, in the server's metres (x east, y north) and degrees
// clockwise from north. Each writes its result to `out`. Stateless.

void SVDistance(double x1, double y1, double x2, double y2, double* out);
// In (0, 360]: due north is 360, not 0.
void SVCompassBearing(double x1, double y1, double x2, double y2, double* out);
// In (-90, 270]; 0 between equal points.
void SVHeadingAngle(double x1, double y1, double x2, double y2, double* out);
// A map offset (point 1 relative to point 2) as a scene vector; scene z grows southward.
void SVGroundVector(double x1, double y1, double x2, double y2, float out[3]);
// The compass name of the eighth of the circle that holds the angle ("北" first, clockwise)
// and its index in *sector. Angles no sector holds are "北", 0.
const char* SVDirectionName(float angle, int* sector);

#pragma once
// Distance along the WGS-84 ellipsoid between two geographic positions, in metres, as the
// location service measures it between two fixes. Any thread.
double geodesicDistanceMeters(double latitude1, double longitude1, double latitude2, double longitude2);

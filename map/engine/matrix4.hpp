#pragma once
// 4 x 4 matrices as OpenGL ES keeps them: 16 floats, column-major (row i, column j at 4j + i).
// Vectors are three floats. Every function writes its result to the last argument and keeps no state.

void Matrix4Identity(float out[16]);
void Matrix4Scale(const float vector[3], float out[16]);
void Matrix4RotateX(float radians, float out[16]);
void Matrix4RotateY(float radians, float out[16]);
void Matrix4Translate(const float vector[3], float out[16]);
// out = a x b; out may alias a or b.
void Matrix4Multiply(const float a[16], const float b[16], float out[16]);

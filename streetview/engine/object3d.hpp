#pragma once

#include <cstdint>

#include "streetview/engine/sv_object.hpp"

// The engine's drawable mesh: vertices, 16-bit triangle indices, an optional outline, texture
// coordinates, a colour and one texture, drawn with the fixed-function pipeline. The arrays are
// not owned unless a subclass says so; the texture is, and goes back to the World's texture
// manager with the object. Main thread for drawing; the destructor runs wherever the owner goes.
class Object3D : public sv::CSVObject {
 public:
  explicit Object3D(World* world) : sv::CSVObject(world) {}
  ~Object3D() override;

  virtual void Draw(void* frame);
  virtual int IsDrawable() { return 1; }

  void SetVertices(const float* vertices, int floatCount) {
    vertices_ = vertices;
    vertexFloatCount_ = floatCount;
  }
  void SetTriangleIndices(const uint16_t* indices, int count) {
    triangleIndices_ = indices;
    triangleIndexCount_ = count;
  }
  void SetLineIndices(const uint16_t* indices, int count) {
    lineIndices_ = indices;
    lineIndexCount_ = count;
  }
  void SetTexCoords(const float* texCoords) { texCoords_ = texCoords; }
  void SetColor(float r, float g, float b, float a);
  void SetLineColor(float r, float g, float b, float a);
  int SetTexture(int name) {
    texture_ = name;
    return 1;
  }
  bool HasTexture() const { return texture_ != -1; }
  int Texture() const { return texture_; }
  const float* Vertices() const { return vertices_; }
  int VertexFloatCount() const { return vertexFloatCount_; }
  const float* Color() const { return color_; }

  int width = 0;
  int height = 0;

 protected:
  void DeleteTexture();

  const float* vertices_ = nullptr;
  const uint16_t* triangleIndices_ = nullptr;
  const uint16_t* lineIndices_ = nullptr;
  const float* texCoords_ = nullptr;
  int triangleIndexCount_ = -1;  // -1: draw the vertices as one line loop
  int lineIndexCount_ = -1;      // -1: no outline
  int vertexFloatCount_ = -1;
  float color_[4] = {1, 1, 1, 1};
  float lineColor_[4] = {1, 1, 1, 1};
  int texture_ = -1;
};

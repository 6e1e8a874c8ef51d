/*
 * Draws a mesh through fixed-function OpenGL ES and gives its texture back when the object goes.
 * Draw reads the vertex, index and texture coordinate arrays through stored pointers, so they must
 * still be valid at each call.
 */
#include "streetview/engine/object3d.hpp"

#include "platform/gl/gles.hpp"
#include "streetview/engine/world.hpp"

Object3D::~Object3D() { DeleteTexture(); }

void Object3D::DeleteTexture() {
  // Together with the reset to -1 below, this makes a second call do nothing, so the destructor
  // can follow an earlier DeleteTexture.
  if (texture_ == -1) return;
  if (world_) world_->GetTextureMgr().Delete(texture_);
  texture_ = -1;
}

void Object3D::SetColor(float r, float g, float b, float a) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
  color_[3] = a;
}

void Object3D::SetLineColor(float r, float g, float b, float a) {
  lineColor_[0] = r;
  lineColor_[1] = g;
  lineColor_[2] = b;
  lineColor_[3] = a;
}

void Object3D::Draw(void*) {
  if (!vertices_ || vertexFloatCount_ < 3) return;
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices_);
  glColor4f(color_[0], color_[1], color_[2], color_[3]);
  // Decided once, so the texture state enabled here is the same that is disabled at the end.
  const bool textured = texture_ != -1 && texCoords_;
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords_);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
  }
  if (triangleIndexCount_ == -1 || !triangleIndices_) {
    // Three floats make a point: 12 floats draw a loop of 4.
    glDrawArrays(GL_LINE_LOOP, 0, vertexFloatCount_ / 3);
  } else {
    glDrawElements(GL_TRIANGLES, triangleIndexCount_, GL_UNSIGNED_SHORT, triangleIndices_);
  }
  if (lineIndexCount_ != -1 && lineIndices_) {
    glColor4f(lineColor_[0], lineColor_[1], lineColor_[2], lineColor_[3]);
    glDrawElements(GL_LINE_LOOP, lineIndexCount_, GL_UNSIGNED_SHORT, lineIndices_);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  if (textured) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glDisable(GL_CULL_FACE);
}

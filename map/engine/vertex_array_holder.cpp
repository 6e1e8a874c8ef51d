/*
 * Carries a shape past the batch's fixed capacity: what it holds is drawn, then the vertices its
 * primitive still needs move to the front, so later pushes continue the shape. Position, colour
 * and texture coordinates lie in parallel arrays under one index, so a vertex is copied in all
 * three. Drawing goes to the sink or to OpenGL and leaves the count alone; the flush lowers it
 * afterwards.
 */
#include "map/engine/vertex_array_holder.hpp"

#include <cmath>
#include <cstdio>

#include "platform/gl/gles.hpp"

void vertex_array_holder::copyVertex(int from, int to) {
  for (int k = 0; k < 2; ++k) vertices_[2 * to + k] = vertices_[2 * from + k];
  for (int k = 0; k < 4; ++k) colours_[4 * to + k] = colours_[4 * from + k];
  for (int k = 0; k < 2; ++k) texCoords_[2 * to + k] = texCoords_[2 * from + k];
}

// Positions alone decide, compared exactly; colour and texture coordinates play no part.
bool vertex_array_holder::sameVertex(int a, int b) const {
  return vertices_[2 * a] == vertices_[2 * b] && vertices_[2 * a + 1] == vertices_[2 * b + 1];
}

void vertex_array_holder::repeat_last_push() {
  if (count_ == 0) return;
  if (count_ >= kCapacity - 1) draw_and_flush();
  copyVertex(count_ - 1, count_);
  ++count_;
}

void vertex_array_holder::push(const vertex_array_holder& other) {
  const auto append = [&](int from) {
    const int i = count_++;
    for (int k = 0; k < 2; ++k) vertices_[2 * i + k] = other.vertices_[2 * from + k];
    for (int k = 0; k < 4; ++k) colours_[4 * i + k] = other.colours_[4 * from + k];
    for (int k = 0; k < 2; ++k) texCoords_[2 * i + k] = other.texCoords_[2 * from + k];
  };
  // Room for one more triangle, drawing what the batch holds when there is none.
  const auto roomForTriangle = [&] {
    // The limit is 255 vertices, or 85 triangles: at 252 one more fits, at 255 the batch is drawn
    // first.
    if (count_ + 3 > kCapacity - 1) draw_and_flush();
  };
  if (glmode_ == Triangles && other.glmode_ == Triangles) {
    for (int j = 0; j + 2 < other.count_; j += 3) {
      roomForTriangle();
      append(j);
      append(j + 1);
      append(j + 2);
    }
  } else if (other.glmode_ == glmode_) {
    // Refused whole, before the first copy: 200 held and 60 more exceed 251, so the batch stays as
    // it was.
    if (count_ + other.count_ > kCapacity - 5) {
      std::printf("vertex_array_holder:push: buffer not large enough to push another vah.\n");
      return;
    }
    for (int j = 0; j < other.count_; ++j) append(j);
  } else if (glmode_ == Triangles && other.glmode_ == TriangleStrip) {
    for (int j = 2; j < other.count_; ++j) {
      // A strip that returns to a shared vertex makes empty triangles: they draw nothing.
      if (other.sameVertex(j - 2, j) || other.sameVertex(j - 1, j) || other.sameVertex(j - 2, j - 1)) continue;
      // In this order every second triangle of a strip has reversed winding; draw() turns culling
      // off, so both kinds show.
      roomForTriangle();
      append(j - 2);
      append(j - 1);
      append(j);
    }
  } else {
    std::printf("vertex_array_holder:push: unknown type\n");
  }
}

void vertex_array_holder::draw() const {
  if (count_ == 0) return;
  if (sink_ && *sink_) {
    (*sink_)(*this);
    return;
  }
  glVertexPointer(2, GL_FLOAT, 0, vertices_);
  glDisable(GL_CULL_FACE);
  if (texture_ == -1) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colours_);
  } else {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords_);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
  }
  glDrawArrays(static_cast<GLenum>(glmode_), 0, count_);
  if (texture_ == -1) glDisableClientState(GL_COLOR_ARRAY);
  glEnable(GL_CULL_FACE);
}

void vertex_array_holder::draw_and_flush() {
  draw();
  switch (glmode_) {
    case Lines:
      // Of 255 vertices 127 lines are drawn, and the unpaired vertex 254 opens the next batch.
      if (count_ % 2) copyVertex(count_ - 1, 0), count_ = 1;
      else count_ = 0;
      break;
    case LineStrip:
    case LineLoop:
      if (count_ > 0) copyVertex(count_ - 1, 0), count_ = 1;
      break;
    case Triangles: {
      const int keep = count_ % 3;
      // Of 254 vertices 84 triangles are drawn, and vertices 252 and 253 move to 0 and 1.
      for (int k = 0; k < keep; ++k) copyVertex(count_ - keep + k, k);
      count_ = keep;
      break;
    }
    case TriangleStrip:
      if (count_ >= 2) {
        copyVertex(count_ - 2, 0);
        copyVertex(count_ - 1, 1);
        count_ = 2;
      }
      break;
    case TriangleFan:
      if (count_ >= 2) {
        // Vertex 0, the fan's shared hub, stays in place; the last rim vertex moves beside it.
        copyVertex(count_ - 1, 1);
        count_ = 2;
      }
      break;
    default:
      count_ = 0;
  }
}

// The drawing of routes (OpenGL ES 1.1): the tessellated line and the turn arrow.
#include <cmath>
#include <vector>

#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "platform/gl/gles.hpp"

// Scales to the screen, then shifts by how far the centre has moved since origin_ was set, so
// panning alone needs no new vertices.
void GLRouteOverlay::draw() {
  const double S = drawScale();
  glPushMatrix();
  glScalef(static_cast<float>(S), static_cast<float>(S), 1.0f);
  prepare();
  if (origin_.x != 0 || origin_.y != 0) {
    const Vector2f c = centreProjected();
    glTranslatef(static_cast<float>(origin_.x - c.x), static_cast<float>(origin_.y - c.y), 0.0f);
  }
  if (!vertices_.empty()) {
    glScalef(0.005f, 0.005f, 1.0f);
    const GLMapTextureEntry* texture = world_.icon("color_texture.png");
    // Divided by the scale like the weight, so the feather also keeps its size on screen.
    options_.feathering = featheringBase_ / buildScale_;
    tessellate(vertices_.data(), colours_.data(), weight_, static_cast<int>(vertices_.size()), options_,
               texture ? static_cast<int32_t>(texture->texture) : -1, selected, plainColour);
  }
  // Both are left on for what follows: drawArrow sets texture coordinates but does not enable
  // their array itself.
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopMatrix();
}

void GLRouteOverlay::drawArrow() {
  const std::vector<Vector2f> path = GLRouteArrow::path(mapPoints_, arrow.segmentIndex, arrow.actionLength, world_.level());
  if (path.size() < 2) return;
  const auto& g = world_.geometry();
  const double units = g.unitsPerPoint();
  const float f = g.levelFraction();
  std::vector<Point> points;
  // Map units grow south, so y is flipped as the path is made relative to the centre.
  for (const auto& p : path) points.push_back({(p.x - g.centerX()) / units, (g.centerY() - p.y) / units});
  const GLMapTextureEntry* texture = world_.icon("route_arrow_texture.png");
  glEnable(GL_TEXTURE_2D);
  if (texture) glBindTexture(GL_TEXTURE_2D, texture->texture);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // The triangles below wind clockwise with y up, which OpenGL by default counts as back faces, so
  // front faces are culled here and back-face culling is set again at the end.
  glCullFace(GL_FRONT);
  // The wider, darker pass goes first and the narrower one over it, leaving a rim of 1 along the
  // sides.
  const struct {
    float r, g, b, halfWidth;
  } passes[2] = {{190 / 255.0f, 77 / 255.0f, 10 / 255.0f, 6.0f}, {250 / 255.0f, 150 / 255.0f, 30 / 255.0f, 5.0f}};
  for (const auto& pass : passes) {
    // Divided by f here and multiplied back in quad, the half width does not grow with the zoom: 6
    // / 1.25 = 4.8, and 4.8 × 1.25 = 6.
    const double w = pass.halfWidth / f;
    std::vector<float> vertices, texCoords;
    std::vector<uint16_t> indices;
    const auto quad = [&](Point a, Point b, Point c, Point d, const float tc[8]) {
      const auto base = static_cast<uint16_t>(vertices.size() / 3);
      for (const Point& p : {a, b, c, d}) vertices.insert(vertices.end(), {float(p.x * f), float(p.y * f), 0.0f});
      texCoords.insert(texCoords.end(), tc, tc + 8);
      indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 1),
                                     uint16_t(base + 3), uint16_t(base + 2)});
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Point p0 = points[i], p1 = points[i + 1];
      Point u = p1 - p0;
      const double length = u.length();
      // A zero length would divide by zero when u is normalised.
      if (length <= 0) continue;
      u = u * (1.0 / length);
      const Point n{u.y, -u.x};
      static const float body[8] = {0.125f, 0, 0.125f, 1, 0.125f, 0, 0.125f, 1};
      quad(p0 + n * w, p0 - n * w, p1 + n * w, p1 - n * w, body);
      static const float join[8] = {0, 0, 0, 1, 0.125f, 0, 0.125f, 1};
      static const float tail[8] = {0.25f, 0, 0.25f, 1, 0.375f, 0, 0.375f, 1};
      // Each piece also reaches back by w from its start: the tail on the first, and on later ones
      // a join that covers the gap at the bend.
      const Point back = p0 - u * w;
      quad(back + n * w, back - n * w, p0 + n * w, p0 - n * w, i == 0 ? tail : join);
      // The head is a triangle twice as wide as the line, with its tip 2w beyond the last point.
      if (i + 2 == points.size()) {
        const auto base = static_cast<uint16_t>(vertices.size() / 3);
        for (const Point& p : {p1 - n * (2 * w), p1 + u * (2 * w), p1 + n * (2 * w)})
          vertices.insert(vertices.end(), {float(p.x * f), float(p.y * f), 0.0f});
        texCoords.insert(texCoords.end(), {0.5f, 1, 0.75f, 0, 1, 1});
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2)});
      }
    }
    glColor4f(pass.r, pass.g, pass.b, 1.0f);
    // OpenGL reads these arrays from client memory during glDrawElements, so the vectors must live
    // until it returns.
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
  }
  glCullFace(GL_BACK);
  glColor4f(1, 1, 1, 1);
}

// The selected route is drawn last, so that it and its arrow lie over the others.
void GLRouteOverlayGroup::draw() {
  for (size_t i = 0; i < routes_.size(); ++i) {
    if (static_cast<int32_t>(i) != selectedIndex_) routes_[i]->draw();
  }
  if (GLRouteOverlay* route = selectedRoute()) {
    route->draw();
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    route->drawArrow();
  }
}

#pragma once
// A small batch of at most 256 vertices (position, colour, texture coordinates) that draws itself
// whenever it fills up and keeps what its primitive needs to continue. The texture's t coordinate
// picks the colour band of the route colour texture from a vertex's colour. The drawing goes to
// a sink: OpenGL by default, a recorder in tests. Nothing is allocated per vertex.
// The per-vertex and per-segment steps are inline: a long route calls them some 200,000 times a frame.
#include <cmath>
#include <cstdint>
#include <functional>

struct Point {
  double x = 0;
  double y = 0;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point operator*(double k) const { return {x * k, y * k}; }
  Point operator-() const { return {-x, -y}; }
  double dot(Point o) const { return x * o.x + y * o.y; }
  double cross(Point o) const { return x * o.y - y * o.x; }
  double length() const { return std::sqrt(x * x + y * y); }
  // The crossing of lines P1P2 and P3P4: 0 parallel, 1 within both segments, 2 coinciding, 3 only ua
  // outside [0, 1], 4 only ub outside, 5 both outside.
  static int intersect(Point p1, Point p2, Point p3, Point p4, Point* out, double* ua, double* ub) {
    constexpr double kEpsilon = 1e-11;
    const double d = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    const double na = (p1.y - p3.y) * (p4.x - p3.x) - (p4.y - p3.y) * (p1.x - p3.x);
    const double nb = (p1.y - p3.y) * (p2.x - p1.x) - (p1.x - p3.x) * (p2.y - p1.y);
    if (std::abs(d) < kEpsilon) {
      if (std::abs(na) < kEpsilon && std::abs(nb) < kEpsilon) {
        *out = (p1 + p2) * 0.5;
        return 2;
      }
      *out = {0, 0};
      return 0;
    }
    *ua = na / d;
    *ub = nb / d;
    *out = p1 + (p2 - p1) * *ua;
    const bool aIn = *ua >= 0 && *ua <= 1, bIn = *ub >= 0 && *ub <= 1;
    if (aIn && bIn) return 1;
    if (bIn) return 3;
    if (aIn) return 4;
    return 5;
  }
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

class vertex_array_holder {
 public:
  static constexpr int kCapacity = 256;
  enum Mode : int32_t { Lines = 1, LineLoop = 2, LineStrip = 3, Triangles = 4, TriangleStrip = 5, TriangleFan = 6 };
  // Receives a full or finished batch: count vertices of positions (2 floats), colours (4 floats)
  // and texture coordinates (2 floats), the primitive and the texture (−1: colours instead).
  using Sink = std::function<void(const vertex_array_holder& batch)>;

  explicit vertex_array_holder(int32_t mode = Triangles, int32_t texture = -1) : glmode_(mode), texture_(texture) {}

  // The colour band of a colour: its t coordinate in the route colour texture.
  static float bandOf(const Color& c) {
    if (c.r == 0 && c.g == 0 && c.b == 1) return 11.0f / 12.0f;
    if (c.r == 0 && c.g == 0 && c.b == 0.5f) return 0.75f;
    if (c.r == 0 && c.g == 1 && c.b == 0) return 7.0f / 12.0f;
    if (c.r == 1 && c.g == 1 && c.b == 0) return 5.0f / 12.0f;
    if (c.r == 1 && c.g == 0 && c.b == 0) return 0.25f;
    return 1.0f / 12.0f;
  }

  int push(Point point, const Color& colour, float s, bool trans = false) {
    return push(point, colour, bandOf(colour), s, trans);
  }
  // The same with the colour's band already known (a run of vertices of one colour).
  int push(Point point, const Color& colour, float band, float s, bool trans = false) {
    if (count_ >= kCapacity - 1) draw_and_flush();
    const int i = count_;
    vertices_[2 * i] = static_cast<float>(point.x);
    vertices_[2 * i + 1] = static_cast<float>(point.y);
    texCoords_[2 * i] = s;
    texCoords_[2 * i + 1] = band;
    colours_[4 * i] = colour.r;
    colours_[4 * i + 1] = colour.g;
    colours_[4 * i + 2] = colour.b;
    colours_[4 * i + 3] = trans ? 0.0f : colour.a;
    ++count_;
    if (jumping_) {
      jumping_ = false;
      repeat_last_push();
    }
    return i;
  }
  // One whole triangle of a Triangles batch: drawn first when it would not fit, so that a
  // triangle never straddles two draws.
  void pushTriangle(Point a, Point b, Point c, const Color& colour, float sa, float sb, float sc) {
    if (count_ + 3 > kCapacity - 1) draw_and_flush();
    const float band = bandOf(colour);
    push(a, colour, band, sa);
    push(b, colour, band, sb);
    push(c, colour, band, sc);
  }
  // Appends another batch (copied, or a strip expanded into triangles). Into a Triangles batch
  // whole triangles go, drawing the batch whenever it fills; other kinds must fit.
  void push(const vertex_array_holder& other);
  void repeat_last_push();
  void draw() const;
  void draw_and_flush();
  void clear() { count_ = 0; }
  void setJumping() { jumping_ = true; }
  void setMode(int32_t mode) { glmode_ = mode; }
  void setTexture(int32_t texture) { texture_ = texture; }
  // The sink must outlive the batch; null draws with OpenGL.
  void setSink(const Sink* sink) { sink_ = sink; }

  int32_t count() const { return count_; }
  int32_t mode() const { return glmode_; }
  int32_t texture() const { return texture_; }
  const float* vertices() const { return vertices_; }
  const float* colours() const { return colours_; }
  const float* texCoords() const { return texCoords_; }

 private:
  void copyVertex(int from, int to);
  bool sameVertex(int a, int b) const;
  int32_t count_ = 0;
  int32_t glmode_;
  bool jumping_ = false;
  // Left unset: only the first count_ entries are ever read, and a batch is made per anchor.
  float vertices_[kCapacity * 2];
  float colours_[kCapacity * 4];
  float texCoords_[kCapacity * 2];
  int32_t texture_;
  const Sink* sink_ = nullptr;
};

// How a polyline is built.
struct PolylineOptions {
  enum Joint : uint8_t { Miter = 0, Bevel = 1, Round = 2 };
  enum Cap : uint8_t { Butt = 0, RoundCap = 1, Square = 2 };
  uint8_t joint = Round;
  uint8_t cap = Butt;
  bool feather = false;
  double feathering = 0.0;
  bool noFeatherAtCap = false;
  bool noFeatherAtCore = false;
};

// The thickness vector T, fade vector R, unit direction, fade r, half-width t and length of the
// segment p1 → p2 for weight w.
void makeTRC(Point p1, Point p2, double weight, const PolylineOptions& options, bool segmentMode, Point* T, Point* R,
             Point* direction, double* r, double* t, float* length);
// Negates v when b + v and b + reference lie on different sides of the line b–c; 1 when b + v ends
// on the positive side.
int anchorOutward(Point& v, Point reference, Point b, Point c);

// Builds a thick polyline of count points into triangles. Unselected lines are grey, plain ones
// blue. `sink` receives each batch as it is drawn (OpenGL when empty).
void tessellate(const Point* points, const Color* colours, double weight, int count, const PolylineOptions& options,
                int32_t texture, bool selected, bool plain, const vertex_array_holder::Sink& sink = {});

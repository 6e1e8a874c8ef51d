#pragma once
// A small batch of at most 256 vertices (position, colour, texture coordinates) that draws itself
// whenever it fills up and keeps what its primitive needs to continue. The texture's t coordinate
// picks the colour band of the route colour texture from a vertex's colour. The drawing goes to
// a sink: OpenGL by default, a recorder in tests. Nothing is allocated per vertex.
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
  double length() const;
  // The crossing of lines P1P2 and P3P4: 0 parallel, 1 within both segments, 2 coinciding, 3 only ua
  // outside [0, 1], 4 only ub outside, 5 both outside.
  static int intersect(Point p1, Point p2, Point p3, Point p4, Point* out, double* ua, double* ub);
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
  static float bandOf(const Color& colour);

  int push(Point point, const Color& colour, float s, bool trans = false);
  // Appends another batch (copied, or a strip expanded into triangles).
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

#pragma once

class World;

namespace sv {

// The base of the engine's objects: it remembers the World it belongs to (not owned).
class CSVObject {
 public:
  explicit CSVObject(World* world) : world_(world) {}
  CSVObject(const CSVObject&) = delete;
  CSVObject& operator=(const CSVObject&) = delete;
  virtual ~CSVObject() = default;

  World* GetWorld() const { return world_; }

 protected:
  World* world_;
};

}  // namespace sv

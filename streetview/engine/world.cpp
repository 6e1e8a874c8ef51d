#include "streetview/engine/world.hpp"

#include "streetview/engine/animation.hpp"

World::World(bool retina, bool esFlag) : animations_(std::make_unique<sv::CSvAnimationManager>()), esFlag_(esFlag) {
  camera_.SetRetina(retina);
}

// Animations go first: finishing them may still touch the textures and the redraw flag.
World::~World() { animations_.reset(); }

void SVWorldPostTask(World* world, int32_t code, const void* data, int32_t length) {
  if (world) world->PostTask(code, data, length);
}

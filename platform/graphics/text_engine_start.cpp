#include "platform/graphics/text_engine_start.hpp"

#include "platform/graphics/backend/text_engine.hpp"

namespace platform {

void prepareTextEngine() { detail::TextEngine::shared(); }

}  // namespace platform

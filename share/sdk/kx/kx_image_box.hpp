#pragma once
// Scales an image into a box of pixels for an uploaded preview: an image within the box is used as
// it is; a larger one is scaled so that its shorter side fills the box and is cropped, centred,
// along the longer one. Images here carry no orientation of their own, so none is turned.
//
// Any thread (pure drawing into a context of its own).
#include <memory>

#include "platform/graphics/image.hpp"

// Nothing for no image or a negative box, or when no canvas can be made.
std::shared_ptr<const platform::Image> kxImageScaledIntoBox(const std::shared_ptr<const platform::Image>& image,
                                                            double maxWidth, double maxHeight);

/*
 * Checks how the landscape setting changes the application's orientation mask and how an
 * orientation is looked up in a mask. A mask holds one bit per orientation, at the position of the
 * orientation's number. The setting takes effect only after the explicit update call that follows
 * each change.
 */
#include "core/ui/orientation_policy.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(OrientationPolicy, TheSettingWidensTheApplicationMaskToLandscape) {
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  EXPECT_EQ(applicationOrientationMask(), 2u) << "portrait only at start";
  struct Case {
    const char* name;
    std::optional<bool> setting;
    unsigned mask;
  };
  // Portrait is 1, so its mask is 1 << 1 = 2. The landscape orientations are 3 and 4 and add 8 +
  // 16, giving 26. Going from on to off shows that the mask narrows again.
  const Case cases[] = {{"never set", std::nullopt, 2}, {"on", true, 26}, {"off", false, 2}};
  for (const Case& c : cases) {
    if (c.setting) platform::UserDefaults::standard().setBool(kSupportsLandscapeKey, *c.setting);
    updateOrientationMaskFromSettings();
    EXPECT_EQ(applicationOrientationMask(), c.mask) << c.name;
    EXPECT_TRUE(isInterfaceOrientationAllowed(platform::InterfaceOrientationPortrait)) << c.name;
    EXPECT_FALSE(isInterfaceOrientationAllowed(platform::InterfaceOrientationPortraitUpsideDown)) << c.name;
    for (auto landscape : {platform::InterfaceOrientationLandscapeLeft, platform::InterfaceOrientationLandscapeRight}) {
      EXPECT_EQ(isInterfaceOrientationAllowed(landscape), c.mask == 26u) << c.name;
    }
  }
  platform::UserDefaults::resetStandardForTesting();
}

TEST(OrientationPolicy, OrientationsOutsideTheMaskBitsAreNeverAllowed) {
  // The mask has every bit set, so only a range check can refuse these. Shifting by a negative
  // count or by the type's width or more is undefined.
  for (int orientation : {-1, 32, 33, 64, 1 << 20}) {
    EXPECT_FALSE(isOrientationInMask(~0u, orientation)) << orientation;
  }
  EXPECT_TRUE(isOrientationInMask(~0u, 31));
  EXPECT_FALSE(isOrientationInMask(0u, 1));
}

}  // namespace

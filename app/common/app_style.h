#pragma once

#include <QString>

class QPushButton;

// The few looks of the app's own screens that the kit's theme does not carry.
namespace app_style {

// The main action of the sign-in and privacy screens: filled in the seed colour 0xFF4F46E5 itself, with white
// text, in light and in dark (the dark theme's accent is a pale tone of it). A disabled button keeps the
// theme's disabled look.
void seedFilled(QPushButton* button);

} // namespace app_style

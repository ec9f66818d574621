#pragma once

#include <QColor>

// Colours and metrics derived from one seed colour, in light and dark.
class Theme
{
public:
    explicit Theme(QColor seed = QColor(0x4F, 0x46, 0xE5), bool dark = false) : seed_(seed), dark_(dark) {}
    QColor seed() const { return seed_; }
    bool dark() const { return dark_; }

private:
    QColor seed_;
    bool dark_;
};

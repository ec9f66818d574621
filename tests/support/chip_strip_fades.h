#pragma once

#include "toolkit/chip_strip.h"

#include <QWidget>

namespace test {

// Whether a band shows over that end of the chip strip, above its chips: the fade that tells more chips lie
// beyond that end.
inline bool fadeShowsAt(const toolkit::ChipStrip* strip, bool rightEnd)
{
    const QPoint probe(rightEnd ? strip->width() - 2 : 1, strip->height() / 2);
    for (const QWidget* band : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (band != strip->viewport() && band->isVisible() && band->geometry().contains(probe))
            return true;
    }
    return false;
}

} // namespace test

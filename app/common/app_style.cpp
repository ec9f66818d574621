#include "app/common/app_style.h"

#include "toolkit/theme.h"

#include <QPushButton>

namespace app_style {

namespace {

QString mix(QColor base, const QColor& layer, double amount)
{
    base.setRedF(base.redF() * (1 - amount) + layer.redF() * amount);
    base.setGreenF(base.greenF() * (1 - amount) + layer.greenF() * amount);
    base.setBlueF(base.blueF() * (1 - amount) + layer.blueF() * amount);
    return base.name(QColor::HexRgb);
}

} // namespace

void seedFilled(QPushButton* button)
{
    const QColor seed = QColor::fromRgb(toolkit::Theme::kSeed);
    const QColor white(Qt::white);
    button->setStyleSheet(QStringLiteral("QPushButton:enabled { background: %1; color: #FFFFFF; }"
                                         " QPushButton:enabled:hover { background: %2; }"
                                         " QPushButton:enabled:pressed { background: %3; }")
                              .arg(seed.name(QColor::HexRgb), mix(seed, white, 0.08), mix(seed, white, 0.12)));
}

} // namespace app_style

#pragma once

#include <QProxyStyle>

namespace toolkit {

// Fusion with the indicators of the theme: rounded check boxes and radio buttons filled in the accent
// colour, thin chevrons for arrows. Everything else comes from Fusion and the application style sheet.
class Style final : public QProxyStyle
{
    Q_OBJECT
public:
    Style();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace toolkit

#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace toolkit {

// An on/off switch: a rounded track, filled in the accent colour while on, its thumb at the trailing edge while
// on and at the leading edge while off (mirrored in right-to-left layouts). A click toggles it.
class Switch final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void slide();

    QVariantAnimation* animation_;
    double position_ = 0.0; // 0 off, 1 on
};

} // namespace toolkit

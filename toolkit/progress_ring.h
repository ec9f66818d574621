#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace toolkit {

// A circular progress indicator in the accent colour: a spinning arc while the amount is unknown, or a
// ring filled to a fraction.
class ProgressRing final : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 22, int stroke = 2, QWidget* parent = nullptr);

    // A fraction from 0 to 1; none spins.
    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return value_; }

    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpin();

    int diameter_;
    int stroke_;
    std::optional<double> value_;
    double phase_ = 0.0;
    QVariantAnimation* spin_;
};

} // namespace toolkit

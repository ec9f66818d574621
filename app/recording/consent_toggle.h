#pragma once

#include <QAbstractButton>

// The recording page's consent toggle: a circle, ticked once consent is noted, before its text, which wraps
// when a language makes it longer than the page is wide.
class ConsentToggle final : public QAbstractButton
{
public:
    explicit ConsentToggle(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {kCircle + kEnd + 48, 36}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kCircle = 32; // the circle and the gap after it
    static constexpr int kEnd = 16;

    QRect textRect(int width) const;
};

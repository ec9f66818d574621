#pragma once

#include <QAbstractButton>
#include <QIcon>

class QVBoxLayout;

// A card that answers a click as a whole: a leading or trailing icon beside a column of lines. The quotes of an
// answer and the sources of a question over all meetings are such cards.
class TapCard final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class IconAt
    {
        Start,
        End,
    };
    TapCard(const QIcon& icon, IconAt at, QWidget* parent = nullptr);

    // Adds a line under the previous ones; clicks on it are the card's.
    void addLine(QWidget* line);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;

private:
    QVBoxLayout* lines_;
    bool hovered_ = false;
};

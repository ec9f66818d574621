#pragma once

#include <QAbstractButton>
#include <QVariant>

class QIcon;

// A row of a choice sheet whose title is drawn at a size of its own (the text sizes): a click closes the sheet
// with its value.
class SizedChoiceRow final : public QAbstractButton
{
public:
    SizedChoiceRow(const QIcon& icon, const QString& title, int pixelSize, const QVariant& value, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariant value_;
    int pixelSize_;
};

#pragma once

#include <QAbstractButton>
#include <QVariant>

namespace toolkit {

// A row of a bottom sheet: an icon, a title and an optional line under it. A click closes the sheet with the
// row's value.
class SheetRow final : public QAbstractButton
{
    Q_OBJECT
public:
    SheetRow(const QIcon& icon, const QString& title, const QString& subtitle, const QVariant& value,
             QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // A subtitle wraps onto as many lines as it needs: the row is as tall as the width it is given asks.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // A destructive choice: its icon and title in the error colour.
    void setDanger(bool danger);
    bool isDanger() const { return danger_; }
    // A row that opens a page of its own (a card of a list): its title in bold and a chevron at its trailing
    // edge, pointing the way the page comes in (mirrored right to left).
    void setOpensPage(const QIcon& chevron);
    bool opensPage() const { return !chevron_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* e) override;

private:
    // Where the title and the subtitle are drawn in a row of that width, the subtitle wrapped.
    struct Texts
    {
        QRect title, subtitle;
    };
    Texts textsAt(QRect row) const;
    QFont titleFont() const;

    QString subtitle_;
    QVariant value_;
    QIcon chevron_;
    bool hovered_ = false;
    bool danger_ = false;
};

} // namespace toolkit

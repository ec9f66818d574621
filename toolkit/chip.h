#pragma once

#include <QAbstractButton>
#include <QIcon>

class QPainter;

namespace toolkit {

// What a chip shows, for painting one where there is no widget (a delegate painting chips from a model).
struct ChipLook
{
    QString text;
    QIcon icon;
    bool checked = false;
    bool showsCheckmark = true;
    bool deletable = false;
    bool enabled = true;
    // Hovered, pressed or focused: a light layer of the ink over the chip.
    bool hovered = false;
    bool down = false;
    bool focused = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qreal devicePixelRatio = 1;

    // An icon, or a check mark on a selected chip, before the text.
    bool hasLeading() const { return !icon.isNull() || (checked && showsCheckmark); }
};
// The size a chip with this look and font wants.
QSize chipSize(const ChipLook& look, const QFont& font);
// The width a chip's text takes in this font, and the size of a chip whose text takes that width: for a list of
// chips that measures each text once.
int chipTextWidth(const QString& text, const QFont& font);
QSize chipSize(const ChipLook& look, int textWidth);
// Paints a chip filling `rect`.
void paintChip(QPainter& p, const QRect& rect, const ChipLook& look, const QFont& font);
// Where a deletable chip filling `rect` takes a press on its close control (a little more than the glyph).
QRect chipDeleteRect(const QRect& rect, Qt::LayoutDirection direction);

// A compact rounded button for choices and tags. Checkable chips are filter chips: selected ones are
// filled and show a check mark (or their icon in the accent colour). A deletable chip has a small close
// control at its end that asks for the chip's removal; a chip can also be long-pressed (or right-clicked)
// for a menu.
class Chip final : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString& text = {}, QWidget* parent = nullptr);

    // Shows the close control at the end; pressing it (or Delete/Backspace) asks for removal.
    void setDeletable(bool deletable);
    bool isDeletable() const { return deletable_; }
    // Whether a selected chip without an icon shows a check mark.
    void setShowsCheckmark(bool shows);

    // Where the close control is, in the chip's coordinates (empty when there is none).
    QRect deleteRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void deleteRequested();
    void longPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ChipLook look() const;

    bool deletable_ = false;
    bool showsCheckmark_ = true;
    bool pressingDelete_ = false;
    bool hovered_ = false;
};

} // namespace toolkit

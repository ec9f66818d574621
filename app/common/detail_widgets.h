#pragma once

#include "toolkit/controls.h"

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <array>

#include <optional>

class QLabel;
class QVariantAnimation;

// The small pieces a meeting's page is built of.
namespace detail_widgets {

// A bar with rounded ends filled to a fraction (a talk share, the processing progress), or sweeping while
// the amount is unknown. A new fraction is reached over `animationMs` when animations are on.
class FillBar final : public QWidget
{
    Q_OBJECT
public:
    FillBar(int height, QColor color = {}, int animationMs = 0, QWidget* parent = nullptr);

    // A fraction from 0 to 1; none sweeps.
    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return target_; }
    void setColor(QColor color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int height_;
    QColor color_;
    int animationMs_;
    std::optional<double> target_ = 0.0;
    double shown_ = 0.0;
    double sweep_ = 0.0;
    QVariantAnimation* animation_;
};

// Wrapping plain text that can be selected with the mouse. A selectable label measures itself by laying
// its text out as a document, and a layout pass asks the same label for its height at the same width several
// times: the heights are kept until the text, the font or the margins change, so that a page of a few hundred
// of them lays out each once.
class SelectableText final : public QLabel
{
    Q_OBJECT
public:
    explicit SelectableText(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Measured
    {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Measured, 4> heights_;
    mutable std::size_t next_ = 0;
    mutable QString measuredText_;
};

// A section heading: in capitals by the rules of the catalogue's language (l10n::capitals), extra bold, spaced, in
// the accent colour.
QLabel* sectionHeading(const QString& text, const QString& localeTag);

// A label of plain text that wraps and can be selected to copy.
QLabel* wrapped(const QString& text, toolkit::TextStyle style, toolkit::TextTone tone = toolkit::TextTone::Normal);

// A line with an icon at its leading edge (a dot when none is given) and wrapping text beside it.
QWidget* bullet(const QString& text, const QIcon& icon = {}, int indent = 0);

// An icon of the desktop's symbolic set in the muted colour.
QIcon icon(const char* name);

} // namespace detail_widgets

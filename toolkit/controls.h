#pragma once

#include "toolkit/glyphs.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace toolkit {

// A push button in one of the theme's kinds: filled in the accent colour (the main action of a screen),
// tonal, outlined, text-only, or danger (a destructive main action).
class Button final : public QPushButton
{
    Q_OBJECT
public:
    enum class Variant
    {
        Filled,
        Tonal,
        Outlined,
        Text,
        Danger,
    };

    // The text is shown as it stands: an "&" is a character, not a keyboard-shortcut mark.
    explicit Button(Variant variant, const QString& text = {}, QWidget* parent = nullptr);
    void setLabel(const QString& text);
    QString label() const;
    void setVariant(Variant variant);
    Variant variant() const { return variant_; }

private:
    Variant variant_;
};

// A round icon-only button with a tool tip (app bar actions, close buttons).
class IconButton final : public QToolButton
{
    Q_OBJECT
public:
    IconButton(const QIcon& icon, const QString& toolTip, QWidget* parent = nullptr);
};

// A rounded panel that groups content.
class Card final : public QFrame
{
    Q_OBJECT
public:
    enum class Variant
    {
        Filled,   // a solid, slightly darker surface
        Elevated, // a lighter container surface
        Outlined, // the page surface with a thin outline
        Tinted,   // a light tint of the accent colour
    };
    explicit Card(Variant variant = Variant::Elevated, QWidget* parent = nullptr);
};

enum class TextStyle
{
    Display,
    Headline,    // large heavy type: titles of sheets and gates
    TitleLarge,
    TitleMedium,
    TitleSmall,  // small bold type
    BodyLarge,
    Body,
    BodySmall,
};

enum class TextTone
{
    Normal,
    Muted,   // secondary text
    Outline, // the quieter outline colour
    Primary, // the accent colour
    Error,
};

// Gives a label a place on the type scale and a colour; both follow the theme.
void setTextStyle(QLabel* label, TextStyle style, TextTone tone = TextTone::Normal);
// Sets the label's text at the page's leading edge, whichever way its own text runs.
void alignLeading(QLabel* label);
// A new label with that style and tone, its text at the page's leading edge (alignLeading), shown as plain text.
QLabel* makeLabel(const QString& text, TextStyle style = TextStyle::Body, TextTone tone = TextTone::Normal,
                  QWidget* parent = nullptr);

// Text cut to at most a number of lines, the last one ending in an ellipsis when the text is longer.
QString elideLines(const QString& text, const QFont& font, int width, int maxLines);

// A label that wraps its text over at most maxLines lines and ends it with an ellipsis when it is cut.
class ElidedLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, int maxLines = 1, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setMaxLines(int lines);
    // The text as it is shown at the current width.
    QString shownText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int maxLines_;
};

} // namespace toolkit

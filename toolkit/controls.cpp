#include "toolkit/controls.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace toolkit {

namespace {

void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

const char* variantName(Button::Variant v)
{
    switch (v) {
    case Button::Variant::Filled:
        return "filled";
    case Button::Variant::Outlined:
        return "outlined";
    case Button::Variant::Text:
        return "text";
    case Button::Variant::Danger:
        return "danger";
    case Button::Variant::Tonal:
        break;
    }
    return "tonal";
}

struct Lines
{
    QStringList lines;
    bool cut = false;
};

Lines layoutLines(const QString& text, const QFont& font, int width, int maxLines)
{
    Lines out;
    if (width <= 0 || maxLines <= 0)
        return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.lines.size() == maxLines - 1) {
            // The last line holds the rest of the text, cut with an ellipsis where it does not fit.
            const QString rest = text.mid(line.textStart()).simplified();
            const QString shown = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            out.cut = shown != rest;
            out.lines << shown;
            break;
        }
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

Button::Button(Variant variant, const QString& text, QWidget* parent) : QPushButton(parent), variant_(variant)
{
    setLabel(text);
    setProperty("variant", variantName(variant));
    setCursor(Qt::PointingHandCursor);
}

void Button::setLabel(const QString& text)
{
    QString escaped = text;
    setText(escaped.replace(QLatin1Char('&'), QLatin1String("&&")));
}

QString Button::label() const
{
    QString shown = text();
    return shown.replace(QLatin1String("&&"), QLatin1String("&"));
}

void Button::setVariant(Variant variant)
{
    variant_ = variant;
    setProperty("variant", variantName(variant));
    repolish(this);
}

IconButton::IconButton(const QIcon& icon, const QString& toolTip, QWidget* parent) : QToolButton(parent)
{
    const Metrics& m = Theme::current().metrics();
    setIcon(icon);
    setIconSize(QSize(m.iconSize, m.iconSize));
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFixedSize(m.iconButtonSize, m.iconButtonSize);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
}

Card::Card(Variant variant, QWidget* parent) : QFrame(parent)
{
    const char* names[] = {"filled", "elevated", "outlined", "tinted"};
    setProperty("card", names[int(variant)]);
}

void setTextStyle(QLabel* label, TextStyle style, TextTone tone)
{
    const char* styles[] = {"display",     "headline", "titleLarge", "titleMedium",
                            "titleSmall",  "bodyLarge", "body",      "bodySmall"};
    const char* tones[] = {"normal", "muted", "outline", "primary", "error"};
    label->setProperty("textStyle", styles[int(style)]);
    label->setProperty("tone", tones[int(tone)]);
    repolish(label);
}

void alignLeading(QLabel* label)
{
    // A label lines up with the page's reading direction whatever script its text is in: a name, a number or an
    // English sentence on a right-to-left page starts at the right, as the texts around it do.
    const Qt::Alignment edge = label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(edge | Qt::AlignAbsolute | Qt::AlignVCenter);
}

QLabel* makeLabel(const QString& text, TextStyle style, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // What labels show is mostly the user's words and the backend's: shown as written, never read as markup,
    // which would drop what follows a "<". A label that is to carry markup says so itself.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignLeading(label);
    setTextStyle(label, style, tone);
    return label;
}

QString elideLines(const QString& text, const QFont& font, int width, int maxLines)
{
    return layoutLines(text, font, width, maxLines).lines.join(QLatin1Char('\n'));
}

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), maxLines_(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString& text)
{
    text_ = text;
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    maxLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return elideLines(text_, font(), width(), maxLines_);
}

int ElidedLabel::heightForWidth(int width) const
{
    const int lines = std::max<qsizetype>(1, layoutLines(text_, font(), width, maxLines_).lines.size());
    return lines * fontMetrics().lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    // Whole pixels, rounded up: a width rounded down to the nearest pixel would cut the text it was meant for.
    const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
    return {std::min(natural, 400), heightForWidth(std::min(natural, 400))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…")), fontMetrics().lineSpacing()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const Lines lines = layoutLines(text_, font(), width(), maxLines_);
    const int spacing = fontMetrics().lineSpacing();
    // Lines start at the layout's leading edge; the text keeps its own direction, so an English sentence
    // in a mirrored layout keeps its full stop at its end.
    QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignTop) | Qt::AlignAbsolute);
    option.setTextDirection(text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    for (int i = 0; i < lines.lines.size(); ++i)
        p.drawText(QRectF(0, i * spacing, width(), spacing), lines.lines[i], option);
}

} // namespace toolkit

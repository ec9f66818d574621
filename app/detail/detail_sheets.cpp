#include "app/detail/detail_sheets.h"

#include "app/backend/meeting_record.h"
#include "app/detail/detail_rules.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace detail_sheets {

namespace {

QLabel* line(const QString& text, toolkit::TextStyle style, toolkit::TextTone tone = toolkit::TextTone::Normal)
{
    QLabel* label = toolkit::makeLabel(text, style, tone);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString quoted(const QString& text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

void setItalic(QLabel* label)
{
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
}

// One meeting of the thread; a click anywhere on it chooses it, unless it is the meeting on screen.
class ThreadRow final : public QFrame
{
public:
    ThreadRow(int index, bool current, const Json& item, const AppLocalizations& l10n)
        : index_(index), current_(current)
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        setObjectName(QStringLiteral("threadRow%1").arg(index));
        setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(m.gapXl, m.gapS, m.gapXl, m.gapS);
        row->setSpacing(m.gapM);
        auto* badge = new QLabel(QString::number(index + 1));
        badge->setObjectName(QStringLiteral("badge"));
        const int size = m.iconButtonSize - m.gapS;
        badge->setFixedSize(size, size);
        badge->setAlignment(Qt::AlignCenter);
        QColor tint = c.primary;
        tint.setAlphaF(0.12);
        badge->setStyleSheet(QStringLiteral("QLabel { border-radius: %1px; background: %2; color: %3; font-weight: 900; }")
                                 .arg(size / 2)
                                 .arg(current ? c.primary.name(QColor::HexArgb) : tint.name(QColor::HexArgb))
                                 .arg(current ? c.onPrimary.name() : c.primary.name()));
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new toolkit::ElidedLabel(meeting_record::text(item, "title", l10n.meetingFallbackTitle()), 1);
        QFont semi = title->font();
        semi.setWeight(QFont::DemiBold);
        title->setFont(semi);
        texts->addWidget(title);
        if (const QString when = detail_rules::threadRowTime(item, l10n); !when.isEmpty())
            texts->addWidget(toolkit::makeLabel(when, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
        row->addLayout(texts, 1);
    }

    bool current() const { return current_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!current_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            toolkit::Layer::closeWith(this, index_);
    }

private:
    int index_;
    bool current_;
};

} // namespace

QWidget* vibeSheet(const Json& vibe, const AppLocalizations& l10n)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("vibeSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXxl);
    column->setSpacing(m.gapS);
    column->addWidget(line(l10n.meetingVibe(), toolkit::TextStyle::Headline));
    column->addWidget(line(l10n.vibeProductiveLine(meeting_record::text(vibe, "tone"), meeting_record::text(vibe, "pace")),
                           toolkit::TextStyle::BodyLarge, toolkit::TextTone::Primary));
    if (const auto oneLine = meeting_record::string(vibe, "one_line"); oneLine && !oneLine->isEmpty())
        column->addWidget(line(*oneLine, toolkit::TextStyle::Body));
    for (const QString& evidence : meeting_record::texts(vibe, "evidence")) {
        if (evidence.trimmed().isEmpty())
            continue;
        QLabel* label = line(quoted(evidence), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
        label->setProperty("role", QStringLiteral("evidence"));
        setItalic(label);
        column->addWidget(label);
    }
    if (const auto quote = meeting_record::vibeQuote(vibe)) {
        auto* box = new toolkit::Card(toolkit::Card::Variant::Tinted);
        box->setObjectName(QStringLiteral("vibeQuote"));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(m.gapM, m.gapM, m.gapM, m.gapM);
        QLabel* text = line(quoted(quote->text), toolkit::TextStyle::Body);
        setItalic(text);
        inner->addWidget(text);
        inner->addWidget(line(QStringLiteral("— ") + quote->by, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
        column->addWidget(box);
    }
    column->addSpacing(m.gapS);
    column->addWidget(line(l10n.vibeDisclaimer(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted));
    return content;
}

QWidget* threadSheet(const std::vector<Json>& members, const QString& currentId, const AppLocalizations& l10n)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("threadSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, toolkit::Theme::current().metrics().gapL);
    column->setSpacing(0);
    for (std::size_t i = 0; i < members.size(); ++i)
        column->addWidget(new ThreadRow(int(i), meeting_record::id(members[i]) == currentId, members[i], l10n));
    return content;
}

} // namespace detail_sheets

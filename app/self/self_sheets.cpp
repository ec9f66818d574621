#include "app/self/self_sheets.h"

#include "app/backend/meeting_record.h"
#include "app/common/date_format.h"
#include "app/common/icons.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"
#include "toolkit/switch.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A row of the sheet that can be clicked as a whole: a clock icon, a title and the value at its end.
class ValueRow final : public QAbstractButton
{
public:
    ValueRow(QWidget* content, QWidget* parent) : QAbstractButton(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(toolkit::Theme::current().metrics().sheetRowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

DailyReminderSheet::DailyReminderSheet(DailyPrompt prompt, const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent), localeTag_(l10n.localeTag)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, m.gapS, m.gapXxl, m.gapXxl);
    column->setSpacing(m.gapM);
    column->addWidget(toolkit::makeLabel(l10n.dailyReminderTitle(), toolkit::TextStyle::TitleLarge));

    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(m.gapL);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(m.gapXs / 2);
    texts->addWidget(toolkit::makeLabel(l10n.remindTalkToSelf(), toolkit::TextStyle::BodyLarge));
    auto* subtitle = toolkit::makeLabel(l10n.remindTalkToSelfSubtitle(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    switchRow->addLayout(texts, 1);
    switch_ = new toolkit::Switch(this);
    switch_->setObjectName(QStringLiteral("dailySwitch"));
    switch_->setAccessibleName(l10n.remindTalkToSelf());
    switchRow->addWidget(switch_, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    auto* timeContent = new QWidget;
    auto* timeLayout = new QHBoxLayout(timeContent);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(m.gapL);
    timeLayout->addWidget(new icons::IconView(icons::Icon::Clock, toolkit::GlyphTone::OnSurfaceVariant, m.iconSize));
    timeLayout->addWidget(toolkit::makeLabel(l10n.timeLabel(), toolkit::TextStyle::BodyLarge), 1);
    timeValue_ = toolkit::makeLabel({}, toolkit::TextStyle::BodyLarge);
    timeValue_->setObjectName(QStringLiteral("dailyTime"));
    timeLayout->addWidget(timeValue_);
    timeContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    timeRow_ = new ValueRow(timeContent, this);
    timeRow_->setObjectName(QStringLiteral("dailyTimeRow"));
    timeRow_->setAccessibleName(l10n.timeLabel());
    column->addWidget(timeRow_);

    // The switch is the screen's to set: a refused permission leaves it off.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        switch_->setChecked(on_);
        emit switchFlipped(checked);
    });
    connect(timeRow_, &QAbstractButton::clicked, this, &DailyReminderSheet::timeRowClicked);
    setValues(prompt.on, prompt.time());
}

void DailyReminderSheet::setValues(bool on, QTime time)
{
    on_ = on;
    time_ = time;
    switch_->setChecked(on);
    timeRow_->setEnabled(on);
    timeValue_->setText(timeText());
    toolkit::setTextStyle(timeValue_, toolkit::TextStyle::BodyLarge, on ? toolkit::TextTone::Primary : toolkit::TextTone::Outline);
    QFont bold = timeValue_->font();
    bold.setBold(true);
    timeValue_->setFont(bold);
}

QString DailyReminderSheet::timeText() const
{
    // In the digits of the sheet's texts, on the locale's own clock.
    return date_format::format(QDateTime(QDate(2000, 1, 1), time_), QStringLiteral("h:mm a"), localeTag_);
}

EditItemForm::EditItemForm(const QString& text, const AppLocalizations& l10n, QWidget* parent) : QWidget(parent)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, m.gapXxl, m.gapXxl, m.gapL);
    column->setSpacing(m.gapL);
    column->addWidget(toolkit::makeLabel(l10n.editTitle(), toolkit::TextStyle::TitleLarge));
    field_ = new QPlainTextEdit(text, this);
    field_->setTabChangesFocus(true);
    field_->setMinimumHeight(4 * QFontMetrics(field_->font()).lineSpacing());
    column->addWidget(field_);
    toolkit::addFormButtons(column, this, l10n.cancel(), l10n.save(),
                            [this] { return QVariant(field_->toPlainText()); });
}

void EditItemForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
    field_->moveCursor(QTextCursor::End);
}

namespace self_sheets {

QWidget* itemMenu(bool pinned, bool idea, const AppLocalizations& l10n)
{
    auto* menu = new QWidget;
    auto* column = new QVBoxLayout(menu);
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    column->setContentsMargins(0, 0, 0, m.gapL);
    column->setSpacing(0);
    auto add = [&](icons::Icon icon, toolkit::GlyphTone tone, const QString& title, const char* value) {
        auto* row = new toolkit::SheetRow(icons::icon(icon, tone), title, {}, QString::fromLatin1(value), menu);
        row->setObjectName(QString::fromLatin1(value));
        column->addWidget(row);
        return row;
    };
    add(icons::Icon::PushPin, pinned ? toolkit::GlyphTone::Primary : toolkit::GlyphTone::OnSurfaceVariant,
        pinned ? l10n.unpin() : l10n.pinToTop(), "pin");
    if (idea)
        add(icons::Icon::LightBulb, toolkit::GlyphTone::OnSurfaceVariant, l10n.relatedIdeas(), "related");
    add(icons::Icon::Edit, toolkit::GlyphTone::OnSurfaceVariant, l10n.editTitle(), "edit");
    add(icons::Icon::Delete, toolkit::GlyphTone::OnSurfaceVariant, l10n.delete_(), "delete")->setDanger(true);
    return menu;
}

QWidget* relatedSheet(const std::vector<Json>& ideas, const AppLocalizations& l10n)
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("relatedSheet"));
    auto* column = new QVBoxLayout(sheet);
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    column->setContentsMargins(0, m.gapS, 0, m.gapXxl);
    column->setSpacing(m.gapS);
    QLabel* heading = toolkit::makeLabel(l10n.relatedIdeas(), toolkit::TextStyle::TitleLarge);
    heading->setContentsMargins(m.gapXxl, 0, m.gapXxl, 0);
    column->addWidget(heading);
    if (ideas.empty()) {
        QLabel* nothing = toolkit::makeLabel(l10n.nothingRelatedYet(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
        nothing->setObjectName(QStringLiteral("nothingRelated"));
        nothing->setWordWrap(true);
        nothing->setContentsMargins(m.gapXxl, 0, m.gapXxl, 0);
        column->addWidget(nothing);
        return sheet;
    }
    for (std::size_t i = 0; i < ideas.size(); ++i) {
        auto* row = new toolkit::SheetRow(icons::icon(icons::Icon::LightBulb, toolkit::GlyphTone::OnSurfaceVariant),
                                          meeting_record::text(ideas[i], "text"), {}, int(i), sheet);
        row->setObjectName(QStringLiteral("related"));
        column->addWidget(row);
    }
    return sheet;
}

} // namespace self_sheets

#include "app/detail/transcript_flows.h"

#include "app/backend/meeting_record.h"
#include "app/common/icons.h"
#include "app/detail/detail_sheets.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_rules.h"
#include "app/people/people_ui.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

// The long press's first sheet: the segment quoted, then "Fix the words" or "Someone else said this".
QWidget* fixSheet(const QString& text, const AppLocalizations& t)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("fixSegmentSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    QLabel* quote = toolkit::makeLabel(transcript_rules::quoted(text), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    quote->setObjectName(QStringLiteral("segmentQuote"));
    quote->setWordWrap(true);
    quote->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapM);
    column->addWidget(quote);
    auto* words = new toolkit::SheetRow(icons::icon(icons::Icon::Edit), t.fixTheWords(), {}, QStringLiteral("words"));
    words->setObjectName(QStringLiteral("fixTheWords"));
    column->addWidget(words);
    auto* speaker = new toolkit::SheetRow(icons::icon(icons::Icon::SoundWave), t.someoneElseSaidThis(), {},
                                          QStringLiteral("speaker"));
    speaker->setObjectName(QStringLiteral("someoneElseSaidThis"));
    column->addWidget(speaker);
    return content;
}

// "Fix the words": the segment's text in a field of several lines; Save answers it trimmed.
class WordsForm final : public QWidget
{
public:
    WordsForm(const QString& text, const AppLocalizations& t)
    {
        setObjectName(QStringLiteral("fixWordsForm"));
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(m.gapXxl, m.gapXxl, m.gapXxl, m.gapL);
        column->setSpacing(m.gapL);
        column->addWidget(toolkit::makeLabel(t.fixTheWords(), toolkit::TextStyle::TitleLarge));
        field_ = new QPlainTextEdit(text, this);
        field_->setObjectName(QStringLiteral("field"));
        field_->setMinimumHeight(m.controlHeight * 3);
        column->addWidget(field_);
        toolkit::addFormButtons(column, this, t.cancel(), t.save(),
                                [this] { return QVariant(field_->toPlainText().trimmed()); });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        field_->setFocus();
        field_->moveCursor(QTextCursor::End);
    }

private:
    QPlainTextEdit* field_;
};

} // namespace

namespace transcript_flows {

QCoro::Task<> renameSpeaker(DetailScreen* page, QString label)
{
    QPointer<DetailScreen> self(page);
    DetailScreenState* state = page->state();
    if (!state->meeting)
        co_return;
    const AppLocalizations& t = page->l10n();
    const QString initial = mr::speakerName(*state->meeting, label).value_or(QString());
    const std::optional<QString> suggestion = mr::string(mr::map(*state->meeting, "voice_suggestions"), label.toStdString());
    const QString title = t.whoIsSpeaker(label);
    const std::optional<PersonChoice> choice = co_await people_ui::showPersonPicker(page, title, initial, suggestion);
    // Only the name is saved for the label; a chosen person's id is not.
    const QString name = choice ? choice->name.trimmed() : QString();
    if (!self || name.isEmpty())
        co_return;
    DetailScreenState* const current = self->state();
    co_await current->renameSpeaker(label, name);
}

QCoro::Task<> confirmSpeaker(DetailScreen* page, QString label)
{
    DetailScreenState* const state = page->state();
    co_await state->confirmSpeaker(label);
}

QCoro::Task<> fixSegment(DetailScreen* page, int index)
{
    QPointer<DetailScreen> self(page);
    DetailScreenState* state = page->state();
    const Json segments = state->segmentsShown();
    if (index < 0 || index >= int(segments.size()))
        co_return;
    const AppLocalizations& t = page->l10n();
    const QString shown = mr::text(segments[std::size_t(index)], "text");
    const QString own = mr::text(segments[std::size_t(index)], "speaker");
    QWidget* const choices = fixSheet(shown, t);
    toolkit::LayerManager* const layers = toolkit::LayerManager::of(page);
    const QVariant how = co_await layers->showSheet(choices);
    if (!self || !how.isValid())
        co_return;
    if (how.toString() == QLatin1String("words")) {
        QWidget* const form = new WordsForm(shown, t);
        const QVariant typed = co_await layers->showDialog(form);
        const QString text = typed.toString();
        if (!self || !typed.isValid() || text.isEmpty() || text == shown)
            co_return;
        const std::optional<QString> newText = text;
        const std::optional<QString> sameSpeaker;
        co_await state->fixSegment(index, newText, sameSpeaker);
        co_return;
    }
    // Someone else: every other speaker of the meeting, in the order they first speak.
    if (!self->state()->meeting)
        co_return;
    QWidget* const content = detail_sheets::otherSpeakerSheet(*self->state()->meeting, self->state()->speakers(), own);
    const QVariant chosen = co_await layers->showSheet(content);
    if (!self || !chosen.isValid())
        co_return;
    const std::optional<QString> sameText;
    const std::optional<QString> speaker = chosen.toString();
    co_await state->fixSegment(index, sameText, speaker);
}

} // namespace transcript_flows

#include "app/people/participants_row.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/people/people_ui.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/flow_layout.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

const QColor kAccent = QColor::fromRgba(0xFF4F46E5);
const QColor kAmber = QColor::fromRgba(0xFFB45309);

enum SheetChoice
{
    Confirm = 1,
    Rename,
    Page,
    Person,
};

toolkit::SheetRow* addRow(QVBoxLayout* column, const QIcon& icon, const QString& title, const QString& subtitle,
                          SheetChoice choice, const char* name)
{
    auto* row = new toolkit::SheetRow(icon, title, subtitle, int(choice));
    row->setObjectName(QString::fromLatin1(name));
    column->addWidget(row);
    return row;
}

QWidget* sheetContent(const char* name, QVBoxLayout*& column)
{
    auto* content = new QWidget;
    content->setObjectName(QString::fromLatin1(name));
    column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, toolkit::Theme::current().metrics().gapS);
    column->setSpacing(0);
    return content;
}

} // namespace

// ---- chip ----

ParticipantChip::ParticipantChip(const QString& text, Lead lead, QColor leadColor, Trail trail, bool unnamed,
                                 QWidget* parent)
    : QAbstractButton(parent), lead_(lead), leadColor_(std::move(leadColor)), trail_(trail), unnamed_(unnamed)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setPixelSize(toolkit::Theme::current().metrics().fontLabel);
    f.setItalic(unnamed);
    f.setWeight(unnamed ? QFont::Normal : QFont::DemiBold);
    setFont(f);
}

QSize ParticipantChip::sizeHint() const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const int icon = m.iconSize * 2 / 3;
    int width = m.gapM + icon + m.gapS + fontMetrics().horizontalAdvance(text()) + m.gapM;
    if (trail_ != Trail::None)
        width += icon + m.gapXs;
    return {width, m.chipHeight};
}

void ParticipantChip::paintEvent(QPaintEvent*)
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    const toolkit::ColorRoles& c = theme.colors();
    const toolkit::Metrics& m = theme.metrics();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? c.primary : c.outlineVariant, 1));
    p.setBrush(underMouse() ? c.surfaceContainerHigh : c.surfaceContainerLow);
    p.drawRoundedRect(frame, m.radiusS, m.radiusS);

    const int icon = m.iconSize * 2 / 3;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto place = [&](int from, int width) {
        // Positions are counted from the leading edge, mirrored right to left.
        return rtl ? QRect(this->width() - from - width, 0, width, height()) : QRect(from, 0, width, height());
    };
    const QRect lead = place(m.gapM, icon);
    icons::paint(&p, lead_ == Lead::Voice ? icons::Icon::SoundWave : icons::Icon::Person,
                 QRectF(lead.x(), (height() - icon) / 2.0, icon, icon), leadColor_);
    const int textFrom = m.gapM + icon + m.gapS;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    p.setPen(unnamed_ ? c.outline : c.onSurface);
    p.setFont(font());
    p.drawText(place(textFrom, textWidth), Qt::AlignVCenter | Qt::AlignLeading, text());
    if (trail_ == Trail::None)
        return;
    const QRect tail = place(textFrom + textWidth + m.gapXs, icon);
    const QRectF mark(tail.x(), (height() - icon) / 2.0, icon, icon);
    if (trail_ == Trail::Edit) {
        icons::paint(&p, icons::Icon::Edit, mark.adjusted(1, 1, -1, -1), c.outline);
        return;
    }
    // A question mark in an amber ring: the name came from the voice and waits for a yes.
    p.setPen(QPen(kAmber, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    QFont q = font();
    q.setItalic(false);
    q.setBold(true);
    q.setPixelSize(int(icon * 0.7));
    p.setFont(q);
    p.drawText(mark, Qt::AlignCenter, QStringLiteral("?"));
}

// ---- row ----

ParticipantsRow::ParticipantsRow(QString meetingId, QStringList speakers, Callbacks callbacks,
                                 std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QWidget(parent), meetingId(std::move(meetingId)), speakers_(std::move(speakers)),
      callbacks_(std::move(callbacks)), l10n_(std::move(l10n))
{
    setObjectName(QStringLiteral("participantsRow"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapS);
    QLabel* heading = toolkit::makeLabel(l10n_->participantsLabel().toUpper(), toolkit::TextStyle::BodySmall,
                                         toolkit::TextTone::Muted);
    heading->setObjectName(QStringLiteral("participantsHeading"));
    QFont f = heading->font();
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(f);
    column->addWidget(heading);
    hint_ = toolkit::makeLabel(l10n_->tapSpeakerHint(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Outline);
    hint_->setObjectName(QStringLiteral("participantsHint"));
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("participantChips"));
    flow_ = new toolkit::FlowLayout(chips_, m.gapS, m.gapS);
    flow_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chips_);
    auto* addButton = new toolkit::Button(toolkit::Button::Variant::Text, l10n_->addSomeoneSilent());
    addButton->setObjectName(QStringLiteral("addParticipant"));
    addButton->setIcon(icons::icon(icons::Icon::Add, toolkit::GlyphTone::OnSurfaceVariant));
    column->addWidget(addButton, 0, Qt::AlignLeading);
    connect(addButton, &QPushButton::clicked, this, [this] { detach(add()); });
    redraw();
    detach(reload());
}

ParticipantsRow::~ParticipantsRow()
{
    mounted_ = false;
}

void ParticipantsRow::setSpeakers(QStringList speakers)
{
    speakers_ = std::move(speakers);
    redraw();
}

void ParticipantsRow::redraw()
{
    bool anyUnnamed = false;
    while (QLayoutItem* item = flow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& label : speakers_) {
        const std::optional<QString> name = callbacks_.nameFor ? callbacks_.nameFor(label) : std::nullopt;
        const bool unnamed = !name || name->isEmpty();
        anyUnnamed = anyUnnamed || unnamed;
        const bool automatic = !unnamed && callbacks_.isAuto && callbacks_.isAuto(label);
        const QColor colour = callbacks_.colorFor ? callbacks_.colorFor(label) : kAccent;
        auto* chip = new ParticipantChip(unnamed ? label : *name, ParticipantChip::Lead::Voice, colour,
                                         automatic ? ParticipantChip::Trail::Question : ParticipantChip::Trail::Edit,
                                         unnamed);
        chip->setObjectName(QStringLiteral("speakerChip"));
        chip->setProperty("label", label);
        connect(chip, &QAbstractButton::clicked, this, [this, label] { detach(tapSpeaker(label)); });
        flow_->addWidget(chip);
    }
    if (participants_) {
        for (std::size_t i = 0; i < participants_->size(); ++i) {
            const Json& participant = (*participants_)[i];
            const std::optional<QString> label = mr::string(participant, "speaker_label");
            if (label && speakers_.contains(*label))
                continue;
            const Json& person = mr::map(participant, "person");
            auto* chip = new ParticipantChip(mr::text(person, "name"),
                                             label ? ParticipantChip::Lead::Voice : ParticipantChip::Lead::Person,
                                             label && callbacks_.colorFor ? callbacks_.colorFor(*label)
                                                                          : toolkit::Theme::current().colors().outline,
                                             ParticipantChip::Trail::None, false);
            chip->setObjectName(QStringLiteral("personChip"));
            chip->setProperty("personId", mr::text(person, "id"));
            connect(chip, &QAbstractButton::clicked, this, [this, i] { detach(tapPerson(int(i))); });
            flow_->addWidget(chip);
        }
    }
    hint_->setVisible(anyUnnamed);
    chips_->setVisible(flow_->count() > 0);
    updateGeometry();
    emit redrawn();
}

QCoro::Task<> ParticipantsRow::reload()
{
    QPointer self(this);
    const quint64 ticket = ++loadsSent_;
    std::optional<std::vector<Json>> loaded;
    try {
        loaded = co_await Api::instance().listParticipants(meetingId);
    } catch (...) {
        // The chips stay as they were.
    }
    if (!self || !mounted_ || !loaded || ticket < loadShown_)
        co_return;
    loadShown_ = ticket;
    participants_ = std::move(*loaded);
    redraw();
}

QCoro::Task<> ParticipantsRow::tapSpeaker(QString label)
{
    const std::optional<QString> name = callbacks_.nameFor ? callbacks_.nameFor(label) : std::nullopt;
    const bool unnamed = !name || name->isEmpty();
    if (!unnamed && callbacks_.isAuto && callbacks_.isAuto(label)) {
        co_await confirmSheet(label, *name);
        co_return;
    }
    if (!unnamed && participants_) {
        for (const Json& participant : *participants_) {
            if (mr::string(participant, "speaker_label") == label) {
                co_await speakerSheet(label, participant);
                co_return;
            }
        }
    }
    if (callbacks_.onRename) {
        QCoro::Task<> renaming = callbacks_.onRename(label);
        co_await std::move(renaming);
    }
}

QCoro::Task<> ParticipantsRow::tapPerson(int participant)
{
    if (!participants_ || participant < 0 || participant >= int(participants_->size()))
        co_return;
    const Json chosen = (*participants_)[std::size_t(participant)];
    co_await personSheet(chosen);
}

QCoro::Task<> ParticipantsRow::confirmSheet(QString label, QString name)
{
    QPointer self(this);
    const AppLocalizations& t = *l10n_;
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetContent("confirmSpeakerSheet", column);
    addRow(column, icons::icon(icons::Icon::CheckCircle, toolkit::GlyphTone::Primary), t.yesThisIs(name),
           t.yesThisIsSubtitle(), Confirm, "yesThisIs");
    addRow(column, toolkit::symbolicIcon(QStringLiteral("media-playlist-shuffle")), t.noSomeoneElse(), {}, Rename,
           "noSomeoneElse");
    const QVariant chosen = co_await toolkit::LayerManager::of(this)->showSheet(content);
    if (!self || !mounted_ || !chosen.isValid())
        co_return;
    if (chosen.toInt() == Confirm && callbacks_.onConfirm) {
        QCoro::Task<> confirming = callbacks_.onConfirm(label);
        co_await std::move(confirming);
    } else if (chosen.toInt() == Rename && callbacks_.onRename) {
        QCoro::Task<> renaming = callbacks_.onRename(label);
        co_await std::move(renaming);
    }
}

QCoro::Task<> ParticipantsRow::speakerSheet(QString label, Json participant)
{
    QPointer self(this);
    const AppLocalizations& t = *l10n_;
    const QString name = mr::text(mr::map(participant, "person"), "name");
    QVBoxLayout* column = nullptr;
    QWidget* content = sheetContent("speakerSheet", column);
    addRow(column, icons::icon(icons::Icon::SoundWave), t.changeWhoSpokeHere(), t.onlyThisMeeting(), Rename,
           "changeWhoSpokeHere");
    addRow(column, icons::icon(icons::Icon::People), t.everythingWith(name), t.meetingsTogetherAndTasks(), Page,
           "everythingWith");
    addRow(column, icons::icon(icons::Icon::Person), t.personOptions(name), t.personOptionsSubtitle(), Person,
           "personOptions");
    const QVariant chosen = co_await toolkit::LayerManager::of(this)->showSheet(content);
    if (!self || !mounted_ || !chosen.isValid())
        co_return;
    switch (chosen.toInt()) {
    case Rename:
        if (callbacks_.onRename) {
            QCoro::Task<> renaming = callbacks_.onRename(label);
            co_await std::move(renaming);
        }
        break;
    case Page:
        openPersonPage(mr::map(participant, "person"));
        break;
    case Person:
        co_await personSheet(participant);
        break;
    default:
        break;
    }
}

QCoro::Task<> ParticipantsRow::personSheet(Json participant)
{
    QPointer self(this);
    auto person = std::make_shared<Json>(mr::map(participant, "person"));
    people_ui::PersonActions actions;
    actions.onChanged = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reload();
    };
    actions.speakerLabel = mr::string(participant, "speaker_label");
    actions.onOpenPage = [self, person] {
        if (self)
            self->openPersonPage(*person);
    };
    const QString personId = mr::text(*person, "id");
    actions.onRemove = [self, personId]() -> QCoro::Task<> {
        if (self)
            co_await self->remove(personId);
    };
    co_await people_ui::showPersonActions(this, person, actions);
}

void ParticipantsRow::openPersonPage(const Json& person)
{
    auto* navigator = toolkit::Navigator::of(this);
    if (!navigator || !callbacks_.personPage)
        return;
    QPointer self(this);
    toolkit::Page* page = callbacks_.personPage(mr::text(person, "id"), mr::optText(person, "name"));
    detach([](QPointer<ParticipantsRow> row, QCoro::Task<QVariant> closing) -> QCoro::Task<> {
        co_await std::move(closing);
        if (row)
            co_await row->reload();
    }(self, navigator->push(page)));
}

QCoro::Task<> ParticipantsRow::add()
{
    QPointer self(this);
    const QString title = l10n_->whoElseInRoom();
    const std::optional<PersonChoice> choice = co_await people_ui::showPersonPicker(this, title);
    if (!self || !choice)
        co_return;
    // A known person goes by id alone, a new name by the name alone.
    const std::optional<QString> name = choice->id ? std::nullopt : std::optional(choice->name);
    const std::optional<QString> personId = choice->id;
    co_await Api::instance().addParticipant(meetingId, name, personId);
    if (self)
        co_await reload();
}

QCoro::Task<> ParticipantsRow::remove(QString personId)
{
    QPointer self(this);
    QString refused;
    try {
        co_await Api::instance().removeParticipant(meetingId, personId);
    } catch (const ApiException& e) {
        if (!e.statusCode)
            throw;
        refused = e.message;
    }
    if (!self)
        co_return;
    if (!refused.isEmpty()) {
        navigation::showMessage(this, refused);
        co_return;
    }
    co_await reload();
}

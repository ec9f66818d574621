/*
 * Shows a meeting's speakers and its other participants as chips, and lets the user name, confirm,
 * add or remove them. chipsFor merges the speaker labels with the participants loaded from the
 * backend, redraw gives the result to the model, and the delegate paints each chip from the
 * model's roles. A chosen chip goes to tapSpeaker or tapPerson, which open a sheet or call one of
 * the owner's callbacks. Additions and removals go through change, which reloads the participants
 * afterwards. The steps that wait are coroutines, and those that touch the row after a wait hold a
 * QPointer and check it first.
 */
#include "app/people/participants_row.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/people/people_ui.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "toolkit/chip_flow.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace mr = meeting_record;

namespace {

// The colour of a speaker's icon when the owner gives no colorFor callback.
const QColor kAccent = QColor::fromRgba(0xFF4F46E5);
const QColor kAmber = QColor::fromRgba(0xFFB45309);

// What a row of a sheet stands for. addRow puts it into the row as an int, and the sheet's answer
// is compared with the same numbers, so both sides must use this enum.
enum SheetChoice
{
    // Counting starts at 1 because QVariant::toInt gives 0 for a value it cannot convert, and 0
    // must match no choice.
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

// Builds the empty body of a sheet. The widget has no parent yet, so the caller must hand it on,
// as the callers do with showSheet. `column` is set to its layout, which the widget owns, and
// addRow fills it.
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

// ---- chips ----

namespace {

// The chip's font: the label size, italic and lighter for a label nobody named yet.
QFont chipFont(QFont base, bool unnamed)
{
    base.setPixelSize(toolkit::Theme::current().metrics().fontLabel);
    base.setItalic(unnamed);
    base.setWeight(unnamed ? QFont::Normal : QFont::DemiBold);
    return base;
}

// Paints each participant chip from its row: an outlined rounded box, the lead icon in its colour, the text and
// the trailing mark, all from the leading edge.
class ParticipantChipDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width must add up from the same parts that paint lays out, or a chip with room enough
    // would have its text cut. With gapM 12, an icon of 16, gapS 8 and a text 50 wide it is 12 +
    // 16 + 8 + 50 + 12 = 98; a trailing mark with gapXs 4 makes it 118.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        // Two thirds of the icon size in whole numbers, so 24 gives 16. paint works it out the
        // same way and must be changed along with this.
        const int icon = m.iconSize * 2 / 3;
        const QFont font = chipFont(option.font, index.data(ParticipantChipModel::UnnamedRole).toBool());
        int width = m.gapM + icon + m.gapS + QFontMetrics(font).horizontalAdvance(index.data().toString()) + m.gapM;
        if (trail(index) != ParticipantChipModel::Trail::None)
            width += icon + m.gapXs;
        return {width, m.chipHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Theme& theme = toolkit::Theme::current();
        const toolkit::ColorRoles& c = theme.colors();
        const toolkit::Metrics& m = theme.metrics();
        const bool unnamed = index.data(ParticipantChipModel::UnnamedRole).toBool();
        const ParticipantChipModel::Trail mark = trail(index);
        const QFont font = chipFont(option.font, unnamed);
        p->save();
        // From here on everything is placed in the chip's own coordinates, with 0, 0 at its top
        // left; the restore at the end undoes the shift for the next chip.
        p->translate(option.rect.topLeft());
        const int width = option.rect.width(), height = option.rect.height();
        p->setRenderHint(QPainter::Antialiasing);
        // A pen one pixel wide is centred on its path, so the path is drawn half a pixel inside
        // the chip. The outline then fills whole pixels and isn't clipped at the edges.
        const QRectF frame = QRectF(0, 0, width, height).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(option.state.testFlag(QStyle::State_HasFocus) ? c.primary : c.outlineVariant, 1));
        p->setBrush(option.state.testFlag(QStyle::State_MouseOver) ? c.surfaceContainerHigh : c.surfaceContainerLow);
        p->drawRoundedRect(frame, m.radiusS, m.radiusS);

        const int icon = m.iconSize * 2 / 3;
        const bool rtl = option.direction == Qt::RightToLeft;
        // In a chip 98 wide, an icon of 16 placed 12 from the leading edge starts at x 12 left to
        // right, and at 98 - 12 - 16 = 70 right to left.
        const auto place = [&](int from, int size) {
            // Positions are counted from the leading edge, mirrored right to left.
            return rtl ? QRect(width - from - size, 0, size, height) : QRect(from, 0, size, height);
        };
        const QRect lead = place(m.gapM, icon);
        const bool voice = ParticipantChipModel::Lead(index.data(ParticipantChipModel::LeadRole).toInt()) ==
                           ParticipantChipModel::Lead::Voice;
        icons::paint(p, voice ? icons::Icon::SoundWave : icons::Icon::Person,
                     QRectF(lead.x(), (height - icon) / 2.0, icon, icon),
                     index.data(ParticipantChipModel::LeadColorRole).value<QColor>());
        const int textFrom = m.gapM + icon + m.gapS;
        const QFontMetrics metrics(font);
        // A chip wider than the flow is cut to its width: the text gives way, ending in an ellipsis.
        const int markRoom = mark == ParticipantChipModel::Trail::None ? 0 : icon + m.gapXs;
        // What is left for the text once the paddings, the lead icon and the mark are taken off.
        // At the width sizeHint asked for, this is just the text's own width: 98 - 36 - 12 = 50. A
        // very narrow chip would go below zero, hence the lower bound.
        const int room = std::max(0, width - textFrom - m.gapM - markRoom);
        QString text = index.data().toString();
        if (metrics.horizontalAdvance(text) > room)
            text = metrics.elidedText(text, Qt::ElideRight, room);
        // Measured again after the cut, since the mark is placed right behind the text as shown,
        // not behind the full text.
        const int textWidth = metrics.horizontalAdvance(text);
        p->setPen(unnamed ? c.outline : c.onSurface);
        p->setFont(font);
        p->drawText(place(textFrom, textWidth), Qt::AlignVCenter | Qt::AlignLeading, text);
        if (mark != ParticipantChipModel::Trail::None) {
            const QRect tail = place(textFrom + textWidth + m.gapXs, icon);
            const QRectF at(tail.x(), (height - icon) / 2.0, icon, icon);
            if (mark == ParticipantChipModel::Trail::Edit) {
                icons::paint(p, icons::Icon::Edit, at.adjusted(1, 1, -1, -1), c.outline);
            } else {
                // A question mark in an amber ring: the name came from the voice and waits for a yes.
                p->setPen(QPen(kAmber, 1.5));
                p->setBrush(Qt::NoBrush);
                p->drawEllipse(at.adjusted(1, 1, -1, -1));
                QFont q = font;
                // The mark is drawn upright and bold whatever the chip's own font, in seven tenths
                // of the icon's size so that it fits inside the ring.
                q.setItalic(false);
                q.setBold(true);
                q.setPixelSize(int(icon * 0.7));
                p->setFont(q);
                p->drawText(at, Qt::AlignCenter, QStringLiteral("?"));
            }
        }
        p->restore();
    }

private:
    static ParticipantChipModel::Trail trail(const QModelIndex& index)
    {
        return ParticipantChipModel::Trail(index.data(ParticipantChipModel::TrailRole).toInt());
    }
};

} // namespace

int ParticipantChipModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a chip, and a chip has no children.
    return parent.isValid() ? 0 : int(chips_.size());
}

QVariant ParticipantChipModel::data(const QModelIndex& index, int role) const
{
    // An index kept from before the chips were replaced can point past the end; it gets an empty
    // value.
    if (!index.isValid() || index.row() >= int(chips_.size()))
        return {};
    const Chip& chip = chips_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return chip.text;
    case KindRole:
        return chip.isSpeaker() ? QStringLiteral("speakerChip") : QStringLiteral("personChip");
    case LabelRole:
        return chip.label;
    case ParticipantRole:
        return chip.participant;
    case PersonIdRole:
        return chip.personId;
    case LeadRole:
        return int(chip.lead);
    case LeadColorRole:
        return chip.leadColor;
    case TrailRole:
        return int(chip.trail);
    case UnnamedRole:
        return chip.unnamed;
    default:
        return {};
    }
}

// Replaces the chips with as little disturbance as possible. If a speaker only gets a name, the
// label stays the same, so a single dataChanged goes out for that chip. A chip added, removed or
// moved resets the whole model.
void ParticipantChipModel::setChips(std::vector<Chip> chips)
{
    // What makes a chip the same one: whom it stands for, not how it looks. Text, colours and
    // marks are left out on purpose, as they are handled chip by chip below.
    const auto samePlace = [](const Chip& a, const Chip& b) {
        return a.label == b.label && a.participant == b.participant && a.personId == b.personId;
    };
    // The sizes are compared first because std::equal is given no end for chips_ and would read
    // past it if the new list were longer.
    if (chips.size() != chips_.size() || !std::equal(chips.begin(), chips.end(), chips_.begin(), samePlace)) {
        beginResetModel();
        chips_ = std::move(chips);
        endResetModel();
        return;
    }
    // The same chips in the same places: only those whose look changed are told.
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (chips[i] == chips_[i])
            continue;
        chips_[i] = std::move(chips[i]);
        // The chip is stored before the signal goes out, because a view may read the new data
        // while it handles dataChanged.
        const QModelIndex at = index(int(i), 0);
        emit dataChanged(at, at);
    }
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
    model_ = new ParticipantChipModel(this);
    flow_ = new toolkit::ChipFlow(m.gapS, m.gapS);
    flow_->setObjectName(QStringLiteral("participantChips"));
    flow_->setItemDelegate(new ParticipantChipDelegate(flow_));
    flow_->setModel(model_);
    column->addWidget(flow_);
    auto* addButton = new toolkit::Button(toolkit::Button::Variant::Text, l10n_->addSomeoneSilent());
    addButton->setObjectName(QStringLiteral("addParticipant"));
    addButton->setIcon(icons::icon(icons::Icon::Add, toolkit::GlyphTone::OnSurfaceVariant));
    column->addWidget(addButton, 0, Qt::AlignLeading);
    // The click handler can't wait for a coroutine, so the task is detached and runs on after the
    // handler returns.
    connect(addButton, &QPushButton::clicked, this, [this] { detach(add()); });
    connect(flow_, &toolkit::ChipFlow::chosen, this, [this](const QModelIndex& index) {
        const ParticipantChipModel::Chip& chip = model_->chip(index.row());
        // A speaker's chip is followed by its label, another person's by the place in
        // participants_. The two can't be swapped, since a speaker may have no participant at all.
        if (chip.isSpeaker())
            detach(tapSpeaker(chip.label));
        else
            detach(tapPerson(chip.participant));
    });
    // Drawn once before the request, so the speakers show without waiting for the backend; reload
    // draws again when the participants arrive.
    redraw();
    detach(reload());
}

ParticipantsRow::~ParticipantsRow()
{
    // A QPointer to this row is cleared only when the base classes are destroyed, which is after
    // this body. The flag tells the coroutines earlier that the row is going away.
    mounted_ = false;
}

// Puts the speakers first, in their given order, then the participants who aren't among them. With
// speakers S1 and S2 and the participants Ann (label S1) and Bob (no label), the chips are S1, S2
// and Bob: Ann is skipped because S1 already stands for her, and Bob's chip holds participant 1.
// It reads nothing but its arguments. Without participants, the speakers alone are returned.
std::vector<ParticipantChipModel::Chip> ParticipantsRow::chipsFor(const QStringList& speakers,
                                                                  const std::optional<std::vector<Json>>& participants,
                                                                  const Callbacks& callbacks, const QColor& personColor)
{
    using Chip = ParticipantChipModel::Chip;
    std::vector<Chip> chips;
    chips.reserve(std::size_t(speakers.size()) + (participants ? participants->size() : 0));
    // Each callback may be unset, so it is tested before the call; without this one, no name
    // counts as given by the voice.
    const QSet<QString> automatic = callbacks.autoLabels ? callbacks.autoLabels() : QSet<QString>();
    for (const QString& label : speakers) {
        const std::optional<QString> name = callbacks.nameFor ? callbacks.nameFor(label) : std::nullopt;
        Chip chip;
        // A missing name and an empty one are treated alike: the chip shows the label itself in
        // the unnamed style, and redraw shows the hint.
        chip.unnamed = !name || name->isEmpty();
        chip.text = chip.unnamed ? label : *name;
        chip.lead = ParticipantChipModel::Lead::Voice;
        chip.leadColor = callbacks.colorFor ? callbacks.colorFor(label) : kAccent;
        // Only a label that has a name can ask for a yes, so an unnamed one gets the edit mark
        // even when it is listed as automatic.
        const bool byVoice = !chip.unnamed && automatic.contains(label);
        chip.trail = byVoice ? ParticipantChipModel::Trail::Question : ParticipantChipModel::Trail::Edit;
        chip.label = label;
        chips.push_back(std::move(chip));
    }
    if (!participants)
        return chips;
    const QSet<QString> spoke(speakers.begin(), speakers.end());
    for (std::size_t i = 0; i < participants->size(); ++i) {
        const Json& participant = (*participants)[i];
        const std::optional<QString> label = mr::string(participant, "speaker_label");
        if (label && spoke.contains(*label))
            continue;
        const Json& person = mr::map(participant, "person");
        Chip chip;
        chip.text = mr::text(person, "name");
        // A label that isn't among the speakers still gives the participant a voice icon, and its
        // voice's colour if there is a colorFor.
        chip.lead = label ? ParticipantChipModel::Lead::Voice : ParticipantChipModel::Lead::Person;
        chip.leadColor = label && callbacks.colorFor ? callbacks.colorFor(*label) : personColor;
        chip.trail = ParticipantChipModel::Trail::None;
        // The place in the participants, not among the chips, as the two differ once one is
        // skipped. It holds only for the list it was built from, so participants_ must not be
        // replaced without a redraw.
        chip.participant = int(i);
        chip.personId = mr::text(person, "id");
        chips.push_back(std::move(chip));
    }
    return chips;
}

// Only the labels change here and the participants loaded before are kept. One whose label is now
// among the speakers loses the separate chip, and one whose label is gone from them gets it back,
// without a request.
void ParticipantsRow::setSpeakers(QStringList speakers)
{
    speakers_ = std::move(speakers);
    redraw();
}

void ParticipantsRow::redraw()
{
    std::vector<ParticipantChipModel::Chip> chips =
        chipsFor(speakers_, participants_, callbacks_, toolkit::Theme::current().colors().outline);
    // Worked out before the chips are moved into the model, as the local vector can't be relied on
    // after that.
    const bool anyUnnamed =
        std::any_of(chips.begin(), chips.end(), [](const ParticipantChipModel::Chip& chip) { return chip.unnamed; });
    model_->setChips(std::move(chips));
    hint_->setVisible(anyUnnamed);
    // Asked of the model after it has the new chips, so that an empty list takes no room in the
    // column.
    flow_->setVisible(model_->rowCount() > 0);
    updateGeometry();
    emit redrawn();
}

// Loads the participants and redraws. When the request fails, `loaded` stays empty and the row
// keeps what it showed.
QCoro::Task<> ParticipantsRow::reload()
{
    QPointer self(this);
    // Taken before the wait, so that when several loads overlap, loads_ can judge by the ticket
    // whether this answer may still be shown.
    const quint64 ticket = loads_.ask();
    std::optional<std::vector<Json>> loaded;
    try {
        loaded = co_await Api::instance().listParticipants(meetingId);
    } catch (...) {
        // The chips stay as they were.
    }
    // The order matters: the pointer is tested first because the other tests read members of the
    // row.
    if (!self || !mounted_ || !loaded || !loads_.mayShow(ticket))
        co_return;
    loads_.shown(ticket);
    participants_ = std::move(*loaded);
    redraw();
}

// Takes the label by value, since the chip it came from may be replaced while a sheet is open. A
// name given by the voice asks for confirmation, a named speaker with a loaded participant gets
// the full sheet, and the rest go straight to renaming. That includes a named speaker whose
// participant isn't loaded.
QCoro::Task<> ParticipantsRow::tapSpeaker(QString label)
{
    const std::optional<QString> name = callbacks_.nameFor ? callbacks_.nameFor(label) : std::nullopt;
    const bool unnamed = !name || name->isEmpty();
    if (!unnamed && callbacks_.autoLabels && callbacks_.autoLabels().contains(label)) {
        co_await confirmSheet(label, *name);
        co_return;
    }
    if (!unnamed && participants_) {
        for (const Json& participant : *participants_) {
            if (mr::string(participant, "speaker_label") == label) {
                // The participant is copied into the sheet's coroutine, and the loop is left right
                // after the wait. This matters because a reload during the wait replaces the
                // vector being walked.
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
    // The place comes from a chip, so it is checked against the list as it is now.
    if (!participants_ || participant < 0 || participant >= int(participants_->size()))
        co_return;
    // A copy, because a reload while the sheet is open replaces participants_ and would leave a
    // reference dangling.
    const Json chosen = (*participants_)[std::size_t(participant)];
    co_await personSheet(chosen);
}

// Asks whether the name taken from the voice is right. Both answers go to the owner's callbacks
// with the label; an answer with no valid value changes nothing.
QCoro::Task<> ParticipantsRow::confirmSheet(QString label, QString name)
{
    QPointer self(this);
    // The reference lives only as long as the row keeps its texts, so it is used only to build the
    // sheet, before the wait.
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

// Offers what can be done with a named speaker: rename for this meeting, open the person's page,
// or go on to the person's own sheet. The participant is held by value, so it can still be read
// after the sheet closes, even if the row has reloaded.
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
    // Shared, because the action that opens the page needs the person too and may run after this
    // function's other locals are of no use to it.
    auto person = std::make_shared<Json>(mr::map(participant, "person"));
    people_ui::PersonActions actions;
    // Each action holds the guarded pointer instead of `this`, so one that runs after the row is
    // gone does nothing.
    actions.onChanged = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->reload();
    };
    actions.speakerLabel = mr::string(participant, "speaker_label");
    actions.onOpenPage = [self, person] {
        if (self)
            self->openPersonPage(*person);
    };
    // Taken out now, so a removal goes by the id the sheet was opened with.
    const QString personId = mr::text(*person, "id");
    actions.onRemove = [self, personId]() -> QCoro::Task<> {
        if (self)
            co_await self->remove(personId);
    };
    co_await people_ui::showPersonActions(this, person, actions);
}

// Does nothing without a navigator or a personPage callback. Otherwise it pushes the page and
// returns at once, and the row reloads when the page closes, since the person may have been
// changed there.
void ParticipantsRow::openPersonPage(const Json& person)
{
    auto* navigator = toolkit::Navigator::of(this);
    if (!navigator || !callbacks_.personPage)
        return;
    QPointer self(this);
    toolkit::Page* page = callbacks_.personPage(mr::text(person, "id"), mr::optText(person, "name"));
    // The lambda captures nothing and gets all it needs as parameters. A coroutine keeps its
    // parameters in its own frame, while captures would be destroyed with this temporary lambda at
    // the end of the statement, before the page closes.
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
    // Choosing no one sends nothing. The pointer is tested too, as the row may have gone while the
    // picker was open and meetingId is read next.
    if (!self || !choice)
        co_return;
    // A known person goes by id alone, a new name by the name alone.
    const std::optional<QString> name = choice->id ? std::nullopt : std::optional(choice->name);
    const std::optional<QString> personId = choice->id;
    QCoro::Task<> adding = Api::instance().addParticipant(meetingId, name, personId);
    co_await change(std::move(adding));
}

QCoro::Task<> ParticipantsRow::remove(QString personId)
{
    QCoro::Task<> removing = Api::instance().removeParticipant(meetingId, personId);
    co_await change(std::move(removing));
}

// Waits for a request that adds or removes someone, then reloads, so the chips follow the
// backend's list and not a local guess. A refusal is shown as a message and the chips stay as they
// are.
QCoro::Task<> ParticipantsRow::change(QCoro::Task<> sent)
{
    QPointer self(this);
    QString refused;
    try {
        co_await std::move(sent);
    } catch (const ApiException& e) {
        // Only an error that carries a status code is an answer from the backend to show here; one
        // without goes on to the caller.
        if (!e.statusCode)
            throw;
        // Kept for after the catch block, so the row can be checked before the message is shown on
        // it.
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

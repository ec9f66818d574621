/*
 * Shows a meeting's participants with their email addresses, lets an address be added or changed,
 * and closes with the user's answer: true to send, false for not now. The model keeps the
 * participants as JSON rows and serves name, address and button label as roles, from which the
 * delegate paints each row. Choosing a row's button starts a coroutine that runs the address
 * dialog on a copy, writes the saved person into the model, then reloads the list. The heading,
 * the hint and the send button follow from whether there is an address among the rows, so they are
 * redrawn after each saved edit. The coroutines outlive single turns of the event loop and check
 * after each wait that their widget still exists.
 */
#include "app/detail/collect_emails_sheet.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/people/people_ui.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_content.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row_delegate.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

QString emailOf(const Json& participant)
{
    return people_ui::emailOf(mr::map(participant, "person"));
}

// The people's own address dialog; a refusal says so instead of leaving the row as it was without a word.
QCoro::Task<bool> editEmail(QWidget* context, Json& person)
{
    // The context may be destroyed while the dialog is awaited, so the message in the catch is
    // shown only if it is still there.
    QPointer<QWidget> guard = context;
    // The dialog works on this shared copy; the caller's person stays as it was on a cancel or an
    // exception.
    auto edited = std::make_shared<Json>(person);
    try {
        QCoro::Task<bool> editing = people_ui::editPersonEmail(context, edited);
        const bool saved = co_await std::move(editing);
        if (!saved)
            co_return false;
    } catch (...) {
        if (guard)
            navigation::showMessage(guard, api::friendlyError(std::current_exception()));
        co_return false;
    }
    // Reached only after a save. The reference must still be valid here, after the wait: addEmail
    // keeps the person in its own coroutine frame and awaits this call.
    person = *edited;
    co_return true;
}

// One participant: a person at the leading edge, the name with the address under it, and the row's button at the
// trailing edge, as a row of widgets would lay them out; rows stand a small gap apart.
class ParticipantRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The index is ignored, so rows have one height whether or not they hold an address, as
        // the list's uniform item sizes require. With a control height of 36, gapXs 4 and gapS 8 a
        // row is 52 high, and the centred button has 8 free above and below it.
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        return {320, m.controlHeight + 2 * m.gapXs + m.gapS};
    }

    // Where the row's button is, in the list's coordinates.
    static QRect buttonRect(const QRect& row, const QString& text, const QFont& font, Qt::LayoutDirection dir)
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        // Measured in the same demibold font that paint draws with; the regular weight could come
        // out too narrow for the label.
        const int width = QFontMetrics(buttonFont(font)).horizontalAdvance(text) + 2 * m.gapM;
        // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 and 400 wide,
        // right() is 399, and a button 90 wide starts at 310 and ends at 399, flush with the edge.
        // Right to left, the mirroring below turns that into 0 to 89.
        const QRect logical(row.right() + 1 - width, row.top() + (row.height() - m.controlHeight) / 2, width, m.controlHeight);
        return QStyle::visualRect(dir, row, logical);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        const QRect row = option.rect;
        const Qt::LayoutDirection dir = option.direction;
        // The view paints its rows with one painter, so the font, pen, brush and render hint set
        // here must not leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect icon = QStyle::visualRect(
            dir, row, QRect(row.left(), row.top() + (row.height() - m.iconSize) / 2, m.iconSize, m.iconSize));
        icons::icon(icons::Icon::Person).paint(painter, icon);

        const QString action = index.data(ParticipantEmailsModel::ActionRole).toString();
        // The sheet's hit area comes from this same function, which keeps the painted button and
        // the clickable one in one place.
        const QRect button = buttonRect(row, action, option.font, dir);
        // The button lights up while the row is pointed at or has the keys, as the button of a row of widgets did.
        using toolkit::SheetRowDelegate;
        if (const QColor tint = SheetRowDelegate::wash(option, SheetRowDelegate::Wash::Button); tint.alpha() > 0) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint);
            painter->drawRoundedRect(button, m.controlHeight / 2.0, m.controlHeight / 2.0);
        }
        painter->setFont(buttonFont(option.font));
        painter->setPen(c.primary);
        painter->drawText(button, Qt::AlignCenter, action);

        const int textLeft = m.iconSize + m.gapM;
        // What the icon, the button and a gap beside each leave over: 400 wide with an icon of 24,
        // gaps of 12 and a button of 90 leaves 262. A row too narrow for them gives 0 rather than
        // a negative width.
        const int textWidth = std::max(0, row.width() - textLeft - button.width() - m.gapM);
        const QString email = index.data(ParticipantEmailsModel::EmailRole).toString();
        const QFontMetrics nameMetrics(option.font);
        QFont small = option.font;
        small.setPixelSize(m.fontSmall);
        const QFontMetrics emailMetrics(small);
        // Without an address the block is the name's line alone, which is then centred in the row
        // by itself.
        const int textsHeight = nameMetrics.lineSpacing() + (email.isEmpty() ? 0 : emailMetrics.lineSpacing());
        const QRect name(row.left() + textLeft, row.top() + (row.height() - textsHeight) / 2, textWidth, nameMetrics.lineSpacing());
        const int leading = int(QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter));
        painter->setFont(option.font);
        painter->setPen(c.onSurface);
        painter->drawText(QStyle::visualRect(dir, row, name), leading,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        if (!email.isEmpty()) {
            // Built from the unmirrored name rectangle and mirrored once when drawn; starting from
            // the mirrored one would flip it back.
            const QRect line(name.left(), name.bottom() + 1, textWidth, emailMetrics.lineSpacing());
            painter->setFont(small);
            painter->drawText(QStyle::visualRect(dir, row, line), leading, emailMetrics.elidedText(email, Qt::ElideRight, textWidth));
        }
        painter->restore();
    }

private:
    static QFont buttonFont(QFont font)
    {
        font.setWeight(QFont::DemiBold);
        return font;
    }
};

} // namespace

ParticipantEmailsModel::ParticipantEmailsModel(std::vector<Json> participants, const AppLocalizations& l10n, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(participants)), l10n_(l10n)
{
}

bool ParticipantEmailsModel::anyEmail() const
{
    for (const Json& row : rows_)
        if (!emailOf(row).isEmpty())
            return true;
    return false;
}

void ParticipantEmailsModel::setParticipants(std::vector<Json> participants)
{
    // With an equal count the rows are only announced as changed, so the view keeps its current
    // row and scroll position; a reset would drop the current row.
    if (participants.size() == rows_.size()) {
        rows_ = std::move(participants);
        // Two empty lists also have equal counts, and there is no first or last row to announce.
        if (!rows_.empty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(participants);
    endResetModel();
}

void ParticipantEmailsModel::setPerson(int row, Json person)
{
    // The row was picked before the dialog opened, and a reload may have shortened the list since.
    if (row < 0 || row >= int(rows_.size()))
        return;
    rows_[std::size_t(row)]["person"] = std::move(person);
    // No roles are named, so the view takes all as changed: a first address also turns the
    // button's label from add to change, and with it the button's width.
    emit dataChanged(index(row), index(row));
}

int ParticipantEmailsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ParticipantEmailsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Json& row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return mr::text(mr::map(row, "person"), "name");
    case EmailRole:
        return emailOf(row);
    case ActionRole:
        return emailOf(row).isEmpty() ? l10n_.addEmail() : l10n_.changeEmail();
    default:
        return {};
    }
}

CollectEmailsSheet::CollectEmailsSheet(QString meetingId, std::vector<Json> participants, QWidget* parent)
    : QWidget(parent), meetingId(std::move(meetingId)), l10n_(app_l10n::current()),
      model_(new ParticipantEmailsModel(std::move(participants), l10n_, this))
{
    setObjectName(QStringLiteral("collectEmailsSheet"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXl);
    column->setSpacing(m.gapS);
    heading_ = toolkit::makeLabel({}, toolkit::TextStyle::TitleMedium);
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setWordWrap(true);
    column->addWidget(heading_);
    body_ = toolkit::makeLabel({}, toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    body_->setObjectName(QStringLiteral("body"));
    body_->setWordWrap(true);
    column->addWidget(body_);
    list_ = new toolkit::SheetList;
    list_->setObjectName(QStringLiteral("participants"));
    // Choosing a row edits an address; the sheet's answer comes from the two buttons below.
    list_->setClosesSheet(false);
    list_->setMostOfWindow(0.5);
    list_->setUniformItemSizes(true);
    list_->setItemDelegate(new ParticipantRowDelegate(list_));
    list_->setModel(model_);
    // Only the row's button opens the address dialog, as before.
    list_->setTarget([this](const QModelIndex& index) { return buttonRect(index.row()); });
    // Nobody awaits the detached coroutine, so addEmail has to guard against the sheet's end and
    // handle a failed reload by itself.
    connect(list_, &toolkit::SheetList::chosen, this, [this](const QModelIndex& index) { detach(addEmail(index.row())); });
    column->addWidget(list_, 1);
    QLabel* hint = toolkit::makeLabel(l10n_.managePeopleHint(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.gapM);
    auto* notNow = new toolkit::Button(toolkit::Button::Variant::Outlined, l10n_.notNow(), this);
    notNow->setObjectName(QStringLiteral("notNow"));
    send_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n_.send(), this);
    send_->setObjectName(QStringLiteral("send"));
    connect(notNow, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, false); });
    // Nothing is sent here: whoever opened the sheet gets true and acts on it.
    connect(send_, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, true); });
    buttons->addWidget(notNow, 1);
    buttons->addWidget(send_, 1);
    column->addSpacing(m.gapS);
    column->addLayout(buttons);
    // The heading and body were made empty; this gives them their first texts and sets the send
    // button's state.
    redraw();
}

QRect CollectEmailsSheet::buttonRect(int row) const
{
    const QModelIndex index = model_->index(row);
    if (!index.isValid())
        return {};
    // The list's font and direction must match those in the style option that paint receives, or
    // the hit area parts from the drawn button.
    return ParticipantRowDelegate::buttonRect(list_->visualRect(index), index.data(ParticipantEmailsModel::ActionRole).toString(),
                                              list_->font(), list_->layoutDirection());
}

void CollectEmailsSheet::redraw()
{
    // One address among the rows is enough to enable sending. Without one, the body asks for an
    // address if there are rows, or speaks of missing participants if there are none, and then the
    // list is hidden too.
    const bool any = anyEmail();
    heading_->setText(any ? l10n_.emailMinutesTitle() : l10n_.noEmailsOnFile());
    body_->setText(any ? l10n_.emailMinutesBody() : rows().empty() ? l10n_.noParticipantsNameSpeakers() : l10n_.addOneAddress());
    send_->setEnabled(any);
    list_->setVisible(!rows().empty());
}

QCoro::Task<> CollectEmailsSheet::addEmail(int row)
{
    QPointer self(this);
    // A participant without a person has nothing to edit, so its button does nothing.
    if (row < 0 || row >= int(rows().size()) || !rows()[std::size_t(row)].contains("person"))
        co_return;
    // The editor works on a copy: the rows may be loaded anew while it is open.
    Json person = rows()[std::size_t(row)]["person"];
    const bool saved = co_await editEmail(this, person);
    if (!self || !saved)
        co_return;
    // The saved address shows at once, without waiting for the reload or depending on its success.
    model_->setPerson(row, person);
    const std::size_t before = rows().size();
    // Drawn before the request goes out, so it marks when this list was asked for, not when the
    // answer arrived.
    const quint64 ticket = loads_.ask();
    try {
        std::vector<Json> fresh = co_await Api::instance().listParticipants(meetingId);
        if (!self)
            co_return;
        // A list read before a later edit's own reload would take back the address saved since.
        if (loads_.mayShow(ticket)) {
            loads_.shown(ticket);
            model_->setParticipants(std::move(fresh));
        }
    } catch (...) {
        // The edited map already shows the new address.
    }
    if (!self)
        co_return;
    // Also runs when the reload failed or was passed over: the edit alone may have brought the
    // first address, which enables sending.
    redraw();
    // The row just edited stays in view with the keys on it, even when the list came back longer or shorter.
    if (row < model_->rowCount()) {
        const QModelIndex edited = model_->index(row);
        list_->setCurrentIndex(edited);
        list_->scrollTo(edited);
    }
    // Only a changed number of rows calls for a new sheet height; 3 rows reloaded as 3 leave it
    // alone.
    if (rows().size() != before)
        toolkit::refitSheetLater(this);
}

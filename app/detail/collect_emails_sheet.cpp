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
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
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
    QPointer<QWidget> guard = context;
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
    person = *edited;
    co_return true;
}

} // namespace

CollectEmailsSheet::CollectEmailsSheet(QString meetingId, std::vector<Json> participants, QWidget* parent)
    : QWidget(parent), meetingId(std::move(meetingId)), rows_(std::move(participants)), l10n_(app_l10n::current())
{
    setObjectName(QStringLiteral("collectEmailsSheet"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapXl);
    column_->setSpacing(m.gapS);
    redraw();
}

bool CollectEmailsSheet::anyEmail() const
{
    for (const Json& row : rows_)
        if (!emailOf(row).isEmpty())
            return true;
    return false;
}

void CollectEmailsSheet::redraw()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapS);
    const bool any = anyEmail();
    QLabel* heading = toolkit::makeLabel(any ? l10n_.emailMinutesTitle() : l10n_.noEmailsOnFile(), toolkit::TextStyle::TitleMedium);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    const QString bodyText = any ? l10n_.emailMinutesBody()
                             : rows_.empty() ? l10n_.noParticipantsNameSpeakers()
                                             : l10n_.addOneAddress();
    QLabel* body = toolkit::makeLabel(bodyText, toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    body->setObjectName(QStringLiteral("body"));
    body->setWordWrap(true);
    column->addWidget(body);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Json& person = mr::map(rows_[i], "person");
        const QString email = emailOf(rows_[i]);
        auto* row = new QWidget(body_);
        row->setObjectName(QStringLiteral("participant%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, m.gapXs, 0, m.gapXs);
        line->setSpacing(m.gapM);
        auto* icon = new QLabel(row);
        icon->setPixmap(icons::icon(icons::Icon::Person).pixmap(m.iconSize, m.iconSize));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        // A name without an address sits level with its icon and button, not at the top of the row.
        texts->addStretch(1);
        auto* name = new toolkit::ElidedLabel(mr::text(person, "name"), 1, row);
        texts->addWidget(name);
        if (!email.isEmpty()) {
            auto* address = new toolkit::ElidedLabel(email, 1, row);
            address->setObjectName(QStringLiteral("email"));
            QFont small = address->font();
            small.setPixelSize(m.fontSmall);
            address->setFont(small);
            texts->addWidget(address);
        }
        texts->addStretch(1);
        line->addLayout(texts, 1);
        auto* edit = new toolkit::Button(toolkit::Button::Variant::Text, email.isEmpty() ? l10n_.addEmail() : l10n_.changeEmail(), row);
        edit->setObjectName(QStringLiteral("editEmail"));
        const int index = int(i);
        connect(edit, &QPushButton::clicked, this, [this, index] { detach(addEmail(index)); });
        line->addWidget(edit);
        column->addWidget(row);
    }
    QLabel* hint = toolkit::makeLabel(l10n_.managePeopleHint(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(m.gapM);
    auto* notNow = new toolkit::Button(toolkit::Button::Variant::Outlined, l10n_.notNow(), body_);
    notNow->setObjectName(QStringLiteral("notNow"));
    auto* send = new toolkit::Button(toolkit::Button::Variant::Filled, l10n_.send(), body_);
    send->setObjectName(QStringLiteral("send"));
    send->setEnabled(any);
    connect(notNow, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, false); });
    connect(send, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, true); });
    buttons->addWidget(notNow, 1);
    buttons->addWidget(send, 1);
    column->addSpacing(m.gapS);
    column->addLayout(buttons);
    column_->addWidget(body_);
}

QCoro::Task<> CollectEmailsSheet::addEmail(int row)
{
    QPointer self(this);
    if (row < 0 || row >= int(rows_.size()) || !rows_[std::size_t(row)].contains("person"))
        co_return;
    // The editor works on a copy: the rows may be loaded anew while it is open.
    Json person = rows_[std::size_t(row)]["person"];
    const bool saved = co_await editEmail(this, person);
    if (!self || !saved)
        co_return;
    if (row < int(rows_.size()))
        rows_[std::size_t(row)]["person"] = person;
    try {
        std::vector<Json> fresh = co_await Api::instance().listParticipants(meetingId);
        if (!self)
            co_return;
        rows_ = std::move(fresh);
    } catch (...) {
        // The edited map already shows the new address.
    }
    if (self)
        redraw();
}

#include "app/detail/share_sheets.h"

#include "app/backend/meeting_record.h"
#include "app/detail/pdf_sections.h"
#include "app/people/page_rows.h"
#include "app/common/whatsapp_text.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "toolkit/chip_flow.h"
#include "toolkit/chip_strip.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace share_sheets {

namespace {

QVBoxLayout* column(QWidget* content, bool padded)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(padded ? m.gapXxl : 0, 0, padded ? m.gapXxl : 0, m.gapXl);
    layout->setSpacing(m.gapS);
    return layout;
}

QLabel* heading(const QString& text)
{
    QLabel* label = toolkit::makeLabel(text, toolkit::TextStyle::TitleMedium);
    label->setWordWrap(true);
    return label;
}

// A checkbox that adds its key to the set when ticked and takes it out when unticked.
QCheckBox* sectionBox(const QString& label, const QString& key, QSet<QString>* chosen, QWidget* owner,
                      std::function<void()> after = {})
{
    auto* box = new QCheckBox(label, owner);
    box->setObjectName(QStringLiteral("section_") + key);
    box->setChecked(chosen->contains(key));
    QObject::connect(box, &QCheckBox::toggled, owner, [chosen, key, after](bool on) {
        if (on)
            chosen->insert(key);
        else
            chosen->remove(key);
        if (after)
            after();
    });
    return box;
}

template<typename T>
QCoro::Task<std::optional<T>> show(QWidget* context, QWidget* content, std::function<std::optional<T>(const QVariant&)> read,
                                   toolkit::SheetOptions options = {})
{
    toolkit::LayerManager* layers = context ? toolkit::LayerManager::of(context) : nullptr;
    if (!layers) {
        delete content;
        co_return std::nullopt;
    }
    const QVariant answer = co_await layers->showSheet(content, options);
    co_return read(answer);
}

// The teams the team sheet shows at once; more scroll.
constexpr std::size_t kShownTeams = 8;

toolkit::SheetOptions scrolling()
{
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    return options;
}

} // namespace

QWidget* shareMenu(const AppLocalizations& l10n)
{
    struct Entry
    {
        QIcon icon;
        QString title;
        QString subtitle;
        const char* name;
    };
    const Entry entries[kShareWays] = {
        {toolkit::symbolicIcon(QStringLiteral("chat-message-new")), l10n.shareWhatsappTitle(), l10n.shareWhatsappSubtitle(), "whatsapp"},
        {icons::icon(icons::Icon::Teams), l10n.shareToTeamTitle(), l10n.shareToTeamSubtitle(), "team"},
        {icons::icon(icons::Icon::Document), l10n.sharePdfTitle(), {}, "pdf"},
        {toolkit::symbolicIcon(QStringLiteral("x-office-document")), l10n.shareWordTitle(), l10n.shareWordSubtitle(), "word"},
        {toolkit::symbolicIcon(QStringLiteral("text-x-generic")), l10n.shareMdTitle(), l10n.shareMdSubtitle(), "markdown"},
        {toolkit::symbolicIcon(QStringLiteral("contact-new")), l10n.shareUserTitle(), l10n.shareUserSubtitle(), "userLink"},
        {icons::icon(icons::Icon::Shield), l10n.shareRedactedTitle(), l10n.shareRedactedSubtitle(), "redactedLink"},
        {toolkit::symbolicIcon(QStringLiteral("mail-send")), l10n.emailAttendeesTitle(), l10n.emailAttendeesSubtitle(), "emailAttendees"},
        {toolkit::symbolicIcon(QStringLiteral("mail-reply-sender")), l10n.followupDraftTitle(), l10n.followupDraftSubtitle(), "followupDraft"},
    };
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shareMenu"));
    QVBoxLayout* rows = column(content, false);
    rows->setSpacing(0);
    for (int i = 0; i < kShareWays; ++i) {
        auto* row = new toolkit::SheetRow(entries[i].icon, entries[i].title, entries[i].subtitle, i, content);
        row->setObjectName(QString::fromLatin1(entries[i].name));
        rows->addWidget(row);
    }
    return content;
}

QCoro::Task<std::optional<ShareWay>> chooseShareWay(QWidget* context)
{
    const std::function<std::optional<ShareWay>(const QVariant&)> read = [](const QVariant& v) -> std::optional<ShareWay> {
        if (!v.isValid() || v.toInt() < 0 || v.toInt() >= kShareWays)
            return std::nullopt;
        return ShareWay(v.toInt());
    };
    QWidget* content = shareMenu(app_l10n::current());
    const toolkit::SheetOptions options = scrolling();
    co_return co_await show<ShareWay>(context, content, read, options);
}

QWidget* messagingSheet(const AppLocalizations& l10n, bool withHeading, const QStringList& people,
                        std::shared_ptr<MessagingChoice> choice)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("messagingSheet"));
    QVBoxLayout* layout = column(content, true);
    if (withHeading)
        layout->addWidget(heading(l10n.whatGoesInMessage()));
    if (!people.isEmpty()) {
        // The people come from the meeting and may be many: one flow of chips painted from a model. The chosen
        // chip is the one selected: "Everyone" while no person is chosen.
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        auto* chips = new toolkit::ChipFlow(m.gapS, m.gapS, content);
        chips->setObjectName(QStringLiteral("personChips"));
        auto* model = new toolkit::ChoiceChipModel(chips);
        QStringList labels{l10n.everyone()};
        labels << people;
        model->setChips(labels, choice->person ? int(people.indexOf(*choice->person)) + 1 : 0);
        chips->setModel(model);
        QObject::connect(chips, &toolkit::ChipFlow::chosen, chips, [choice, people, model](const QModelIndex& index) {
            const int row = index.row();
            choice->person = row == 0 ? std::nullopt : std::optional<QString>(people.value(row - 1));
            model->setChosen(row);
        });
        layout->addWidget(chips);
    }
    for (const QString& key : whatsapp_text::sectionKeys())
        layout->addWidget(sectionBox(whatsapp_text::whatsappSectionLabel(l10n, key), key, &choice->sections, content));
    auto* share = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.shareAsText(), content);
    share->setObjectName(QStringLiteral("shareAsText"));
    QObject::connect(share, &QPushButton::clicked, content, [content] { toolkit::Layer::closeWith(content, true); });
    layout->addSpacing(toolkit::Theme::current().metrics().gapS);
    layout->addWidget(share);
    return content;
}

QCoro::Task<std::optional<MessagingChoice>> pickMessaging(QWidget* context, bool withHeading, QStringList people)
{
    auto choice = std::make_shared<MessagingChoice>();
    QWidget* content = messagingSheet(app_l10n::current(), withHeading, people, choice);
    const std::function<std::optional<MessagingChoice>(const QVariant&)> read =
        [choice](const QVariant& v) -> std::optional<MessagingChoice> {
        if (v != QVariant(true))
            return std::nullopt;
        return *choice;
    };
    co_return co_await show<MessagingChoice>(context, content, read);
}

QWidget* sectionPicker(const AppLocalizations& l10n, const QString& format, std::shared_ptr<QSet<QString>> working)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("sectionPicker"));
    QVBoxLayout* layout = column(content, true);
    layout->addWidget(heading(l10n.shareWhatGoesIn(format)));
    auto* share = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.shareFormatAction(format), content);
    share->setObjectName(QStringLiteral("shareFormat"));
    const auto refresh = [share, working] { share->setEnabled(!working->isEmpty()); };
    for (const QString& key : pdf_sections::keys()) {
        layout->addWidget(sectionBox(pdf_sections::pdfSectionLabel(l10n, key), key, working.get(), content, refresh));
        if (key == QLatin1String("transcript")) {
            QLabel* second = toolkit::makeLabel(l10n.transcriptSectionSubtitle(), toolkit::TextStyle::BodySmall,
                                                toolkit::TextTone::Muted);
            second->setWordWrap(true);
            second->setIndent(toolkit::Theme::current().metrics().gapXxl);
            layout->addWidget(second);
        }
    }
    refresh();
    QObject::connect(share, &QPushButton::clicked, content, [content] { toolkit::Layer::closeWith(content, true); });
    layout->addSpacing(toolkit::Theme::current().metrics().gapS);
    layout->addWidget(share);
    return content;
}

QCoro::Task<std::optional<QSet<QString>>> pickShareSections(QWidget* context, QString format,
                                                            std::optional<QSet<QString>> initial)
{
    // The sheet works on a copy: the caller's set stays as it was.
    auto working = std::make_shared<QSet<QString>>(initial.value_or(pdf_sections::defaultChoice()));
    QWidget* content = sectionPicker(app_l10n::current(), format, working);
    const toolkit::SheetOptions options = scrolling();
    const std::function<std::optional<QSet<QString>>(const QVariant&)> read =
        [working](const QVariant& v) -> std::optional<QSet<QString>> {
        if (v != QVariant(true) || working->isEmpty())
            return std::nullopt;
        return *working;
    };
    co_return co_await show<QSet<QString>>(context, content, read, options);
}

QWidget* expirySheet(const AppLocalizations& l10n)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("expirySheet"));
    QVBoxLayout* layout = column(content, false);
    layout->setSpacing(0);
    QLabel* title = heading(l10n.howLongLinkWork());
    title->setContentsMargins(toolkit::Theme::current().metrics().gapXxl, 0, toolkit::Theme::current().metrics().gapXxl,
                              toolkit::Theme::current().metrics().gapS);
    layout->addWidget(title);
    const struct
    {
        QIcon icon;
        QString title;
        QString subtitle;
        int days;
        const char* name;
    } entries[] = {
        {toolkit::symbolicIcon(QStringLiteral("media-playlist-repeat")), l10n.noExpiry(), l10n.noExpirySubtitle(), 0, "noExpiry"},
        {icons::icon(icons::Icon::Clock), l10n.sevenDays(), {}, 7, "sevenDays"},
        {toolkit::symbolicIcon(QStringLiteral("x-office-calendar")), l10n.thirtyDays(), {}, 30, "thirtyDays"},
    };
    for (const auto& e : entries) {
        auto* row = new toolkit::SheetRow(e.icon, e.title, e.subtitle, e.days, content);
        row->setObjectName(QString::fromLatin1(e.name));
        layout->addWidget(row);
    }
    return content;
}

QCoro::Task<std::optional<share_expiry::ShareExpiryChoice>> showShareExpirySheet(QWidget* context)
{
    const std::function<std::optional<share_expiry::ShareExpiryChoice>(const QVariant&)> read =
        [](const QVariant& v) -> std::optional<share_expiry::ShareExpiryChoice> {
        if (!v.isValid())
            return std::nullopt;
        switch (v.toInt()) {
        case 0:
            return share_expiry::noExpiry;
        case 7:
            return share_expiry::oneWeek;
        case 30:
            return share_expiry::oneMonth;
        }
        return std::nullopt;
    };
    QWidget* content = expirySheet(app_l10n::current());
    co_return co_await show<share_expiry::ShareExpiryChoice>(context, content, read);
}

QWidget* teamSheet(const AppLocalizations& l10n, const std::vector<Json>& teams)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("teamSheet"));
    QVBoxLayout* layout = column(content, false);
    layout->setSpacing(0);
    QLabel* title = heading(l10n.shareToWhichTeam());
    title->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapS);
    layout->addWidget(title);
    // The teams come from the backend and may be many: one list painted from a model, a few rows high, that
    // scrolls.
    auto* list = new PageRowList;
    list->setObjectName(QStringLiteral("teams"));
    list->viewport()->setAutoFillBackground(false);
    std::vector<PageRow> rows;
    rows.reserve(teams.size());
    const QIcon icon = icons::icon(icons::Icon::Teams);
    for (const Json& team : teams) {
        const int members = std::max(0, meeting_record::wholeInt(team, "member_count").value_or(0));
        PageRow row(PageRow::Kind::Item, meeting_record::text(team, "name", l10n.teamFallback()), l10n.nMembers(members),
                    icon, QStringLiteral("team"));
        row.value = meeting_record::text(team, "id");
        rows.push_back(std::move(row));
    }
    list->setFixedHeight(int(std::min<std::size_t>(rows.size(), kShownTeams)) * m.sheetRowTwoLineHeight);
    list->setRows(std::move(rows));
    QObject::connect(list, &PageRowList::rowActivated, list, [list](int row) {
        if (const PageRow* team = list->rows()->rowAt(row))
            toolkit::Layer::closeWith(list, team->value);
    });
    layout->addWidget(list);
    return content;
}

QCoro::Task<std::optional<QString>> chooseTeam(QWidget* context, std::vector<Json> teams)
{
    const std::function<std::optional<QString>(const QVariant&)> read = [](const QVariant& v) -> std::optional<QString> {
        if (!v.isValid())
            return std::nullopt;
        return v.toString();
    };
    QWidget* content = teamSheet(app_l10n::current(), teams);
    const toolkit::SheetOptions options = scrolling();
    co_return co_await show<QString>(context, content, read, options);
}

} // namespace share_sheets

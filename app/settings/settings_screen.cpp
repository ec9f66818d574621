// The settings page: the state (settings_screen_state.h) with the widgets that draw it, its sheets and dialogs.
#include "app/settings/settings_screen.h"

#include "app/common/output_languages.h"
#include "app/common/app_version.h"
#include "app/minutes/glossary_sheet.h"
#include "app/recording/processing_options.h"
#include "app/reminders/calendar_reminders.h"
#include "app/reminders/notifier.h"
#include "app/self/self_screen.h"
#include "app/settings/font_prefs.h"
#include "app/settings/letterhead_sheet.h"
#include "app/settings/settings_rules.h"
#include "app/settings/sized_choice_row.h"
#include "app/settings/tile_icon.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "app/common/privacy_sheet.h"
#include "app/common/account_end.h"
#include "app/common/screen_factory.h"
#include "app/sign_in/auth_sheet.h"
#include "platform/async.h"
#include "platform/file_dialog.h"
#include "platform/share_service.h"
#include "toolkit/avatar.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/menus.h"
#include "toolkit/progress_ring.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/sheet_row.h"
#include "toolkit/switch.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QIcon symbol(const char* name, toolkit::GlyphTone tone = toolkit::GlyphTone::OnSurfaceVariant)
{
    return toolkit::symbolicIcon(QString::fromLatin1(name), tone);
}

QWidget* iconLabel(const QIcon& icon)
{
    return settings_screen::tileIcon(icon);
}

// A sheet: an optional explainer in small text, then its rows.
QWidget* choiceSheet(const QString& explainer, const QList<QWidget*>& rows)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    if (!explainer.isEmpty()) {
        QLabel* text = toolkit::makeLabel(explainer, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
        text->setWordWrap(true);
        text->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapM);
        column->addWidget(text);
    }
    for (QWidget* row : rows)
        column->addWidget(row);
    return sheet;
}

template <typename T>
std::optional<T> answerOf(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

// ---- the hooks' and the sheets' defaults ----

SettingsHooks SettingsHooks::defaults()
{
    SettingsHooks hooks;
    hooks.notificationPermission = [] { return Notifier::init(); };
    hooks.calendarPermission = [] { return CalendarReminders::requestPermission(); };
    hooks.setRemindersEnabled = [](bool on) { return CalendarReminders::setEnabled(on); };
    hooks.setReminderLead = [](int minutes) { return CalendarReminders::setLeadMinutes(minutes); };
    hooks.reminderStatus = []() -> std::optional<Json> {
        const std::optional<ReminderStatus> status = CalendarReminders::status();
        return status ? std::optional<Json>(status->toJson()) : std::nullopt;
    };
    hooks.reminderLead = [] { return CalendarReminders::leadMinutes(); };
    hooks.signedOut = [] { return account_end::signedOut(); };
    hooks.cancelNotifications = [](const QString& scheduleFile) { Notifier::cancelAll(scheduleFile); };
    hooks.hasSavedProcessingOptions = [] { return processing_options::savedProcessingOptions().has_value(); };
    hooks.forgetProcessingOptions = [] { processing_options::forgetProcessingOptions(); };
    return hooks;
}


SettingsSheets SettingsSheets::defaults()
{
    SettingsSheets sheets;
    sheets.signIn = [](QWidget* over) { return auth_sheet::showSignInSheet(over); };
    sheets.glossary = [](QWidget* over, QStringList terms) { return glossary::showGlossarySheet(over, std::move(terms)); };
    sheets.privacy = [](QWidget* over) { return privacy_sheet::showPrivacySheet(over); };
    // The same sheet as the bell of the space of notes to self.
    sheets.dailyReminder = [](toolkit::Page* settings) -> QCoro::Task<> {
        const auto l10n = app_l10n::shared();
        co_await daily_reminder::showSheet(settings, l10n);
    };
    return sheets;
}

// ---- SettingsScreen ----

SettingsScreen::SettingsScreen(QWidget* parent, SettingsHooks hooks, SettingsSheets sheets)
    : toolkit::Page(parent), sheets_(std::move(sheets))
{
    QPointer<SettingsScreen> self(this);
    hooks.closeAboveHome = [self] {
        if (self && self->navigator())
            navigation::closeAboveHome(self->navigator()->pageAt(0));
    };
    hooks.confirmReplace = [self](QString fileName) {
        return settings_screen::confirmReplace(self.data(), std::move(fileName));
    };
    hooks.chooseSaveFile = [self](QString title, QString suggestedPath) {
        return FileDialog::instance().saveFile(self.data(), std::move(title), std::move(suggestedPath));
    };
    hooks.shareFiles = [self](QStringList files, QString subject) {
        return ShareService::instance().shareFiles(self.data(), std::move(files), std::move(subject));
    };
    state_ = new SettingsScreenState(std::move(hooks), this);
    connect(state_, &SettingsScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    build();
    connect(state_, &SettingsScreenState::changed, this, [this] { redraw(); });
    connect(&FontPrefs::size(), &FontSizeValue::changed, this, [this] { redraw(); });
    state_->initState();
    redraw();
}

SettingsScreen::~SettingsScreen()
{
    state_->dispose();
}

SettingsTile* SettingsScreen::tile(const QString& name) const
{
    SettingsTile* t = tiles_.value(name);
    return t && !t->isHidden() ? t : nullptr;
}

QVBoxLayout* SettingsScreen::addGroup(QVBoxLayout* column, const QString& title)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    QLabel* heading = toolkit::makeLabel(l10n::capitals(title, state_->l10n()->localeTag), toolkit::TextStyle::BodySmall, toolkit::TextTone::Primary);
    // Heavier than the type scale's small text, and spaced out.
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    QFont f = heading->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setFont(f);
    heading->setContentsMargins(m.gapXs, m.gapL, m.gapXs, m.gapS);
    column->addWidget(heading);
    auto* card = new toolkit::Card(toolkit::Card::Variant::Outlined);
    auto* tiles = new QVBoxLayout(card);
    tiles->setContentsMargins(0, m.gapXs, 0, m.gapXs);
    tiles->setSpacing(0);
    column->addWidget(card);
    return tiles;
}

SettingsTile* SettingsScreen::addTile(QVBoxLayout* card, const QString& name, QWidget* leading, SettingsTile::End end)
{
    if (card->count() > 0) {
        auto* divider = new QFrame;
        divider->setObjectName(QStringLiteral("divider:") + name);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("color: %1; background: %1; border: none;")
                                   .arg(toolkit::Theme::current().colors().outlineVariant.name()));
        card->addWidget(divider);
    }
    auto* t = new SettingsTile(leading, end);
    t->setObjectName(QStringLiteral("tile:") + name);
    card->addWidget(t);
    tiles_.insert(name, t);
    return t;
}

void SettingsScreen::build()
{
    const AppLocalizations& l10n = *state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    appBar()->setTitle(l10n.menuSettings());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(m.gapL, 0, m.gapL, m.gapXxl);
    column->setSpacing(0);
    scroll->setWidget(content);
    setBody(scroll);
    auto* pull = new toolkit::PullToRefresh(scroll);
    connect(pull, &toolkit::PullToRefresh::refreshRequested, this, [this] { detach(state_->load()); });

    using End = SettingsTile::End;
    using icons::Icon;
    QVBoxLayout* account = addGroup(column, l10n.groupAccount());
    SettingsTile* accountTile = addTile(account, QStringLiteral("account"), iconLabel(icons::icon(Icon::Person)), End::None);
    connect(accountTile, &SettingsTile::clicked, this, [this] {
        if (!settings_rules::signedIn(state_->me))
            detach(signIn());
    });
    auto* menuButton = new toolkit::IconButton(icons::icon(Icon::More), {});
    menuButton->setObjectName(QStringLiteral("accountMenu"));
    accountMenu_ = new QMenu(this);
    QAction* signOut = accountMenu_->addAction(l10n.signOutAction());
    signOut->setData(QStringLiteral("signout"));
    QAction* remove = toolkit::addMenuEntry(accountMenu_, l10n.deleteAccountAction(), true);
    remove->setData(QStringLiteral("delete"));
    connect(accountMenu_, &QMenu::triggered, this, [this](QAction* action) {
        if (action->data().toString() == QLatin1String("signout"))
            detach(state_->signOut());
        else
            detach(confirmDeleteAccount());
    });
    connect(menuButton, &QToolButton::clicked, this, [this, menuButton] {
        toolkit::popupUnder(accountMenu_, menuButton);
    });
    accountTile->setTrailing(menuButton);

    QVBoxLayout* meetings = addGroup(column, l10n.groupMeetings());
    connect(addTile(meetings, QStringLiteral("language"), iconLabel(icons::icon(Icon::Translate)), End::Chevron),
            &SettingsTile::clicked, this, [this] { detach(pickLanguage()); });
    connect(addTile(meetings, QStringLiteral("glossary"), iconLabel(symbol("emblem-documents")), End::Chevron),
            &SettingsTile::clicked, this, [this] { detach(openGlossary()); });
    connect(addTile(meetings, QStringLiteral("people"), iconLabel(icons::icon(Icon::People)), End::Chevron),
            &SettingsTile::clicked, this, [this] { navigation::open(navigator(), screens().people()); });
    connect(addTile(meetings, QStringLiteral("processing"), iconLabel(symbol("emblem-system")), End::None),
            &SettingsTile::clicked, this, [this] { detach(state_->forgetProcessingOptions()); });

    QVBoxLayout* look = addGroup(column, l10n.groupLookAndFeel());
    auto connectSwitch = [this](SettingsTile* t, std::function<void(bool)> act) {
        connect(t->toggle(), &QAbstractButton::clicked, this, [act](bool on) { act(on); });
    };
    connectSwitch(addTile(look, QStringLiteral("chatBubbles"), iconLabel(symbol("preferences-color")), End::Switch),
                  [this](bool on) { state_->setSpeakerPastel(on); });
    connectSwitch(addTile(look, QStringLiteral("tasks"), iconLabel(icons::icon(Icon::Tasks)), End::Switch),
                  [this](bool on) { state_->setShowTasks(on); });
    connectSwitch(addTile(look, QStringLiteral("reminders"), iconLabel(symbol("x-office-calendar")), End::Switch),
                  [this](bool on) { detach(state_->setMeetingReminders(on)); });
    connect(addTile(look, QStringLiteral("reminderTime"), iconLabel(symbol("preferences-system-time")), End::Chevron),
            &SettingsTile::clicked, this, [this] { detach(pickReminderLead()); });
    connect(addTile(look, QStringLiteral("dailyReminder"), iconLabel(symbol("alarm")), End::Chevron),
            &SettingsTile::clicked, this, [this] {
                if (sheets_.dailyReminder)
                    detach(sheets_.dailyReminder(this));
            });
    connectSwitch(addTile(look, QStringLiteral("emailMinutes"), iconLabel(icons::icon(Icon::Mail)), End::Switch),
                  [this](bool on) { state_->setEmailMinutes(on); });

    QVBoxLayout* pdfs = addGroup(column, l10n.groupPdfs());
    connect(addTile(pdfs, QStringLiteral("textSize"), iconLabel(symbol("font-x-generic")), End::Chevron),
            &SettingsTile::clicked, this, [this] { detach(pickFontSize()); });
    connect(addTile(pdfs, QStringLiteral("letterhead"), iconLabel(icons::icon(Icon::Document)), End::Chevron),
            &SettingsTile::clicked, this, [this] { detach(letterheadSheet()); });

    QVBoxLayout* data = addGroup(column, l10n.groupDataPrivacy());
    connectSwitch(addTile(data, QStringLiteral("autoDelete"), iconLabel(icons::icon(Icon::DeleteForever)), End::Switch),
                  [this](bool on) { state_->setWipeAudio(on); });
    connectSwitch(addTile(data, QStringLiteral("localOnly"), iconLabel(icons::icon(Icon::Smartphone)), End::Switch),
                  [this](bool on) { detach(switchLocalOnly(on)); });
    connect(addTile(data, QStringLiteral("privacy"), iconLabel(icons::icon(Icon::Shield)), End::Chevron),
            &SettingsTile::clicked, this, [this] {
                if (sheets_.privacy)
                    detach(sheets_.privacy(this));
            });
    connect(addTile(data, QStringLiteral("export"), iconLabel(symbol("folder-download")), End::None),
            &SettingsTile::clicked, this, [this] { detach(state_->exportData()); });

    QLabel* version = toolkit::makeLabel(QStringLiteral("Tessaline ") + kAppVersion,
                                         toolkit::TextStyle::BodySmall, toolkit::TextTone::Outline);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, m.gapXl, 0, 0);
    column->addWidget(version);
    column->addStretch(1);
}

void SettingsScreen::showTile(const QString& name, bool shown)
{
    tiles_[name]->setVisible(shown);
    // The line above a tile goes with it.
    if (auto* divider = findChild<QFrame*>(QStringLiteral("divider:") + name))
        divider->setVisible(shown);
}

void SettingsScreen::redraw()
{
    const SettingsScreenState& s = *state_;
    const AppLocalizations& l10n = *s.l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto setSwitch = [this](const QString& name, bool on) {
        const QSignalBlocker block(tiles_[name]->toggle());
        tiles_[name]->toggle()->setChecked(on);
    };

    SettingsTile* account = tiles_[QStringLiteral("account")];
    const bool signedIn = settings_rules::signedIn(s.me);
    if (signedIn) {
        account->setTexts(settings_rules::accountTitle(*s.me, l10n), settings_rules::accountSubtitle(*s.me, l10n));
        account->setLeading(new toolkit::Avatar(settings_rules::avatarLetter(*s.me), m.iconButtonSize));
    } else {
        account->setTexts(l10n.signInTitle(), l10n.signInSubtitle());
        account->setLeading(iconLabel(icons::icon(icons::Icon::Person)));
    }
    account->setCursor(signedIn ? Qt::ArrowCursor : Qt::PointingHandCursor);
    account->findChild<QToolButton*>(QStringLiteral("accountMenu"))->setVisible(signedIn);
    accountMenu_->setEnabled(signedIn);

    tiles_[QStringLiteral("language")]->setTexts(l10n.myLanguage(), settings_rules::languageSubtitle(s.language, l10n));
    const int terms = int(s.glossary().size());
    tiles_[QStringLiteral("glossary")]->setTexts(l10n.glossaryTitle(), terms > 0 ? l10n.glossaryCountSubtitle(terms)
                                                                                 : l10n.glossaryEmptySubtitle());
    tiles_[QStringLiteral("people")]->setTexts(l10n.menuPeople(), l10n.peopleEmailsSubtitle());
    tiles_[QStringLiteral("processing")]->setTexts(l10n.askBeforeRecording(), l10n.askBeforeRecordingSubtitle());
    showTile(QStringLiteral("processing"), s.hasSavedProcessingOptions);

    tiles_[QStringLiteral("chatBubbles")]->setTexts(l10n.chatBubbles(), l10n.chatBubblesSubtitle());
    setSwitch(QStringLiteral("chatBubbles"), s.speakerPastel);
    tiles_[QStringLiteral("tasks")]->setTexts(l10n.tasksLabel(), l10n.tasksToggleSubtitle());
    setSwitch(QStringLiteral("tasks"), s.showTasks);
    tiles_[QStringLiteral("reminders")]->setTexts(l10n.meetingRemindersTitle(), s.reminderSubtitle());
    setSwitch(QStringLiteral("reminders"), s.meetingReminders);
    tiles_[QStringLiteral("reminderTime")]->setTexts(l10n.reminderTimeTitle(), l10n.reminderTimeSubtitle(s.leadMinutes));
    showTile(QStringLiteral("reminderTime"), s.meetingReminders);
    tiles_[QStringLiteral("dailyReminder")]->setTexts(l10n.dailyReminderTitle(), l10n.remindTalkToSelfSubtitle());
    tiles_[QStringLiteral("emailMinutes")]->setTexts(l10n.emailMeMinutes(), l10n.emailMeMinutesSubtitle());
    setSwitch(QStringLiteral("emailMinutes"), !s.profileFlag("ready_email_opt_out"));

    QString sizeLabel;
    for (const auto& [size, label] : font_prefs::fontPrefLabels(l10n))
        if (size == FontPrefs::size().value())
            sizeLabel = label;
    tiles_[QStringLiteral("textSize")]->setTexts(l10n.textSizeTitle(), l10n.textSizeSubtitle(sizeLabel));
    tiles_[QStringLiteral("letterhead")]->setTexts(l10n.pdfLetterheadTitle(),
                                                   settings_rules::letterheadSubtitle(s.me.value_or(Json::object()), l10n));

    tiles_[QStringLiteral("autoDelete")]->setTexts(l10n.autoDeleteRecordings(), l10n.autoDeleteRecordingsSubtitle());
    setSwitch(QStringLiteral("autoDelete"), s.profileFlag("wipe_audio_after_processing"));
    tiles_[QStringLiteral("localOnly")]->setTexts(l10n.onlyOnThisDevice(), l10n.onlyOnThisDeviceSubtitle());
    setSwitch(QStringLiteral("localOnly"), s.profileFlag("local_only_meetings"));
    tiles_[QStringLiteral("privacy")]->setTexts(l10n.privacyTitle(), l10n.privacyTileSubtitle());
    SettingsTile* exportTile = tiles_[QStringLiteral("export")];
    exportTile->setTexts(l10n.downloadAllData(), l10n.downloadAllDataSubtitle());
    const bool ringShown = exportLeading_ && qobject_cast<toolkit::ProgressRing*>(exportLeading_);
    if (!exportLeading_ || ringShown != s.exporting) {
        exportLeading_ = s.exporting ? static_cast<QWidget*>(new toolkit::ProgressRing(m.iconSize, 2))
                                     : iconLabel(symbol("folder-download"));
        exportTile->setLeading(exportLeading_);
    }
}

// ---- what the tiles open ----

QCoro::Task<> SettingsScreen::pickLanguage()
{
    QPointer self(this);
    const AppLocalizations& l10n = *state_->l10n();
    const QIcon chosen = icons::icon(icons::Icon::Check, toolkit::GlyphTone::Primary);
    const QIcon other = icons::icon(icons::Icon::Translate);
    QList<QWidget*> rows;
    for (const QString& language : output_languages::languageOptions()) {
        auto* row = new toolkit::SheetRow(language == state_->language ? chosen : other, language,
                                          output_languages::languageHint(l10n, language).value_or(QString()), language);
        row->setObjectName(QStringLiteral("language:") + language);
        rows << row;
    }
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    QWidget* sheet = choiceSheet(l10n.languageExplainer(), rows);
    const QVariant answer = co_await toolkit::LayerManager::of(this)->showSheet(sheet, options);
    const std::optional<QString> language = answerOf<QString>(answer);
    if (!self || !language)
        co_return;
    const QString picked = *language;
    co_await state_->setLanguage(picked);
}

QCoro::Task<> SettingsScreen::pickFontSize()
{
    QPointer self(this);
    const AppLocalizations& l10n = *state_->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const auto labels = font_prefs::fontPrefLabels(l10n);
    QList<QWidget*> rows;
    for (int i = 0; i < labels.size(); ++i) {
        const QString size = labels[i].first;
        const double scale = FontPrefs::scales().value(i).second;
        const bool current = size == FontPrefs::size().value();
        const QIcon icon = current ? icons::icon(icons::Icon::Check, toolkit::GlyphTone::Primary)
                                   : symbol("font-x-generic");
        auto* row = new SizedChoiceRow(icon, labels[i].second, int(m.fontBodyLarge * scale + 0.5), size, nullptr);
        row->setObjectName(QStringLiteral("size:") + size);
        rows << row;
    }
    QWidget* sheet = choiceSheet(l10n.pdfTextSizeExplainer(), rows);
    const QVariant answer = co_await toolkit::LayerManager::of(this)->showSheet(sheet);
    const std::optional<QString> size = answerOf<QString>(answer);
    if (!self || !size)
        co_return;
    const QString chosen = *size;
    try {
        co_await state_->setFontSize(chosen);
    } catch (...) {
        // The preferences could not be written: the size stays as it was.
    }
}

QCoro::Task<> SettingsScreen::pickReminderLead()
{
    QPointer self(this);
    const AppLocalizations& l10n = *state_->l10n();
    QList<QWidget*> rows;
    for (int minutes : {2, 5, 10, 15}) {
        const QIcon icon = minutes == state_->leadMinutes ? icons::icon(icons::Icon::Check, toolkit::GlyphTone::Primary)
                                                          : symbol("preferences-system-time");
        auto* row = new toolkit::SheetRow(icon, l10n.minutesBeforeChoice(minutes), {}, minutes);
        row->setObjectName(QStringLiteral("lead:%1").arg(minutes));
        rows << row;
    }
    QWidget* sheet = choiceSheet({}, rows);
    const QVariant answer = co_await toolkit::LayerManager::of(this)->showSheet(sheet);
    const std::optional<int> minutes = answerOf<int>(answer);
    if (!self || !minutes)
        co_return;
    const int chosen = *minutes;
    co_await state_->setLeadMinutes(chosen);
}

QCoro::Task<> SettingsScreen::confirmDeleteAccount()
{
    QPointer self(this);
    const AppLocalizations& l10n = *state_->l10n();
    toolkit::AlertSpec spec;
    spec.title = l10n.deleteAccountTitle();
    spec.body = l10n.deleteAccountBody();
    spec.actions = {{l10n.cancel(), false, toolkit::Button::Variant::Text},
                    {l10n.delete_(), true, toolkit::Button::Variant::Danger}};
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(spec);
    if (self && answerOf<bool>(answer).value_or(false))
        co_await state_->deleteAccount();
}

QCoro::Task<> SettingsScreen::switchLocalOnly(bool on)
{
    QPointer self(this);
    if (on) {
        // The click moved the switch; it shows on only once the user has confirmed.
        redraw();
        const AppLocalizations& l10n = *state_->l10n();
        toolkit::AlertSpec spec;
        spec.title = l10n.onlyOnThisDeviceConfirmTitle();
        spec.body = l10n.onlyOnThisDeviceConfirmBody();
        spec.actions = {{l10n.cancel(), false, toolkit::Button::Variant::Text},
                        {l10n.onlyOnThisDeviceTurnOn(), true, toolkit::Button::Variant::Filled}};
        const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(spec);
        if (!self)
            co_return;
        if (!answerOf<bool>(answer).value_or(false)) {
            redraw(); // the switch goes back off
            co_return;
        }
    }
    co_await state_->setLocalOnly(on);
}

QCoro::Task<> SettingsScreen::openGlossary()
{
    QPointer self(this);
    // The sheet saves its whole list with every change: over a list not read yet, the first change would replace
    // the terms the backend holds.
    if (!state_->profileLoaded()) {
        co_await state_->load();
        if (!self)
            co_return;
        if (!state_->profileLoaded()) {
            navigation::showMessage(this, api::systemText(&AppLocalizations::couldNotLoadAccount));
            co_return;
        }
    }
    if (sheets_.glossary) {
        const QStringList terms = state_->glossary();
        co_await sheets_.glossary(this, terms);
    }
    if (self)
        co_await state_->load();
}

QCoro::Task<> SettingsScreen::signIn()
{
    QPointer self(this);
    bool signedIn = false;
    if (sheets_.signIn)
        signedIn = co_await sheets_.signIn(this);
    if (self && signedIn)
        co_await state_->load();
}

QCoro::Task<> SettingsScreen::letterheadSheet()
{
    co_await letterhead_sheet::show(state_, this);
}

namespace settings_screen {

QWidget* tileIcon(const QIcon& icon)
{
    return new TileIcon(icon);
}

QCoro::Task<bool> confirmReplace(QWidget* over, QString fileName)
{
    if (!over)
        co_return false;
    const AppLocalizations& l10n = app_l10n::current();
    toolkit::AlertSpec spec;
    spec.title = l10n.nameAlreadyExists(fileName);
    spec.actions = {{l10n.cancel(), false, toolkit::Button::Variant::Text},
                    {l10n.replaceAction(), true, toolkit::Button::Variant::Filled}};
    const QVariant answer = co_await toolkit::LayerManager::of(over)->alert(spec);
    co_return answerOf<bool>(answer).value_or(false);
}

} // namespace settings_screen

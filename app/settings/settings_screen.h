#pragma once

#include "app/settings/settings_screen_state.h"
#include "app/settings/settings_tile.h"
#include "toolkit/navigator.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QIcon;
class QMenu;
class QVBoxLayout;

// What the settings page opens beyond the state's own work, each with its real routine as the default.
struct SettingsSheets
{
    // Answers whether the user signed in.
    std::function<QCoro::Task<bool>(QWidget* over)> signIn;
    // The glossary: shows the terms and saves changes itself.
    std::function<QCoro::Task<>(QWidget* over, QStringList terms)> glossary;
    std::function<QCoro::Task<>(QWidget* over)> privacy;
    // The daily reminder to record a note to self.
    std::function<QCoro::Task<>(toolkit::Page* settings)> dailyReminder;

    static SettingsSheets defaults();
};

// The settings: account, language, glossary, switches, reminders, PDF text size and letterhead, data export,
// sign-out and account deletion. The state (settings_screen_state.h) holds the data and does the work; this page
// draws it and asks the user first where a sheet or a dialog is needed.
class SettingsScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr, SettingsHooks hooks = SettingsHooks::defaults(),
                            SettingsSheets sheets = SettingsSheets::defaults());
    ~SettingsScreen() override;

    SettingsScreenState* state() const { return state_; }
    // A tile by its name ("account", "language", "glossary", "people", "processing", "chatBubbles", "tasks",
    // "reminders", "reminderTime", "dailyReminder", "emailMinutes", "textSize", "letterhead", "autoDelete",
    // "localOnly", "privacy", "export"); none when it is not shown.
    SettingsTile* tile(const QString& name) const;
    // The account tile's menu (sign out, delete account); none while the tile offers sign-in.
    QMenu* accountMenu() const { return accountMenu_; }

    // ---- what the tiles open; each asks, then hands the answer to the state ----
    QCoro::Task<> pickLanguage();
    QCoro::Task<> pickFontSize();
    QCoro::Task<> pickReminderLead();
    QCoro::Task<> confirmDeleteAccount();
    QCoro::Task<> switchLocalOnly(bool on);
    QCoro::Task<> openGlossary();
    QCoro::Task<> signIn();
    QCoro::Task<> letterheadSheet();

private:
    void build();
    void redraw();
    void showTile(const QString& name, bool shown);
    SettingsTile* addTile(QVBoxLayout* card, const QString& name, QWidget* leading, SettingsTile::End end);
    QVBoxLayout* addGroup(QVBoxLayout* column, const QString& title);

    SettingsScreenState* state_;
    SettingsSheets sheets_;
    QHash<QString, SettingsTile*> tiles_;
    QMenu* accountMenu_ = nullptr;
    QWidget* exportLeading_ = nullptr;
};

namespace settings_screen {

// A tile's leading icon, drawn in the colours of the theme of the moment.
QWidget* tileIcon(const QIcon& icon);

// The question before a file of that name in Downloads is replaced; true to replace it, false also when there
// is no screen to ask over.
QCoro::Task<bool> confirmReplace(QWidget* over, QString fileName);

} // namespace settings_screen

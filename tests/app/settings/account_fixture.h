#pragma once

#include "support/shell_fixture.h"

#include "app/home/home_screen_state.h"
#include "app/settings/settings_screen.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace settingstest {

// The real app signed in, with settings opened over home to end the account from its menu.
class AccountShellTest : public shelltest::ShellTest
{
protected:
    // Opens settings over the home screen that shows.
    void openSettings()
    {
        ASSERT_TRUE(waitForHome());
        detach(home()->state()->pushScreen(screens().settings(), true));
        ASSERT_TRUE(test::spinUntil([&] { return settings() && settings()->isVisible(); }));
        ASSERT_TRUE(test::spinUntil([&] { return settings()->accountMenu()->isEnabled(); }));
    }
    SettingsScreen* settings() const { return view ? view->findChild<SettingsScreen*>() : nullptr; }
    // Picks an entry of the account menu: "signout" or "delete".
    void choose(const char* action)
    {
        for (QAction* a : settings()->accountMenu()->actions())
            if (a->data().toString() == QLatin1String(action))
                a->trigger();
    }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : view->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    }
    // Confirms the deletion in its dialog.
    void confirmDeletion()
    {
        choose("delete");
        ASSERT_TRUE(test::spinUntil([&] { return button(l10n().delete_()) != nullptr; }));
        button(l10n().delete_())->click();
    }
    // Signs in at the sign-in gate with the code the backend sent.
    void signInWithCode(const QString& email, const std::function<QString()>& code)
    {
        ASSERT_TRUE(waitForGate());
        type(methods()->emailField(), email);
        click(methods()->sendButton());
        ASSERT_TRUE(test::spinUntil([&] { return methods()->codeSent(); }));
        type(methods()->codeField(), code());
        click(methods()->verifyButton());
        ASSERT_TRUE(waitForHome());
    }
};

} // namespace settingstest

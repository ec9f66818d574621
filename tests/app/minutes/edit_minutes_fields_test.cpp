// The minutes editor's text fields stay as tall as their text through typing and through the window changing
// width, including a return to a width the page was laid out at before the typing.
#include "app/minutes/edit_minutes_screen.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "toolkit/navigator.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class EditMinutesFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        SecureStore::setInstance(std::make_shared<MemorySecureStore>());
        toolkit::timings().animate = false;
    }
    void TearDown() override
    {
        Preferences::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
};

TEST_F(EditMinutesFields, aFieldTypedIntoAtOneWidthIsWholeAtAnotherItWasLaidOutAtBefore)
{
    const Json minutes = {{"summary", "Short."},
                          {"key_points", {"Budget looks tight", "Hiring waits", "Pricing page confused people"}},
                          {"decisions", {"Ship after QA"}},
                          {"action_items", Json::array()}};
    QWidget window;
    window.resize(1400, 900);
    auto* layout = new QVBoxLayout(&window);
    auto* nav = new toolkit::Navigator(&window);
    layout->addWidget(nav);
    auto* editor = new EditMinutesScreen(QStringLiteral("m1"), minutes);
    auto shown = nav->push(editor);
    window.show();
    settle();
    // Laid out narrow once, then wide again: the page knows each field's height at both widths.
    window.resize(320, 900);
    settle();
    window.resize(1400, 900);
    settle();

    auto* field = editor->findChild<QTextEdit*>(QStringLiteral("keyPoint:1"));
    ASSERT_TRUE(field);
    const int wideHeight = field->height();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    // Enough to wrap at the narrow width, not at the wide one.
    QTest::keyClicks(field, QStringLiteral(" until the budget for the next quarter is known"));
    settle();
    EXPECT_EQ(field->height(), wideHeight);

    window.resize(320, 900);
    settle();
    for (QTextEdit* f : editor->findChildren<QTextEdit*>()) {
        SCOPED_TRACE(f->objectName().toStdString());
        EXPECT_EQ(f->document()->textWidth(), f->viewport()->width());
        EXPECT_GE(f->viewport()->height(), int(f->document()->size().height()));
    }
}

} // namespace

// test-env: xvfb
// The app's dialogs and its snackbars over sheets, drawn by a real X server in the window's usual 460 by 900, in
// English, German and Arabic, light and dark: an alert shows its title, body and buttons whole, with no scroll
// bar inside; a one-field dialog's field shows its hint or its text whole; a snackbar shown while a sheet is open
// stands above the sheet, clear of its controls. The pictures are kept (look.h) as dialog-<name>-<look>.png and
// snackbar-over-sheet-<look>.png.
#include "support/look.h"
#include "support/screen_window.h"
#include "support/wait.h"

#include "app/people/people_ui.h"
#include "app/settings/letterhead_sheet.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Look
{
    const char* tag;
    bool dark;
    const char* suffix;
};
const Look kLooks[] = {{"en", false, "light"}, {"en", true, "dark"}, {"de", false, "de"}, {"ar", false, "ar"},
                       {"ar", true, "ar-dark"}};

class DialogsLook : public ::testing::Test
{
protected:
    ~DialogsLook() override { window.reset(); }

    void use(const Look& look)
    {
        window.reset();
        looktest::useTheme(look.dark);
        t = looktest::useLanguage(QString::fromLatin1(look.tag));
        window = std::make_unique<screentest::ScreenWindow>(new toolkit::Page);
        window->window->resize(460, 900);
        looktest::settle();
    }
    toolkit::LayerManager* layers() const { return window->layers(); }
    toolkit::Layer* top() const { return layers()->topLayer(); }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            looktest::settle();
    }

    // The dialog on top: every text and button whole and readable, and nothing of it behind a scroll bar.
    void expectWhole(const QString& picture)
    {
        ASSERT_TRUE(top());
        settle();
        auto* scroller = top()->findChild<QScrollArea*>(QStringLiteral("toolkitOverlayScroll"));
        ASSERT_TRUE(scroller);
        EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
        EXPECT_LE(top()->content()->height(), scroller->viewport()->height());
        const QColor panel = toolkit::Theme::current().colors().surfaceContainerHigh;
        looktest::expectWholeAndReadable(window->window.get(), top()->content(), panel);
        for (QLineEdit* field : top()->findChildren<QLineEdit*>()) {
            // What the field shows, its text or else its hint, fits in the room it has for text.
            const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
            SCOPED_TRACE(shown.toStdString());
            QStyleOptionFrame option;
            option.initFrom(field);
            option.rect = field->rect();
            option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
            const QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
            EXPECT_LE(field->fontMetrics().horizontalAdvance(shown) + 4, room.width());
        }
        looktest::picture(window->window.get(), picture);
        top()->dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return !top(); }));
        gone();
    }
    // The layers closed have gone from the window, so the next picture shows only what is open.
    void gone()
    {
        EXPECT_TRUE(test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window->window->findChildren<toolkit::Layer*>().isEmpty();
        }));
    }

    std::unique_ptr<screentest::ScreenWindow> window;
    std::shared_ptr<const AppLocalizations> t;
    looktest::Restore restore;
};

TEST_F(DialogsLook, AlertsShowTheirButtonsWhole)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        use(look);
        struct Alert
        {
            const char* name;
            QString title, body;
            toolkit::Button::Variant main;
        };
        const Alert alerts[] = {
            {"delete-recording", t->deleteRecordingTitle(), t->deleteRecordingBody(), toolkit::Button::Variant::Filled},
            {"delete-account", t->deleteAccountTitle(), t->deleteAccountBody(), toolkit::Button::Variant::Danger},
        };
        for (const Alert& alert : alerts) {
            SCOPED_TRACE(alert.name);
            toolkit::AlertSpec spec;
            spec.title = alert.title;
            spec.body = alert.body;
            spec.actions = {{t->cancel(), false}, {t->delete_(), true, alert.main}};
            QCoro::Task<QVariant> answer = layers()->alert(spec);
            expectWhole(QStringLiteral("dialog-%1-%2.png").arg(QString::fromLatin1(alert.name), QString::fromLatin1(look.suffix)));
        }
    }
}

TEST_F(DialogsLook, OneFieldDialogsShowTheirHintWhole)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        use(look);
        auto person = std::make_shared<Json>(Json{{"id", "p1"}, {"name", "Priya Raghunathan"}});
        {
            SCOPED_TRACE("email");
            QCoro::Task<bool> asked = people_ui::editPersonEmail(window->window.get(), person);
            expectWhole(QStringLiteral("dialog-email-%1.png").arg(QString::fromLatin1(look.suffix)));
        }
        {
            SCOPED_TRACE("fix name");
            QCoro::Task<bool> asked = people_ui::fixPersonName(window->window.get(), person);
            expectWhole(QStringLiteral("dialog-fix-name-%1.png").arg(QString::fromLatin1(look.suffix)));
        }
        {
            SCOPED_TRACE("company");
            auto asked = letterhead_sheet::askText(window->window.get(), t->companyName(), QStringLiteral("Velmora Labs"), {});
            expectWhole(QStringLiteral("dialog-company-%1.png").arg(QString::fromLatin1(look.suffix)));
        }
        {
            SCOPED_TRACE("footer line");
            auto asked = letterhead_sheet::askText(window->window.get(), t->pdfFooterLineTitle(), {}, t->brandFooterHint());
            expectWhole(QStringLiteral("dialog-footer-line-%1.png").arg(QString::fromLatin1(look.suffix)));
        }
        {
            SCOPED_TRACE("team name");
            auto* form = new toolkit::TextFieldForm(t->newTeamTitle(), {}, t->newTeamHint(), t->cancel(), t->createAction());
            QCoro::Task<QVariant> asked = layers()->showDialog(form);
            expectWhole(QStringLiteral("dialog-team-name-%1.png").arg(QString::fromLatin1(look.suffix)));
        }
    }
}

TEST_F(DialogsLook, ASnackbarStandsAboveAnOpenSheet)
{
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.suffix);
        use(look);
        // A sheet that ends in its controls, as the glossary's field and Add button do.
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(24, 8, 24, 24);
        column->addWidget(toolkit::makeLabel(t->glossaryTitle(), toolkit::TextStyle::TitleLarge));
        auto* field = new QLineEdit;
        field->setPlaceholderText(t->glossaryTitle());
        column->addWidget(field);
        auto* add = new toolkit::Button(toolkit::Button::Variant::Filled, t->save());
        column->addWidget(add);
        QCoro::Task<QVariant> sheet = layers()->showSheet(content);
        settle();
        toolkit::SnackbarSpec message;
        message.text = t->couldNotSaveTryAgain();
        layers()->snackbars().show(message);
        settle();
        toolkit::Snackbar* bar = layers()->snackbars().current();
        ASSERT_TRUE(bar);
        const QRect panel = top()->panel()->geometry();
        EXPECT_LE(bar->geometry().bottom(), panel.top());
        for (QWidget* control : std::initializer_list<QWidget*>{field, add})
            EXPECT_FALSE(bar->geometry().intersects(QRect(control->mapTo(window->window.get(), QPoint()), control->size())));
        looktest::picture(window->window.get(), QStringLiteral("snackbar-over-sheet-%1.png").arg(QString::fromLatin1(look.suffix)));
        // The sheet gone, the snackbar goes back to the window's bottom.
        top()->dismiss();
        ASSERT_TRUE(test::spinUntil([&] { return !top(); }));
        settle();
        gone();
        EXPECT_GT(bar->geometry().bottom(), window->window->height() - 40);
        layers()->snackbars().clear();
    }
}

} // namespace

#pragma once

#include "app/common/app_l10n.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/l10n/l10n.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

// What the look tests check of a screen in a real window, and the pictures they keep: in
// TESSALINE_SCREENSHOT_DIR when set (docs/screenshots), else in the test's own folder.
namespace looktest {

// One language of each group of translations, the right-to-left ones among them, and the longest words: the
// look tests show their screens in each, so a text that a language makes longer is seen cut off.
inline constexpr const char* kLanguages[] = {"ar", "de", "he", "ja", "pl", "ru", "ta", "ur", "zh_Hant"};

// Draws what follows in the app's colours from its seed, light or dark.
inline void useTheme(bool dark)
{
    toolkit::Theme(QColor::fromRgb(toolkit::Theme::kSeed), dark).apply(*qApp);
}

// Shows what follows in the language: the app's texts, Qt's own and the language's direction. Answers the catalogue.
inline std::shared_ptr<const AppLocalizations> useLanguage(const QString& tag)
{
    std::shared_ptr<const AppLocalizations> catalogue = app_localizations::lookupAppLocalizations(l10n::Locale::fromName(tag));
    app_l10n::set(catalogue);
    l10n::applyToApplication(*catalogue);
    return catalogue;
}

// What a look test changes of the application, put back as the test ends: the light theme, no catalogue, left to
// right. A member of the test's fixture.
struct Restore
{
    Restore() { useTheme(false); }
    ~Restore()
    {
        useTheme(false);
        app_l10n::set(nullptr);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;
};

// Delivers the layout requests a change posted, so a picture shows the screen as laid out anew.
inline void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// Keeps a picture of the window (460 by 900) under the file name.
inline void picture(QWidget* window, const QString& fileName)
{
    const QString dir = qEnvironmentVariable("TESSALINE_SCREENSHOT_DIR", QDir::temp().filePath(QStringLiteral("shots")));
    QDir().mkpath(dir);
    const QPixmap shot = window->grab();
    EXPECT_EQ(shot.size(), QSize(460, 900) * shot.devicePixelRatio());
    EXPECT_TRUE(shot.save(QDir(dir).filePath(fileName)));
}

// The leftmost and rightmost columns in which the widget, drawn on white, leaves ink (darker than light grey);
// left is greater than right when it draws nothing.
inline std::pair<int, int> inkColumns(QWidget* widget)
{
    QImage drawn(widget->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    widget->render(&drawn);
    int left = drawn.width(), right = -1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qGray(drawn.pixel(x, y)) < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// No box between the widget and the window cuts it off (a scroll area's viewport may: that is scrolling).
inline bool notCutByItsRows(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* box = widget->parentWidget(); box && box != window; box = box->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(box->parentWidget()))
            return true;
        if (!box->rect().contains(QRect(widget->mapTo(box, QPoint()), widget->size())))
            return false;
    }
    return true;
}

// Every text of the screen shows whole (inside the window, as tall and as wide as it needs) and readable on the
// background it stands on; every button shows whole, with no "&" turned into a shortcut mark.
inline void expectWholeAndReadable(QWidget* window, QWidget* screen, const QColor& background)
{
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect inWindow(label->mapTo(window, QPoint()), label->size());
        EXPECT_TRUE(window->rect().contains(inWindow));
        EXPECT_TRUE(notCutByItsRows(label, window));
        if (label->wordWrap())
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        else
            EXPECT_GE(label->width(), label->sizeHint().width());
        const QColor text = label->palette().color(label->foregroundRole());
        EXPECT_GE(toolkit::Theme::contrast(text, background), 3.0);
    }
    for (QPushButton* button : screen->findChildren<QPushButton*>()) {
        if (!button->isVisible())
            continue;
        SCOPED_TRACE(button->text().toStdString());
        const QRect inWindow(button->mapTo(window, QPoint()), button->size());
        EXPECT_TRUE(window->rect().contains(inWindow));
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->height(), button->minimumSizeHint().height());
        QString label = button->text();
        EXPECT_FALSE(label.remove(QStringLiteral("&&")).contains(QLatin1Char('&')));
    }
}

} // namespace looktest

#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace toolkit {
class Page;
}

// What a screen's state asks of the page that shows it: the screens it opens over itself and the system's
// sheets. The state holds no widget; its page supplies this (PageHost), and tests supply one that records
// what was asked.
class ScreenHost
{
public:
    virtual ~ScreenHost() = default;

    // Whether the screen is still shown. Work that resumes after a wait does nothing more when it is not.
    virtual bool shown() const = 0;
    // Pushes the page over the screen and completes with the result it closed with; an invalid result, with
    // the page deleted unshown, when the screen is no longer shown.
    virtual QCoro::Task<QVariant> push(toolkit::Page* page) = 0;
    // Pushes the page over whatever is shown, without waiting for it to close.
    virtual void open(toolkit::Page* page) = 0;
    // Every screen above home closes, with every sheet and dialog of the window.
    virtual void closeAboveHome() = 0;
    // The share sheet with the files; completes when the user is done with it.
    virtual QCoro::Task<> shareFiles(QStringList files, QString subject) = 0;
};

#pragma once

#include "app/recording/recording_activity.h"
#include "app/common/screen_host.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

class AppLocalizations;
struct ProcessingOptions;

// What the home screen asks of its page besides pushing screens: the first frame, and the sheets and dialogs
// of its imports and links. The page supplies it (HomePageHost); tests supply one that records.
class HomeScreenHost : public ScreenHost
{
public:
    // Completes once the page has been painted for the first time (or could not be).
    virtual QCoro::Task<> afterFirstPaint() = 0;
    // The processing options of an import run: the remembered ones, or the user's answer to the sheet.
    virtual QCoro::Task<ProcessingOptions> askProcessingOptions(std::shared_ptr<const AppLocalizations> l10n) = 0;
    // A question with two answers; true for `accept`, false for `dismiss` or when it was closed.
    virtual QCoro::Task<bool> confirm(QString title, QString body, QString dismiss, QString accept) = 0;
    // The files the user picks in the system's dialog (the patterns as a file dialog takes them); none when
    // cancelled. Throws FileDialogUnavailable when there is no dialog.
    virtual QCoro::Task<QStringList> chooseFiles(QString title, QString patterns) = 0;
};

// What the home screen lends to the routes, imports and drafts it hosts: whether it is shown, its page's side,
// its catalogue, its messages, its silent reload and the state of the recording screen; the screens they open
// come from the screen factory. The home screen implements it and owns the router, the imports and the drafts,
// so it outlives them.
class HomeHost
{
public:
    virtual ~HomeHost() = default;

    // Whether the home screen is shown (its pages are on the navigator above it). Work that resumes after a
    // wait does nothing more when it is not.
    virtual bool homeShown() const = 0;
    // The page's side: the screens pushed over home and the sheets shown over it.
    virtual HomeScreenHost& screen() const = 0;
    // The catalogue the home screen speaks.
    virtual std::shared_ptr<const AppLocalizations> l10n() const = 0;
    // A silent load of the home screen; completes when it has been applied or has failed.
    virtual QCoro::Task<> silentLoad() = 0;
    // A snackbar over home, shown after the ones waiting; hideMessage takes away the one shown now.
    virtual void showMessage(const QString& text, int durationMs = 4000) = 0;
    virtual void hideMessage() = 0;
    // Whether a recording screen is open (from its start sequence until it closes).
    virtual bool recordingActive() const { return recording_activity::active(); }

    // Pushes the page over whatever is shown, without waiting for it to close. The page is deleted when home
    // has gone.
    void showOnTop(toolkit::Page* page);
};

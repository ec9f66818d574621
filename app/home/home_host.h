#pragma once

#include "app/recording/processing_options.h"
#include "app/recording/recording_activity.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class AppLocalizations;

namespace toolkit {
class Page;
}

// What the home screen lends to the routes, imports and drafts it hosts: itself, its catalogue, its silent
// reload and the state of the recording screen; the screens they open come from the screen factory. The home
// screen implements it and owns the router, the imports and the drafts, so it outlives them.
class HomeHost
{
public:
    virtual ~HomeHost() = default;

    // The home page while the home screen is shown (its pages are on the navigator above it); none once it has
    // gone. Work that resumes after a wait does nothing more when this is none.
    virtual toolkit::Page* homePage() const = 0;
    // The catalogue the home screen speaks.
    virtual std::shared_ptr<const AppLocalizations> l10n() const = 0;
    // A silent load of the home screen; completes when it has been applied or has failed.
    virtual QCoro::Task<> silentLoad() = 0;

    // The processing options of an import run: the remembered ones, or the user's answer to the sheet.
    virtual QCoro::Task<ProcessingOptions> askProcessingOptions() = 0;
    // Whether a recording screen is open (from its start sequence until it closes).
    virtual bool recordingActive() const { return recording_activity::active(); }

    // Pushes the page on the navigator of the home page, over whatever is shown, without waiting for it to
    // close. The page is deleted when home has gone.
    void showOnTop(toolkit::Page* page);
};

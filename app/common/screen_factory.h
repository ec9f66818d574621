#pragma once

#include "app/common/recording_args.h"
#include "platform/json.h"

#include <QString>

#include <memory>
#include <optional>

namespace toolkit {
class Page;
}

// The shape of a screen (home/home_screen_state.h and home/home_screen.h are the model):
// - <Name>ScreenState, a QObject in <name>_screen_state.h that includes no widget header: the screen's data as
//   fields, its actions as coroutines (QCoro::Task<>) that take what the user chose as arguments, and a
//   changed() signal after every change worth showing. It never calls its page, and it never builds a sheet
//   or a dialog; what it must ask on its own (a question after a load) goes through a hook the page supplies.
// - <Name>Screen, the toolkit::Page in <name>_screen.h: makes the state, builds the widgets, draws them from the
//   state's fields whenever changed() fires, and turns clicks into the state's actions, asking first where a
//   sheet or a dialog is needed.
// - Lists are a model that answers roles from the state and a delegate that paints those roles only.
// - Rules without widgets or state (formatting, ordering, choosing) are free functions in a namespace named
//   after their file, tested without a screen. Sizes come from the theme's metrics and type scale.
// - A screen opens another only through screens() below.
//
// Where the app's screens are made. A screen that opens another asks this factory for it instead of naming its
// class, so screens do not include each other and tests put a factory of their own in its place to see what
// was opened. Every call makes a new page for one push; the navigator that shows it owns it.
class ScreenFactory
{
public:
    virtual ~ScreenFactory() = default;

    // The factory in use; the real one unless a test replaced it.
    static ScreenFactory& instance();
    // Replaces it; null brings the real one back.
    static void setInstance(std::shared_ptr<ScreenFactory> factory);

    virtual toolkit::Page* recording(RecordingScreenArgs args = {});
    virtual toolkit::Page* detail(const QString& meetingId, std::optional<Json> focusTask = std::nullopt);
    virtual toolkit::Page* localDetail(Json meeting);
    // The minutes editor; leaves with the saved minutes (their JSON text), without a result when not saved.
    virtual toolkit::Page* editMinutes(const QString& meetingId, Json minutes);
    virtual toolkit::Page* search();
    virtual toolkit::Page* ask();
    virtual toolkit::Page* tasks();
    virtual toolkit::Page* self();
    virtual toolkit::Page* people();
    // One person's page; `name` is the title until the person has loaded.
    virtual toolkit::Page* person(const QString& personId, std::optional<QString> name = std::nullopt);
    virtual toolkit::Page* teams();
    virtual toolkit::Page* teamDetail(const QString& teamId);
    // A meeting shared into a team, read-only; at the transcript segment of `focusTask` {idx, task} when given.
    virtual toolkit::Page* teamMeeting(const QString& teamId, const QString& meetingId,
                                       std::optional<Json> focusTask = std::nullopt);
    virtual toolkit::Page* stats();
    virtual toolkit::Page* settings();
};

// The factory in use.
inline ScreenFactory& screens()
{
    return ScreenFactory::instance();
}

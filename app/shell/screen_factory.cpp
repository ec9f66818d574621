#include "app/common/screen_factory.h"

#include "app/ask/ask_screen.h"
#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_screen.h"
#include "app/detail/local_detail_screen.h"
#include "app/minutes/edit_minutes_screen.h"
#include "app/people/people_screen.h"
#include "app/people/person_screen.h"
#include "app/people/team_meeting_screen.h"
#include "app/people/team_detail_screen.h"
#include "app/people/teams_screen.h"
#include "app/recording/recording_screen.h"
#include "app/search/search_screen.h"
#include "app/self/self_screen.h"
#include "app/settings/settings_screen.h"
#include "app/settings/stats_screen.h"
#include "app/common/app_l10n.h"
#include "app/tasks/tasks_screen.h"
#include "platform/replaceable.h"

namespace {

using Slot = Replaceable<ScreenFactory, ScreenFactory>;

} // namespace

ScreenFactory& ScreenFactory::instance()
{
    return Slot::get();
}

void ScreenFactory::setInstance(std::shared_ptr<ScreenFactory> factory)
{
    Slot::set(std::move(factory));
}

toolkit::Page* ScreenFactory::recording(RecordingScreenArgs args)
{
    return new RecordingScreen(std::move(args));
}

toolkit::Page* ScreenFactory::detail(const QString& meetingId, std::optional<Json> focusTask)
{
    return new DetailScreen(meetingId, std::move(focusTask), nullptr, {}, audio_player_bar::programPlayers());
}

toolkit::Page* ScreenFactory::localDetail(Json meeting)
{
    return new LocalDetailScreen(std::move(meeting));
}

toolkit::Page* ScreenFactory::editMinutes(const QString& meetingId, Json minutes)
{
    return new EditMinutesScreen(meetingId, std::move(minutes));
}

toolkit::Page* ScreenFactory::search()
{
    // A hit opens the meeting through whichever factory is in use then.
    return new SearchScreen(app_l10n::shared(), [](const QString& id) { return screens().detail(id); });
}

toolkit::Page* ScreenFactory::ask()
{
    return new AskScreen;
}

toolkit::Page* ScreenFactory::tasks()
{
    return new TasksScreen;
}

toolkit::Page* ScreenFactory::self()
{
    return new SelfScreen;
}

toolkit::Page* ScreenFactory::people()
{
    return new PeopleScreen;
}

toolkit::Page* ScreenFactory::person(const QString& personId, std::optional<QString> name)
{
    return new PersonScreen(personId, std::move(name));
}

toolkit::Page* ScreenFactory::teams()
{
    return new TeamsScreen;
}

toolkit::Page* ScreenFactory::teamDetail(const QString& teamId)
{
    return new TeamDetailScreen(teamId);
}

toolkit::Page* ScreenFactory::teamMeeting(const QString& teamId, const QString& meetingId, std::optional<Json> focusTask)
{
    return new TeamMeetingScreen(teamId, meetingId, std::move(focusTask));
}

toolkit::Page* ScreenFactory::stats()
{
    return new StatsScreen;
}

toolkit::Page* ScreenFactory::settings()
{
    return new SettingsScreen;
}

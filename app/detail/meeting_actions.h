#pragma once

// The app-bar actions of a meeting's page that open their own sheets and screens: asking the meeting, editing
// the minutes, fixing a misheard term and another language. Registered once at start, before a page opens.
namespace meeting_actions {

void install();

} // namespace meeting_actions

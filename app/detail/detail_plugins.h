#pragma once

#include <QCoroTask>

#include <functional>

class DetailScreen;
class QWidget;

// What the features built on a meeting's page add to it: the transcript tab, the playback bar, the
// participants row and the app-bar actions that open their own sheets and screens. Each stays empty until its
// feature registers it (at start, before any page opens); the page leaves out what has none: such an app-bar
// action and such a minutes button are hidden, there is no playback bar and no participants row, and the
// transcript tab shows the segments as plain text. A plug-in reaches the page's state through
// DetailScreen::state() and follows its changed() signal itself.
struct DetailPlugins
{
    using MakeWidget = std::function<QWidget*(DetailScreen& page)>;
    using Action = std::function<QCoro::Task<>(DetailScreen& page)>;

    // Made once per page.
    MakeWidget transcriptTab;
    // Made once per page; kept across redraws of the minutes.
    MakeWidget participantsRow;
    // Made when the meeting shows with its audio; taken away when the audio goes.
    MakeWidget playbackBar;

    Action ask;      // "Ask this meeting"
    Action edit;     // the minutes editor
    Action fixTerm;  // fixing a misheard term
    Action language; // another language
    Action share;    // the share sheet
    Action sharePdf; // the minutes as PDF (also a button under the minutes)
    Action shareMd;  // the transcript as Markdown (also a button under the minutes)
};

// The plug-ins in use; features fill them in, tests replace single ones and restore them.
DetailPlugins& detailPlugins();

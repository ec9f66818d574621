#pragma once

#include "app/minutes/edit_minutes.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace toolkit {
class Completion;
}

// The minutes editor's data and its save, without widgets: the draft the page edits in place and the call that
// stores it. It never calls its page.
class EditMinutesScreenState final : public QObject
{
    Q_OBJECT
public:
    EditMinutesScreenState(QString meetingId, const Json& minutes, QObject* parent = nullptr);

    const QString meetingId;
    // Filled once from the minutes the page opened with; the page writes what is typed into it.
    edit_minutes::Draft draft;
    bool saving = false;

    // Stores the draft as the meeting's minutes, and again what was typed while the backend had them, until it
    // holds the draft; then saved() with the minutes the backend now holds (the page then closes and saving
    // stays set), on failure a message and the draft as it was.
    QCoro::Task<> save();
    void dispose();

    // Done once the editor is through with the minutes: with the JSON text of the minutes the backend holds when a
    // save was taken (also one answered after the page had gone), with nothing when none was. Made with the state,
    // so whoever opens the page can hold it beyond the page.
    std::shared_ptr<toolkit::Completion> outcome() const { return outcome_; }

signals:
    void changed();
    void saved(const Json& minutes);
    void message(const QString& text);

private:
    bool mounted_ = true;
    std::shared_ptr<toolkit::Completion> outcome_;
    // The JSON text of the minutes the backend last took from this editor, while it stays open after a later
    // save of what was typed meanwhile failed.
    QVariant taken_;
};

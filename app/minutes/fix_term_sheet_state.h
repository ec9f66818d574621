#pragma once

#include "app/minutes/fix_term.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace toolkit {
class Completion;
}

// What the fix-term sheet holds and does, without widgets: the two texts as typed, what the backend found, the
// ticks, and the requests. It never calls its sheet; the sheet follows changed() and closes on finished().
class FixTermSheetState final : public QObject
{
    Q_OBJECT
public:
    explicit FixTermSheetState(QString meetingId, QObject* parent = nullptr);

    const QString meetingId;
    // The fields' texts as typed.
    QString correct;
    QString misheard;
    fix_term::Model model;

    fix_term::MainButton mainButton() const { return fix_term::mainButton(model, misheard); }
    bool mainButtonEnabled() const { return fix_term::mainButtonEnabled(model, misheard); }
    // What the main button does now.
    QCoro::Task<> press();
    // Replaces the typed misheard text, or asks for likely mishearings when none is typed.
    QCoro::Task<> go();
    // Replaces every ticked variant, one after the other.
    QCoro::Task<> applySelected();
    void tick(const QString& text, bool ticked);
    // The sheet has gone: answers still on their way change nothing here, but the places they replaced count.
    void dispose();
    // Done once the sheet has gone and no request is on its way any more, with the number of places the sheet's
    // requests replaced in all (also one answered after the sheet had gone). Made with the state, so whoever
    // opens the sheet can hold it beyond the sheet.
    std::shared_ptr<toolkit::Completion> replacedInAll() const { return settled_; }

signals:
    void changed();
    // Close the sheet: this many places were replaced.
    void finished(int replaced);
    // A request replaced this many places, also one of a round that failed later on.
    void replaced(int places);

private:
    // Counts the places a request replaced, whether or not the sheet is still there.
    static void count(int& total, int places);

    bool mounted_ = true;
    // A request is waiting for its answer.
    bool onItsWay_ = false;
    std::shared_ptr<int> places_;
    std::shared_ptr<toolkit::Completion> settled_;
};

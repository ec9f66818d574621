#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>

namespace toolkit {
class Completion;
}

// The glossary sheet's list and its saves, without widgets. Every change shows at once and is saved as the whole
// list; saves go out one after the other, so an older list can never reach the backend after a newer one.
class GlossarySheetState final : public QObject
{
    Q_OBJECT
public:
    explicit GlossarySheetState(QStringList terms, QObject* parent = nullptr);

    // The list shown: the last one set (a change at once, then the backend's list, or after a failure the list it
    // held last).
    QStringList terms;

    // Adds the typed text when it may join the list; answers false after a message said why not (the field keeps
    // its text then).
    QCoro::Task<bool> add(QString text);
    // Takes the term's first occurrence out.
    QCoro::Task<> remove(QString term);
    QCoro::Task<> save(QStringList next);
    // Saves still on their way reach the backend but change nothing here.
    void dispose() { mounted_ = false; }
    // Done once the save sent last (and with it every one before) has its answer; none before the first save.
    std::shared_ptr<toolkit::Completion> lastSave() const { return lastSave_; }

signals:
    void changed();
    void message(const QString& text);

private:
    bool mounted_ = true;
    quint64 latest_ = 0;
    // The list the backend answered with last (the opening list before any answer): a failed save falls back
    // to it, since the list shown before that save may hold a change whose own save failed.
    QStringList stored_;
    // Done when the save sent last has its answer.
    std::shared_ptr<toolkit::Completion> lastSave_;
};

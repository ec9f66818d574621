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

    // The list shown: the last one set (a change at once, then the backend's list or the one before again).
    QStringList terms;

    // Adds the typed text when it may join the list; answers false after a message said why not (the field keeps
    // its text then).
    QCoro::Task<bool> add(QString text);
    // Takes the term's first occurrence out.
    QCoro::Task<> remove(QString term);
    QCoro::Task<> save(QStringList next, QStringList previous);
    // Saves still on their way reach the backend but change nothing here.
    void dispose() { mounted_ = false; }

signals:
    void changed();
    void message(const QString& text);

private:
    bool mounted_ = true;
    quint64 latest_ = 0;
    // Done when the save sent last has its answer.
    std::shared_ptr<toolkit::Completion> lastSave_;
};

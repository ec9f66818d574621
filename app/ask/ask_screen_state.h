#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

// One answered question of the page: the question as sent, the answer (empty when the reply has none) and the
// sources it rests on, each a map with `meeting_id`, `title`, `started_at` and `quote`.
struct QA
{
    QString question;
    QString answer;
    std::vector<Json> sources;
};

// The question over all meetings, without widgets: the answers of this visit, newest first, and whether a
// question is with the backend. Answers live as long as the page.
class AskScreenState final : public QObject
{
    Q_OBJECT
public:
    explicit AskScreenState(QObject* parent = nullptr);

    std::vector<QA> answers;
    bool busy = false;

    // Sends the question; answers true when it was answered (the page then clears its field). Too short, or
    // while another question runs: nothing. Too long, or a failure: a message, and the field keeps it.
    QCoro::Task<bool> ask(QString text);
    void dispose() { mounted_ = false; }

signals:
    void changed();
    void message(const QString& text);

private:
    bool mounted_ = true;
};

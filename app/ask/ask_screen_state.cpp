#include "app/ask/ask_screen_state.h"

#include "app/ask/ask_rules.h"
#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/app_l10n.h"

#include "app/l10n/gen/app_localizations.h"

#include <QPointer>

AskScreenState::AskScreenState(QObject* parent) : QObject(parent)
{
}

QCoro::Task<bool> AskScreenState::ask(QString text)
{
    QPointer self(this);
    switch (ask_rules::acrossMeetings(text, busy)) {
    case ask_rules::Ask::Ignore:
        co_return false;
    case ask_rules::Ask::TooLong:
        emit message(app_l10n::current().keepQuestionUnder500());
        co_return false;
    case ask_rules::Ask::Send:
        break;
    }
    const QString question = text.trimmed();
    busy = true;
    emit changed();
    std::optional<Json> reply;
    QString failure;
    try {
        reply = co_await Api::instance().ask(question);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    // A page closed meanwhile drops the reply.
    if (!self || !mounted_)
        co_return false;
    busy = false;
    if (!reply) {
        emit changed();
        emit message(failure);
        co_return false;
    }
    QA qa{question, meeting_record::text(*reply, "answer"), {}};
    for (const Json& source : meeting_record::list(*reply, "sources"))
        qa.sources.push_back(source.is_object() ? source : Json::object());
    answers.insert(answers.begin(), std::move(qa));
    emit changed();
    co_return true;
}

/*
 * Applies glossary changes to the shown list at once and sends them to the backend in order. add()
 * and remove() build the next list and pass it to save(), where each save waits for the one before
 * it through lastSave_.
 */
#include "app/minutes/glossary_sheet_state.h"

#include "app/backend/api.h"
#include "app/minutes/glossary.h"
#include "platform/async.h"

#include "toolkit/completion.h"

#include <QPointer>

GlossarySheetState::GlossarySheetState(QStringList terms, QObject* parent)
    : QObject(parent), terms(std::move(terms)), stored_(this->terms)
{
}

QCoro::Task<bool> GlossarySheetState::add(QString text)
{
    if (const std::optional<QString> error = glossary::glossaryAddError(terms, text)) {
        emit message(*error);
        co_return false;
    }
    // Not awaited: true means that the term was accepted, not that it is saved.
    detach(save(glossary::withTerm(terms, text)));
    co_return true;
}

QCoro::Task<> GlossarySheetState::remove(QString term)
{
    QStringList next = glossary::withoutTerm(terms, term);
    co_await save(std::move(next));
}

QCoro::Task<> GlossarySheetState::save(QStringList next)
{
    QPointer self(this);
    terms = next;
    emit changed();
    // With saves 1 and 2 under way, the answer to 1 finds latest_ at 2 and updates only stored_.
    const quint64 ticket = ++latest_;
    const std::shared_ptr<toolkit::Completion> before = lastSave_;
    const std::shared_ptr<toolkit::Completion> mine = toolkit::Completion::create();
    lastSave_ = mine;
    if (before)
        co_await before->wait();
    std::optional<QStringList> stored;
    QString failure;
    try {
        stored = co_await Api::instance().setGlossary(next);
    } catch (...) {
        failure = api::friendlyError(std::current_exception());
    }
    // Completed after a failure and without the object too, or the next save would never start.
    mine->complete({});
    if (self && stored)
        stored_ = *stored;
    // A later change shows already and is saved after this one: it decides the list.
    if (!self || !mounted_ || ticket != latest_)
        co_return;
    if (stored) {
        terms = *stored;
    } else {
        terms = stored_;
        emit message(failure);
    }
    emit changed();
}

#pragma once

#include "app/common/screen_factory.h"
#include "app/common/screen_host.h"

#include <QApplication>
#include <QStringList>
#include <QVariant>

#include <deque>

namespace screentest {

// The screens a state asks for, by name ("detail:m1", "recording:self", "settings"), without making any: a
// state tested without a window hands on what the factory answers (none) to its host.
class NamedScreens final : public ScreenFactory
{
public:
    toolkit::Page* recording(RecordingScreenArgs args) override { return made(args.selfNote ? "recording:self" : "recording"); }
    toolkit::Page* detail(const QString& id, std::optional<Json>) override { return made("detail:" + id); }
    toolkit::Page* localDetail(Json meeting) override
    {
        return made("localDetail:" + QString::fromStdString(meeting.value("id", std::string())));
    }
    toolkit::Page* search() override { return made("search"); }
    toolkit::Page* ask() override { return made("ask"); }
    toolkit::Page* tasks() override { return made("tasks"); }
    toolkit::Page* self() override { return made("self"); }
    toolkit::Page* settings() override { return made("settings"); }
    toolkit::Page* stats() override { return made("stats"); }

    QStringList made_;

private:
    toolkit::Page* made(const QString& name)
    {
        made_ << name;
        return nullptr;
    }
};

// The page's side of a state tested without a window: it records every call in `calls` ("push:<screen>",
// "open:<screen>", "closeAboveHome", "share:<files>|<subject>"), naming a pushed screen by what the factory made
// last, and closes each pushed screen at once with the next of `results` (none when they have run out).
template <typename Host = ScreenHost>
class RecordingHost : public Host
{
public:
    explicit RecordingHost(const NamedScreens& screens) : screens_(screens) {}

    bool shown() const override { return isShown; }
    QCoro::Task<QVariant> push(toolkit::Page*) override
    {
        calls << QStringLiteral("push:") + lastScreen();
        QVariant result;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        co_return result;
    }
    void open(toolkit::Page*) override { calls << QStringLiteral("open:") + lastScreen(); }
    void closeAboveHome() override { calls << QStringLiteral("closeAboveHome"); }
    QCoro::Task<> shareFiles(QStringList files, QString subject) override
    {
        calls << QStringLiteral("share:") + files.join(',') + '|' + subject;
        co_return;
    }

    bool isShown = true;
    QStringList calls;
    std::deque<QVariant> results;

protected:
    QString lastScreen() const { return screens_.made_.isEmpty() ? QString() : screens_.made_.last(); }

private:
    const NamedScreens& screens_;
};

// Whether the test made any widget: a state is driven without one.
inline bool noWidgets()
{
    return QApplication::allWidgets().isEmpty();
}

} // namespace screentest

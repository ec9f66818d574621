#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

// The real program as a child process, driven through its automation socket (app/linux/automation).
class AppProcess
{
public:
    // `program`: the path of the tessaline program; `env`: its environment, to which the automation
    // socket is added. The socket lives in `socketDir`.
    AppProcess(QString program, QProcessEnvironment env, const QString& socketDir);
    ~AppProcess();

    // Starts the program and connects to it; false when either fails within the time limit.
    bool start(const QStringList& arguments = {}, int timeoutMs = 20000);
    // Connects to a program that already listens on the socket (this process, say) without starting one.
    bool attach(int timeoutMs = 20000);
    QProcess& process() { return process_; }
    // Everything the program printed so far (standard output and error together).
    QString output();

    // One request, answered by the program (an answer with "ok": false when it cannot be reached).
    QJsonObject request(const QJsonObject& request);
    // Shortcuts: a selector is a JSON object as the automation protocol describes it.
    bool exists(const QJsonObject& sel) { return request({{"op", "find"}, {"sel", sel}})["found"].toBool(); }
    bool waitFor(const QJsonObject& sel, int timeoutMs = 15000);
    // Clicks wait as a person waits for a button: until the widget (the list's row, the tab) is there, shown
    // and enabled, for at most timeoutMs. A click that never becomes possible fails naming what it was
    // meant for and why.
    testing::AssertionResult click(const QJsonObject& sel, int timeoutMs = 15000);
    // A click on the first row of the list `list` whose text contains `text`; on its part `part` (a check
    // box, say) when given.
    testing::AssertionResult clickRow(const QJsonObject& list, const QString& text, const QString& part = {},
                                      int timeoutMs = 15000);
    // A click on the tab shown as `text`.
    testing::AssertionResult clickTab(const QJsonObject& tabs, const QString& text, int timeoutMs = 15000);
    // A click on the entry shown as `text` of the pop-up menu that is open, once it is open.
    bool chooseFromMenu(const QString& text, int timeoutMs = 15000);
    bool type(const QJsonObject& sel, const QString& text);
    bool key(const QJsonObject& sel, const QString& key);
    QStringList texts();
    bool waitForText(const QString& part, int timeoutMs = 15000);
    bool grab(const QString& path);
    // Closes the main window and waits for the program to end; answers its exit code (-1: it did not end).
    int closeAndWait(int timeoutMs = 15000);

    // Selectors.
    static QJsonObject byName(const QString& name) { return {{"name", name}}; }
    static QJsonObject byText(const QString& text) { return {{"text", text}}; }
    static QJsonObject byClass(const QString& cls, int index = 0) { return {{"class", cls}, {"index", index}}; }
    static QJsonObject byTooltip(const QString& tooltip) { return {{"tooltip", tooltip}}; }
    // The OK ("accept") or Cancel ("reject") button of a dialog, in any language.
    static QJsonObject byRole(const QString& role) { return {{"role", role}}; }

private:
    testing::AssertionResult clickWhenPossible(const QJsonObject& request, int timeoutMs);

    QString program_;
    QProcessEnvironment env_;
    QString socketPath_;
    QProcess process_;
    QLocalSocket socket_;
    QString output_;
};

#include "support/automation_client.h"

#include "support/wait.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

AppProcess::AppProcess(QString program, QProcessEnvironment env, const QString& socketDir)
    : program_(std::move(program)), env_(std::move(env)), socketPath_(QDir(socketDir).filePath(QStringLiteral("automation")))
{
    env_.insert(QStringLiteral("TESSALINE_AUTOMATION"), socketPath_);
    process_.setProcessEnvironment(env_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this] { output_ += QString::fromUtf8(process_.readAll()); });
}

AppProcess::~AppProcess()
{
    socket_.abort();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool AppProcess::start(const QStringList& arguments, int timeoutMs)
{
    process_.start(program_, arguments);
    if (!process_.waitForStarted(timeoutMs))
        return false;
    // The program listens once its window is made; until then connecting is refused.
    return test::spinUntil([this] {
        if (process_.state() == QProcess::NotRunning)
            return true;
        socket_.connectToServer(socketPath_);
        return socket_.waitForConnected(100);
    }, timeoutMs) && socket_.state() == QLocalSocket::ConnectedState;
}

bool AppProcess::attach(int timeoutMs)
{
    return test::spinUntil([this] {
        socket_.connectToServer(socketPath_);
        return socket_.waitForConnected(100);
    }, timeoutMs);
}

QString AppProcess::output()
{
    output_ += QString::fromUtf8(process_.readAll());
    return output_;
}

QJsonObject AppProcess::request(const QJsonObject& request)
{
    if (socket_.state() != QLocalSocket::ConnectedState)
        return {{"ok", false}, {"error", "not connected"}};
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket_.flush();
    // The answer comes once the program's event loop has handled the request.
    if (!test::spinUntil([this] { return socket_.canReadLine() || socket_.state() != QLocalSocket::ConnectedState; }, 15000)
        || !socket_.canReadLine())
        return {{"ok", false}, {"error", "no answer"}};
    return QJsonDocument::fromJson(socket_.readLine()).object();
}

bool AppProcess::waitFor(const QJsonObject& sel, int timeoutMs)
{
    return test::spinUntil([&] { return exists(sel); }, timeoutMs);
}

testing::AssertionResult AppProcess::clickWhenPossible(const QJsonObject& request, int timeoutMs)
{
    // What a screen still loading or still busy answers; anything else (no answer, a row without the part
    // asked for) will not change by waiting.
    static const QStringList passing{QStringLiteral("nothing matches"), QStringLiteral("disabled"),
                                     QStringLiteral("no such row"), QStringLiteral("no such tab")};
    QJsonObject answer;
    test::spinUntil([&] {
        answer = this->request(request);
        return answer["ok"].toBool() || !passing.contains(answer["error"].toString());
    }, timeoutMs);
    if (answer["ok"].toBool())
        return testing::AssertionSuccess();
    QJsonObject meant = request;
    meant.remove(QStringLiteral("op"));
    return testing::AssertionFailure() << "cannot click " << QJsonDocument(meant).toJson(QJsonDocument::Compact).toStdString()
                                       << ": " << answer["error"].toString().toStdString()
                                       << (passing.contains(answer["error"].toString())
                                               ? " after " + std::to_string(timeoutMs) + " ms"
                                               : std::string());
}

testing::AssertionResult AppProcess::click(const QJsonObject& sel, int timeoutMs)
{
    return clickWhenPossible({{"op", "click"}, {"sel", sel}}, timeoutMs);
}

testing::AssertionResult AppProcess::clickRow(const QJsonObject& list, const QString& text, const QString& part,
                                              int timeoutMs)
{
    QJsonObject request{{"op", "click"}, {"sel", list}, {"rowText", text}};
    if (!part.isEmpty())
        request["part"] = part;
    return clickWhenPossible(request, timeoutMs);
}

testing::AssertionResult AppProcess::clickTab(const QJsonObject& tabs, const QString& text, int timeoutMs)
{
    return clickWhenPossible({{"op", "click"}, {"sel", tabs}, {"tab", text}}, timeoutMs);
}

bool AppProcess::chooseFromMenu(const QString& text, int timeoutMs)
{
    // The menu pops up on the turn after the click that opens it.
    QJsonObject answer;
    test::spinUntil([&] {
        answer = request({{"op", "menu"}, {"text", text}});
        return answer["error"].toString() != QLatin1String("no open menu");
    }, timeoutMs);
    return answer["ok"].toBool();
}

bool AppProcess::type(const QJsonObject& sel, const QString& text)
{
    return request({{"op", "type"}, {"sel", sel}, {"text", text}})["ok"].toBool();
}

bool AppProcess::key(const QJsonObject& sel, const QString& key)
{
    return request({{"op", "key"}, {"sel", sel}, {"key", key}})["ok"].toBool();
}

QStringList AppProcess::texts()
{
    QStringList out;
    for (const QJsonValue& v : request({{"op", "texts"}})["texts"].toArray())
        out << v.toString();
    return out;
}

bool AppProcess::waitForText(const QString& part, int timeoutMs)
{
    return test::spinUntil([&] {
        for (const QString& t : texts())
            if (t.contains(part))
                return true;
        return false;
    }, timeoutMs);
}

bool AppProcess::grab(const QString& path)
{
    return request({{"op", "grab"}, {"path", path}})["ok"].toBool();
}

int AppProcess::closeAndWait(int timeoutMs)
{
    request({{"op", "close"}});
    if (!test::spinUntil([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

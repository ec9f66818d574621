#pragma once

#include "backend/http_server.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace testbackend {

// One scripted route: a method and a path pattern whose {name} segments match one path segment each.
// Answers come from the queue first (each queued answer once, in order), then from the default answer or
// the handler; a route with neither (or whose answer is Reply::next()) lets the next matching route answer.
class Route
{
public:
    Route(QString method, QString pattern);

    // The answer for every call once the queue is empty.
    Route& reply(const Reply& reply);
    Route& reply(int status, const Json& body = Json::object()) { return reply(Reply::json(status, body)); }
    // Queues an answer for the next call only.
    Route& next(const Reply& reply);
    Route& next(int status, const Json& body = Json::object()) { return next(Reply::json(status, body)); }
    // Computes the answer (after the queue is empty).
    Route& handle(std::function<Reply(Request&)> handler);

    int hits() const { return hits_; }
    const QString& method() const { return method_; }
    const QString& pattern() const { return pattern_; }

    // Matches the request's method and path; fills the route parameters.
    bool matches(Request& request) const;
    // The answer for a matched request (counts the hit).
    Reply answer(Request& request);

private:
    QString method_;
    QString pattern_;
    QStringList segments_;
    std::deque<Reply> queue_;
    std::optional<Reply> default_;
    std::function<Reply(Request&)> handler_;
    int hits_ = 0;
};

// A real HTTP server on 127.0.0.1 for integration tests, answering from scripted routes and logging every
// request. Routes added later are asked first, so a test can override a route for a while.
//
//   TestBackend backend;
//   backend.on("POST", "/api/register").reply(200, {{"token", "t1"}, {"user_id", "u1"}});
//   backend.on("GET", "/api/me").next(Reply::dropped()).next(401).reply(200, me);
//   ... run the client against backend.baseUrl() ...
//   EXPECT_EQ(backend.last().header("Authorization"), "Bearer t1");
class TestBackend
{
public:
    TestBackend();
    ~TestBackend();
    TestBackend(const TestBackend&) = delete;
    TestBackend& operator=(const TestBackend&) = delete;

    quint16 port() const { return server_.port(); }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    Route& on(const QString& method, const QString& pattern);
    // The answer when no route answers: 404 with an error body unless set.
    void setFallback(const Reply& reply) { fallback_ = reply; }

    // Every request received, in order.
    const QList<Request>& requests() const { return log_; }
    QList<Request> requestsTo(const QString& method, const QString& path) const;
    const Request& last() const { return log_.last(); }
    int count(const QString& method, const QString& path) const { return requestsTo(method, path).size(); }
    void clearRequests() { log_.clear(); }
    // Keep request bodies and parts in the log (on by default; off for long runs with large uploads).
    void setKeepLog(bool keep) { keepLog_ = keep; }
    // Called with every request as it is logged, body included.
    void setOnRequest(std::function<void(const Request&)> onRequest) { onRequest_ = std::move(onRequest); }

    // Answers held with Reply::held().
    int heldCount() const { return server_.heldCount(); }
    void releaseHeld() { server_.releaseHeld(); }
    void dropHeld() { server_.dropHeld(); }

    // How many connections clients opened (keep-alive reuses them).
    int connectionCount() const { return server_.connectionCount(); }

    HttpServer& server() { return server_; }

private:
    Reply route(Request& request);

    HttpServer server_;
    std::vector<std::unique_ptr<Route>> routes_;
    Reply fallback_ = Reply::json(404, {{"error", "not found"}});
    QList<Request> log_;
    std::function<void(const Request&)> onRequest_;
    bool keepLog_ = true;
};

// What the routes of the stateful backend share: a refusal with its {error} text, and a text field of a JSON
// object (empty when absent or not a text).
namespace routes {
Reply error(int status, const char* text);
QString textOf(const Json& object, const char* key);
} // namespace routes

} // namespace testbackend

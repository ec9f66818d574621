/*
 * Matches incoming requests to scripted routes and records them. The server passes a request to
 * TestBackend::route, which tries the routes from newest to oldest; Route::matches fills the
 * parameters and Route::answer picks the reply. A pass-through reply sends the search on to older
 * routes, and the fallback ends it. Separately, the server's logger feeds the hook and the log
 * that tests read.
 */
#include "backend/test_backend.h"

#include <QUrl>

namespace testbackend {

// Splits the member and not the moved-from parameter, which relies on pattern_ being declared
// before segments_.
Route::Route(QString method, QString pattern)
    : method_(std::move(method)), pattern_(std::move(pattern)), segments_(pattern_.split(QLatin1Char('/')))
{
}

Route& Route::reply(const Reply& reply)
{
    default_ = reply;
    return *this;
}

Route& Route::next(const Reply& reply)
{
    queue_.push_back(reply);
    return *this;
}

Route& Route::handle(std::function<Reply(Request&)> handler)
{
    handler_ = std::move(handler);
    return *this;
}

bool Route::matches(Request& request) const
{
    if (method_ != QLatin1String("*") && request.method != method_)
        return false;
    // Segments are split before decoding, so an encoded "/" stays inside its segment.
    const QList<QByteArray> raw = request.rawPath.split('/');
    if (raw.size() != segments_.size())
        return false;
    // Collected aside and assigned on a full match, so a route that fails halfway leaves the
    // request's parameters alone.
    QHash<QString, QString> params;
    for (int i = 0; i < raw.size(); ++i) {
        const QString decoded = QUrl::fromPercentEncoding(raw[i]);
        const QString& want = segments_[i];
        if (want.startsWith(QLatin1Char('{')) && want.endsWith(QLatin1Char('}'))) {
            // A parameter needs a value: "/api/teams/" does not match "/api/teams/{id}".
            if (decoded.isEmpty())
                return false;
            params.insert(want.mid(1, want.size() - 2), decoded);
        } else if (want != decoded) {
            return false;
        }
    }
    request.params = params;
    return true;
}

Reply Route::answer(Request& request)
{
    // Counts matched calls, including those that end up passed on to an older route.
    ++hits_;
    if (!queue_.empty()) {
        Reply r = queue_.front();
        queue_.pop_front();
        return r;
    }
    // With both a handler and a default set, the handler answers.
    if (handler_)
        return handler_(request);
    if (default_)
        return *default_;
    return Reply::next();
}

TestBackend::TestBackend()
{
    server_.listen(0);
    server_.setHandler([this](Request& request) { return route(request); });
    server_.setLogger([this](const Request& request) {
        // The hook runs before trimming, so it sees the bodies even when the log drops them.
        if (onRequest_)
            onRequest_(request);
        if (keepLog_) {
            log_.append(request);
        } else {
            // Trims a copy, because the request itself is const here.
            Request slim = request;
            slim.body.clear();
            slim.bodyFile.reset();
            for (Part& p : slim.parts)
                p.body.clear();
            log_.append(slim);
        }
    });
}

TestBackend::~TestBackend() = default;

QString TestBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

Route& TestBackend::on(const QString& method, const QString& pattern)
{
    // Routes are held by pointer, so the reference returned stays valid when later routes make the
    // vector grow.
    routes_.push_back(std::make_unique<Route>(method, pattern));
    return *routes_.back();
}

QList<Request> TestBackend::requestsTo(const QString& method, const QString& path) const
{
    QList<Request> out;
    for (const Request& r : log_)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

Reply TestBackend::route(Request& request)
{
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
        Route& r = **it;
        if (!r.matches(request))
            continue;
        Reply reply = r.answer(request);
        if (!reply.passThrough)
            return reply;
    }
    // A route that matched but passed on has left its parameters behind.
    request.params.clear();
    return fallback_;
}

Reply routes::error(int status, const char* text)
{
    return Reply::json(status, {{"error", text}});
}

QString routes::textOf(const Json& object, const char* key)
{
    // Checks the type and the key first, so callers can pass a request body of any shape; reading
    // a missing key of a const object is not allowed.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

} // namespace testbackend

/*
 * Keeps a logo per account and answers brand colours for a web address. The handlers first ask for
 * the account and answer 401 without one, then check what was sent, then act. The logo bytes go
 * into the shared state and a flag goes into the profile, so storing and deleting change the two
 * together. The state is captured by reference and must outlive the routes, while the two
 * callbacks are copied into the handlers.
 */
#include "backend/letterhead_routes.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QUrl>

#include <memory>

namespace testbackend {

namespace {

constexpr qint64 kLogoLimit = 2 * 1024 * 1024;

Reply refused(int status, const char* text)
{
    return Reply::json(status, {{"error", text}});
}

bool isPngOrJpeg(const QByteArray& head)
{
    // The longer signature, PNG's, has 8 bytes and JPEG's has 3, so the first 8 bytes of a file
    // are enough to decide. Empty content matches neither.
    return head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xff\xd8\xff");
}

// The host of what the user typed: "velmora.com", "https://www.velmora.com/about" and "WWW.Velmora.com" all
// name velmora.com.
QString hostOf(const QString& typed)
{
    QString address = typed.trimmed();
    // Without a scheme QUrl would take "velmora.com" for a path and give an empty host.
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("https://"));
    QString host = QUrl(address).host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// The content of a part, also when the request body went to disk.
QByteArray contentOf(const Request& request, const Part& part)
{
    if (part.bodyKept)
        return part.body;
    // The part is a slice of the stored body, from its offset for its size. A failure yields empty
    // content, which the upload route then refuses with 415.
    const std::unique_ptr<QIODevice> body = request.openBody();
    if (!body || !body->seek(part.offset))
        return {};
    return body->read(part.size);
}

} // namespace

void installLetterheadRoutes(TestBackend& b, LetterheadState& state, std::function<QString(const Request&)> userOf,
                             std::function<Json&(const QString& user)> profileOf)
{
    b.on("POST", "/api/me/brand-logo").handle([&state, userOf, profileOf](Request& r) {
        const QString user = userOf(r);
        if (user.isEmpty())
            return refused(401, "Please sign in again.");
        const QList<Part> logo = r.partsNamed(QStringLiteral("logo"));
        if (!r.multipart || logo.isEmpty())
            return refused(400, "Send the logo as the multipart part \"logo\".");
        // Checked before the content is fetched, so a larger part is never read into memory.
        // Exactly 2097152 bytes still pass.
        if (logo.first().size > kLogoLimit)
            return refused(413, "The logo is larger than 2 MB.");
        const QByteArray content = contentOf(r, logo.first());
        if (!isPngOrJpeg(content.left(8)))
            return refused(415, "The logo must be a PNG or JPG.");
        // A second upload replaces the account's earlier logo.
        state.logos.insert(user, content);
        profileOf(user)["brand_logo"] = true;
        return Reply::json(200, {{"brand_logo", true}});
    });
    b.on("DELETE", "/api/me/brand-logo").handle([&state, userOf, profileOf](Request& r) {
        const QString user = userOf(r);
        if (user.isEmpty())
            return refused(401, "Please sign in again.");
        // Deleting without a stored logo changes nothing here and still answers 200.
        state.logos.remove(user);
        profileOf(user)["brand_logo"] = false;
        return Reply::json(200, {{"brand_logo", false}});
    });
    b.on("POST", "/api/me/brand-site").handle([userOf](Request& r) {
        if (userOf(r).isEmpty())
            return refused(401, "Please sign in again.");
        const Json body = r.json();
        // Anything but a string "url" becomes an empty address, whose host is empty too, and ends
        // in the 422 below instead of a JSON type exception.
        const QString typed = body.is_object() && body.contains("url") && body["url"].is_string()
                                  ? QString::fromStdString(body["url"].get<std::string>())
                                  : QString();
        const QString host = hostOf(typed);
        if (host.isEmpty() || host == QLatin1String("nowhere.invalid"))
            return refused(422, "Could not read that site.");
        if (host == QLatin1String("plain.example"))
            return Reply::json(200, {{"colors", Json::array()}});
        if (host == QLatin1String("velmora.com"))
            return Reply::json(200, {{"colors", {"#4F46E5", "#0EA5E9", "#F59E0B"}}});
        // Any other site: three colours of its own, the same every time.
        const QByteArray hash = QCryptographicHash::hash(host.toUtf8(), QCryptographicHash::Sha1);
        Json colors = Json::array();
        // Takes bytes 0-2, 3-5 and 6-8 of the 20-byte hash; 3 bytes give the 6 hex digits of one
        // colour.
        for (int i = 0; i < 3; ++i)
            colors.push_back(QStringLiteral("#%1").arg(QString::fromLatin1(hash.mid(i * 3, 3).toHex().toUpper())).toStdString());
        return Reply::json(200, {{"colors", colors}});
    });
}

} // namespace testbackend

#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class AppLocalizations;
class QNetworkAccessManager;
class QNetworkRequest;
class QIODevice;

// The one failure of backend calls: a message ready to show, the HTTP status when an answer arrived, and the
// decoded error body when it was a JSON object. Its text form (what()) is the message alone.
class ApiException : public std::exception
{
public:
    ApiException(QString message, std::optional<int> statusCode = std::nullopt, std::optional<Json> body = std::nullopt);

    QString message;
    std::optional<int> statusCode;
    std::optional<Json> body;

    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QByteArray utf8_;
};

namespace api {

// The kinds of document a meeting is downloaded as.
enum class DocumentKind
{
    Pdf,      // begins "%PDF-"
    Word,     // a zip archive: begins "PK\3\4"
    Markdown, // text: valid UTF-8 without NUL characters
    Calendar, // begins "BEGIN:VCALENDAR" (after a byte-order mark and white space)
    Archive,  // a zip archive, also an empty one: begins "PK"
};

} // namespace api

// An answer of status 200 that lacks a value the caller needs, or holds one of another kind.
class ApiFormatError : public std::runtime_error
{
public:
    explicit ApiFormatError(const std::string& what) : std::runtime_error(what) {}
};

// A failure of the connection itself: no answer arrived (refused, reset, dropped, TLS, time-out).
class NetworkFailure : public std::runtime_error
{
public:
    NetworkFailure(QNetworkReply::NetworkError error, const QString& text)
        : std::runtime_error(text.toStdString()), error(error)
    {
    }
    QNetworkReply::NetworkError error;
};

// Options of one JSON call.
struct SendOptions
{
    std::optional<Json> jsonBody;         // sent as the body, with Content-Type application/json
    bool withAuth = true;                 // Authorization (while a token is held) and X-Timezone
    bool retry401 = true;                 // one recovery after an answer 401
    QHash<int, QString> statusMessages;   // the call's own message for a status
    std::optional<std::chrono::milliseconds> timeout; // the whole exchange; the JSON default when unset
    std::optional<QString> fallback;      // the call's message when no other applies
    // A GET whose answer may be large: its bytes are received and decoded on the decoding thread, and the caller
    // gets the decoded answer in one hand-over.
    bool readOffThread = false;
};

// The limits on whole exchanges, and how often an upload's progress is read, in one place so tests can
// shorten them.
struct ApiTimeouts
{
    std::chrono::milliseconds json{30'000};
    std::chrono::milliseconds slow{90'000};     // translation, vibe, questions over one meeting, e-mail, documents
    std::chrono::milliseconds ask{45'000};      // a question over all meetings
    std::chrono::milliseconds archive{180'000}; // zip of PDFs, data export
    std::chrono::milliseconds upload{600'000};  // recording upload up to the answer's head
    std::chrono::milliseconds logo{90'000};     // logo upload up to the answer's head
    std::chrono::milliseconds progressPoll{250}; // an upload's progress, while it lasts
};

// What a raw exchange answered: status, body and headers.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    std::optional<QString> carriedToken; // the token the request was authorised with, if any
    // The body was decoded where it was read (SendOptions::readOffThread): `decoded` holds it, `body` is empty.
    bool decodedWhereRead = false;
    std::optional<Json> decoded;
    QByteArray header(const QByteArray& name) const;
};

// The named values of a recording upload.
struct UploadFields
{
    QStringList extraParts;
    std::optional<qint64> durationSec;
    std::optional<QDateTime> startedAt;
    std::optional<QString> parentId;
    std::optional<QString> title;
    std::optional<QString> templateId;
    bool consentNoted = false;
    std::optional<QString> teamId;
    QList<qint64> marks;
};

// The one client of the backend. Holds the identity (bearer token, user id; the device identifier lives in
// the preferences), sends every JSON call, recovers once from an answer 401 by registering the device again
// (a device account) or by asking for a new sign-in (an account that signed in), maps failures to
// ApiException, and moves files both ways.
class Api : public QObject
{
    Q_OBJECT
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    // baseUrl: scheme and host without trailing slash; empty: the configured address (backendUrl()).
    explicit Api(QString baseUrl = {}, QObject* parent = nullptr);
    ~Api() override;

    // The shared client, created on first use.
    static Api& instance();
    // Replaces the shared client (tests); null makes the next instance() create a new one.
    static void setInstance(std::shared_ptr<Api> api);

    // The configured base address: TESSALINE_BACKEND_URL, else the preference `backend_url`. Only https is
    // accepted, except for loopback hosts; anything else answers the empty text.
    static QString configuredBaseUrl();
    // Whether an address may serve as the base address.
    static bool acceptableBaseUrl(const QString& url);
    QString baseUrl() const { return baseUrl_; }

    ApiTimeouts& timeouts() { return timeouts_; }
    QNetworkAccessManager& network() { return *network_; }

    // ---- identity ----
    std::optional<QString> token;
    bool recovering = false;
    // A signed-in account's token was refused: nothing is uploaded until someone signs in again, so that a
    // recording never lands in another account.
    bool signInNeeded = false;
    std::optional<Json> tip;
    std::vector<Json> tips;
    std::optional<QString> userId;

    // Makes sure the client has an identity: the keyring's token while the client holds none, else a new device
    // account; the user id when the preferences lack it. A token the client already holds is kept as it is.
    QCoro::Task<> init();
    // The Authorization header while a token is held; no header at all while none is.
    QHash<QByteArray, QByteArray> auth() const;
    // After a 401 to a call sent with the token `refused`: whether to send it again (with the token held now).
    QCoro::Task<bool> recoverAuth(QString refused);
    // Whether this computer's account signed in (e-mail or Google) and has not signed out since.
    static bool accountSignedIn();
    static QString freshDeviceId();
    QCoro::Task<Json> adoptIdentity(Json answer);

    // ---- sending ----
    // method: GET, POST, PUT, PATCH or DELETE. Answers the decoded body (none when empty or not JSON).
    QCoro::Task<std::optional<Json>> send(QString method, QString path, SendOptions options = {});
    static std::optional<Json> tryDecode(const QByteArray& text);
    // A DELETE that counts "not found" (404) as done: what it removes is gone either way. Any other refusal
    // fails as usual, so the caller never shows as removed what the backend kept.
    QCoro::Task<> deleteUnlessGone(QString path, SendOptions options);
    // Runs a request routine; failures of the connection become ApiException with the network message.
    template <typename T>
    static QCoro::Task<T> guardNet(std::function<QCoro::Task<T>()> routine);

    // ---- reports (never fail) ----
    QCoro::Task<> reportClientEvent(QString kind, QString message, Json context);
    void campaignTap(const QString& campaign);

    // ---- account, sign-in and profile ----
    QCoro::Task<Json> getMe();
    struct ProfileChanges
    {
        std::optional<QString> preferredLanguage;
        std::optional<bool> readyEmailOptOut;
        std::optional<bool> wipeAudioAfterProcessing;
        std::optional<bool> localOnlyMeetings;
        std::optional<QString> brandLine;
        std::optional<QString> fontSize;
        std::optional<QString> brandName;  // empty clears it
        std::optional<QString> brandColor; // empty clears it
    };
    QCoro::Task<> updateMe(ProfileChanges changes);
    // Deletes the account. Fails only when the backend refused; once it accepted, `accepted` is called at once
    // with the deleted account's user id, and the account's files and token go (what fails there is retried at
    // the next start), and the computer is registered again (a failure is left to the next call).
    QCoro::Task<> deleteAccount(std::function<void(QString userId)> accepted = {});
    QCoro::Task<> otpRequest(QString email);
    QCoro::Task<Json> otpVerify(QString email, QString code);
    QCoro::Task<Json> authGoogle(QString idToken);
    QCoro::Task<> signOut();
    QCoro::Task<QStringList> setGlossary(QStringList terms);
    QCoro::Task<QStringList> brandSiteColors(QString url);
    QCoro::Task<> deleteBrandLogo();

    // ---- meeting list and home actions ----
    QCoro::Task<std::vector<Json>> listMeetings();
    QCoro::Task<Json> getMeeting(QString id);
    struct MeetingChanges
    {
        std::optional<Json> speakerNames; // a map from speaker label to name
        std::optional<bool> bookmarked;
    };
    QCoro::Task<> patchMeeting(QString id, MeetingChanges changes);
    QCoro::Task<> moveMeeting(QString id, std::optional<QString> folderId);
    QCoro::Task<> dismissFolderSuggestion(QString id);
    QCoro::Task<> deleteMeeting(QString id);
    QCoro::Task<> retryMeeting(QString id);
    QCoro::Task<> purgeCloud(QString id);
    QCoro::Task<std::vector<Json>> search(QString query);

    // ---- folders ----
    QCoro::Task<std::vector<Json>> listFolders();
    QCoro::Task<Json> createFolder(QString name);
    QCoro::Task<> renameFolder(QString id, QString name);
    QCoro::Task<> deleteFolder(QString id);

    // ---- one meeting's content ----
    QCoro::Task<Json> translateMeeting(QString id, QString language);
    QCoro::Task<std::vector<Json>> getInsights(QString id);
    QCoro::Task<Json> getVibe(QString id);
    QCoro::Task<Json> askMeeting(QString id, QString question);
    QCoro::Task<Json> followupDraft(QString id);
    QCoro::Task<QStringList> emailMinutes(QString id);
    QCoro::Task<Json> createShareLink(QString id, std::optional<int> expiresInDays, bool redact);
    QCoro::Task<Json> patchMinutes(QString id, Json minutes);
    QCoro::Task<> updateMinutesItem(QString id, QString kind, int idx, std::optional<QString> text = std::nullopt,
                                    bool remove = false);
    QCoro::Task<> editSegment(QString id, int index, std::optional<QString> text = std::nullopt,
                              std::optional<QString> speaker = std::nullopt);
    QCoro::Task<Json> replaceTermEverywhere(QString id, QString from, QString to);
    QCoro::Task<std::vector<Json>> suggestTermVariants(QString id, QString term);
    QCoro::Task<> deleteAudio(QString id);

    // ---- participants and people ----
    QCoro::Task<std::vector<Json>> listParticipants(QString id);
    QCoro::Task<> addParticipant(QString id, std::optional<QString> name, std::optional<QString> personId);
    QCoro::Task<> removeParticipant(QString id, QString personId);
    QCoro::Task<std::vector<Json>> listPeople(QString query);
    QCoro::Task<Json> getPersonOverview(QString personId);
    // Answers none on success; on a 409 the id of the person that already holds the name or e-mail.
    QCoro::Task<std::optional<QString>> patchPerson(QString personId, std::optional<QString> name = std::nullopt,
                                                    std::optional<QString> email = std::nullopt,
                                                    bool clearEmail = false);
    QCoro::Task<> mergePerson(QString personId, QString intoId);

    // ---- tasks ----
    QCoro::Task<std::vector<Json>> getTasks();
    QCoro::Task<> setTaskDone(QString id, int idx, bool done);
    QCoro::Task<> setTaskDue(QString id, int idx, std::optional<QString> dueDate);

    // ---- teams ----
    QCoro::Task<std::vector<Json>> listTeams();
    QCoro::Task<Json> createTeam(QString name);
    QCoro::Task<Json> joinTeam(QString code);
    QCoro::Task<Json> getTeam(QString teamId);
    QCoro::Task<> leaveTeam(QString teamId);
    // A team already gone (404) counts as deleted; other refusals fail.
    QCoro::Task<> deleteTeam(QString teamId);
    QCoro::Task<std::vector<Json>> getTeamTasks(QString teamId);
    QCoro::Task<Json> getTeamMeeting(QString teamId, QString meetingId);
    QCoro::Task<> shareMeetingToTeam(QString teamId, QString meetingId);
    // A meeting no longer shared (404) counts as removed; other refusals fail.
    QCoro::Task<> unshareTeamMeeting(QString teamId, QString meetingId);

    // ---- received share links ----
    QCoro::Task<Json> getSharePreview(QString shareToken);
    QCoro::Task<QString> importShare(QString shareToken);

    // ---- personal notes, statistics, templates, briefs, questions ----
    QCoro::Task<Json> getSelf();
    QCoro::Task<> setSelfPin(QString meetingId, QString list, int idx, QString text, bool on);
    QCoro::Task<Json> getStats();
    QCoro::Task<std::vector<Json>> getTemplates();
    QCoro::Task<Json> prepBriefs(QStringList titles);
    QCoro::Task<Json> ask(QString question);

    // ---- file transfers ----
    using UploadFields = ::UploadFields;
    // Streams the recording from disk as one multipart POST; answers the new meeting's id.
    QCoro::Task<QString> uploadMeeting(QString file, Progress progress, std::optional<QString> outputLanguage,
                                       std::optional<QString> tier, UploadFields fields = {});
    QCoro::Task<> uploadBrandLogo(QString file);
    // The common document download: GET path + ?token=, &lang=, &sections=; answers the file's path.
    // Bytes that are no document of `kind` fail with `failureMessage`, as a refused download does.
    QCoro::Task<QString> download(QString path, std::optional<QString> lang, QString fileName, QString failureMessage,
                                  api::DocumentKind kind, std::optional<QString> sections = std::nullopt);
    QCoro::Task<QString> downloadPdf(QString id, QString title, std::optional<QString> lang = std::nullopt,
                                     std::optional<QString> sections = std::nullopt);
    QCoro::Task<QString> downloadDocx(QString id, QString title, std::optional<QString> lang = std::nullopt,
                                      std::optional<QString> sections = std::nullopt);
    QCoro::Task<QString> downloadMd(QString id, QString title, std::optional<QString> lang = std::nullopt,
                                    std::optional<QString> sections = std::nullopt);
    QCoro::Task<QString> downloadTaskIcs(QString id, int idx, QString title);
    QCoro::Task<QString> downloadPdfZip(QStringList ids);
    QCoro::Task<QString> downloadExport();
    static QString safeName(const QString& title);
    // The address the playback bar streams from (it carries the token: never log it).
    QString audioUrl(const QString& id) const;

signals:
    // An answer 401 for an account that signed in: only signing in again can mend it.
    void signInRequired();
    // A registration of this computer ended, well or not.
    void registrationEnded();
    // A read of the stored token ended, well or not.
    void tokenReadEnded();

private:
    // Waits for a started reply (and owns it), limited by `limit`: the whole exchange, or up to the answer's
    // head when headOnly. Throws NetworkFailure when no answer arrived in time.
    QCoro::Task<HttpAnswer> finish(QNetworkReply* reply, std::chrono::milliseconds limit, bool headOnly = false,
                                   Progress progress = {});
    // One attempt of a JSON call, with the token held at this moment.
    QCoro::Task<HttpAnswer> attemptJson(QString method, QString path, SendOptions options);
    QCoro::Task<HttpAnswer> attemptGetOffThread(QString path, SendOptions options);
    QNetworkRequest makeRequest(const QString& url) const;
    QCoro::Task<> campaignTapTask(QString campaign);
    QCoro::Task<QString> downloadArchive(QString pathAndQuery, std::chrono::milliseconds limit,
                                         std::function<QString(const HttpAnswer&)> failureMessage);
    // A GET without headers (the token rides in the address, rebuilt per attempt); one recovery after 401.
    QCoro::Task<HttpAnswer> downloadWithRecovery(std::function<QString()> url, std::chrono::milliseconds limit);
    QString requireBase() const;

    // A run of work that callers who come while it is under way share, with its outcome.
    struct SharedRun
    {
        std::exception_ptr failure;
    };
    // Runs `work`, or, while a run in `running` is under way, waits for its end (`ended`) and shares its outcome.
    QCoro::Task<> shareRun(std::shared_ptr<SharedRun>& running, void (Api::*ended)(),
                           std::function<QCoro::Task<>()> work);
    // Makes an anonymous account for this computer and keeps its token.
    QCoro::Task<> registerDevice();
    QCoro::Task<> registerDeviceOnce();
    // Removes the token of a deleted account from the keyring when that is still to be done.
    QCoro::Task<> forgetStoredToken();
    // Takes (or drops) the token the client sends from now on.
    void holdToken(std::optional<QString> value);
    // Takes the keyring's token, unless the client took or dropped one while it was read.
    QCoro::Task<> loadStoredToken();
    QCoro::Task<> loadStoredTokenOnce();

    // The registration under way, if any.
    std::shared_ptr<SharedRun> registration_;
    // The keyring read of the token under way, if any.
    std::shared_ptr<SharedRun> tokenRead_;
    // Counts the tokens taken and dropped, so that a keyring read can tell it was overtaken.
    quint64 tokenChanges_ = 0;
    // Counts the writes and removals of the keyring's token sent, so that a write can tell another change may
    // have reached the keyring after it.
    quint64 keyringChanges_ = 0;
    QString baseUrl_;
    ApiTimeouts timeouts_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

namespace api {

// The path segment as it goes into an address: every character outside the unreserved set percent-encoded.
QString segment(const QString& value);
// A query value percent-encoded as a URI component.
QString component(const QString& value);

// The server's `error` text when the body is an object whose `error` is a non-blank text.
std::optional<QString> serverErrorMessage(const std::optional<Json>& body);
// The network message when the failure is one of the connection (or a time-out); none otherwise.
std::optional<QString> connectivityMessage(std::exception_ptr failure);
// "No connection — check your internet and try again." in the system's language.
QString kNetworkErrorMessage();
// The text to show for any failure.
QString friendlyError(std::exception_ptr failure);
QString friendlyError(const std::exception& failure);

// The file name from a Content-Disposition header, reduced to a safe base name; "tessaline-export.zip" when
// there is none.
QString exportFileName(const std::optional<QString>& header);
// A download's name as it may stand in the private folder: one name, never a path, "." or "..", without control
// characters, and short enough (200 bytes) for the file system and a temporary suffix, its ending kept;
// `fallback` when nothing usable remains.
QString privateFileName(const QString& name, const QString& fallback);
// The file name escaped for a quoted multipart parameter ("%22", "%0D", "%0A").
QByteArray escapeMultipartName(const QString& name);
// Whether downloaded bytes are a document of that kind: an error page answered with status 200 is not.
bool looksLike(DocumentKind kind, const QByteArray& bytes);
// Whether a share token from a link may go into an address.
bool validShareToken(const QString& token);
// A message of the catalogue, named by its member so that a misspelt name fails to build.
using Message = QString (AppLocalizations::*)() const;
// The message in the system-language catalogue.
QString systemText(Message message);

} // namespace api

// ---------------------------------------------------------------------------------------------------------

template <typename T>
QCoro::Task<T> Api::guardNet(std::function<QCoro::Task<T>()> routine)
{
    std::optional<QString> mapped;
    try {
        co_return co_await routine();
    } catch (...) {
        mapped = api::connectivityMessage(std::current_exception());
        if (!mapped)
            throw;
    }
    throw ApiException(*mapped);
}

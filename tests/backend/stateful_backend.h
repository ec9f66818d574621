#pragma once

#include "backend/detail_routes.h"
#include "backend/letterhead_routes.h"
#include "backend/people_routes.h"
#include "backend/share_state.h"
#include "backend/team_routes.h"
#include "backend/test_backend.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace testbackend {

// Everything the stateful backend knows. Kept apart from the routes so that new endpoints only add a
// route and, where needed, a field here.
struct BackendState
{
    struct Account
    {
        Json profile;      // the object of GET /api/me
        QString deviceId;  // set for anonymous accounts made by registration
    };
    struct Meeting
    {
        QString owner;
        Json record;           // the full record; the list shows it without the content keys
        QStringList audioFiles; // stored uploads, in part order
        int sequence = 0;
    };
    struct Code
    {
        QString code;
        QList<qint64> requestedAtMs;
    };

    QHash<QString, Account> accounts;       // by user id
    QHash<QString, QString> tokens;         // token -> user id
    QHash<QString, QString> devices;        // device id -> anonymous user id
    QHash<QString, Code> codes;             // e-mail -> the last code sent
    std::map<QString, Meeting> meetings;    // by id
    QHash<QString, Json> folders;           // by id: {id, name, owner}
    QHash<QString, qint64> lastExportMs;    // user id -> time of the last data export
    DetailState detail;                     // vibes and the demo meeting that is still processing
    TeamsState teams;                       // teams, their members and shared meetings
    ShareState share;                       // links made and minutes e-mailed
    int nextId = 1;
};

// The stateful backend: registers devices, signs in with codes it prints, stores uploads and turns them
// into "ready" meetings after a delay, and serves documents and audio. It installs its routes on a
// TestBackend, so scripted routes added afterwards can still override single answers.
class StatefulBackend : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString dataDir;               // uploads live here; empty: a folder below the temporary folder
        int processingDelayMs = 4000;  // from upload to "ready"
        int codesPerHour = 5;          // one-time codes per e-mail address and hour
        bool demoMeetings = false;     // every new account starts with a few meetings to look at
        // Receives each one-time code "sent by e-mail" (the program prints it).
        std::function<void(const QString& email, const QString& code)> codeSent;
    };

    StatefulBackend(TestBackend& backend, Options options);
    ~StatefulBackend() override;
    // A backend keeping its uploads in `dataDir` that knows one account, `profile["user_id"]`, signed in with
    // `token`.
    static std::unique_ptr<StatefulBackend> signedIn(TestBackend& backend, const QString& dataDir, Json profile,
                                                     const QString& token);

    BackendState& state() { return state_; }
    LetterheadState& letterhead() { return letterhead_; }
    const Options& options() const { return options_; }

    // The last code sent to the address, or empty.
    QString codeFor(const QString& email) const;
    // Makes every token (or one) unknown: requests carrying it answer 401.
    void expireTokens();
    void expireToken(const QString& token);
    // Finishes every meeting that is still processing, at once.
    void finishProcessing();
    void setProcessingDelayMs(int ms) { options_.processingDelayMs = ms; }

signals:
    // A recording was uploaded and stored; `fields` are the names of its form fields other than the audio.
    void meetingUploaded(const QString& id, const QStringList& fields);
    void meetingReady(const QString& id);

private:
    void install();
    QString newId(const char* prefix);
    QString issueToken(const QString& userId);
    QString createAccount(const QString& deviceId, const QString& email, const QString& provider);
    // The user id behind the request's bearer token (or ?token= for downloads), or empty.
    QString userOf(const Request& request, bool fromQuery = false) const;
    BackendState::Meeting* ownMeeting(const Request& request, const QString& userId);
    Json listItem(const BackendState::Meeting& meeting) const;
    void scheduleProcessing(const QString& id);
    void finish(const QString& id);
    Reply signIn(const QString& email, const QString& provider, const QString& currentUser);

    TestBackend& backend_;
    Options options_;
    BackendState state_;
    LetterheadState letterhead_;
};

} // namespace testbackend

#pragma once

#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;

// What the view of a local meeting asks of its page: the share sheet.
class LocalDetailScreenHost
{
public:
    virtual ~LocalDetailScreenHost() = default;
    // Hands the text to the share sheet; completes when the user is done with it.
    virtual QCoro::Task<> shareText(QString text, QString subject) = 0;
};

// A meeting kept only on this computer, as its read-only page shows it: everything is read from the stored
// map, which is never changed. Shares and copies it as a messaging text, and deletes it (the file at once,
// the backend's copy without waiting). The page (LocalDetailScreen) draws it and asks first where a sheet or a
// question is needed; see app/common/screen_factory.h.
class LocalDetailScreenState final : public QObject
{
    Q_OBJECT
public:
    // `host`: the page, which outlives the state.
    LocalDetailScreenState(Json meeting, LocalDetailScreenHost& host, std::shared_ptr<const AppLocalizations> l10n,
                           QObject* parent = nullptr);

    const Json meeting;

    QString title() const;
    // "EEE d MMM, h:mm a" in the screen's locale; none without a readable start.
    std::optional<QString> dateLabel() const;
    const Json& minutes() const;
    const Json& names() const;
    const Json& segments() const;
    // The label's name, or the label itself when it has none.
    QString speaker(const Json& label) const;

    // One list section of the minutes tab: its key and its lines, in the order shown.
    struct Section
    {
        QString key;
        QStringList lines;
    };
    // The summary (trimmed, empty when none) and the non-empty list sections.
    QString summary() const;
    std::vector<Section> sections() const;

    // The messaging text with the chosen sections.
    QString messagingText(const QSet<QString>& chosen) const;

    // ---- actions ----

    // The messaging text with the chosen sections to the share sheet.
    QCoro::Task<> shareText(QSet<QString> chosen);
    // All five sections onto the clipboard.
    void copyAll();
    // Removes the file, then asks the backend to forget the meeting without waiting for it; deleted() follows.
    // A file that cannot be removed leaves everything as it was and says so instead.
    QCoro::Task<> remove();

signals:
    void message(const QString& text);
    void deleted();

private:
    LocalDetailScreenHost* host_;
    std::shared_ptr<const AppLocalizations> l10n_;
};

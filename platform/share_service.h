#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The system's share sheet: hands files or a text, with a subject line, to wherever the user wants them.
class ShareService
{
public:
    virtual ~ShareService() = default;

    // Offers the files; completes when the user is done with the sheet. Never fails.
    virtual QCoro::Task<> shareFiles(QWidget* parent, QStringList files, QString subject) = 0;
    // Offers the text; completes when the user is done with the sheet. Never fails.
    virtual QCoro::Task<> shareText(QWidget* parent, QString text, QString subject) = 0;

    static ShareService& instance();
    // Replaces the service (tests); null restores the system's.
    static void setInstance(std::shared_ptr<ShareService> service);
};

// On this desktop, sharing a file is saving a copy where the user chooses; sharing a text puts it on the
// clipboard.
class SystemShareService final : public ShareService
{
public:
    QCoro::Task<> shareFiles(QWidget* parent, QStringList files, QString subject) override;
    QCoro::Task<> shareText(QWidget* parent, QString text, QString subject) override;
};

// Notes what it was handed (tests).
class FakeShareService final : public ShareService
{
public:
    struct Shared
    {
        QStringList files;
        QString text;
        QString subject;
    };
    QCoro::Task<> shareFiles(QWidget* parent, QStringList files, QString subject) override;
    QCoro::Task<> shareText(QWidget* parent, QString text, QString subject) override;

    QList<Shared> shared;
};

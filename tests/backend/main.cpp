// tessaline-test-backend: the stateful test backend as a program, for local runs of the app.
#include "backend/stateful_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

// Settles the port first, then builds the stateful part on the listening backend, connects the log
// output, and writes the port file last, when a reader of that file can already connect. Exit code
// 1 means that the port could not be had or the port file could not be written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaline-test-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local backend for trying Tessaline without the service."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                            QStringLiteral("Write the port to this file once listening."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"), QStringLiteral("Where uploads are kept."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption processingOption(QStringLiteral("processing-seconds"),
                                              QStringLiteral("Seconds from an upload to its minutes (default 4)."),
                                              QStringLiteral("S"), QStringLiteral("4"));
    const QCommandLineOption demoOption(QStringLiteral("demo-meetings"),
                                        QStringLiteral("Start every new device with a few meetings to look at."));
    const QCommandLineOption requestsOption(
        QStringLiteral("print-requests"),
        QStringLiteral("Print every request's method and path, with its body when that is short JSON."));
    parser.addOptions({portOption, portFileOption, dataDirOption, processingOption, demoOption, requestsOption});
    // Ends the program itself on --help or an unknown option, before anything listens.
    parser.process(app);

    testbackend::TestBackend backend;
    // A long local session uploads many recordings; the log would only grow.
    backend.setKeepLog(false);
    if (parser.isSet(requestsOption)) {
        backend.setOnRequest([](const testbackend::Request& request) {
            QByteArray body;
            // The body stays empty for multipart, for other content types and above 512 bytes.
            // simplified() folds line breaks and runs of spaces into single spaces, so a request
            // takes one line of output.
            if (!request.multipart && request.bodySize > 0 && request.bodySize <= 512
                && request.header("Content-Type").startsWith("application/json"))
                body = ' ' + request.body.simplified();
            std::printf("Request %s %s%s\n", qPrintable(request.method), request.target.constData(), body.constData());
            // Output to a pipe or file is block buffered; without the flush a script that follows
            // it would see the line much later.
            std::fflush(stdout);
        });
    }
    // toUShort() gives 0 for text that is no number and for values above 65535, so these act like
    // the default 0.
    const quint16 wanted = parser.value(portOption).toUShort();
    if (wanted != 0) {
        // The backend has a listening server from its construction, which is kept for port 0. For
        // a wanted port that one is closed and the same server listens again.
        backend.server().close();
        if (!backend.server().listen(wanted)) {
            std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", unsigned(wanted));
            return 1;
        }
    }
    // Catches the case of port 0 where the backend could not listen when it was constructed.
    if (backend.port() == 0) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1\n");
        return 1;
    }

    testbackend::StatefulBackend::Options options;
    options.dataDir = parser.value(dataDirOption);
    // The process id in the name keeps two runs at the same time out of each other's uploads.
    if (options.dataDir.isEmpty())
        options.dataDir = QDir::tempPath() + QStringLiteral("/tessaline-test-backend-%1").arg(QCoreApplication::applicationPid());
    // Fractions work: "0.5" becomes 500 ms. Text that is no number becomes 0.
    options.processingDelayMs = int(parser.value(processingOption).toDouble() * 1000);
    options.demoMeetings = parser.isSet(demoOption);
    options.codeSent = [](const QString& email, const QString& code) {
        std::printf("Sign-in code for %s: %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    };
    // Declared after the backend it is built on, so it is destroyed before it.
    testbackend::StatefulBackend stateful(backend, options);
    QObject::connect(&stateful, &testbackend::StatefulBackend::meetingUploaded,
                     [&stateful](const QString& id, const QStringList& fields) {
                         // at() throws for an unknown id, so the meeting has to be in the state by
                         // the time the signal is emitted.
                         const auto& meeting = stateful.state().meetings.at(id);
                         qint64 bytes = 0;
                         // A recording may arrive in several parts, so their sizes are added up; a
                         // file that does not exist counts as 0.
                         for (const QString& file : meeting.audioFiles)
                             bytes += QFileInfo(file).size();
                         // value(0) instead of first(), which must not be called on an empty list,
                         // covers a meeting without audio files.
                         std::printf("Upload %s: %d audio part(s), %lld bytes in %s; fields %s\n", qPrintable(id),
                                     int(meeting.audioFiles.size()), static_cast<long long>(bytes),
                                     qPrintable(QFileInfo(meeting.audioFiles.value(0)).absolutePath()),
                                     qPrintable(fields.join(QLatin1Char(','))));
                         // The length the app reported, for checks against the audio it sent.
                         if (const auto duration = meeting.record.find("duration_sec");
                             duration != meeting.record.end() && duration->is_number_integer())
                             std::printf("Meeting %s lasts %lld s\n", qPrintable(id),
                                         static_cast<long long>(duration->get<qint64>()));
                         std::fflush(stdout);
                     });
    QObject::connect(&stateful, &testbackend::StatefulBackend::meetingReady, [](const QString& id) {
        std::printf("Meeting %s is ready\n", qPrintable(id));
        std::fflush(stdout);
    });

    std::printf("Test backend listening on http://127.0.0.1:%u (data in %s)\n", unsigned(backend.port()),
                qPrintable(options.dataDir));
    std::fflush(stdout);
    if (parser.isSet(portFileOption)) {
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a script
        // waiting for the file never reads half a number.
        QSaveFile file(parser.value(portFileOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(backend.port())) < 0 || !file.commit()) {
            std::fprintf(stderr, "Cannot write the port file\n");
            return 1;
        }
    }
    return app.exec();
}

// test-env: pulse
#include "support/tone_file.h"

#include "app/ask/ask_sheet.h"
#include "app/detail/audio_player_bar.h"
#include "app/detail/meeting_actions.h"
#include "app/detail/meeting_page_fixture.h"

#include "app/l10n/gen/app_localizations.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

using apitest::Request;

constexpr double kToneSeconds = 60;

Json meetingRecord(std::optional<qint64> durationSec)
{
    Json segments = Json::array();
    for (int i = 0; i < 12; ++i)
        segments.push_back({{"speaker", i % 2 ? "SPEAKER_01" : "SPEAKER_00"},
                            {"start", i * 5.0},
                            {"end", i * 5.0 + 5.0},
                            {"text", "Five seconds of the meeting."}});
    Json record = {{"id", "m1"},
                   {"status", "ready"},
                   {"title", "Tone check"},
                   {"has_audio", true},
                   {"transcript_json", {{"segments", segments}}}};
    if (durationSec)
        record["duration_sec"] = *durationSec;
    return record;
}

// The loudest sample the speakers' sink has played since it started listening (16-bit, mono).
class SinkListener
{
public:
    SinkListener()
    {
        parec_.start(QStringLiteral("parec"), {QStringLiteral("--device=spk.monitor"), QStringLiteral("--format=s16le"),
                                               QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                               QStringLiteral("--latency-msec=50")});
        QObject::connect(&parec_, &QProcess::readyReadStandardOutput, [this] {
            pending_ += parec_.readAllStandardOutput();
            const qsizetype whole = pending_.size() / 2 * 2;
            const auto* samples = reinterpret_cast<const qint16*>(pending_.constData());
            for (qsizetype i = 0; i < whole / 2; ++i)
                peak_ = std::max(peak_, std::abs(int(samples[i])));
            pending_.remove(0, whole);
        });
    }
    ~SinkListener()
    {
        parec_.kill();
        parec_.waitForFinished();
    }
    bool started() { return parec_.waitForStarted(); }
    int peak() const { return peak_; }

private:
    QProcess parec_;
    QByteArray pending_;
    int peak_ = 0;
};

// Everything the process writes to its standard error while it lives (Qt's messages and GStreamer's own).
class StderrCapture
{
public:
    StderrCapture()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

// The positions the player reports, each with the milliseconds since the log began or last restarted.
class PositionLog
{
public:
    explicit PositionLog(AudioPlayerBar* bar)
    {
        clock_.start();
        // Through the bar, which cuts the player's signals to it when it goes.
        QObject::connect(bar->player(), &QMediaPlayer::positionChanged, bar,
                         [this](qint64 ms) { seen << std::pair(ms, clock_.elapsed()); });
    }
    // Forgets what was seen and counts from now: just before the tap.
    void restart()
    {
        seen.clear();
        clock_.restart();
    }

    QList<std::pair<qint64, qint64>> seen;

private:
    QElapsedTimer clock_;
};

// Waits for the jump to `ms`: the first position reported past the middle of the five-second segment before. It
// lands on `ms` and plays on from there no faster than the clock, so a busy machine only reports it later.
void expectLandsAt(const PositionLog& log, qint64 ms)
{
    const auto jumped = [ms](const std::pair<qint64, qint64>& seen) { return seen.first >= ms - 2'500; };
    ASSERT_TRUE(test::spinUntil([&] { return std::any_of(log.seen.begin(), log.seen.end(), jumped); }, 20'000));
    const auto [landed, at] = *std::find_if(log.seen.begin(), log.seen.end(), jumped);
    EXPECT_GE(landed, ms - 100) << "the seek landed at " << landed;
    EXPECT_LE(landed, ms + 500 + at) << "the seek landed at " << landed << ", seen " << at << " ms after the tap";
}

class Playback : public detailtest::MeetingPageTest
{
protected:
    AudioPlayerBar* bar() const { return qobject_cast<AudioPlayerBar*>(page->playbackBar()); }
    QList<Request> audioRequests() const { return backend.requestsTo("GET", "/api/meetings/m1/audio"); }
};

TEST_F(Playback, ARealPlayerStreamsSeeksAndMovesTheHighlight)
{
    const QString tone = data.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, kToneSeconds));
    // No length in the record: the bar takes the media's own.
    serve(meetingRecord(std::nullopt), {tone});
    SinkListener sink;
    ASSERT_TRUE(sink.started());
    open();
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text(), "0:00");
    EXPECT_FALSE(bar()->findChild<QSlider*>("playbackSlider")->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));
    ASSERT_TRUE(test::spinUntil([&] { return bar()->total().count() > 0; }, 20'000));
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text(), "1:00");
    EXPECT_TRUE(bar()->findChild<QSlider*>("playbackSlider")->isEnabled());
    // The address carries the token in its query.
    ASSERT_FALSE(audioRequests().isEmpty());
    EXPECT_EQ(audioRequests().first().queryValue("token"), *api->token);

    // Play: the position advances and the highlight follows it.
    auto* play = bar()->findChild<QToolButton*>("playPause");
    EXPECT_EQ(play->toolTip(), en->playRecordingTooltip());
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return bar()->playing(); }, 20'000));
    EXPECT_EQ(play->toolTip(), en->pauseTooltip());
    ASSERT_TRUE(test::spinUntil([&] { return bar()->position().count() > 1200; }, 20'000));
    // The five-second segment of the position the bar last reported (a boundary belongs to the earlier one): how
    // far it played meanwhile depends on the machine.
    EXPECT_EQ(page->state()->playingSegment, int((bar()->position().count() - 1) / 5000));
    ASSERT_TRUE(test::spinUntil([&] { return sink.peak() > 3000; }, 20'000)) << "the sink heard " << sink.peak();

    // A tap on a time chip plays from that segment's start, fetched from where it lies in the file.
    const int requestsBefore = audioRequests().size();
    PositionLog positions(bar());
    auto* tab = page->findChild<TranscriptTab*>();
    page->tabs()->setCurrentWidget(tab);
    ASSERT_TRUE(test::spinUntil([&] { return tab->isVisible() && tab->segmentRect(9).height() > 0; }));
    EXPECT_TRUE(tab->transcript()->index(0).data().toString().contains(en->transcriptHintSeek()));
    tab->scrollTo(tab->transcript()->index(10));
    ASSERT_TRUE(test::spinUntil([&] { return tab->viewport()->rect().contains(tab->timeRect(9)); }));
    positions.restart();
    QTest::mouseClick(tab->viewport(), Qt::LeftButton, {}, tab->timeRect(9).center());
    expectLandsAt(positions, 45'000);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->playingSegment == 9; }, 20'000));
    EXPECT_TRUE(bar()->playing());
    // The player asked for the rest of the file from where the segment lies, not for the whole of it again.
    EXPECT_TRUE(test::spinUntil([&] {
        for (const Request& r : audioRequests().mid(requestsBefore))
            if (r.header("Range").startsWith("bytes=") && !r.header("Range").startsWith("bytes=0-"))
                return true;
        return false;
    }, 20'000)) << "the seek asked for a byte range";

    // Playing to the end rests paused at the start.
    bar()->seekTo(kToneSeconds - 0.6);
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->playing() && bar()->player()->position() == 0; }, 20'000));
    ASSERT_TRUE(test::spinUntil([&] { return bar()->findChild<QLabel*>("playbackPosition")->text() == "0:00"; }));
    EXPECT_EQ(play->toolTip(), en->playRecordingTooltip());
}

TEST_F(Playback, AQuoteOfAnAnswerPlaysFromItsSegmentAndShowsItInTheTranscript)
{
    const QString tone = data.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(tone, 440, kToneSeconds));
    Json record = meetingRecord(std::int64_t(kToneSeconds));
    record["transcript_json"]["segments"][7]["text"] = "The pricing moves to the spring.";
    serve(std::move(record), {tone});
    meeting_actions::install();
    open();
    ASSERT_TRUE(bar());
    ASSERT_TRUE(test::spinUntil([&] { return !bar()->loading(); }, 20'000));
    PositionLog positions(bar());

    QTest::mouseClick(page->findChild<QToolButton*>("ask"), Qt::LeftButton);
    AskSheet* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = home->window->findChild<AskSheet*>()) && sheet->isVisible(); }));
    QTest::keyClicks(sheet->findChild<QLineEdit*>("question"), "What about pricing?");
    QTest::keyClick(sheet->findChild<QLineEdit*>("question"), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return sheet->answer().has_value(); }, 20'000));
    ASSERT_EQ(sheet->quotes(), std::vector<int>{7});
    // Nothing has played yet: the player takes its first seek before it has opened the stream.
    positions.restart();
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("quote:7"), Qt::LeftButton);

    // The player lands at the quoted segment's start (35 s) and plays; the transcript shows the segment.
    expectLandsAt(positions, 35'000);
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->playingSegment == 7; }, 20'000));
    EXPECT_TRUE(bar()->playing());
    EXPECT_EQ(page->tabs()->currentWidget(), page->findChild<TranscriptTab*>());
    EXPECT_EQ(page->state()->focusSegment, 7);
}

TEST_F(Playback, ARecordingNoLongerStoredIsSaidOnceAndTheBarGoes)
{
    serve(meetingRecord(3725), {});
    StderrCapture errors;
    QStringList logged;
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (sink)
            *sink << m;
    });
    open();
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->findChild<QLabel*>("playbackTotal")->text(), "1:02:05");
    ASSERT_TRUE(test::spinUntil([&] { return page->state()->audioUnavailable; }, 20'000));
    ASSERT_TRUE(test::spinUntil([&] { return page->playbackBar() == nullptr; }));
    // A few more turns of the loop for any second report.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(1);
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_EQ(home->messages, QStringList{en->recordingNoLongerStored()});
    EXPECT_FALSE(page->state()->hasAudio());
    auto* tab = page->findChild<TranscriptTab*>();
    page->tabs()->setCurrentWidget(tab);
    ASSERT_EQ(tab->transcript()->rowCount(), 13);
    EXPECT_FALSE(tab->transcript()->index(1).data(TranscriptModel::AudioRole).toBool()) << "no play chips";
    EXPECT_FALSE(tab->transcript()->index(0).data().toString().contains(en->transcriptHintSeek()));
    // The address carried the token; nothing logged it.
    const QByteArray written = errors.text();
    EXPECT_FALSE(written.contains(api->token->toUtf8())) << written.constData();
    EXPECT_FALSE(logged.join('\n').contains(*api->token)) << logged.join('\n').toStdString();
    // A seek asked for after the bar went does nothing.
    page->state()->seekTo(10);
}

} // namespace

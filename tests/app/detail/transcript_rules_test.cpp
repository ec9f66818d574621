#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_rules.h"
#include "app/detail/transcript_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

Json seg(Json start, Json end, const char* speaker = "SPEAKER_00")
{
    Json s = {{"speaker", speaker}, {"text", "x"}};
    if (!start.is_null())
        s["start"] = start;
    if (!end.is_null())
        s["end"] = end;
    return s;
}

TEST(SegmentForPosition, FindsTheSegmentHeard)
{
    const Json adjacent = Json::array({seg(0, 5), seg(5, 9)});
    const Json gap = Json::array({seg(0, 5), seg(7, 9)});
    const Json lateStart = Json::array({seg(2, 5), seg(5, 9)});
    const Json overlapping = Json::array({seg(0, 10), seg(4, 6)});
    const Json noEnd = Json::array({seg(0, 3), seg(3, nullptr), seg(8, 9)});
    const Json noStart = Json::array({seg(nullptr, 4), seg(4, 8)});
    struct Case
    {
        const char* name;
        const Json& segments;
        double t;
        std::optional<int> want;
    };
    const Case cases[] = {
        {"the boundary goes to the later segment", adjacent, 5.0, 1},
        {"just before the boundary", adjacent, 4.999, 0},
        {"after the transcript: the last started", adjacent, 9.5, 1},
        {"at the very start", adjacent, 0.0, 0},
        {"in a gap: the one that ended before it", gap, 6.0, 0},
        {"before the first start: none", lateStart, 1.0, std::nullopt},
        {"overlapping: the first in list order", overlapping, 5.0, 0},
        {"no end never holds a time but is the last started", noEnd, 5.0, 1},
        {"no start starts at 0", noStart, 1.0, 0},
        {"no segments", Json::array(), 3.0, std::nullopt},
        {"not a list", Json::object(), 3.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcript_rules::segmentForPosition(c.segments, c.t), c.want);
    }
}

TEST(SpeakerColour, ChosenByTheDigitsOfTheLabel)
{
    struct Case
    {
        const char* label;
        QRgb want;
    };
    const Case cases[] = {
        {"SPEAKER_01", 0xFF4F46E5}, {"SPEAKER_1", 0xFF4F46E5},  {"SPEAKER_07", 0xFF4F46E5},
        {"SPEAKER_02", 0xFF0D9488}, {"SPEAKER_03", 0xFFB45309}, {"SPEAKER_04", 0xFFBE185D},
        {"SPEAKER_05", 0xFF4338CA}, {"SPEAKER_06", 0xFF15803D}, {"SPEAKER_00", 0xFF15803D},
        {"Guest", 0xFF4F46E5},      {"", 0xFF4F46E5},           {"A1B2", 0xFF15803D}, // digits 12
        {"S9", 0xFFB45309},
        {"١٢", 0xFF4F46E5}, // digits of another script are not ASCII digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(detail_rules::speakerColor(QString::fromUtf8(c.label)).rgba(), c.want);
    }
}

TEST(MarkedSegments, EachMarkStarsItsNearestSegment)
{
    const Json halves = Json::array({seg(0, 30), seg(30, 60)});
    const Json withGap = Json::array({seg(0, 10), seg(20, 30)});
    const Json firstWithoutStart = Json::array({seg(nullptr, 10), seg(20, 30)});
    struct Case
    {
        const char* name;
        Json marks;
        const Json& segments;
        std::set<int> want;
    };
    const Case cases[] = {
        {"on the boundary the earlier wins", Json::array({30}), halves, {0}},
        {"after the last segment", Json::array({75}), halves, {1}},
        {"before the first segment", Json::array({-3}), withGap, {0}},
        {"a tie in a gap goes to the earlier", Json::array({15}), withGap, {0}},
        {"nearer to the later", Json::array({16.5}), withGap, {1}},
        {"texts are ignored", Json::array({"12", 12}), withGap, {0}},
        {"two marks, two stars", Json::array({5, 25}), withGap, {0, 1}},
        {"a segment without start is never picked", Json::array({1}), firstWithoutStart, {1}},
        {"no marks", Json::array(), halves, {}},
        {"marks not a list", Json("5"), halves, {}},
        {"no segments", Json::array({5}), Json::array(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcript_rules::markedSegments(c.marks, c.segments), c.want);
    }
}

TEST(TranscriptLabels, StartTimeLengthsAndQuotes)
{
    EXPECT_EQ(transcript_rules::startLabel(7.4), "0:07");
    EXPECT_EQ(transcript_rules::startLabel(65.5), "1:06");
    EXPECT_EQ(transcript_rules::startLabel(3725), "62:05");
    EXPECT_EQ(transcript_rules::startLabel(-2), "0:00");
    // A start beyond any recording shows the longest time there is, never a negative one.
    EXPECT_EQ(transcript_rules::startLabel(1e20), "16666666666666:40");
    EXPECT_EQ(transcript_rules::startLabel(1e300), transcript_rules::startLabel(1e15));

    using std::chrono::milliseconds;
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(0)), "0:00");
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(245'999)), "4:05");
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(3'599'999)), "59:59");
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(3'600'000)), "1:00:00");
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(3'723'000)), "1:02:03");
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(3'725'000)), "1:02:05");
    EXPECT_EQ(audio_player_bar::fmt(milliseconds(65'000)), "1:05");
}

TEST(PlaybackJumps, LandInsideTheRecording)
{
    struct Case
    {
        qint64 ms, lengthMs, want;
    };
    for (const Case& c : {
             Case{35'000, 60'000, 35'000},
             Case{0, 60'000, 0},
             Case{-40, 60'000, 0},
             // A quote past the end of a 5.1 s recording, and the end itself: its last millisecond.
             Case{44'600, 5'100, 5'099},
             Case{5'100, 5'100, 5'099},
             Case{5'099, 5'100, 5'099},
             // The length not known yet: as asked, never before the start.
             Case{44'600, 0, 44'600},
             Case{-1, 0, 0},
         })
        EXPECT_EQ(audio_player_bar::seekTarget(c.ms, c.lengthMs), c.want) << c.ms << " in " << c.lengthMs;
}

TEST(TranscriptLabels, Quotes)
{

    const QString eighty(80, QLatin1Char('a'));
    EXPECT_EQ(transcript_rules::quoted(eighty), "“" + eighty + "”");
    EXPECT_EQ(transcript_rules::quoted(eighty + "b"), "“" + eighty + "…”");
    // 80 characters of two UTF-16 units each are 80, not 160.
    QString emoji;
    for (int i = 0; i < 80; ++i)
        emoji += QString::fromUtf8("😀");
    EXPECT_EQ(transcript_rules::quoted(emoji), "“" + emoji + "”");

    EXPECT_EQ(transcript_rules::speakers(Json::array({seg(0, 1, "B"), seg(1, 2, "A"), seg(2, 3, "B")})),
              QStringList({"B", "A"}));
}

} // namespace

/*
 * Builds one large JSON text from a fixed random seed and hands the same string to every caller in
 * the program. A loop draws speech segments along a running clock, adding each to a list with its
 * words and to a plain transcript. Minutes made from numbered sentences join them in a single
 * record, which is written out as compact text. That text is kept after the first request, so a
 * benchmark that asks for it before its timed loop does not time the making.
 */
#pragma once

// A 3-hour meeting's full record as the backend sends it (about 5 MB), shared by the benchmarks that read it.
#include "platform/json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace bench {

// The array's size is deduced and the word draw takes its range from it, so words can be added
// freely, but any change here changes the whole record.
inline constexpr std::array kVocabulary{
    "we",        "should",   "ship",     "the",       "release", "on",       "Friday",  "after",   "QA",
    "signs",     "off",      "budget",   "for",       "next",    "quarter",  "looks",   "tight",   "so",
    "let's",     "revisit",  "hiring",   "plan",      "Maria",   "will",     "draft",   "proposal", "customer",
    "feedback",  "about",    "onboarding", "was",     "mostly",  "positive", "but",     "pricing", "page",
    "confused",  "people",   "I",        "think",     "need",    "a",        "clearer", "comparison", "table",
    "action",    "item",     "follow",   "up",        "with",    "legal",    "contract", "renewal", "yes",
    "exactly",   "right",    "okay",     "great",     "thanks",  "everyone", "migration", "database", "latency",
};

// The offset is in seconds, with fractions below a millisecond cut off: 10,900 is 3 h 1 min 40 s
// after 09:00 and gives 12:01:40.000.
inline std::string isoAt(double seconds)
{
    // 2025-03-04T09:00:00Z plus the offset, with milliseconds.
    const long long ms = 1'741'078'800'000LL + static_cast<long long>(seconds * 1000);
    const long long s = ms / 1000;
    const int msPart = int(ms % 1000);
    // Seconds since 1970 hold whole days too, which the remainder by 24 drops: 1,741,078,800 /
    // 3600 is 483,633 hours, and that leaves 9.
    const int hh = int(s / 3600 % 24), mm = int(s / 60 % 60), ss = int(s % 60);
    char buf[40];
    std::snprintf(buf, sizeof buf, "2025-03-04T%02d:%02d:%02d.%03dZ", hh, mm, ss, msPart);
    return buf;
}

// A 3-hour meeting of four speakers: segments of 2 to 14 s at about 185 words a minute (a lively discussion), each with its words'
// timings and confidences as the transcription returns them, a plain-text copy of the transcript, and minutes.
inline std::string makeLargeRecord()
{
    // All draws come from this one generator, so adding, removing or reordering a draw changes
    // everything drawn after it.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> segLen(2.0, 14.0), conf(0.62, 0.999), gap(0.05, 0.6);
    // Both ends of an integer range can be drawn, hence the size less one.
    std::uniform_int_distribution<int> word(0, int(kVocabulary.size()) - 1), speaker(0, 3);

    Json segments = Json::array();
    std::string plain;
    double t = 0;
    // Only a segment's start is held under 10,800 s; the last one may run past it.
    while (t < 3 * 3600.0) {
        const double len = segLen(rng);
        // A 6 s segment gets int(18.5) = 18 words. The shortest, 2 s, already gives 6, so the
        // floor of 3 matters only if shorter segments are allowed.
        const int words = std::max(3, int(len * 185 / 60));
        const std::string label = "SPEAKER_0" + std::to_string(speaker(rng));
        std::string text;
        Json wordList = Json::array();
        for (int w = 0; w < words; ++w) {
            const std::string wd = kVocabulary[std::size_t(word(rng))];
            // Words start at even steps and fill nine tenths of their step. In a 6 s segment of 18
            // words, the second starts 0.333 s in and ends at 0.633 s.
            const double ws = t + len * w / words;
            const std::string punctuated = w == words - 1 ? wd + "." : wd;
            text += (w ? " " : "") + punctuated;
            wordList.push_back({{"word", wd},
                                {"punctuated_word", punctuated},
                                {"start", std::round(ws * 1000) / 1000},
                                {"end", std::round((ws + len / words * 0.9) * 1000) / 1000},
                                {"confidence", std::round(conf(rng) * 10000) / 10000},
                                {"speaker", label},
                                {"speaker_confidence", std::round(conf(rng) * 1000) / 1000}});
        }
        // Segment times are rounded to hundredths but word times to thousandths, so the two can
        // differ slightly: at t = 12.3456 the segment starts at 12.35 and its first word at
        // 12.346.
        segments.push_back({{"speaker", label},
                            {"start", std::round(t * 100) / 100},
                            {"end", std::round((t + len) * 100) / 100},
                            {"text", text},
                            {"words", std::move(wordList)}});
        plain += label + ": " + text + "\n";
        // The pause is at least 0.05 s, so segments never overlap and stay in time order.
        t += len + gap(rng);
    }

    Json actionItems = Json::array();
    for (int i = 0; i < 40; ++i)
        actionItems.push_back({{"task", "Follow up on item " + std::to_string(i) + " with the legal team"},
                               {"owner", "SPEAKER_0" + std::to_string(i % 4)},
                               {"due", "next Friday"},
                               {"done", i % 3 == 0},
                               {"source", "we should ship the release on Friday"}});
    Json keyPoints = Json::array(), decisions = Json::array(), followUps = Json::array();
    for (int i = 0; i < 25; ++i) {
        keyPoints.push_back("Budget for the next quarter looks tight; hiring plan revisited (" + std::to_string(i) + ")");
        decisions.push_back("Ship the release after QA signs off (" + std::to_string(i) + ")");
        followUps.push_back("Send the comparison table to customers (" + std::to_string(i) + ")");
    }
    // Each theme mixes a plain string with an object holding a nested list, so a reader meets both
    // forms of a point.
    Json notes = Json::array();
    for (int i = 0; i < 12; ++i)
        notes.push_back({{"theme", "Theme " + std::to_string(i)},
                         {"points", Json::array({"Pricing page confused people",
                                                 {{"text", "Onboarding"}, {"detail", {"mostly positive", "needs a tour"}}}})}});

    // SPEAKER_03 has no entry in the names, so readers also meet a label without one. The duration
    // is the clock after the last pause, in whole seconds.
    const Json record = {
        {"id", "7f3c2a9e-5b1d-4c8e-9a0f-1e2d3c4b5a69"},
        {"status", "ready"},
        {"title", "Quarterly planning"},
        {"started_at", isoAt(0)},
        {"created_at", isoAt(10'900)},
        {"duration_sec", int(t)},
        {"has_audio", true},
        {"speaker_names", {{"SPEAKER_00", "Maria"}, {"SPEAKER_01", "Tom"}, {"SPEAKER_02", "Aiko"}}},
        {"auto_labels", {"SPEAKER_02"}},
        {"marks", {120.5, 3600, 7201.25}},
        {"summary_json",
         {{"summary", "The team reviewed the release plan, the budget and customer feedback."},
          {"key_points", keyPoints},
          {"decisions", decisions},
          {"notes", notes},
          {"action_items", actionItems},
          {"follow_ups", followUps},
          {"kind", "call"},
          {"language", "English"}}},
        {"transcript_json", {{"segments", std::move(segments)}, {"text", plain}}},
    };
    return record.dump();
}

inline const std::string& largeRecord()
{
    // Made on the first call, once even if threads race for it; the reference stays valid until
    // the program's statics are destroyed.
    static const std::string text = makeLargeRecord();
    return text;
}

} // namespace bench

/*
 * Holds the JSON reader against independent yardsticks: the library's own writer and parser,
 * strtod for decimals, and tables of texts with the value or the reason for refusal they must
 * give. Small texts go through read() with the default limits, while sample() is the shared value
 * for round trips. The last tests cover the work done on another thread, reading large texts and
 * freeing values. The locale test and the freeing test change state beyond their own objects and
 * put it back before they end.
 */
#include "platform/json_read.h"

#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <locale.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Uses the default limits; `why` may stay null when a test does not ask for the reason.
std::optional<Json> read(std::string_view text, json::Refusal* why = nullptr)
{
    return json::read(text, {}, why);
}

// A document with every kind of value, nested, in an order no sorting would give.
Json sample()
{
    Json words = Json::array();
    // Starts such as 3 * 0.37 have no exact double, so the round trip also depends on how closely
    // decimals are read.
    for (int i = 0; i < 50; ++i)
        words.push_back(Json{{"w", "word" + std::to_string(i)}, {"start", i * 0.37}, {"p", 0.5 + i / 100.0}});
    // The numbers sit at the ends of their types: the largest unsigned and the smallest signed
    // 64-bit integer and the smallest positive double. A reader that passed integers through a
    // double would lose the last digits of "big". The smallest integer is written as a subtraction
    // because its digits alone do not fit a signed literal.
    return Json{{"zeta", 1},
                {"alpha", -2},
                {"big", std::uint64_t(18446744073709551615ULL)},
                {"small", std::int64_t(-9223372036854775807LL - 1)},
                {"pi", 3.141592653589793},
                {"tiny", 5e-324},
                {"flags", {true, false, nullptr}},
                {"text", "quote \" backslash \\ slash / tab \t newline \n nul-free \x01 é 日本 😀"},
                {"nested", {{"m", {{"k", Json::array()}, {"e", Json::object()}}}}},
                {"words", words}};
}

TEST(JsonRead, readsWhatTheWriterWritesWithKeyOrderAndKinds)
{
    const Json value = sample();
    // -1 writes everything on one line, 2 adds line breaks and indents, so whitespace between
    // tokens is read too.
    for (const int indent : {-1, 2}) {
        const auto back = read(value.dump(indent));
        ASSERT_TRUE(back) << indent;
        EXPECT_EQ(*back, value);
        EXPECT_EQ(back->dump(), value.dump());
        // The library compares an integer and a float by value, so equality alone would not notice
        // a number that changed its kind.
        EXPECT_TRUE((*back)["big"].is_number_unsigned());
        EXPECT_TRUE((*back)["small"].is_number_integer());
        EXPECT_TRUE((*back)["pi"].is_number_float());
    }
}

TEST(JsonRead, agreesWithTheReferenceReaderOnRandomDocuments)
{
    // A fixed seed gives the same documents on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> kind(0, 7), len(0, 6);
    // Characters the writer must escape, a control character, and UTF-8 sequences of two, three
    // and four bytes.
    const std::vector<std::string> pieces{"ab", "\"", "\\", "/", "\n", "\t", "\x1f", "é", "€", "😀"};
    std::function<Json(int)> make = [&](int depth) -> Json {
        // Below depth 4 the draw is cut to the five kinds without children, which ends the
        // recursion: a 7, a list higher up, becomes 7 % 5 = 2, an integer.
        switch (depth > 4 ? kind(rng) % 5 : kind(rng)) {
        case 0: return nullptr;
        case 1: return bool(rng() & 1);
        // Reaches down to about -1.8e13, well past 32 bits.
        case 2: return std::int64_t(rng()) - std::int64_t(rng()) * 4096;
        // The | 1 keeps the divisor from being zero; the last factor spreads the sizes over many
        // powers of ten.
        case 3: return double(rng()) / double(rng() | 1) * (rng() & 1 ? 1e-9 : 1e12);
        case 4: {
            std::string s;
            for (int i = len(rng); i > 0; --i)
                s += pieces[rng() % pieces.size()];
            return s;
        }
        case 5: case 6: {
            Json o = Json::object();
            // Up to 24 draws from 40 names; a name drawn again overwrites its entry, so the
            // written text holds no repeated key.
            for (int i = len(rng) * 4; i > 0; --i)
                o["k" + std::to_string(rng() % 40)] = make(depth + 1);
            return o;
        }
        default: {
            Json a = Json::array();
            for (int i = len(rng); i > 0; --i)
                a.push_back(make(depth + 1));
            return a;
        }
        }
    };
    for (int round = 0; round < 200; ++round) {
        const std::string text = make(0).dump(round % 2 ? 1 : -1, '\t', false, Json::error_handler_t::replace);
        const auto mine = read(text);
        const Json reference = Json::parse(text);
        ASSERT_TRUE(mine) << text;
        ASSERT_EQ(mine->dump(), reference.dump()) << text;
    }
}

TEST(JsonRead, aRepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue)
{
    EXPECT_EQ(read(R"({"a":1,"b":2,"a":3,"c":4,"a":5})")->dump(), R"({"a":5,"b":2,"c":4})");
    // The same with more keys than the short-list check handles.
    std::string text = "{";
    // Built by plain assignment, which leaves an existing key where it stands: k7 stays between k6
    // and k8 when its value changes.
    Json expected = Json::object();
    for (int i = 0; i < 40; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expected["k" + std::to_string(i)] = i;
    }
    // The loop left a comma at the end, so the repeats follow on directly. k7 comes twice more,
    // and its last value has to win.
    text += R"("k7":"again","k3":null,"k7":"last"})";
    expected["k7"] = "last";
    expected["k3"] = nullptr;
    EXPECT_EQ(read(text)->dump(), expected.dump());
}

TEST(JsonRead, readsNumbersAsTheStandardSays)
{
    // The dumped text shows the kind as well as the value: 1E3 comes back as 1000.0, a float. -0
    // is an integer and loses its sign, -0.0 keeps it. 18446744073709551616 is one more than 64
    // unsigned bits hold and so becomes a double, and 1e-400 is too small for one and reads as
    // zero. A leading byte order mark is skipped.
    const struct {
        const char* text;
        const char* dumped;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"-0.0", "-0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"-9223372036854775809", "-9.223372036854776e+18"},
        {"1E3", "1000.0"},
        {"2.5e-3", "0.0025"},
        {"1e-400", "0.0"},
        {" \n\t 7 \r\n", "7"},
        {"\xEF\xBB\xBF[1]", "[1]"},
    };
    for (const auto& c : cases) {
        const auto value = read(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->dump(), c.dumped) << c.text;
    }
}

TEST(JsonRead, readsEveryDecimalAsTheNearestDouble)
{
    // The edges of the quick reading of decimals (15 and 16 digits, powers of ten up to 10^22 and past it, signs,
    // exponents), then numbers shaped like a record's times and confidences and random digits with a point and an
    // exponent somewhere: each must give the very double the full conversion gives.
    std::vector<std::string> texts{"0.1",      "-0.0",     "0.3",         "2.675",     "9007199254740.993",
                                   "999999999999999.9",   "123456789012345.6",      "1234567890123456.7",
                                   "1e22",     "1e23",     "9.999999999999999e22",  "1.5e-22",   "4.35e-23",
                                   "0.000000000000000000001", "1234567.891e-5",     "-7.0E+2",   "0.1e1",
                                   "5e-324",   "1.7976931348623157e308", "89255.0e-22", "3.0e-0"};
    std::mt19937_64 rng(3);
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char('0' + rng() % 10);
        return s;
    };
    for (int i = 0; i < 20'000; ++i) {
        char time[32];
        // A time below three hours with three decimals: a draw of 1234567 gives "1234.567".
        std::snprintf(time, sizeof time, "%.3f", double(rng() % 10'800'000) / 1000);
        texts.push_back(time);
        texts.push_back("0." + digits(1 + int(rng() % 4)));
        const int length = 2 + int(rng() % 16);
        // Less than `length`, so at least one digit is left for after the point: length 5 and
        // whole 2 give a text like "12.345".
        const int whole = int(rng() % std::uint64_t(length));
        std::string random = digits(whole);
        // JSON allows no leading zeros. For "007" this leaves "7"; for "000" nothing is found and
        // the whole text goes, and the next line puts a single 0 in its place.
        random.erase(0, random.find_first_not_of('0'));
        random = (random.empty() ? "0" : random) + "." + digits(length - whole);
        // Exponents run from -29 to 29, on both sides of the 10^22 up to which powers of ten are
        // exact doubles.
        if (rng() % 2)
            random += "e" + std::string(rng() % 2 ? "-" : "") + std::to_string(rng() % 30);
        texts.push_back((rng() % 2 ? "-" : "") + random);
    }
    for (const std::string& text : texts) {
        const auto value = read(text);
        ASSERT_TRUE(value && value->is_number_float()) << text;
        const double expected = std::strtod(text.c_str(), nullptr);
        // Bits are compared because == takes -0.0 and 0.0 as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value->get<double>()), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

// A locale whose numbers have a decimal comma, as German or French ones do, made in `folder` (nothing else is in
// it); null where this system cannot make locales.
locale_t commaLocale(const QString& folder)
{
    // The caller owns the returned locale and has to free it. Each failure on the way ends in a
    // null locale: the result of localedef is not looked at, since newlocale() finds nothing when
    // it made nothing.
    QFile source(folder + QStringLiteral("/comma"));
    if (!source.open(QIODevice::WriteOnly))
        return locale_t(0);
    source.write("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // Closed first, so that localedef finds the whole text on disk and not partly in a buffer.
    source.close();
    // -c: the categories left out are no fault here.
    QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-i"), source.fileName(),
                                                    QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                    folder + QStringLiteral("/comma.UTF-8")});
    const QByteArray before = qgetenv("LOCPATH");
    // The C library looks for locales in LOCPATH. It is changed just around newlocale(), so that
    // nothing else in the process goes looking in this folder.
    qputenv("LOCPATH", QFile::encodeName(folder));
    const locale_t made = newlocale(LC_NUMERIC_MASK, "comma.UTF-8", locale_t(0));
    if (before.isEmpty())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", before);
    return made;
}

// The application object sets the program's locale from the user's environment; a number's point is a point in
// JSON all the same.
TEST(JsonRead, readsNumbersAlikeWhereTheUsersLocaleWritesADecimalComma)
{
    // Declared before the guard further down, so the folder is removed after the locale has been
    // given back.
    QTemporaryDir folder;
    const locale_t comma = commaLocale(folder.path());
    if (!comma)
        GTEST_SKIP() << "this system cannot make a locale";
    // Changes the locale of the calling thread alone and returns the one it had.
    const locale_t before = uselocale(comma);
    // A guard and not a last line, since a failing ASSERT leaves the test early. The thread goes
    // back to its old locale before the made one is freed, as a locale must not be freed while in
    // use.
    const std::unique_ptr<void, std::function<void(void*)>> restore(comma, [before](void* made) {
        uselocale(before);
        freelocale(locale_t(made));
    });
    // Shows that the locale is in force: strtod stops at the point and gives 2, so a reader
    // leaning on it would misread the rows below.
    ASSERT_EQ(std::strtod("2.5", nullptr), 2.0) << "the locale ends a number at its point";

    // The expected values are literals fixed when compiling, out of the locale's reach. Too small
    // a number reads as zero with its sign kept, too large a one is refused, and 2.5e-310 lies
    // among the subnormal doubles.
    const struct {
        const char* text;
        std::optional<double> read; // none: refused
    } cases[] = {
        {"2.5e-400", 0.0},
        {"-2.5e-400", -0.0},
        {"123.456e-999", 0.0},
        {"1.5e400", std::nullopt},
        {"-1.5e400", std::nullopt},
        {"2.5", 2.5},
        {"0.000123456789012345678", 0.000123456789012345678},
        {"2.5e-310", 2.5e-310},
    };
    for (const auto& c : cases) {
        const auto value = read(c.text);
        if (!c.read) {
            EXPECT_FALSE(value) << c.text;
            continue;
        }
        ASSERT_TRUE(value && value->is_number_float()) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value->get<double>()), std::bit_cast<std::uint64_t>(*c.read)) << c.text;
    }
}

TEST(JsonRead, refusesWhatIsNotExactlyOneValue)
{
    const struct {
        std::string text;
        json::Refusal why;
    } cases[] = {
        {"", json::Refusal::Empty},
        {" \n ", json::Refusal::Empty},
        {"{", json::Refusal::Malformed},
        {"[1,]", json::Refusal::Malformed},
        {R"({"a":1,})", json::Refusal::Malformed},
        {R"({"a" 1})", json::Refusal::Malformed},
        {"{1:2}", json::Refusal::Malformed},
        {"[1]x", json::Refusal::Malformed},
        {"1 2", json::Refusal::Malformed},
        {"01", json::Refusal::Malformed},
        {"1.", json::Refusal::Malformed},
        {".5", json::Refusal::Malformed},
        {"-", json::Refusal::Malformed},
        {"1e", json::Refusal::Malformed},
        {"+1", json::Refusal::Malformed},
        {"1e400", json::Refusal::Malformed},
        {"NaN", json::Refusal::Malformed},
        {"tru", json::Refusal::Malformed},
        {"nulls", json::Refusal::Malformed},
        {"'a'", json::Refusal::Malformed},
        {"\"open", json::Refusal::Malformed},
        {"\"a\\x\"", json::Refusal::Malformed},
        {"\"tab\tinside\"", json::Refusal::Malformed},
        {"\"\\u12\"", json::Refusal::Malformed},
        {"\"\\uD800\"", json::Refusal::Malformed},
        {"\"\\uDC00\"", json::Refusal::Malformed},
        {"\"\\uD800\\u0041\"", json::Refusal::Malformed},
        {"\"\xC0\x80\"", json::Refusal::Malformed},
        {"\"\xED\xA0\x80\"", json::Refusal::Malformed},
        {"\"\xF4\x90\x80\x80\"", json::Refusal::Malformed},
        {"\"\xE2\x82\"", json::Refusal::Malformed},
        {"\"\xFF\"", json::Refusal::Malformed},
        {std::string("[1,\0]", 5), json::Refusal::Malformed},
    };
    for (const auto& c : cases) {
        // Reset for each row, so that a refusal without a reason does not pass with the previous
        // row's.
        json::Refusal why = json::Refusal::None;
        EXPECT_FALSE(read(c.text, &why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    // The two escapes join into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    EXPECT_EQ(read(R"("\ud83d\ude00 \u00e9\/")")->get<std::string>(), "😀 é/");
}

TEST(JsonRead, findsEveryByteOfATextThatNeedsALookWhereverItStands)
{
    // Texts are scanned several bytes at a time: each byte that needs a look of its own, at every place within and
    // across those steps, is read or refused as it would be alone.
    const struct {
        std::string inside;
        std::optional<std::string> read; // none: refused
    } cases[] = {
        {"\\\"", "\""},
        {"\\n", "\n"},
        {"\\u00e9", "é"},
        {"é", "é"},
        {"😀", "😀"},
        {"\x7f", "\x7f"},
        {"\x01", std::nullopt},
        {"\x1f", std::nullopt},
        {"\t", std::nullopt},
        {"\xFF", std::nullopt},
        {"\xC3", std::nullopt},
        {"\xE2\x82", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},
    };
    // Up to 17 letters in front move the byte through each offset of an eight or sixteen byte step
    // and across its edge. The tails let it stand right before the closing quote, or with letters
    // after it.
    for (const auto& c : cases)
        for (int before = 0; before < 18; ++before)
            for (const int after : {0, 1, 7, 9}) {
                // Parentheses, not braces: std::string's braces would take the two values as a
                // list of characters.
                const std::string plain(std::size_t(before), 'a');
                const std::string tail(std::size_t(after), 'b');
                const std::string text = "[\"" + plain + c.inside + tail + "\"]";
                const auto value = read(text);
                SCOPED_TRACE(testing::Message() << before << " " << after << " " << text);
                ASSERT_EQ(value.has_value(), c.read.has_value());
                if (value)
                    EXPECT_EQ((*value)[0].get<std::string>(), plain + *c.read + tail);
            }
}

TEST(JsonRead, refusesNestingPastTheLimitAndTextPastTheSize)
{
    const json::Limits limits{.maxBytes = 1000, .maxDepth = 5};
    json::Refusal why = json::Refusal::None;
    // Lists and maps both count: list, map, list, map, list makes five, just allowed. The next
    // text has one more list inside.
    EXPECT_TRUE(json::read(std::string_view(R"([{"a":[{"b":[]}]}])"), limits, &why));
    EXPECT_FALSE(json::read(std::string_view(R"([{"a":[{"b":[[]]}]}])"), limits, &why));
    EXPECT_EQ(why, json::Refusal::TooDeep);
    // Swapping two spaces for two brackets keeps the length, so this is exactly 1000 bytes and the
    // next text 1001. Trailing blanks count towards the size.
    EXPECT_TRUE(json::read(std::string(1000, ' ') .replace(0, 2, "[]"), limits));
    EXPECT_FALSE(json::read(std::string(1001, ' ').replace(0, 2, "[]"), limits, &why));
    EXPECT_EQ(why, json::Refusal::TooLarge);

    // A million levels of lists or of maps: refused at the default limit, without running out of stack.
    for (const std::string& open : {std::string("["), std::string(R"({"a":)")}) {
        std::string deep;
        for (int i = 0; i < 1'000'000; ++i)
            deep += open;
        // The text is never closed either, so TooDeep and not Malformed shows that reading stopped
        // on the way down.
        EXPECT_FALSE(read(deep, &why));
        EXPECT_EQ(why, json::Refusal::TooDeep);
    }
}

TEST(JsonRead, readsEightyThousandKeysInOrder)
{
    std::string text = "{";
    // Counts down, so neither sorting by name nor by number would give this order. Comparing each
    // key with all earlier ones would take about 3.2 billion comparisons here.
    for (int i = 80'000; i > 0; --i)
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + (i > 1 ? "," : "}");
    const auto value = read(text);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->size(), 80'000u);
    EXPECT_EQ(value->begin().key(), "key80000");
    EXPECT_EQ((--value->end()).key(), "key1");
    EXPECT_EQ(value->dump(), text);
}

TEST(JsonRead, largeTextsAreReadOffTheCallingThreadWithTheSameResult)
{
    Json list = Json::array();
    // Grown to at least twice the threshold, so the text is clearly on the off-thread side.
    while (list.dump().size() < std::size_t(json::kOffThreadBytes) * 2)
        list.push_back(sample());
    const QByteArray text = QByteArray::fromStdString(list.dump());
    const auto value = test::await(json::readOffThread(text));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, list);
    // Without its last bracket the text is refused, and the refusal comes back as an empty result
    // here too.
    EXPECT_FALSE(test::await(json::readOffThread(text.left(text.size() - 1))));
    // A text far below the threshold goes through the same call and gives its value in the same
    // way.
    EXPECT_EQ(*test::await(json::readOffThread(QByteArray("{\"small\":1}"))), (Json{{"small", 1}}));
}

TEST(JsonRead, aValueHandedToTheDecodingThreadIsFreedWhateverItsDepth)
{
    // Freed there from the innermost values out; past a reader's depth the library's own freeing takes the rest,
    // so a value made in code a million levels deep frees without running out of stack.
    Json deep = Json::array();
    // Wraps the value in a map and a list by turns. It is moved at each step, since copying would
    // repeat the whole depth a million times.
    for (int i = 0; i < 1'000'000; ++i) {
        Json outer = i % 2 ? Json::array() : Json::object();
        if (outer.is_array())
            outer.push_back(std::move(deep));
        else
            outer["a"] = std::move(deep);
        deep = std::move(outer);
    }
    int freed = 0;
    // Set before the first release, so that none goes uncounted.
    json::setReleaseWatch([&freed] { ++freed; });
    json::releaseOffThread(std::move(deep));
    json::releaseOffThread(read(sample().dump()));
    json::releaseOffThread(std::vector<Json>{sample(), sample()});
    // Waits for the releases asked for above, so the count is read after the watch has been called
    // for them.
    json::releasedSoFar().waitForFinished();
    // The watch refers to a local variable and must be gone before the test returns.
    json::setReleaseWatch(nullptr);
    // One for each thing handed over, be it a value, an optional or a vector: the vector's two
    // values count once.
    EXPECT_EQ(freed, 3);

    Json value = sample();
    // Called directly on this thread; it empties the map and leaves it a map, not a null.
    json::detail::takeApart(value);
    EXPECT_EQ(value, Json::object());
}

} // namespace

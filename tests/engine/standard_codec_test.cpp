/*
 * Checks StandardCodec from both sides: values must survive encode followed by decode, and
 * hand-written bytes must match what encode gives and decode to the same value. Tables of named
 * cases drive the larger tests, with SCOPED_TRACE putting the case's name into a failure. Further
 * tests keep the kinds of EncodableValue apart, require a CodecError for broken input, and take
 * method calls and envelopes through their own encode and decode pairs.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const StandardCodec& codec()
{
    return StandardCodec::instance();
}

// Takes ints so that a byte above 127, such as 0xf0, can stand in the braces; a list of signed
// char would reject it as a narrowing conversion.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

struct RoundTrip
{
    const char* name;
    EncodableValue value;
};

TEST(StandardCodec, ValuesSurviveTheRoundTrip)
{
    const std::string longText(300, 'x');    // size needs the two-byte form
    const std::string hugeText(70000, 'y');  // size needs the four-byte form
    // The 64-bit case widens to int64 before adding 1, giving 2147483648; adding in 32 bits would
    // overflow.
    const RoundTrip cases[] = {
        {"null", EncodableValue()},
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", -1},
        {"largest 32-bit", std::numeric_limits<qint32>::max()},
        {"just past 32 bits", std::int64_t(std::numeric_limits<qint32>::max()) + 1},
        {"smallest 64-bit", std::numeric_limits<std::int64_t>::min()},
        {"double", -1.5},
        {"huge double", 1e300},
        {"empty text", ""},
        {"unicode text", "h\xc3\xa9llo \xe2\x9c\x93"},
        {"long text", longText},
        {"huge text", hugeText},
        {"empty list", EncodableList{}},
        {"empty map", EncodableMap{}},
        {"mixed list", EncodableList{1, 2.5, "three", true, EncodableValue(), EncodableList{false}}},
        {"map of everything",
         EncodableMap{{"system", true}, {"mic", false}, {"level", 0.25}, {"count", 7}, {"path", "/tmp/1234.m4a"},
                      {"nested", EncodableMap{{"list", EncodableList{1.0, -2.0}}}}}},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        // Equality also compares the kind, as BooleansAndNumbersNeverMix checks, so a true that
        // came back as 1 would fail here.
        EXPECT_EQ(codec().decode(codec().encode(c.value)), c.value);
    }
}

TEST(StandardCodec, DoublesAfterAnyOffsetStayAligned)
{
    // A double behind a text of every length from 0 to 8 lands on each possible misalignment.
    for (int n = 0; n <= 8; ++n) {
        // The message starts 12, 3, 7, n, then n letters and the double's type 6, so its padding
        // begins at offset 5 + n. With n = 0 that takes 3 bytes to reach 8, with n = 3 none, with
        // n = 4 seven. The double in the map follows six bytes after an aligned one, so it takes 2
        // bytes of padding whatever n is.
        const EncodableValue value = EncodableList{std::string(n, 'a'), 3.25, EncodableMap{{"k", -0.5}}};
        const QByteArray message = codec().encode(value);
        EXPECT_EQ(codec().decode(message), value) << n;
    }
}

TEST(StandardCodec, WireFormatIsTheStandardOne)
{
    struct Case
    {
        const char* name;
        EncodableValue value;
        QByteArray wire;
    };
    // Numbers are little-endian, so 2^32 has its 1 in the fifth byte after the type. In the list,
    // the type 6 sits at offset 2; five zero bytes fill offsets 3 to 7 and the eight bytes of 1.0
    // start at 8. A text of 254 bytes no longer fits the one-byte size: 254 becomes a marker,
    // followed by the size in two bytes.
    const Case cases[] = {
        {"null", EncodableValue(), bytes({0})},
        {"true", true, bytes({1})},
        {"false", false, bytes({2})},
        {"int 1", 1, bytes({3, 1, 0, 0, 0})},
        {"int 2^32", std::int64_t(1) << 32, bytes({4, 0, 0, 0, 0, 1, 0, 0, 0})},
        {"text", "ab", bytes({7, 2, 'a', 'b'})},
        {"double in a list", EncodableList{1.0}, bytes({12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        {"map", EncodableMap{{"a", false}}, bytes({13, 1, 7, 1, 'a', 2})},
        {"254 byte text", std::string(254, 'z'), bytes({7, 254, 254, 0}) + QByteArray(254, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are held against fixed bytes, because a mistake made alike in encode and
        // decode would still pass a round trip. Hex keeps a mismatch readable.
        EXPECT_EQ(codec().encode(c.value).toHex(' '), c.wire.toHex(' '));
        EXPECT_EQ(codec().decode(c.wire), c.value);
    }
}

TEST(StandardCodec, BooleansAndNumbersNeverMix)
{
    const EncodableValue yes = codec().decode(codec().encode(true));
    EXPECT_TRUE(yes.isBool());
    EXPECT_EQ(yes.toBool(), true);
    // Asking for the wrong kind gives an empty optional, not a converted value: true does not read
    // as 1. An int does read as a number, as 1.0 below.
    EXPECT_EQ(yes.toNumber(), std::nullopt);
    EXPECT_EQ(yes.toInt(), std::nullopt);

    const EncodableValue one = codec().decode(codec().encode(1));
    EXPECT_TRUE(one.isInt());
    EXPECT_EQ(one.toBool(), std::nullopt);
    EXPECT_EQ(one.toNumber(), 1.0);

    const EncodableValue zero = codec().decode(codec().encode(0.0));
    EXPECT_TRUE(zero.isDouble());
    EXPECT_EQ(zero.toBool(), std::nullopt);

    EXPECT_NE(EncodableValue(true), EncodableValue(1));
    EXPECT_NE(EncodableValue(false), EncodableValue(0));
    EXPECT_NE(EncodableValue(1), EncodableValue(1.0));
    EXPECT_NE(codec().encode(true), codec().encode(1));

    // Construction picks the kind the writer meant: a C string is a text, a char or size a number.
    EXPECT_TRUE(EncodableValue("outputPath").isText());
    EXPECT_TRUE(EncodableValue(std::size_t(3)).isInt());
    EXPECT_TRUE(EncodableValue(QStringLiteral("x")).isText());
    EXPECT_TRUE(EncodableValue(0.5f).isDouble());
}

TEST(StandardCodec, MalformedMessagesAreRefusedNotRead)
{
    struct Case
    {
        const char* name;
        QByteArray message;
    };
    // Each message breaks one rule. The list count is 0x7fffffff with a single byte behind it, so
    // a count can't be believed before the bytes are there. The double at offset 3 needs five
    // bytes of padding and finds two. The number key is a complete int followed by a null value,
    // so only its kind is wrong. In the nested case every two bytes read as a list holding 12
    // values, which goes 5000 lists deep.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"truncated int", bytes({3, 1, 0})},
        {"truncated int64", bytes({4, 1, 0, 0, 0})},
        {"text longer than the message", bytes({7, 5, 'a'})},
        {"truncated size", bytes({7, 255, 1, 0})},
        {"list count beyond the message", bytes({12, 255, 0xff, 0xff, 0xff, 0x7f, 0})},
        {"double without its padding", bytes({12, 1, 6, 0, 0})},
        {"unknown type", bytes({99})},
        {"map with a number key", bytes({13, 1, 3, 1, 0, 0, 0, 0})},
        {"trailing bytes", bytes({0, 0})},
        {"nested too deep", QByteArray(10000, char(12)) + QByteArray(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(codec().decode(c.message), CodecError);
    }
}

TEST(StandardCodec, MethodCallsAndEnvelopes)
{
    const MethodCall call{"start", EncodableMap{{"outputPath", "/r/1234.m4a"}}};
    const MethodCall back = codec().decodeMethodCall(codec().encodeMethodCall(call));
    EXPECT_EQ(back.method, "start");
    ASSERT_NE(back.argumentMap(), nullptr);
    EXPECT_EQ(*back.arguments.find("outputPath"), EncodableValue("/r/1234.m4a"));

    // Empty braces make null arguments. They stay null through the round trip, and argumentMap()
    // then gives a null pointer, so callers must check it before use.
    const MethodCall bare = codec().decodeMethodCall(codec().encodeMethodCall({"stop", {}}));
    EXPECT_TRUE(bare.arguments.isNull());
    EXPECT_EQ(bare.argumentMap(), nullptr);

    const Envelope ok = codec().decodeEnvelope(codec().encodeSuccessEnvelope("/r/1234.m4a"));
    EXPECT_EQ(ok.kind, Envelope::Kind::success);
    EXPECT_EQ(ok.value, EncodableValue("/r/1234.m4a"));

    const MethodError error{"stop_failed", "Not currently recording.", {}};
    const Envelope failed = codec().decodeEnvelope(codec().encodeErrorEnvelope(error));
    EXPECT_EQ(failed.kind, Envelope::Kind::error);
    EXPECT_EQ(failed.error, error);

    // An empty reply has a meaning of its own here, while plain decode refuses an empty message. A
    // lone 2 is the reverse: decode reads it as false, but it opens no valid envelope. In the last
    // line an int stands where the method's name must be a text.
    EXPECT_EQ(codec().decodeEnvelope(QByteArray()).kind, Envelope::Kind::notImplemented);
    EXPECT_THROW(codec().decodeEnvelope(bytes({2})), CodecError);
    EXPECT_THROW(codec().decodeMethodCall(bytes({3, 1, 0, 0, 0, 0})), CodecError);
}

} // namespace

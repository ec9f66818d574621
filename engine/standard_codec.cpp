/*
 * Turns values, method calls and reply envelopes into bytes and back. Writer appends to a byte
 * array and Reader moves a position through one; their steps must mirror each other or messages
 * stop being readable. Both recurse through value() for lists and maps. Each encode or decode
 * method uses one Writer or Reader for the whole message, because alignment counts from the
 * message's first byte. Reader checks the bytes left before it takes them and throws CodecError
 * when they run out, and the decode methods refuse leftover bytes.
 */
#include "engine/standard_codec.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// These numbers are the wire format: changing one breaks reading by an end that still uses the old
// number. The gaps are types that Reader refuses as unknown.
enum Type : quint8 {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeFloat64 = 6,
    typeString = 7,
    typeList = 12,
    typeMap = 13,
};

// Lists and maps nested deeper than this are refused rather than risking the stack.
constexpr int maxDepth = 256;

class Writer
{
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void byte(quint8 b) { out_.append(static_cast<char>(b)); }

    template <typename T>
    void little(T v)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(v, bytes);
        out_.append(bytes, sizeof(T));
    }

    // Sizes take the shortest form: 253 is the single byte FD, 300 is FE 2C 01, and 70000 is FF 70
    // 11 01 00.
    void size(std::size_t n)
    {
        if (n < 254) {
            byte(static_cast<quint8>(n));
        } else if (n <= 0xffff) {
            byte(254);
            little(static_cast<quint16>(n));
        } else {
            byte(255);
            little(static_cast<quint32>(n));
        }
    }

    // Pads with zeros up to a multiple of the alignment, counted from the message's start. A
    // double in a success envelope has the flag at 0, its type at 1, zeros at 2 to 7 and its bits
    // at 8 to 15.
    void align(int alignment)
    {
        while (out_.size() % alignment != 0)
            byte(0);
    }

    void bytes(const std::string& s) { out_.append(s.data(), static_cast<qsizetype>(s.size())); }

    void value(const EncodableValue& v)
    {
        // The variant's held type picks the write() overload; lists and maps come back here for
        // their items.
        std::visit([this](const auto& x) { write(x); }, v.variant());
    }

private:
    void write(std::monostate) { byte(typeNull); }
    void write(bool b) { byte(b ? typeTrue : typeFalse); }
    void write(std::int64_t n)
    {
        // 2147483647 takes 5 bytes with its type, 2147483648 takes 9. Reader widens both to 64
        // bits, so the value does not show which form it had.
        if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) {
            byte(typeInt32);
            little(static_cast<qint32>(n));
        } else {
            byte(typeInt64);
            little(static_cast<qint64>(n));
        }
    }
    void write(double d)
    {
        byte(typeFloat64);
        align(8);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        little(bits);
    }
    void write(const std::string& s)
    {
        byte(typeString);
        size(s.size());
        bytes(s);
    }
    void write(const EncodableList& list)
    {
        byte(typeList);
        size(list.size());
        for (const EncodableValue& item : list)
            value(item);
    }
    void write(const EncodableMap& map)
    {
        byte(typeMap);
        size(map.size());
        for (const auto& [key, item] : map) {
            write(key);
            value(item);
        }
    }

    QByteArray& out_;
};

class Reader
{
public:
    explicit Reader(const QByteArray& in) : in_(in) {}

    bool atEnd() const { return pos_ == in_.size(); }

    quint8 byte()
    {
        need(1);
        return static_cast<quint8>(in_[pos_++]);
    }

    template <typename T>
    T little()
    {
        need(sizeof(T));
        T v = qFromLittleEndian<T>(in_.constData() + pos_);
        pos_ += sizeof(T);
        return v;
    }

    std::size_t size()
    {
        const quint8 b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return little<quint16>();
        return little<quint32>();
    }

    void align(int alignment)
    {
        // Mirrors the padding of Writer: at position 2 with alignment 8 the remainder is 2, so 6
        // bytes are skipped, whatever they hold.
        const qsizetype mod = pos_ % alignment;
        if (mod != 0) {
            need(alignment - mod);
            pos_ += alignment - mod;
        }
    }

    std::string text()
    {
        const std::size_t n = size();
        need(n);
        std::string s(in_.constData() + pos_, n);
        pos_ += static_cast<qsizetype>(n);
        return s;
    }

    EncodableValue value(int depth = 0)
    {
        // The outermost value has depth 0, so depth 256 is still read and 257 is refused.
        if (depth > maxDepth)
            throw CodecError("message nested too deeply");
        const quint8 type = byte();
        switch (type) {
        case typeNull:
            return {};
        case typeTrue:
            return true;
        case typeFalse:
            return false;
        case typeInt32:
            return static_cast<std::int64_t>(little<qint32>());
        case typeInt64:
            return static_cast<std::int64_t>(little<qint64>());
        case typeFloat64: {
            align(8);
            const quint64 bits = little<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case typeString:
            return text();
        case typeList: {
            const std::size_t n = size();
            // Every element takes at least one byte: a count beyond what is left is a lie.
            need(n);
            EncodableList list;
            list.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                list.push_back(value(depth + 1));
            return list;
        }
        case typeMap: {
            const std::size_t n = size();
            // A key and its value take at least one byte each.
            need(n * 2);
            EncodableMap map;
            for (std::size_t i = 0; i < n; ++i) {
                EncodableValue key = value(depth + 1);
                if (!key.isText())
                    throw CodecError("map key is not a text");
                // The key was read in its own statement above, so it comes off the message before
                // its value. A repeated key keeps the last value.
                map.insert_or_assign(std::move(*std::get_if<std::string>(&key)), value(depth + 1));
            }
            return map;
        }
        default:
            throw CodecError("unknown value type " + std::to_string(type));
        }
    }

private:
    void need(std::size_t n) const
    {
        // Comparing with what is left, rather than adding n to the position, keeps a huge n from
        // overflowing.
        if (n > static_cast<std::size_t>(in_.size() - pos_))
            throw CodecError("message truncated");
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
};

} // namespace

const StandardCodec& StandardCodec::instance()
{
    static const StandardCodec codec;
    return codec;
}

QByteArray StandardCodec::encode(const EncodableValue& value) const
{
    QByteArray out;
    Writer(out).value(value);
    return out;
}

EncodableValue StandardCodec::decode(const QByteArray& message) const
{
    Reader reader(message);
    EncodableValue value = reader.value();
    if (!reader.atEnd())
        throw CodecError("trailing bytes after the value");
    return value;
}

QByteArray StandardCodec::encodeMethodCall(const MethodCall& call) const
{
    QByteArray out;
    Writer writer(out);
    // A call of go without an argument becomes 07 02 67 6F 00: the null argument is written too,
    // and decodeMethodCall() needs it.
    writer.value(EncodableValue(call.method));
    writer.value(call.arguments);
    return out;
}

MethodCall StandardCodec::decodeMethodCall(const QByteArray& message) const
{
    Reader reader(message);
    EncodableValue name = reader.value();
    if (!name.isText())
        throw CodecError("method name is not a text");
    MethodCall call{*name.text(), reader.value()};
    if (!reader.atEnd())
        throw CodecError("trailing bytes after the method call");
    return call;
}

QByteArray StandardCodec::encodeSuccessEnvelope(const EncodableValue& value) const
{
    QByteArray out;
    Writer writer(out);
    writer.byte(0);
    writer.value(value);
    return out;
}

QByteArray StandardCodec::encodeErrorEnvelope(const MethodError& error) const
{
    QByteArray out;
    Writer writer(out);
    // Code E with an empty message and null details gives 01 07 01 45 07 00 00.
    writer.byte(1);
    writer.value(EncodableValue(error.code));
    writer.value(EncodableValue(error.message));
    writer.value(error.details);
    return out;
}

Envelope StandardCodec::decodeEnvelope(const QByteArray& message) const
{
    Envelope envelope;
    // The default kind is notImplemented, which an event channel takes as the end of the stream.
    if (message.isEmpty())
        return envelope;
    Reader reader(message);
    const quint8 flag = reader.byte();
    if (flag == 0) {
        envelope.kind = Envelope::Kind::success;
        envelope.value = reader.value();
    } else if (flag == 1) {
        envelope.kind = Envelope::Kind::error;
        EncodableValue code = reader.value();
        EncodableValue text = reader.value();
        // A null message is accepted and becomes an empty text; the code must be a text.
        if (!code.isText() || !(text.isText() || text.isNull()))
            throw CodecError("error envelope without a code or message text");
        envelope.error.code = *code.text();
        envelope.error.message = text.isText() ? *text.text() : std::string();
        envelope.error.details = reader.value();
    } else {
        throw CodecError("unknown envelope " + std::to_string(flag));
    }
    if (!reader.atEnd())
        throw CodecError("trailing bytes after the envelope");
    return envelope;
}

#pragma once

#include "engine/encodable_value.h"

#include <QByteArray>

#include <stdexcept>

// A method call as it travels: the method's name and its argument (null when there is none).
struct MethodCall
{
    std::string method;
    EncodableValue arguments;

    // The argument when it is a map, else nullptr.
    const EncodableMap* argumentMap() const { return arguments.map(); }
};

// An error answer: a code, a message and details (often null).
struct MethodError
{
    std::string code;
    std::string message;
    EncodableValue details;

    friend bool operator==(const MethodError&, const MethodError&) = default;
};

// A message that the codec cannot read: truncated, an unknown type, a map key that is no text.
class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The decoded form of a reply envelope.
struct Envelope
{
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    EncodableValue value; // success
    MethodError error;    // error
};

// The standard binary message codec: one type byte per value, little-endian numbers, sizes in one byte
// below 254, else a marker and 2 or 4 bytes; floating-point numbers aligned to 8 bytes within the message.
// Whole numbers travel in 4 bytes when they fit, else in 8. Stateless; safe from any thread.
class StandardCodec final
{
public:
    static const StandardCodec& instance();

    QByteArray encode(const EncodableValue& value) const;
    // Reads one value that fills the whole message. Throws CodecError on malformed input.
    EncodableValue decode(const QByteArray& message) const;

    QByteArray encodeMethodCall(const MethodCall& call) const;
    MethodCall decodeMethodCall(const QByteArray& message) const;

    // Reply envelopes: success is 0 followed by the value; error is 1 followed by code, message and
    // details; the not-implemented answer is the empty message.
    QByteArray encodeSuccessEnvelope(const EncodableValue& value) const;
    QByteArray encodeErrorEnvelope(const MethodError& error) const;
    Envelope decodeEnvelope(const QByteArray& message) const;
};

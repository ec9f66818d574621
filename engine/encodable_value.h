#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

class EncodableValue;

// What travels on the channels: null, booleans, whole numbers, floating-point numbers, UTF-8 texts,
// lists, and maps from text to value.
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<std::string, EncodableValue>;

namespace encodable_detail {
using Variant = std::variant<std::monostate, bool, std::int64_t, double, std::string, EncodableList, EncodableMap>;
} // namespace encodable_detail

// One value of the standard codec. A boolean is its own kind and never reads as a number, and a number
// never reads as a boolean; whole numbers and floating-point numbers stay apart as well, but both read
// as a number through number().
class EncodableValue : public encodable_detail::Variant
{
public:
    using Variant = encodable_detail::Variant;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : Variant(value) {}
    // Every integral type except bool is a whole number (an int must not turn into a bool, nor a bool into 1).
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    EncodableValue(T value) : Variant(static_cast<std::int64_t>(value))
    {
    }
    EncodableValue(double value) : Variant(value) {}
    EncodableValue(float value) : Variant(static_cast<double>(value)) {}
    // A C string is a text: without this it would silently become a bool.
    EncodableValue(const char* text) : Variant(std::string(text)) {}
    EncodableValue(std::string text) : Variant(std::move(text)) {}
    EncodableValue(std::string_view text) : Variant(std::string(text)) {}
    EncodableValue(const QString& text) : Variant(text.toStdString()) {}
    EncodableValue(EncodableList list) : Variant(std::move(list)) {}
    EncodableValue(EncodableMap map) : Variant(std::move(map)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    bool isBool() const { return std::holds_alternative<bool>(*this); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(*this); }
    bool isDouble() const { return std::holds_alternative<double>(*this); }
    bool isText() const { return std::holds_alternative<std::string>(*this); }
    bool isList() const { return std::holds_alternative<EncodableList>(*this); }
    bool isMap() const { return std::holds_alternative<EncodableMap>(*this); }

    // Typed reads that answer nothing when the value is of another kind.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInt() const;
    // A whole number or a floating-point number; never a boolean.
    std::optional<double> toNumber() const;
    const std::string* text() const { return std::get_if<std::string>(this); }
    std::optional<QString> toQString() const;
    const EncodableList* list() const { return std::get_if<EncodableList>(this); }
    const EncodableMap* map() const { return std::get_if<EncodableMap>(this); }

    // The entry of a map value under key, or nullptr when this is no map or the key is absent.
    const EncodableValue* find(std::string_view key) const;

    const Variant& variant() const { return *this; }
};

bool operator==(const EncodableValue& a, const EncodableValue& b);

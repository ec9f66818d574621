#include "engine/encodable_value.h"

std::optional<bool> EncodableValue::toBool() const
{
    if (const bool* value = std::get_if<bool>(this))
        return *value;
    return std::nullopt;
}

std::optional<std::int64_t> EncodableValue::toInt() const
{
    if (const std::int64_t* value = std::get_if<std::int64_t>(this))
        return *value;
    return std::nullopt;
}

std::optional<double> EncodableValue::toNumber() const
{
    if (const std::int64_t* value = std::get_if<std::int64_t>(this))
        return static_cast<double>(*value);
    if (const double* value = std::get_if<double>(this))
        return *value;
    return std::nullopt;
}

std::optional<QString> EncodableValue::toQString() const
{
    if (const std::string* value = text())
        return QString::fromStdString(*value);
    return std::nullopt;
}

const EncodableValue* EncodableValue::find(std::string_view key) const
{
    const EncodableMap* entries = map();
    if (!entries)
        return nullptr;
    const auto it = entries->find(std::string(key));
    return it == entries->end() ? nullptr : &it->second;
}

bool operator==(const EncodableValue& a, const EncodableValue& b)
{
    return a.variant() == b.variant();
}

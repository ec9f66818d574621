// Turns the catalogue texts (app/l10n/data/<tag>.json) into C++: the abstract catalogue AppLocalizations,
// one class per locale and the lookup by locale. en.json defines every message: its kind and its parameters.
// The other files give texts only; a message they leave out answers the English text (or, for a script
// variant such as zh_Hant, the text of its language), and the run says how many each locale still lacks.
//
// Usage: l10n_gen --data <folder of <tag>.json> --out <include root>
// Writes <out>/app/l10n/gen/app_localizations{.h,.cpp,_messages.h} and app_localizations_<tag>{.h,.cpp};
// a file whose content did not change is left alone so that nothing is rebuilt for nothing.
// Refuses (exit 1, naming file and key) on anything that would make a catalogue answer wrongly.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class Type { Int, Text, Value };

struct Param
{
    std::string name;
    Type type;
};

// One piece of a text: a literal run, or the parameter at index `param`.
struct Piece
{
    std::string literal;
    int param = -1;
    bool operator==(const Piece& other) const = default;
};
using Pieces = std::vector<Piece>;

const std::array<const char*, 6> kFormNames = {"zero", "one", "two", "few", "many", "other"};
const std::array<const char*, 6> kFormEnums = {"Zero", "One", "Two", "Few", "Many", "Other"};

// What a locale says for one message: a single text, or plural forms chosen by the parameter `count`. A form
// for an exact count ("=1": "Delete this meeting?") answers that count alone, before the categories are asked,
// so the one form can write the count for 21, 31 ... where the language's rule puts them in one.
struct Entry
{
    Pieces text;
    std::map<int, Pieces> forms; // index into kFormNames
    std::map<int, Pieces> exact; // by count
    int count = -1;
    bool plural() const { return count >= 0; }
    bool operator==(const Entry& other) const = default;
};

struct Message
{
    std::string key;
    std::vector<Param> params;
    Entry english;
    // A text parameter that writes the count as the screen formats it (grouped digits), where the count itself
    // only chooses the form: a one form that places it writes the count as much as one that places the count.
    int figure = -1;
};

struct Locale
{
    std::string tag;
    std::string className;
    std::string parent; // tag of the catalogue this one derives from, empty for AppLocalizations
    std::map<std::string, Entry> entries;
};

const std::set<std::string> kCppKeywords = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    // Qt's keyword macros
    "emit", "signals", "slots", "foreach", "forever"};

bool isIdentifier(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The C++ member for a message key; a key that is a C++ keyword gets a trailing underscore (delete -> delete_).
std::string memberName(const std::string& key)
{
    return kCppKeywords.count(key) ? key + "_" : key;
}

std::string className(const std::string& tag)
{
    std::string name = "AppLocalizations";
    bool upper = true;
    for (char c : tag) {
        if (c == '_' || c == '-') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                      : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        upper = false;
    }
    return name;
}

const char* typeName(Type t)
{
    switch (t) {
    case Type::Int:
        return "int";
    case Type::Text:
        return "text";
    case Type::Value:
        return "value";
    }
    return "?";
}

// Splits a text into literal runs and {1}, {2} ... placeholders (1-based). Braces that do not enclose digits
// are ordinary characters; digits outside 1..paramCount are refused.
Pieces parseText(const std::string& text, size_t paramCount, const std::string& where)
{
    Pieces pieces;
    std::string literal;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            size_t j = i + 1;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            if (j > i + 1 && j < text.size() && text[j] == '}') {
                const std::string digits = text.substr(i + 1, j - i - 1);
                const long n = digits.size() > 3 ? 1000 : std::stol(digits);
                if (n < 1 || static_cast<size_t>(n) > paramCount) {
                    std::ostringstream why;
                    why << where << " uses unknown placeholder {" << digits << "} (the message takes " << paramCount
                        << (paramCount == 1 ? " parameter)" : " parameters)");
                    throw Refusal(why.str());
                }
                if (!literal.empty())
                    pieces.push_back({std::move(literal), -1});
                literal.clear();
                pieces.push_back({{}, static_cast<int>(n - 1)});
                i = j + 1;
                continue;
            }
        }
        literal += text[i++];
    }
    if (!literal.empty())
        pieces.push_back({std::move(literal), -1});
    return pieces;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Refusal(path.filename().string() + ": cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Json parseJson(const fs::path& path)
{
    try {
        return Json::parse(readFile(path));
    } catch (const Json::parse_error& e) {
        throw Refusal(path.filename().string() + ": not valid JSON: " + e.what());
    }
}

std::vector<Param> parseParams(const Json& list, const std::string& where)
{
    if (!list.is_array())
        throw Refusal(where + ": \"params\" must be a list");
    std::vector<Param> params;
    std::set<std::string> names;
    for (const auto& p : list) {
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string() || !p.contains("type") || !p["type"].is_string())
            throw Refusal(where + ": each parameter needs a \"name\" and a \"type\"");
        const std::string name = p["name"];
        const std::string type = p["type"];
        if (!isIdentifier(name) || kCppKeywords.count(name) || name == "localeTag")
            throw Refusal(where + ": parameter name \"" + name + "\" is not usable in C++");
        if (!names.insert(name).second)
            throw Refusal(where + ": parameter \"" + name + "\" appears twice");
        Type t;
        if (type == "int")
            t = Type::Int;
        else if (type == "text")
            t = Type::Text;
        else if (type == "value")
            t = Type::Value;
        else
            throw Refusal(where + ": parameter \"" + name + "\" has unknown type \"" + type + "\" (int, text or value)");
        params.push_back({name, t});
    }
    return params;
}

int paramIndex(const std::vector<Param>& params, const std::string& name)
{
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The count of an exact form ("=0", "=1", "=12"), or nothing for any other name.
std::optional<int> exactCount(const std::string& name)
{
    if (name.size() < 2 || name.size() > 10 || name[0] != '=')
        return std::nullopt;
    if (!std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const long long n = std::stoll(name.substr(1));
    if (n > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(n);
}

void parseForms(const Json& forms, size_t paramCount, const std::string& where, Entry& e)
{
    if (!forms.is_object())
        throw Refusal(where + ": \"forms\" must map form names to texts");
    std::map<int, Pieces>& out = e.forms;
    for (const auto& [name, text] : forms.items()) {
        if (const auto n = exactCount(name)) {
            if (!text.is_string())
                throw Refusal(where + ": plural form \"" + name + "\" must be a text");
            e.exact[*n] = parseText(text.get<std::string>(), paramCount, where + " (" + name + ")");
            continue;
        }
        const auto it = std::find(kFormNames.begin(), kFormNames.end(), name);
        if (it == kFormNames.end())
            throw Refusal(where + " has unknown plural form \"" + name + "\" (zero, one, two, few, many, other, or =N for the count N)");
        if (!text.is_string())
            throw Refusal(where + ": plural form \"" + name + "\" must be a text");
        out[static_cast<int>(it - kFormNames.begin())] = parseText(text.get<std::string>(), paramCount, where + " (" + name + ")");
    }
    if (!out.count(5))
        throw Refusal(where + " gives plural forms without an \"other\" form");
}

Message parseEnglishMessage(const std::string& key, const Json& value)
{
    const std::string where = "en.json: '" + key + "'";
    if (!isIdentifier(key))
        throw Refusal(where + " is not usable as a C++ member name");
    Message m{key, {}, {}};
    if (value.is_string()) {
        m.english.text = parseText(value.get<std::string>(), 0, where);
        return m;
    }
    if (!value.is_object() || !value.contains("params"))
        throw Refusal(where + " must be a text, or an object with \"params\" and a \"text\" or \"forms\"");
    m.params = parseParams(value["params"], where);
    if (value.contains("forms")) {
        if (!value.contains("plural") || !value["plural"].is_string())
            throw Refusal(where + " gives plural forms but does not name its count in \"plural\"");
        const int count = paramIndex(m.params, value["plural"].get<std::string>());
        if (count < 0 || m.params[count].type != Type::Int)
            throw Refusal(where + ": \"plural\" must name one of its int parameters");
        m.english.count = count;
        if (value.contains("figure")) {
            m.figure = value["figure"].is_string() ? paramIndex(m.params, value["figure"].get<std::string>()) : -1;
            if (m.figure < 0 || m.params[m.figure].type != Type::Text)
                throw Refusal(where + ": \"figure\" must name one of its text parameters");
        }
        parseForms(value["forms"], m.params.size(), where, m.english);
    } else if (value.contains("text") && value["text"].is_string()) {
        m.english.text = parseText(value["text"].get<std::string>(), m.params.size(), where);
    } else {
        throw Refusal(where + " needs a \"text\" or \"forms\"");
    }
    return m;
}

Entry parseLocaleEntry(const std::string& file, const Message& m, const Json& value)
{
    const std::string where = file + ": '" + m.key + "'";
    Entry e;
    if (value.is_string()) {
        if (m.english.plural())
            throw Refusal(where + " is a plural message in English; give its \"forms\"");
        e.text = parseText(value.get<std::string>(), m.params.size(), where);
        return e;
    }
    if (!value.is_object())
        throw Refusal(where + " must be a text or an object");
    if (value.contains("params")) {
        const auto params = parseParams(value["params"], where);
        if (params.size() != m.params.size())
            throw Refusal(where + " declares " + std::to_string(params.size()) + " parameters; English has "
                          + std::to_string(m.params.size()));
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].type != m.params[i].type)
                throw Refusal(where + " parameter " + std::to_string(i + 1) + " is " + typeName(params[i].type)
                              + "; English has " + typeName(m.params[i].type));
    }
    if (value.contains("forms")) {
        // The count is the English plural count; a message that is plural only in this language names it, or
        // takes its only integer parameter.
        int count = m.english.count;
        if (value.contains("count")) {
            count = value["count"].is_string() ? paramIndex(m.params, value["count"].get<std::string>()) : -1;
            if (count < 0 || m.params[count].type != Type::Int)
                throw Refusal(where + ": \"count\" must name one of its int parameters");
        }
        if (count < 0) {
            std::vector<int> ints;
            for (size_t i = 0; i < m.params.size(); ++i)
                if (m.params[i].type == Type::Int)
                    ints.push_back(static_cast<int>(i));
            if (ints.size() != 1)
                throw Refusal(where + " gives plural forms but has no single int parameter to count; name it in \"count\"");
            count = ints.front();
        }
        e.count = count;
        parseForms(value["forms"], m.params.size(), where, e);
        return e;
    }
    if (value.contains("text") && value["text"].is_string()) {
        if (m.english.plural())
            throw Refusal(where + " is a plural message in English; give its \"forms\"");
        e.text = parseText(value["text"].get<std::string>(), m.params.size(), where);
        return e;
    }
    throw Refusal(where + " needs a \"text\" or \"forms\"");
}

// The parameters that a message's texts place, in any of its forms.
std::set<int> placedParams(const Entry& e)
{
    std::set<int> placed;
    auto add = [&](const Pieces& pieces) {
        for (const auto& p : pieces)
            if (p.param >= 0)
                placed.insert(p.param);
    };
    add(e.text);
    for (const auto& [form, pieces] : e.forms)
        add(pieces);
    for (const auto& [n, pieces] : e.exact)
        add(pieces);
    return placed;
}

// ---- C++ output -------------------------------------------------------------------------------------------

// A narrow literal for QStringLiteral: printable ASCII as is, everything else as escapes, so the generated
// sources are plain ASCII and no tool on the way can alter a character.
std::string cppLiteral(const std::string& utf8)
{
    std::string out = "\"";
    size_t i = 0;
    char buf[16];
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 0xE) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            cp = c & 0x07;
            len = 4;
        } else {
            throw Refusal("a text is not valid UTF-8");
        }
        if (i + len > utf8.size())
            throw Refusal("a text is not valid UTF-8");
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc >> 6) != 0x2)
                throw Refusal("a text is not valid UTF-8");
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x80) {
            std::snprintf(buf, sizeof buf, "\\%03o", cp);
            out += buf;
        } else if (cp <= 0xFFFF) {
            std::snprintf(buf, sizeof buf, "\\u%04X", cp);
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\U%08X", cp);
            out += buf;
        }
    }
    return out + "\"";
}

std::string cppParamType(Type t)
{
    switch (t) {
    case Type::Int:
        return "int";
    case Type::Text:
        return "const QString&";
    case Type::Value:
        return "const QVariant&";
    }
    return {};
}

std::string signature(const Message& m, const std::set<int>& used, bool named)
{
    std::string s = "(";
    for (size_t i = 0; i < m.params.size(); ++i) {
        if (i)
            s += ", ";
        s += cppParamType(m.params[i].type);
        if (named && used.count(static_cast<int>(i)))
            s += " " + m.params[i].name;
        else if (!named)
            s += " " + m.params[i].name;
        else
            s += " /*" + m.params[i].name + "*/";
    }
    return s + ") const";
}

std::string expression(const Message& m, const Pieces& pieces)
{
    if (pieces.empty())
        return "QString()";
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        std::string part;
        if (p.param < 0) {
            part = "QStringLiteral(" + cppLiteral(p.literal) + ")";
        } else {
            const Param& param = m.params[p.param];
            switch (param.type) {
            case Type::Int:
                part = "QString::number(" + param.name + ")";
                break;
            case Type::Text:
                part = (pieces.size() == 1 ? "QString(" + param.name + ")" : param.name);
                break;
            case Type::Value:
                part = param.name + ".toString()";
                break;
            }
        }
        // Joining starts from a QString so that two text parameters in a row still make a QString.
        if (i == 0 && pieces.size() > 1 && p.param >= 0 && m.params[p.param].type == Type::Text)
            part = "QString(" + part + ")";
        out += (i ? " + " : "") + part;
    }
    return out;
}

void usedParams(const Entry& e, std::set<int>& used)
{
    auto add = [&](const Pieces& pieces) {
        for (const auto& p : pieces)
            if (p.param >= 0)
                used.insert(p.param);
    };
    if (e.plural()) {
        used.insert(e.count);
        for (const auto& [form, pieces] : e.forms)
            add(pieces);
        for (const auto& [n, pieces] : e.exact)
            add(pieces);
    } else {
        add(e.text);
    }
}

bool writesCount(const Pieces& pieces, int count)
{
    return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.param == count; });
}

std::string body(const Message& m, const Entry& e)
{
    if (!e.plural())
        return "    return " + expression(m, e.text) + ";\n";
    std::string given;
    for (const auto& [form, pieces] : e.forms) {
        if (form == 5)
            continue;
        given += (given.empty() ? "" : " | ") + std::string(kFormEnums[form]);
    }
    const auto one = e.forms.find(1);
    const bool oneWritesCount = one != e.forms.end()
                                && (writesCount(one->second, e.count) || (m.figure >= 0 && writesCount(one->second, m.figure)));
    std::string s;
    for (const auto& [n, pieces] : e.exact)
        s += "    if (" + m.params[e.count].name + " == " + std::to_string(n) + ")\n        return " + expression(m, pieces) + ";\n";
    s += "    using enum l10n::PluralForm;\n";
    s += "    switch (l10n::choosePluralForm(localeTag, " + m.params[e.count].name + ", "
         + (given.empty() ? "l10n::PluralForms()" : "l10n::PluralForms(" + given + ")") + ", "
         + (oneWritesCount ? "true" : "false") + ")) {\n";
    for (const auto& [form, pieces] : e.forms) {
        if (form == 5)
            continue;
        s += "    case " + std::string(kFormEnums[form]) + ":\n        return " + expression(m, pieces) + ";\n";
    }
    s += "    default:\n        return " + expression(m, e.forms.at(5)) + ";\n    }\n";
    return s;
}

std::string englishComment(const Entry& e)
{
    auto flat = [](const Pieces& pieces) {
        std::string s;
        for (const auto& p : pieces) {
            if (p.param >= 0)
                s += "{" + std::to_string(p.param + 1) + "}";
            else
                for (char c : p.literal)
                    s += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return s;
    };
    if (!e.plural())
        return "\"" + flat(e.text) + "\"";
    std::string s;
    for (const auto& [n, pieces] : e.exact)
        s += (s.empty() ? "=" : "; =") + std::to_string(n) + ": \"" + flat(pieces) + "\"";
    for (const auto& [form, pieces] : e.forms)
        s += (s.empty() ? "" : "; ") + std::string(kFormNames[form]) + ": \"" + flat(pieces) + "\"";
    return s;
}

bool writeIfChanged(const fs::path& path, const std::string& content)
{
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str() == content)
            return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw Refusal(path.string() + ": cannot be written");
    return true;
}

const char* kBanner = "// Generated by tools/l10n_gen from app/l10n/data. Do not edit: change the data and rebuild.\n";

std::string frameHeader(const std::vector<Message>& messages, const std::vector<Locale>& locales)
{
    std::ostringstream h;
    h << kBanner << R"(#pragma once

#include "app/l10n/l10n.h"

#include <QString>
#include <QVariant>

#include <memory>

// The message catalogue: every text that the app shows, sends or schedules, by key. One subclass per locale
// answers every message; objects are immutable and hold nothing but their locale tag.
class AppLocalizations
{
public:
    explicit AppLocalizations(QString localeTag);
    virtual ~AppLocalizations();
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // The catalogue's canonical locale tag ("ar", "en", "fil", "zh_Hant_TW"); it chooses the plural forms.
    const QString localeTag;

)";
    for (const auto& m : messages) {
        h << "    // " << englishComment(m.english) << "\n";
        h << "    virtual QString " << memberName(m.key) << signature(m, {}, false) << " = 0;\n";
    }
    h << "};\n\nnamespace app_localizations {\n\n";
    h << "// The tags of the supported locales, in the order in which the list resolution prefers them.\n";
    h << "inline constexpr const char* kSupportedTags[] = {";
    for (size_t i = 0; i < locales.size(); ++i)
        h << (i ? ", " : "") << "\"" << locales[i].tag << "\"";
    h << "};\n\n";
    h << R"(// A new catalogue for the locale: by language, script and country for the script variants, else by
// language code. Throws std::invalid_argument for a language that no catalogue serves.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const l10n::Locale& locale);

// Whether some catalogue serves the locale's language (script and country are not looked at).
bool isSupported(const l10n::Locale& locale);

} // namespace app_localizations
)";
    return h.str();
}

std::string frameSource(const std::vector<Locale>& locales)
{
    std::ostringstream c;
    c << kBanner << "#include \"app/l10n/gen/app_localizations.h\"\n\n";
    for (const auto& l : locales)
        c << "#include \"app/l10n/gen/app_localizations_" << l.tag << ".h\"\n";
    c << R"(
#include <stdexcept>

AppLocalizations::AppLocalizations(QString localeTag)
    : localeTag(std::move(localeTag))
{
}

AppLocalizations::~AppLocalizations() = default;

namespace app_localizations {

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const l10n::Locale& requested)
{
    const l10n::Locale locale = requested.canonical();
)";
    // Most specific first: language+script+country, then language+script, then the language alone.
    std::vector<const Locale*> ordered;
    for (int parts = 3; parts >= 1; --parts)
        for (const auto& l : locales)
            if (1 + static_cast<int>(std::count(l.tag.begin(), l.tag.end(), '_')) == parts)
                ordered.push_back(&l);
    for (const Locale* l : ordered) {
        std::vector<std::string> parts;
        std::stringstream ss(l->tag);
        for (std::string p; std::getline(ss, p, '_');)
            parts.push_back(p);
        std::string cond = "locale.language == QLatin1String(\"" + parts[0] + "\")";
        if (parts.size() >= 2)
            cond += " && locale.script == QLatin1String(\"" + parts[1] + "\")";
        if (parts.size() >= 3)
            cond += " && locale.country == QLatin1String(\"" + parts[2] + "\")";
        c << "    if (" << cond << ")\n        return std::make_unique<" << l->className << ">(QStringLiteral(\""
          << l->tag << "\"));\n";
    }
    c << R"(    throw std::invalid_argument(
        "AppLocalizations.delegate failed to load unsupported locale \"" + requested.name().toStdString()
        + "\". This is a fault of the catalogue generator: please report it, with the configuration that was used.");
}

bool isSupported(const l10n::Locale& requested)
{
    const QString language = requested.canonical().language;
    for (const char* tag : kSupportedTags)
        if (language == QLatin1String(tag))
            return true;
    return false;
}

} // namespace app_localizations
)";
    return c.str();
}

std::string localeHeader(const std::vector<Message>& messages, const Locale& l, const std::map<std::string, std::set<std::string>>& overrides)
{
    std::ostringstream h;
    const std::string base = l.parent.empty() ? "AppLocalizations" : className(l.parent);
    h << kBanner << "#pragma once\n\n";
    h << "#include \"app/l10n/gen/" << (l.parent.empty() ? "app_localizations" : "app_localizations_" + l.parent) << ".h\"\n\n";
    h << "class " << l.className << " : public " << base << "\n{\npublic:\n";
    h << "    explicit " << l.className << "(QString localeTag = QStringLiteral(\"" << l.tag << "\"));\n\n";
    const auto& own = overrides.at(l.tag);
    for (const auto& m : messages)
        if (own.count(m.key))
            h << "    QString " << memberName(m.key) << signature(m, {}, false) << " override;\n";
    h << "};\n";
    return h.str();
}

std::string localeSource(const std::vector<Message>& messages, const Locale& l, const std::map<std::string, Entry>& effective,
                         const std::set<std::string>& own)
{
    std::ostringstream c;
    const std::string base = l.parent.empty() ? "AppLocalizations" : className(l.parent);
    c << kBanner << "#include \"app/l10n/gen/app_localizations_" << l.tag << ".h\"\n\n";
    c << l.className << "::" << l.className << "(QString localeTag)\n    : " << base << "(std::move(localeTag))\n{\n}\n";
    for (const auto& m : messages) {
        if (!own.count(m.key))
            continue;
        const Entry& e = effective.at(m.key);
        std::set<int> used;
        usedParams(e, used);
        c << "\nQString " << l.className << "::" << memberName(m.key) << signature(m, used, true) << "\n{\n"
          << body(m, e) << "}\n";
    }
    return c.str();
}

std::string sampleArgs(const Message& m)
{
    std::string s;
    for (size_t i = 0; i < m.params.size(); ++i) {
        if (i)
            s += ", ";
        switch (m.params[i].type) {
        case Type::Int:
            s += "count";
            break;
        case Type::Text:
            s += "QStringLiteral(\"<" + m.params[i].name + ">\")";
            break;
        case Type::Value:
            s += "QVariant(QStringLiteral(\"<" + m.params[i].name + ">\"))";
            break;
        }
    }
    return s;
}

// Header-only helpers for tests: the shape of every message, and a walk over every message of a catalogue.
std::string messagesHeader(const std::vector<Message>& messages)
{
    std::ostringstream h;
    h << kBanner << R"(#pragma once

#include "app/l10n/gen/app_localizations.h"

#include <vector>

namespace app_localizations::messages {

enum class Kind { Plain, Routine, Plural };

struct Parameter
{
    const char* name;
    const char* type; // "int", "text" or "value"
};

struct Shape
{
    const char* key;
    Kind kind;
    std::vector<Parameter> parameters;
    int pluralParameter; // index into parameters, -1 unless the English message is plural
    int figureParameter; // index into parameters of the text that writes the plural count, or -1
};

inline const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
)";
    for (const auto& m : messages) {
        const char* kind = m.english.plural() ? "Kind::Plural" : m.params.empty() ? "Kind::Plain" : "Kind::Routine";
        h << "        {\"" << m.key << "\", " << kind << ", {";
        for (size_t i = 0; i < m.params.size(); ++i)
            h << (i ? ", " : "") << "{\"" << m.params[i].name << "\", \"" << typeName(m.params[i].type) << "\"}";
        h << "}, " << m.english.count << ", " << m.figure << "},\n";
    }
    h << R"(    };
    return all;
}

// Calls every message of the catalogue, integers with `count` and texts and values with "<name>" samples, and
// hands key and answer to `visit`.
template<typename Visit>
void forEachMessage(const AppLocalizations& l10n, int count, Visit&& visit)
{
)";
    for (const auto& m : messages)
        h << "    visit(\"" << m.key << "\", l10n." << memberName(m.key) << "(" << sampleArgs(m) << "));\n";
    h << "}\n\n} // namespace app_localizations::messages\n";
    return h.str();
}

struct Options
{
    fs::path data;
    fs::path out;
};

Options parseArgs(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            o.data = argv[++i];
        else if (a == "--out" && i + 1 < argc)
            o.out = argv[++i];
        else
            throw Refusal("usage: l10n_gen --data <folder> --out <include root>");
    }
    if (o.data.empty() || o.out.empty())
        throw Refusal("usage: l10n_gen --data <folder> --out <include root>");
    return o;
}

int run(int argc, char** argv)
{
    const Options options = parseArgs(argc, argv);

    const fs::path enPath = options.data / "en.json";
    if (!fs::exists(enPath))
        throw Refusal("en.json is missing from " + options.data.string() + ": it defines every message");
    const Json en = parseJson(enPath);
    if (!en.is_object() || en.empty())
        throw Refusal("en.json: must map message keys to texts");
    std::vector<Message> messages;
    std::map<std::string, const Message*> byKey;
    for (const auto& [key, value] : en.items())
        messages.push_back(parseEnglishMessage(key, value));
    for (const auto& m : messages)
        byKey[m.key] = &m;
    std::set<std::string> members;
    for (const auto& m : messages)
        if (!members.insert(memberName(m.key)).second || m.key == "localeTag")
            throw Refusal("en.json: '" + m.key + "' clashes with another member of the catalogue");

    // Locales whose every message has a text of its own: a gap in one of them refuses the build, so a message
    // added in English cannot ship in English to their users.
    std::set<std::string> complete;
    if (const fs::path listPath = options.data / "complete.txt"; fs::exists(listPath)) {
        std::istringstream list(readFile(listPath));
        for (std::string line; std::getline(list, line);) {
            if (const auto hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            for (std::string tag; words >> tag;)
                complete.insert(tag);
        }
    }

    std::vector<Locale> locales;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(options.data))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        Locale l;
        l.tag = path.stem().string();
        if (!isIdentifier(l.tag))
            throw Refusal(path.filename().string() + ": the file name is not a locale tag");
        l.className = className(l.tag);
        const auto underscore = l.tag.find('_');
        if (underscore != std::string::npos)
            l.parent = l.tag.substr(0, underscore);
        const std::string file = path.filename().string();
        const Json data = l.tag == "en" ? en : parseJson(path);
        if (!data.is_object())
            throw Refusal(file + ": must map message keys to texts");
        for (const auto& [key, value] : data.items()) {
            const auto it = byKey.find(key);
            if (it == byKey.end())
                throw Refusal(file + ": '" + key + "' is not a message of the English catalogue (en.json)");
            l.entries[key] = l.tag == "en" ? it->second->english : parseLocaleEntry(file, *it->second, value);
            // A text that leaves out what English says (a name, a count) would answer without it; a form may
            // still name its count in words ("1 member") while another writes it.
            const std::set<int> placed = placedParams(l.entries[key]);
            for (const int p : placedParams(it->second->english))
                if (!placed.count(p))
                    throw Refusal(file + ": '" + key + "' leaves out {" + std::to_string(p + 1)
                                  + "}, which the English text places");
        }
        locales.push_back(std::move(l));
    }
    // The supported list is ordered by tag; its first entry is the last resort of the list resolution.
    std::sort(locales.begin(), locales.end(), [](const Locale& a, const Locale& b) { return a.tag < b.tag; });
    std::map<std::string, const Locale*> byTag;
    for (const auto& l : locales)
        byTag[l.tag] = &l;

    // Texts per locale after the fallbacks, and the messages that each class implements itself.
    std::map<std::string, std::map<std::string, Entry>> effective;
    std::map<std::string, std::set<std::string>> own;
    std::vector<std::pair<std::string, size_t>> lacking;
    for (const auto& l : locales) {
        if (!l.parent.empty() && !byTag.count(l.parent))
            throw Refusal(l.tag + ".json: there is no " + l.parent + ".json for it to build on");
        // A script variant with a country answers what the script variant answers (zh_Hant_TW = zh_Hant).
        const auto last = l.tag.rfind('_');
        if (l.tag.find('_') != last) {
            const std::string sibling = l.tag.substr(0, last);
            if (const auto it = byTag.find(sibling); it != byTag.end()) {
                for (const auto& m : messages) {
                    const auto a = l.entries.find(m.key), b = it->second->entries.find(m.key);
                    const bool same = (a == l.entries.end()) == (b == it->second->entries.end())
                                      && (a == l.entries.end() || a->second == b->second);
                    if (!same)
                        throw Refusal(l.tag + ".json: '" + m.key + "' differs from " + sibling
                                      + ".json; the two catalogues answer the same texts");
                }
            }
        }
        size_t missing = 0;
        for (const auto& m : messages) {
            const auto it = l.entries.find(m.key);
            Entry e;
            if (it != l.entries.end()) {
                e = it->second;
            } else {
                ++missing;
                e = l.parent.empty() ? m.english : effective.at(l.parent).at(m.key);
            }
            if (l.parent.empty() || !(effective.at(l.parent).at(m.key) == e))
                own[l.tag].insert(m.key);
            effective[l.tag][m.key] = e;
        }
        own[l.tag]; // a variant may override nothing
        if (missing && complete.count(l.tag)) {
            std::string first;
            for (const auto& m : messages)
                if (!l.entries.count(m.key)) {
                    first = m.key;
                    break;
                }
            throw Refusal(l.tag + ".json: '" + first + "' has no text, and " + l.tag
                          + " is listed as complete in complete.txt (" + std::to_string(missing) + " missing)");
        }
        if (missing)
            lacking.emplace_back(l.tag, missing);
    }
    for (const auto& tag : complete)
        if (!byTag.count(tag))
            throw Refusal("complete.txt: there is no " + tag + ".json");

    const fs::path dir = options.out / "app" / "l10n" / "gen";
    fs::create_directories(dir);
    writeIfChanged(dir / "app_localizations.h", frameHeader(messages, locales));
    writeIfChanged(dir / "app_localizations.cpp", frameSource(locales));
    writeIfChanged(dir / "app_localizations_messages.h", messagesHeader(messages));
    for (const auto& l : locales) {
        writeIfChanged(dir / ("app_localizations_" + l.tag + ".h"), localeHeader(messages, l, own));
        writeIfChanged(dir / ("app_localizations_" + l.tag + ".cpp"), localeSource(messages, l, effective.at(l.tag), own.at(l.tag)));
    }

    std::cout << "l10n_gen: " << messages.size() << " messages in " << locales.size() << " locales";
    if (lacking.empty()) {
        std::cout << ", all complete\n";
    } else {
        std::cout << "; messages without a text of their own (English or the base language stands in):\n";
        for (size_t i = 0; i < lacking.size(); ++i)
            std::cout << "  " << lacking[i].first << " " << lacking[i].second
                      << ((i % 8 == 7 || i + 1 == lacking.size()) ? "\n" : "");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const Refusal& e) {
        std::cerr << "l10n_gen: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "l10n_gen: " << e.what() << "\n";
        return 1;
    }
}

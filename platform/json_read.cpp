#include "platform/json_read.h"

#include "platform/app_end.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <locale.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace json {

namespace {

using Object = Json::object_t;
using Array = Json::array_t;
// The entries of an object while it is read: a key that is not const moves when the list grows, where the
// ordered map's own entries (const key) would be copied whole, value and all.
using Members = std::vector<std::pair<std::string, Json>>;

// Reads one value by recursive descent; the depth limit bounds the recursion.
class Reader {
public:
    Reader(std::string_view text, int maxDepth) : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth)
    {
    }

    Refusal run(Json& out)
    {
        skipSpace();
        if (!value(out, 0))
            return refusal_;
        skipSpace();
        return p_ == end_ ? Refusal::None : Refusal::Malformed;
    }

private:
    const char* p_;
    const char* end_;
    int maxDepth_;
    Refusal refusal_ = Refusal::Malformed;
    // One list of members per depth, kept between objects so that reading allocates only what it keeps; a deque,
    // so that growing it leaves the lists of the objects still open where they are.
    std::deque<Members> scratch_;
    // The same for the items of lists.
    std::deque<Array> items_;

    bool fail(Refusal why = Refusal::Malformed)
    {
        refusal_ = why;
        return false;
    }

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    enum class Next { More, Done, Bad };

    // What follows a member or an item: a comma, the container's closing bracket, or a fault.
    Next afterElement(char close)
    {
        skipSpace();
        if (p_ == end_)
            return Next::Bad;
        if (*p_ == ',') {
            ++p_;
            return Next::More;
        }
        if (*p_ != close)
            return Next::Bad;
        ++p_;
        return Next::Done;
    }

    bool literal(const char* word, std::size_t length)
    {
        if (std::size_t(end_ - p_) < length || std::memcmp(p_, word, length) != 0)
            return fail();
        p_ += length;
        return true;
    }

    bool value(Json& out, int depth)
    {
        if (p_ == end_)
            return fail();
        switch (*p_) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            out = Json(Json::value_t::string);
            return string(out.get_ref<std::string&>());
        }
        case 't':
            out = true;
            return literal("true", 4);
        case 'f':
            out = false;
            return literal("false", 5);
        case 'n':
            out = nullptr;
            return literal("null", 4);
        default:
            return number(out);
        }
    }

    bool object(Json& out, int depth)
    {
        if (depth > maxDepth_)
            return fail(Refusal::TooDeep);
        ++p_;
        if (scratch_.size() < std::size_t(depth))
            scratch_.resize(std::size_t(depth));
        Members& members = scratch_[std::size_t(depth) - 1];
        members.clear();
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            out = Json(Json::value_t::object);
            return true;
        }
        while (true) {
            skipSpace();
            if (p_ == end_ || *p_ != '"')
                return fail();
            members.emplace_back();
            if (!string(members.back().first))
                return false;
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                return fail();
            ++p_;
            skipSpace();
            // `members` stays valid: deeper objects use their own lists.
            if (!value(members.back().second, depth))
                return false;
            const Next next = afterElement('}');
            if (next == Next::Bad)
                return fail();
            if (next == Next::Done)
                break;
        }
        dropRepeatedKeys(members);
        out = Json(Json::value_t::object);
        Object& target = out.get_ref<Object&>();
        // The ordered map's own insert looks the key up among all earlier ones; the keys are unique by now.
        auto& entries = static_cast<std::vector<Object::value_type>&>(target);
        entries.reserve(members.size());
        for (auto& [key, member] : members)
            entries.emplace_back(std::move(key), std::move(member));
        members.clear();
        return true;
    }

    // A repeated key keeps its first place and takes the last value, as assigning member by member would.
    static void dropRepeatedKeys(Members& members)
    {
        const std::size_t n = members.size();
        if (n < 2)
            return;
        std::vector<char> drop; // empty until a repeat is found
        auto dropLater = [&](std::size_t i) {
            if (drop.empty())
                drop.assign(n, 0);
            drop[i] = 1;
        };
        if (n <= 16) {
            for (std::size_t i = 1; i < n; ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (members[j].first == members[i].first) {
                        members[j].second = std::move(members[i].second);
                        dropLater(i);
                        break;
                    }
        } else {
            std::vector<std::uint32_t> order(n);
            for (std::size_t i = 0; i < n; ++i)
                order[i] = std::uint32_t(i);
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return members[a].first < members[b].first;
            });
            for (std::size_t i = 0; i < n;) {
                std::size_t j = i + 1;
                while (j < n && members[order[j]].first == members[order[i]].first)
                    ++j;
                if (j - i > 1) {
                    members[order[i]].second = std::move(members[order[j - 1]].second);
                    for (std::size_t k = i + 1; k < j; ++k)
                        dropLater(order[k]);
                }
                i = j;
            }
        }
        if (drop.empty())
            return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!drop[i]) {
                if (kept != i)
                    members[kept] = std::move(members[i]);
                ++kept;
            }
        members.resize(kept);
    }

    bool array(Json& out, int depth)
    {
        if (depth > maxDepth_)
            return fail(Refusal::TooDeep);
        ++p_;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            out = Json(Json::value_t::array);
            return true;
        }
        if (items_.size() < std::size_t(depth))
            items_.resize(std::size_t(depth));
        Array& items = items_[std::size_t(depth) - 1];
        items.clear();
        while (true) {
            skipSpace();
            // `items` stays valid: deeper lists use their own.
            items.emplace_back();
            if (!value(items.back(), depth))
                return false;
            const Next next = afterElement(']');
            if (next == Next::Bad)
                return fail();
            if (next == Next::Done)
                break;
        }
        // The list is kept at its exact size, allocated once after its items: grown in place, it would leave its
        // outgrown blocks scattered among the items' own, and freeing a large record would take nearly twice as long.
        out = Json(Json::value_t::array);
        Array& target = out.get_ref<Array&>();
        target.reserve(items.size());
        std::move(items.begin(), items.end(), std::back_inserter(target));
        items.clear();
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& code)
    {
        if (end_ - p_ < 4)
            return fail();
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p_[i]);
            if (d < 0)
                return fail();
            code = code * 16 + unsigned(d);
        }
        p_ += 4;
        return true;
    }

    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at p (whose first byte is not ASCII), or 0.
    std::size_t utf8Sequence(const unsigned char* p) const
    {
        const auto left = std::size_t(reinterpret_cast<const unsigned char*>(end_) - p);
        const unsigned char b = p[0];
        auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return i < left && p[i] >= lo && p[i] <= hi;
        };
        if (b >= 0xC2 && b <= 0xDF)
            return cont(1) ? 2 : 0;
        if (b == 0xE0)
            return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
            return cont(1) && cont(2) ? 3 : 0;
        if (b == 0xED)
            return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (b == 0xF0)
            return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (b >= 0xF1 && b <= 0xF3)
            return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (b == 0xF4)
            return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    // Skips the bytes that need no look of their own inside a text (ASCII, not a quote, a backslash or a control
    // character), eight at a time while eight are left. Of the bytes marked in a word, the lowest is the first
    // such byte exactly: a false mark comes only from a borrow out of a marked byte below it.
    void skipPlainBytes()
    {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        auto zeroByte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
        if constexpr (std::endian::native != std::endian::little)
            return; // the lowest byte of a word is the first in the text only here
        while (end_ - p_ >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p_, 8);
            const std::uint64_t marked = (w & highs) | ((w - ones * 0x20) & ~w & highs) |
                                         zeroByte(w ^ (ones * '"')) | zeroByte(w ^ (ones * '\\'));
            if (marked) {
                p_ += std::countr_zero(marked) / 8;
                return;
            }
            p_ += 8;
        }
    }

    bool string(std::string& out)
    {
        ++p_; // the opening quote
        while (true) {
            const char* run = p_;
            while (p_ != end_) {
                skipPlainBytes();
                if (p_ == end_)
                    break;
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                if (c < 0x80) {
                    ++p_;
                    continue;
                }
                const std::size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p_));
                if (!n)
                    return fail();
                p_ += n;
            }
            out.append(run, std::size_t(p_ - run));
            if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20)
                return fail();
            if (*p_ == '"') {
                ++p_;
                return true;
            }
            // A backslash.
            if (++p_ == end_)
                return fail();
            const char e = *p_++;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return fail();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        return fail();
                    p_ += 2;
                    if (!hex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail();
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return fail();
            }
        }
    }

    // Most numbers in records (times, confidences) have a few digits after the point: their digits make a whole
    // number below 2^53 and the point a power of ten no larger than 10^22, both exact as doubles, so one division
    // or multiplication gives the nearest double, as the full conversion would, only sooner. The text is a
    // well-formed number already. False for any other number.
    static bool exactDecimal(const char* p, const char* end, double& v)
    {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = *p == '-';
        if (negative)
            ++p;
        std::uint64_t digits = 0;
        int count = 0;
        int scale = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p, ++count)
            digits = digits * 10 + std::uint64_t(*p - '0');
        if (p != end && *p == '.')
            for (++p; p != end && *p >= '0' && *p <= '9'; ++p, ++count, --scale)
                digits = digits * 10 + std::uint64_t(*p - '0');
        if (count > 15)
            return false;
        if (p != end) {
            // The exponent.
            ++p;
            const bool down = *p == '-';
            if (*p == '-' || *p == '+')
                ++p;
            int e = 0;
            for (; p != end; ++p) {
                if (e > 1000)
                    return false;
                e = e * 10 + (*p - '0');
            }
            scale += down ? -e : e;
        }
        if (scale < -22 || scale > 22)
            return false;
        const double d = double(digits);
        v = scale < 0 ? d / kPowers[-scale] : d * kPowers[scale];
        if (negative)
            v = -v;
        return true;
    }

    bool number(Json& out)
    {
        const char* start = p_;
        const char* q = p_;
        const bool negative = q != end_ && *q == '-';
        if (negative)
            ++q;
        auto digits = [&] {
            const char* from = q;
            while (q != end_ && *q >= '0' && *q <= '9')
                ++q;
            return q - from;
        };
        if (q == end_ || *q < '0' || *q > '9')
            return fail();
        if (*q == '0')
            ++q;
        else
            digits();
        bool integral = true;
        if (q != end_ && *q == '.') {
            ++q;
            if (digits() == 0)
                return fail();
            integral = false;
        }
        if (q != end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q != end_ && (*q == '+' || *q == '-'))
                ++q;
            if (digits() == 0)
                return fail();
            integral = false;
        }
        p_ = q;
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                if (std::from_chars(start, q, v).ec == std::errc()) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(start, q, v).ec == std::errc()) {
                    out = v;
                    return true;
                }
            }
            // Too large for 64 bits: read as a floating-point number, as other readers do.
        }
        double v = 0;
        if (exactDecimal(start, q, v)) {
            out = v;
            return true;
        }
        const auto [end, ec] = std::from_chars(start, q, v);
        if (ec == std::errc::result_out_of_range) {
            // Below the smallest number reads as zero; above the largest the text names no number.
            // Read in the C locale: the one the application object sets from the environment may end a number at
            // its point (a decimal comma), which would read 2.5e-400 as 2 and 1.5e400 as 1.
            static const locale_t plain = newlocale(LC_ALL_MASK, "C", locale_t(0));
            const std::string copy(start, q);
            v = strtod_l(copy.c_str(), nullptr, plain);
            if (!std::isfinite(v))
                return fail();
        } else if (ec != std::errc() || end != q) {
            return fail();
        }
        out = v;
        return true;
    }
};

// Large texts are decoded on one thread that lives as long as the program. A thread allocates from its own
// malloc arena: a new pool thread each time would grow an empty arena a page at a time (a few hundred ms for
// a 3-hour meeting's record on a busy machine) while the memory of the last record, freed into another
// thread's arena, lay unused. On the same thread, the next record reuses it (about 35 ms). The thread runs an
// event loop, so that a transfer can deliver its bytes there and values made there are freed there too. It ends
// before the application object goes, and the objects made there as the decoder's children (a network client,
// with a thread of its own) go first, there.
void endDecoder(QThread& thread)
{
    QMetaObject::invokeMethod(
        decoder(),
        [] {
            const QObjectList made = decoder()->children();
            qDeleteAll(made);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

QThread& decoderThread()
{
    static QThread* const thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("json decoder"));
        t->start();
        app_end::add([t] { endDecoder(*t); });
        return t;
    }();
    return *thread;
}

// Deeper lists and maps are left to the library's own freeing: the recursion here stays within a reader's limit.
constexpr int kTakeApartDepth = 128;

void takeApartBelow(Json& value, int depth)
{
    if (depth > kTakeApartDepth)
        return;
    if (value.is_array()) {
        Array& items = value.get_ref<Array&>();
        for (Json& item : items)
            if (item.is_structured())
                takeApartBelow(item, depth + 1);
        items.clear();
    } else if (value.is_object()) {
        auto& members = static_cast<std::vector<Object::value_type>&>(value.get_ref<Object&>());
        for (auto& member : members)
            if (member.second.is_structured())
                takeApartBelow(member.second, depth + 1);
        members.clear();
    }
}

std::function<void()>& releaseWatch()
{
    static std::function<void()> watch;
    return watch;
}

} // namespace

QObject* decoder()
{
    static QObject* const context = [] {
        auto* object = new QObject;
        object->moveToThread(&decoderThread());
        return object;
    }();
    return context;
}

void onDecoder(std::function<void()> job)
{
    QMetaObject::invokeMethod(decoder(), std::move(job), Qt::QueuedConnection);
}

void detail::takeApart(Json& value)
{
    takeApartBelow(value, 0);
}

void detail::releaseOnDecoder(std::function<void()> destroy)
{
    onDecoder([destroy = std::move(destroy)]() mutable {
        destroy();
        destroy = nullptr;
        if (const auto& watch = releaseWatch())
            watch();
    });
}

void setReleaseWatch(std::function<void()> watch)
{
    // Set before the first release and cleared after the last one a test awaits: no release runs meanwhile.
    releaseWatch() = std::move(watch);
}

QFuture<void> releasedSoFar()
{
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> future = done->future();
    done->start();
    onDecoder([done] { done->finish(); });
    return future;
}

std::optional<Json> read(std::string_view text, const Limits& limits, Refusal* why)
{
    auto refuse = [why](Refusal r) -> std::optional<Json> {
        if (why)
            *why = r;
        return std::nullopt;
    };
    if (text.size() > limits.maxBytes)
        return refuse(Refusal::TooLarge);
    // A byte-order mark some editors write.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        text.remove_prefix(3);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return refuse(Refusal::Empty);
    Json out;
    Reader reader(text, limits.maxDepth);
    const Refusal result = reader.run(out);
    if (result != Refusal::None)
        return refuse(result);
    if (why)
        *why = Refusal::None;
    return out;
}

QCoro::Task<std::optional<Json>> readOffThread(QByteArray text, Limits limits)
{
    if (text.size() < kOffThreadBytes)
        co_return read(text, limits);
    auto result = std::make_shared<std::optional<Json>>();
    auto decoding = runOnDecoder([result, text = std::move(text), limits] { *result = read(text, limits); });
    co_await std::move(decoding);
    co_return std::move(*result);
}

QCoro::Task<> runOnDecoder(std::function<void()> job)
{
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> finished = done->future();
    done->start();
    onDecoder([done, job = std::move(job)] {
        job();
        done->finish();
    });
    co_await finished;
}

} // namespace json

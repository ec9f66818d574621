// Every co_await in the tree awaits a named object or a call whose arguments are all named: no `!co_await`, no
// temporary (a string literal, a call's result, a `?:`, a lambda, a braced object) inside the awaited expression.
// g++ 12 destroys such temporaries twice across the suspension; the tree is built with clang, but it must stay
// safe for the other compiler too, and this test keeps the pattern from coming back.
#include "support/source_text.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// An argument that creates no object: a name or a member reached from one, maybe through `*` or `&`, moved
// with std::move, or a number, true, false, nullptr or this.
bool isPlainArgument(QString argument)
{
    static const QRegularExpression path(QStringLiteral(
        R"(^[*&]?\s*[A-Za-z_]\w*(\s*(::|\.|->)\s*[A-Za-z_]\w*)*$)"));
    static const QRegularExpression moved(QStringLiteral(
        R"(^std::move\(\s*[*]?\s*[A-Za-z_]\w*(\s*(::|\.|->)\s*[A-Za-z_]\w*)*\s*\)$)"));
    static const QRegularExpression number(QStringLiteral(R"(^-?[0-9][0-9']*(\.[0-9]+)?[A-Za-z]*$)"));
    argument = argument.trimmed();
    return path.match(argument).hasMatch() || moved.match(argument).hasMatch() || number.match(argument).hasMatch();
}

// Splits the text between a pair of brackets at its top-level commas.
QStringList topLevelArguments(const QString& inside)
{
    QStringList arguments;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}')
            --depth;
        else if (c == u',' && depth == 0) {
            arguments << inside.mid(start, i - start);
            start = i + 1;
        }
    }
    if (!inside.trimmed().isEmpty())
        arguments << inside.mid(start);
    return arguments;
}

// The index just past the bracket that closes the one at `open`, or -1.
qsizetype closing(const QString& text, qsizetype open)
{
    const QChar first = text[open];
    const QChar last = first == u'(' ? u')' : first == u'[' ? u']' : first == u'{' ? u'}' : u'>';
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == first)
            ++depth;
        else if (text[i] == last && --depth == 0)
            return i + 1;
    }
    return -1;
}

// What is wrong with the co_await at `at` (the index of its first letter), or an empty text.
QString faultAt(const QString& code, qsizetype at)
{
    qsizetype before = at - 1;
    while (before >= 0 && code[before].isSpace())
        --before;
    if (before >= 0 && code[before] == u'!')
        return QStringLiteral("`!co_await`: name the result first");

    qsizetype i = at + QStringLiteral("co_await").size();
    const auto skipSpace = [&] {
        while (i < code.size() && code[i].isSpace())
            ++i;
    };
    skipSpace();
    if (i >= code.size() || !(code[i].isLetter() || code[i] == u'_' || code[i] == u':'))
        return QStringLiteral("the awaited expression is not a name or a call: name it first");
    // The awaited expression: names joined by ::, ., ->, with template arguments and calls between them.
    while (i < code.size()) {
        skipSpace();
        if (i < code.size() && (isIdentifierChar(code[i]) || code[i] == u':')) {
            while (i < code.size() && (isIdentifierChar(code[i]) || code[i] == u':'))
                ++i;
            continue;
        }
        if (i + 1 < code.size() && code[i] == u'-' && code[i + 1] == u'>') {
            i += 2;
            continue;
        }
        if (i < code.size() && code[i] == u'.') {
            ++i;
            continue;
        }
        if (i < code.size() && code[i] == u'<') {
            const qsizetype end = closing(code, i);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (i < code.size() && code[i] == u'{')
            return QStringLiteral("a braced temporary is awaited: name it first");
        if (i < code.size() && code[i] == u'(') {
            const qsizetype end = closing(code, i);
            if (end < 0)
                return QStringLiteral("unbalanced brackets");
            for (const QString& argument : topLevelArguments(code.mid(i + 1, end - i - 2)))
                if (!isPlainArgument(argument))
                    return QStringLiteral("a temporary in the arguments (%1): name it first")
                        .arg(argument.simplified());
            i = end;
            continue;
        }
        break;
    }
    return {};
}

struct Fault {
    int line;
    QString what;
};

std::vector<Fault> faultsIn(const QString& source)
{
    const QString code = sourcetext::withoutComments(source, sourcetext::Literals::Blank);
    static const QRegularExpression coAwait(QStringLiteral(R"(\bco_await\b)"));
    std::vector<Fault> faults;
    for (auto it = coAwait.globalMatch(code); it.hasNext();) {
        const qsizetype at = it.next().capturedStart();
        const QString what = faultAt(code, at);
        if (!what.isEmpty())
            faults.push_back({int(code.left(at).count(u'\n')) + 1, what});
    }
    return faults;
}

TEST(CoAwaitArgs, TellsNamedArgumentsFromTemporaries)
{
    struct Case {
        const char* code;
        bool fine;
    };
    const Case cases[] = {
        {"co_await task;", true},
        {"co_await std::move(task);", true},
        {"const Json j = co_await api.getMeeting(id);", true},
        {"co_await Api::instance().moveMeeting(id, *folder);", true},
        {"co_await qCoro(reply).waitForFinished(limit);", true},
        {"co_await qCoro(reply.get()).waitForFinished(limit);", false}, // a call's result, even a pointer
        {"co_await guardNet<HttpAnswer>(attempt);", true},
        {"co_await navigator->push(page, 3, std::nullopt, this->x);", true},
        {"co_await timer(250ms);", true},
        {"co_await f(); // co_await g(QString());", true},
        {"log(\"co_await g(QString())\");", true},
        {"if (!co_await ensure())", false},
        {"if (! co_await ensure())", false},
        {"co_await Api::instance().moveMeeting(id, folderId.isEmpty() ? std::nullopt : std::optional(folderId));",
         false},
        {"co_await send(GET, QStringLiteral(\"/api/me\"), options);", false},
        {"co_await call(\"stop\");", false},
        {"co_await guardNet<HttpAnswer>([&]() -> QCoro::Task<HttpAnswer> { co_return {}; });", false},
        {"co_await push(host.makeScreen(note));", false},
        {"co_await push(new Page);", false},
        {"co_await run(a + b);", false},
        {"co_await Awaiter{self.get()};", false},
        {"co_await QCoro::sleepFor(std::chrono::milliseconds(0));", false},
        {"co_await store.write(\n    id,\n    QString());", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultsIn(QString::fromUtf8(c.code)).empty(), c.fine) << c.code;
    const std::vector<Fault> faults = faultsIn(QStringLiteral("a();\n\nco_await b(QString());\n"));
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line, 3);
}

TEST(CoAwaitArgs, TheSourceTreeHasNone)
{
    QStringList found;
    int files = 0;
    for (const char* folder : {"app", "engine", "toolkit", "platform", "tests", "bench", "tools"}) {
        QDirIterator it(QStringLiteral(TESSALINE_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QStringLiteral("/co_await_args_test.cpp")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            for (const Fault& fault : faultsIn(QString::fromUtf8(file.readAll())))
                found << QStringLiteral("%1:%2: %3").arg(path.mid(sizeof(TESSALINE_SOURCE_DIR))).arg(fault.line)
                             .arg(fault.what);
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

} // namespace

// test-env: xvfb
// Every icon the app asks for by name is in its own resources, and icons are drawn under a desktop whose icon
// theme does not exist, in a real window (the picture is kept, look.h, as icons-no-theme.png).
//
// The names are read from the sources: every string literal inside a call of toolkit::symbolicIcon or of one of
// the app's helpers that pass a name on to it, and the table of icons::icon. A helper call whose name is not
// written in it (a variable, a parameter) must sit in one of those helpers, else the names it may receive could
// not be read: the test names the place.
#include "support/look.h"
#include "support/source_text.h"

#include "toolkit/glyphs.h"
#include "toolkit/theme.h"

#include <QDirIterator>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// toolkit::symbolicIcon and the app's helpers that hand a name on to it.
const QSet<QString> kNameTakers = {
    QStringLiteral("symbolicIcon"), // toolkit
    QStringLiteral("symbol"),       // settings
    QStringLiteral("icon"),         // the meeting page's helper, the update band's
    QStringLiteral("tinted"),       // home
    QStringLiteral("factRow"),      // the minutes' fun facts
};

// The text between the bracket at `open` and its partner.
QString bracketed(const QString& source, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"') {
            for (++i; i < source.size() && source[i] != u'"'; ++i)
                if (source[i] == u'\\')
                    ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return source.mid(open + 1, i - open - 1);
        }
    }
    return source.mid(open + 1);
}

// The name of the function whose definition encloses the offset: the last line before it that starts at the
// left margin with a declaration and an opening bracket.
QString enclosingFunction(const QString& source, qsizetype offset)
{
    static const QRegularExpression head(QStringLiteral(R"(^(?!namespace|using|#|static_assert)[A-Za-z].*?(\w+)\()"),
                                         QRegularExpression::MultilineOption);
    QString name;
    for (auto it = head.globalMatch(source.left(offset)); it.hasNext();)
        name = it.next().captured(1);
    return name;
}

struct Asked
{
    std::map<QString, QString> names; // name -> where first asked
    QStringList unreadable;           // places that pass on a name the test cannot read
};

Asked namesTheAppAsksFor()
{
    static const QRegularExpression call(QStringLiteral(R"((?<![\w:])((?:\w+::)*)(\w+)\s*\()"));
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z][a-z0-9]*(?:-[a-z0-9]+)*)")re"));
    static const QRegularExpression table(QStringLiteral(R"(QString symbolicName\(Icon which\)\n\{(.*?)\n\})"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Not a name: the enum of icons::icon, the icon being defined, no icon at all.
    static const QRegularExpression notAName(QStringLiteral(R"(^((icons::)?Icon::|which\b|nullptr\b|$))"));
    static const QRegularExpression definition(QStringLiteral(R"(^\w[\w:<>,\s*&]*$)"));

    Asked asked;
    QDirIterator files(QStringLiteral(TESSALINE_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = sourcetext::withoutComments(QString::fromUtf8(file.readAll()), sourcetext::Literals::Keep);
        const QString where = path.mid(QStringLiteral(TESSALINE_SOURCE_DIR).size() + 1);
        const auto lineOf = [&](qsizetype offset) { return where + u':' + QString::number(source.left(offset).count(u'\n') + 1); };

        for (auto it = call.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!kNameTakers.contains(m.captured(2)) || m.captured(1) == QLatin1String("icons::"))
                continue;
            const QString arguments = bracketed(source, m.capturedEnd(0) - 1);
            bool named = false;
            for (auto lit = literal.globalMatch(arguments); lit.hasNext();) {
                asked.names.emplace(lit.next().captured(1), lineOf(m.capturedStart(0)));
                named = true;
            }
            if (named)
                continue;
            const qsizetype lineStart = source.lastIndexOf(u'\n', m.capturedStart(0)) + 1;
            const QString before = source.mid(lineStart, m.capturedStart(0) - lineStart);
            if (definition.match(before).hasMatch() || notAName.match(arguments.trimmed()).hasMatch())
                continue;
            const QString within = enclosingFunction(source, m.capturedStart(0));
            if (!kNameTakers.contains(within) && within != QLatin1String("icon"))
                asked.unreadable << lineOf(m.capturedStart(0)) + QStringLiteral(" (in ") + within + u')';
        }
        if (const QRegularExpressionMatch m = table.match(source); m.hasMatch())
            for (auto lit = literal.globalMatch(m.captured(1)); lit.hasNext();)
                asked.names.emplace(lit.next().captured(1), where);
    }
    return asked;
}

TEST(BundledIcons, EveryNameTheAppAsksForIsInItsResources)
{
    const Asked asked = namesTheAppAsksFor();
    // The reading itself works: names from a screen, from a helper's call and from the icons' table.
    for (const char* known : {"media-playback-stop", "emblem-documents", "system-search", "appointment-soon"})
        EXPECT_TRUE(asked.names.count(QString::fromLatin1(known))) << known;
    EXPECT_GT(asked.names.size(), 50u);
    EXPECT_TRUE(asked.unreadable.isEmpty())
        << "an icon's name is passed on where it cannot be read; write it in the call: "
        << asked.unreadable.join(QStringLiteral(", ")).toStdString();

    for (const auto& [name, where] : asked.names) {
        SCOPED_TRACE((name + QStringLiteral(" asked at ") + where).toStdString());
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/symbolic/%1-symbolic.svg").arg(name)));
        EXPECT_FALSE(toolkit::symbolicIcon(name).isNull());
    }
}

// Pixels of the image that stand out from its first pixel, the background (faint icons such as an empty radio
// button are drawn at a third of the colour's strength).
int inkOf(const QImage& image)
{
    const QColor background = image.pixelColor(0, 0);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue()) >= 40)
                ++ink;
        }
    return ink;
}

TEST(BundledIcons, IconsAreDrawnWhenTheDesktopHasNoIconTheme)
{
    looktest::Restore restore;
    const QString themeBefore = QIcon::themeName();
    const QStringList searchBefore = QIcon::themeSearchPaths();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setThemeSearchPaths({});

    const Asked asked = namesTheAppAsksFor();
    ASSERT_FALSE(asked.names.empty());

    QWidget window;
    window.resize(460, 900);
    window.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&window);
    std::vector<std::pair<QString, QLabel*>> cells;
    int i = 0;
    for (const auto& [name, where] : asked.names) {
        auto* cell = new QLabel;
        cell->setFixedSize(40, 40);
        cell->setAlignment(Qt::AlignCenter);
        cell->setPixmap(toolkit::symbolicIcon(name, toolkit::GlyphTone::Primary).pixmap(32, 32));
        cell->setToolTip(name);
        grid->addWidget(cell, i / 9, i % 9);
        cells.emplace_back(name, cell);
        ++i;
    }
    grid->setRowStretch(i / 9 + 1, 1);
    window.show();
    looktest::settle();
    looktest::picture(&window, QStringLiteral("icons-no-theme.png"));

    const QImage shot = window.grab().toImage();
    for (const auto& [name, cell] : cells) {
        SCOPED_TRACE(name.toStdString());
        const QRect place(cell->mapTo(&window, QPoint()) * shot.devicePixelRatio(), cell->size() * shot.devicePixelRatio());
        const QImage drawn = shot.copy(place);
        // A line icon covers a few per cent of its square at the least; a blank cell shows only the background.
        EXPECT_GT(inkOf(drawn), 30);
    }

    QIcon::setThemeSearchPaths(searchBefore);
    QIcon::setThemeName(themeBefore);
}

} // namespace

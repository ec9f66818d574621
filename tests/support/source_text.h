#pragma once

// Reading the project's own sources in tests that check a habit of the code.
#include <QString>

namespace sourcetext {

enum class Literals
{
    Keep,  // string and character literals stay as written
    Blank, // their insides become 'x' (one marker character kept), so a literal still reads as a literal
};

// Blanks comments, and literals when asked, keeping every newline so that offsets map to the same lines.
inline QString withoutComments(const QString& source, Literals literals)
{
    QString out = source;
    const bool blank = literals == Literals::Blank;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = source[i];
        if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
            for (; i < n && source[i] != u'\n'; ++i)
                out[i] = u' ';
        } else if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i)
                if (source[i] != u'\n')
                    out[i] = u' ';
        } else if (c == u'R' && i + 1 < n && source[i + 1] == u'"') {
            const qsizetype open = source.indexOf(u'(', i + 2);
            const QString delimiter = source.mid(i + 2, open - i - 2);
            const qsizetype close = source.indexOf(u')' + delimiter + u'"', open);
            const qsizetype stop = close < 0 ? n : close + delimiter.size() + 2;
            if (blank) {
                for (qsizetype j = i + 1; j < stop; ++j)
                    if (source[j] != u'\n')
                        out[j] = u'x';
                out[i + 1] = u'"';
                out[stop - 1] = u'"';
            }
            i = stop;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && source[i - 1].isDigit()))) {
            qsizetype j = i + 1;
            for (; j < n && source[j] != c && source[j] != u'\n'; ++j)
                if (source[j] == u'\\')
                    ++j;
            if (blank)
                for (qsizetype k = i + 1; k < j && k < n; ++k)
                    out[k] = u'x';
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace sourcetext

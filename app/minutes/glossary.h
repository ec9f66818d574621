#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The glossary's rules: the names and terms that the transcription of future meetings must spell right.
namespace glossary {

inline constexpr int kMinTermLength = 2;
inline constexpr int kMaxTermLength = 50; // UTF-16 code units
inline constexpr int kMaxTerms = 50;

// Why the text cannot join the list, in this order: too short, too long (both once trimmed), already listed
// (ignoring letter case), the list full; none when it can. The texts are in the system's language.
std::optional<QString> glossaryAddError(const QStringList& terms, const QString& text);

// The list with the trimmed text at its end.
QStringList withTerm(QStringList terms, const QString& text);
// The list without the first occurrence of the term.
QStringList withoutTerm(QStringList terms, const QString& term);

} // namespace glossary

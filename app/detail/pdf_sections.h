#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class AppLocalizations;

// The parts of a meeting the backend can render into a document (minutes as PDF or Word, the transcript as
// Markdown), and the query value that names the chosen ones.
namespace pdf_sections {

// Every section, in the fixed order of the checkboxes and the query value.
const QStringList& keys();
// Everything but the transcript: where the PDF and Word pickers start.
QSet<QString> defaultChoice();
// The chosen keys in the fixed order, joined by "," without spaces; unknown keys are left out.
QString pdfSectionsParam(const QSet<QString>& chosen);
// A section's label ("Key takeaways" for key_points); any other key as it stands.
QString pdfSectionLabel(const AppLocalizations& l10n, const QString& key);

} // namespace pdf_sections

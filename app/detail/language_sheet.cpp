#include "app/detail/language_sheet.h"

#include "app/common/output_languages.h"
#include "app/common/icons.h"

#include "app/l10n/gen/app_localizations.h"

#include "toolkit/layers.h"
#include "toolkit/sheet_content.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace language_sheet {

LanguageSheet::LanguageSheet(const AppLocalizations& l10n, const std::optional<QString>& shown, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("languageSheet"));
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, m.gapL);
    column->setSpacing(0);
    const auto tick = [] { return icons::icon(icons::Icon::Check, toolkit::GlyphTone::Primary); };
    const auto addRow = [&](const QIcon& icon, const QString& title, const QString& subtitle, const QString& value) {
        auto* row = new toolkit::SheetRow(icon, title, subtitle, value, this);
        row->setObjectName(QStringLiteral("language:") + value);
        column->addWidget(row);
        return row;
    };
    toolkit::SheetRow* original =
        addRow(shown ? toolkit::symbolicIcon(QStringLiteral("format-justify-left")) : tick(), l10n.originalLanguage(),
               l10n.asSpokenInMeeting(), output_languages::kOriginalLanguage);
    QFont semiBold = original->font();
    semiBold.setWeight(QFont::DemiBold);
    original->setFont(semiBold);
    for (const QString& language : output_languages::languageOptions())
        addRow(shown == language ? tick() : icons::icon(icons::Icon::Translate), language,
               output_languages::languageHint(l10n, language).value_or(QString()), language);
}

QCoro::Task<std::optional<QString>> choose(QWidget* over, const AppLocalizations& l10n, std::optional<QString> shown)
{
    auto* sheet = new LanguageSheet(l10n, shown);
    const QVariant answer = co_await toolkit::showTallSheet(over, sheet);
    if (answer.metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace language_sheet

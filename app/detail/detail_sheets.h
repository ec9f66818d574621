#pragma once

#include "platform/json.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class AppLocalizations;
class QWidget;

// The meetings of a follow-up thread as its sheet lists them, in thread order: the title (the display role,
// "Meeting" when absent), the position (1-based), the start time, and whether it is the meeting on screen,
// which cannot be chosen. Choosing any other answers its index in `members` (toolkit::SheetList::ValueRole).
class ThreadSheetModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        PositionRole = Qt::UserRole + 1, // int, 1-based
        TimeRole,                        // QString: the start in the locale's words; empty when it does not parse
        CurrentRole,                     // bool: the meeting on screen
    };

    ThreadSheetModel(std::vector<Json> members, const QString& currentId, const AppLocalizations& l10n,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Json> members_;
    QString currentId_;
    const AppLocalizations& l10n_;
    // Each start time in words, worded when first asked for: a thread can be long.
    mutable std::vector<std::optional<QString>> times_;
};

// The contents of the sheets a meeting's page opens.
namespace detail_sheets {

// "How it went": tone and pace, the one-line read, the quoted evidence and quote, and the disclaimer.
QWidget* vibeSheet(const Json& vibe, const AppLocalizations& l10n);

// The meetings of a follow-up thread in one list painted from a ThreadSheetModel, however many there are; the
// row of the meeting on screen does nothing, any other closes the sheet with its index.
QWidget* threadSheet(const std::vector<Json>& members, const QString& currentId, const AppLocalizations& l10n);

// The speakers a segment said by `own` can be given to, as their sheet lists them: every other label of
// `speakers` in its order, with the label's name (the display role), a person in the label's colour (the
// decoration role) and the label itself (toolkit::SheetList::ValueRole).
QAbstractItemModel* otherSpeakersModel(const Json& meeting, const QStringList& speakers, const QString& own,
                                       QObject* parent = nullptr);
// Those speakers in one list painted from that model, however many there are; a row closes the sheet with its
// label.
QWidget* otherSpeakerSheet(const Json& meeting, const QStringList& speakers, const QString& own);

} // namespace detail_sheets

#pragma once

#include "app/self/self_notes.h"
#include "platform/json.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class AppLocalizations;
class SelfScreenState;

// The rows of the notes space's list, made from its state: the writing-up line, each kind's heading and
// items, the line when a search finds nothing, the privacy footer and the room the floating button covers.
class SelfRowModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Type { writingUp, header, item, nothingMatches, footer, spacer };
    enum Role
    {
        TitleRole = Qt::DisplayRole,
        TypeRole = Qt::UserRole + 1, // int(Type)
        KindRole,                    // int(self_notes::Kind) of headers and items
        SubtitleRole,
        DoneRole,                    // a ticked to-do
        PinnedRole,
        AlarmRole,                   // the row has the remind-me button
        OverdueRole,                 // the subtitle is an overdue due label
        KeyRole,                     // what tells rows apart: kind, note, index and text
    };
    struct Row
    {
        Type type = Type::item;
        self_notes::Kind kind = self_notes::Kind::todos;
        Json item = {};
        QString title = {};
        QString subtitle = {};
        bool overdue = false;
    };

    SelfRowModel(const SelfScreenState& state, std::shared_ptr<const AppLocalizations> l10n, QObject* parent);

    // Makes the rows again from the state.
    void refresh();
    const Row* rowAt(int row) const;
    // The row of an item (by kind, note, index and text), or -1.
    int rowOf(self_notes::Kind kind, const Json& item) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const SelfScreenState& state_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::vector<Row> rows_;
};

// Paints the rows from the model's roles.
class SelfRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The parts of an item row, mirrored right to left: the check box or icon, the texts, the alarm button.
    struct Parts
    {
        QRect card, leading, text, trailing;
    };
    static Parts partsOf(const QRect& row, Qt::LayoutDirection direction, bool alarm);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What the pointer resting on the remind-me button shows.
    void setAlarmTip(const QString& tip) { alarmTip_ = tip; }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QString alarmTip_;
};

namespace self_rows {

// The line under a talk: its local start ("EEE d MMM, h:mm a" in the locale) and its summary, joined by " — ".
QString talkSubtitle(const Json& talk, const QString& localeTag);

} // namespace self_rows

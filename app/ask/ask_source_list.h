#pragma once

#include "platform/json.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

class AppLocalizations;

// The sources of one answer, a row each, as their cards show them: the title (or `meetingFallbackTitle`), the
// start in "EEE d MMM, h:mm a" when it reads as a time, the quote between “ and ” when it is not empty.
class AskSourceModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        TitleRole = Qt::DisplayRole,
        WhenRole = Qt::UserRole, // empty without a readable start
        QuoteRole,               // empty without a quote
        MeetingIdRole,           // empty without an id: the card opens nothing
    };

    AskSourceModel(const std::vector<Json>& sources, const AppLocalizations& l10n, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row
    {
        QString title, when, quote, meetingId;
    };
    std::vector<Row> rows_;
};

// Paints one source card from the model's roles: a document icon at the leading edge, the title on one line,
// the start, the quote in italics on at most three lines.
class AskSourceDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit AskSourceDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's height at a width of the list.
    int heightAt(int width, const QModelIndex& index) const;

private:
    QListView* view_;
    // Each row's height by the width it was measured at; -1 until measured.
    mutable QHash<int, std::vector<int>> heights_;
};

// The source cards of one answer, painted, however many the answer rests on. The list is as tall as its cards
// and never scrolls itself: the page around it does. A click on a card with a meeting asks for it to open.
class AskSourceList final : public QListView
{
    Q_OBJECT
public:
    explicit AskSourceList(const std::vector<Json>& sources, const AppLocalizations& l10n, QWidget* parent = nullptr);

    AskSourceModel* sourceModel() const { return model_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void meetingChosen(const QString& meetingId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AskSourceModel* model_;
    AskSourceDelegate* delegate_;
};

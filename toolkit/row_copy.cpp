#include "toolkit/row_copy.h"

#include "toolkit/theme.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace toolkit {

RowCopy::RowCopy(QAbstractItemView* view) : QObject(view), view_(view)
{
    setObjectName(QStringLiteral("rowCopy"));
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // Rows that come, go or move leave no choice behind that would now mean other rows.
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &RowCopy::clear);
        connect(model, &QAbstractItemModel::layoutChanged, this, &RowCopy::clear);
        connect(model, &QAbstractItemModel::rowsInserted, this, &RowCopy::clear);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &RowCopy::clear);
        connect(model, &QAbstractItemModel::rowsMoved, this, &RowCopy::clear);
    }
}

RowCopy* RowCopy::attach(QAbstractItemView* view)
{
    if (RowCopy* existing = of(view))
        return existing;
    return new RowCopy(view);
}

RowCopy* RowCopy::of(const QObject* view)
{
    return view ? view->findChild<RowCopy*>(QStringLiteral("rowCopy"), Qt::FindDirectChildrenOnly) : nullptr;
}

QString RowCopy::textOf(int row) const
{
    const QAbstractItemModel* model = view_->model();
    if (!model || row < 0 || row >= model->rowCount())
        return {};
    return model->index(row, 0).data(RowTextRole).toString();
}

int RowCopy::nextWithText(int row, int step) const
{
    const QAbstractItemModel* model = view_->model();
    const int count = model ? model->rowCount() : 0;
    for (int next = row + step; next >= 0 && next < count; next += step)
        if (!textOf(next).isEmpty())
            return next;
    return -1;
}

QString RowCopy::text() const
{
    QStringList texts;
    if (chosen_.empty()) {
        texts << textOf(view_->currentIndex().row());
    } else {
        for (const int row : chosen_)
            texts << textOf(row);
    }
    texts.removeAll(QString());
    return texts.join(QLatin1Char('\n'));
}

void RowCopy::clear()
{
    if (chosen_.empty() && anchor_ < 0 && current_ < 0)
        return;
    chosen_.clear();
    anchor_ = current_ = -1;
    view_->viewport()->update();
}

void RowCopy::setCurrent(int row)
{
    current_ = row;
    // The list's own current row follows, so Enter acts on the row the choice is on; the model's flags do not
    // decide here, as a row that only reads may be chosen too.
    const QModelIndex index = view_->model()->index(row, 0);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view_->scrollTo(index);
}

void RowCopy::choose(int row, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier && anchor_ >= 0) {
        chosen_.clear();
        const auto [from, to] = std::minmax(anchor_, row);
        for (int r = from; r <= to; ++r)
            if (!textOf(r).isEmpty())
                chosen_.insert(r);
    } else if (modifiers & Qt::ControlModifier) {
        if (!chosen_.erase(row))
            chosen_.insert(row);
        anchor_ = row;
    } else {
        chosen_ = {row};
        anchor_ = row;
    }
    view_->viewport()->update();
}

bool RowCopy::eventFilter(QObject* watched, QEvent* event)
{
    // The type comes first: events also reach here while the view is being destroyed, when it is no longer a
    // view to ask for its viewport.
    if (event->type() == QEvent::MouseButtonPress && watched == view_->viewport()) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        const int row = view_->indexAt(press->position().toPoint()).row();
        if (row < 0 || textOf(row).isEmpty()) {
            clear();
            return false;
        }
        choose(row, press->modifiers());
        current_ = row;
        view_->selectionModel()->setCurrentIndex(view_->model()->index(row, 0), QItemSelectionModel::NoUpdate);
        // The click goes on to the list: a row that opens something still opens.
        return false;
    }
    if (watched != view_)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl+C copies the rows here, not what a shortcut of the window would do with it.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
        // Nothing to copy leaves the clipboard as it was.
        if (const QString copied = text(); !copied.isEmpty())
            QGuiApplication::clipboard()->setText(copied);
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !chosen_.empty() && current_ >= 0) {
        const int next = nextWithText(current_, key->key() == Qt::Key_Up ? -1 : 1);
        if (next >= 0) {
            choose(next, key->modifiers() & Qt::ShiftModifier);
            setCurrent(next);
        }
        return true;
    }
    return false;
}

void RowCopy::paintChosen(QPainter* painter, const QStyleOptionViewItem& option, int row)
{
    const RowCopy* copy = of(option.widget);
    if (!copy || !copy->isChosen(row))
        return;
    painter->fillRect(option.rect, withAlpha(Theme::current().colors().primary, 0.12));
}

} // namespace toolkit

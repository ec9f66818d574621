#include "toolkit/menus.h"

#include "toolkit/theme.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QWidgetAction>

namespace toolkit {

namespace {

const char* const kDanger = "toolkitDanger";

// The entry as the menu shows it: the padding of the theme's menu items, a light wash under the pointer.
class MenuEntry final : public QWidget
{
public:
    MenuEntry(QAction* action, QWidget* parent) : QWidget(parent), action_(action)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        QObject::connect(action, &QAction::changed, this, [this] {
            updateGeometry();
            update();
        });
    }

    QSize sizeHint() const override
    {
        const Metrics& m = Theme::current().metrics();
        const QFontMetrics fm(font());
        const QString text = action_ ? action_->text() : QString();
        return {fm.horizontalAdvance(text) + 2 * m.gapL, fm.height() + 2 * (m.gapS + 2)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!action_)
            return;
        const ColorRoles& c = Theme::current().colors();
        const Metrics& m = Theme::current().metrics();
        QPainter p(this);
        // Lit as the menu's own entries are: the entry its keys or the pointer reached last, which Return triggers.
        auto* menu = qobject_cast<const QMenu*>(parentWidget());
        if (menu ? menu->activeAction() == action_ : underMouse())
            p.fillRect(rect(), withAlpha(c.onSurface, 0.08));
        p.setPen(isMenuEntryDanger(action_) ? c.error : c.onSurface);
        p.drawText(rect().adjusted(m.gapL, 0, -m.gapL, 0),
                   int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), action_->text());
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QWidget::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !action_)
            return;
        QPointer<QAction> action(action_);
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(w))
                menu->close();
        }
        if (action)
            action->trigger();
    }

private:
    QPointer<QAction> action_;
};

} // namespace

QAction* addMenuEntry(QMenu* menu, const QString& text, bool danger)
{
    auto* action = new QWidgetAction(menu);
    action->setText(text);
    action->setProperty(kDanger, danger);
    action->setDefaultWidget(new MenuEntry(action, menu));
    menu->addAction(action);
    return action;
}

void setMenuEntryDanger(QAction* entry, bool danger)
{
    if (entry->property(kDanger).toBool() == danger)
        return;
    entry->setProperty(kDanger, danger);
    if (auto* widgetAction = qobject_cast<QWidgetAction*>(entry); widgetAction && widgetAction->defaultWidget())
        widgetAction->defaultWidget()->update();
}

bool isMenuEntryDanger(const QAction* entry)
{
    return entry->property(kDanger).toBool();
}

void popupUnder(QMenu* menu, const QWidget* button)
{
    popupUnder(menu, QRect(button->mapToGlobal(QPoint(0, 0)), button->size()), button);
}

void popupUnder(QMenu* menu, const QRect& anchor, const QWidget* inside)
{
    const QSize size = menu->sizeHint();
    const QRect window(inside->window()->mapToGlobal(QPoint(0, 0)), inside->window()->size());
    // The trailing edge: the right one left to right, the left one right to left.
    int x = inside->layoutDirection() == Qt::RightToLeft ? anchor.left() : anchor.right() + 1 - size.width();
    x = std::clamp(x, window.left(), std::max(window.left(), window.right() + 1 - size.width()));
    int y = anchor.bottom() + 1;
    if (y + size.height() > window.bottom() + 1)
        y = std::max(window.top(), anchor.top() - size.height());
    menu->popup(QPoint(x, y));
}

} // namespace toolkit

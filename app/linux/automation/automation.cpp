#include "app/linux/automation/automation.h"

#include "toolkit/timings.h"

#include "platform/clock.h"
#include "platform/local_notifications.h"
#include "platform/notification_scheduler.h"

// Clicks go through the window, like a user's: whatever lies on top at that point receives them.
#define QTEST_QPA_MOUSE_HANDLING

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <functional>

namespace {

QString plain(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A button's text as it is drawn: "&&" shows one ampersand, a single "&" marks the shortcut letter.
QString shown(const QString& label)
{
    QString out;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] == QLatin1Char('&') && i + 1 < label.size())
            ++i;
        out += label[i];
    }
    return out;
}

QString textOf(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return shown(b->text());
    if (auto* l = qobject_cast<const QLabel*>(w))
        return plain(l->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return t->toPlainText();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w))
        return t->toPlainText();
    return {};
}

bool inherits(const QWidget* w, const QString& className)
{
    for (const QMetaObject* m = w->metaObject(); m; m = m->superClass())
        if (className == QLatin1String(m->className()))
            return true;
    return false;
}

QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    return nullptr;
}

// Every shown widget, window by window (the main window first), in creation order within a window.
QList<QWidget*> shownWidgets()
{
    QList<QWidget*> windows;
    if (QWidget* main = mainWindow())
        windows << main;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !windows.contains(w))
            windows << w;
    QList<QWidget*> out;
    for (QWidget* window : windows) {
        out << window;
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->isVisible())
                out << child;
    }
    return out;
}

// "accept" or "reject" for a button of a dialog's button box (OK, Cancel, …), whatever its translated text.
QString dialogRole(QWidget* w)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
    if (!box)
        return {};
    switch (box->buttonRole(button)) {
    case QDialogButtonBox::AcceptRole:
        return QStringLiteral("accept");
    case QDialogButtonBox::RejectRole:
        return QStringLiteral("reject");
    default:
        return {};
    }
}

QList<QWidget*> select(const QJsonObject& sel)
{
    QList<QWidget*> out;
    for (QWidget* w : shownWidgets()) {
        if (sel.contains(QLatin1String("name")) && w->objectName() != sel[QLatin1String("name")].toString())
            continue;
        if (sel.contains(QLatin1String("class")) && !inherits(w, sel[QLatin1String("class")].toString()))
            continue;
        if (sel.contains(QLatin1String("tooltip")) && w->toolTip() != sel[QLatin1String("tooltip")].toString())
            continue;
        if (sel.contains(QLatin1String("text")) && textOf(w).trimmed() != sel[QLatin1String("text")].toString())
            continue;
        if (sel.contains(QLatin1String("contains")) && !textOf(w).contains(sel[QLatin1String("contains")].toString()))
            continue;
        if (sel.contains(QLatin1String("role")) && dialogRole(w) != sel[QLatin1String("role")].toString())
            continue;
        out << w;
    }
    return out;
}

QWidget* selectOne(const QJsonObject& sel)
{
    const QList<QWidget*> all = select(sel);
    const int index = sel.value(QLatin1String("index")).toInt(0);
    return index >= 0 && index < all.size() ? all[index] : nullptr;
}

Qt::Key keyNamed(const QString& name)
{
    static const QHash<QString, Qt::Key> keys{{QStringLiteral("Return"), Qt::Key_Return},
                                              {QStringLiteral("Escape"), Qt::Key_Escape},
                                              {QStringLiteral("Tab"), Qt::Key_Tab},
                                              {QStringLiteral("Backspace"), Qt::Key_Backspace},
                                              {QStringLiteral("Space"), Qt::Key_Space},
                                              {QStringLiteral("Down"), Qt::Key_Down}};
    return keys.value(name, Qt::Key_unknown);
}

// A list row's text as "texts" gives it: what it shows and what it tells assistive technology.
QString rowText(const QModelIndex& index)
{
    QString text = index.data(Qt::DisplayRole).toString();
    const QString more = index.data(Qt::AccessibleTextRole).toString();
    if (!more.isEmpty())
        text = text.isEmpty() ? more : text + QLatin1Char('\n') + more;
    return text;
}

QJsonArray visibleTexts()
{
    struct Item
    {
        QPoint at;
        QString text;
    };
    QList<Item> items;
    for (QWidget* w : shownWidgets()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                const QString text = rowText(index);
                if (!text.isEmpty())
                    items.append({view->viewport()->mapToGlobal(view->visualRect(index).topLeft()), text});
            }
            continue;
        }
        const QString text = textOf(w).trimmed();
        if (!text.isEmpty())
            items.append({w->mapToGlobal(QPoint(0, 0)), text});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QJsonArray out;
    for (const Item& item : items)
        out.append(item.text);
    return out;
}

void later(std::function<void()> action)
{
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

QJsonObject fail(const QString& why)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

QJsonObject handle(const QJsonObject& request)
{
    const QString op = request[QLatin1String("op")].toString();
    const QJsonObject sel = request[QLatin1String("sel")].toObject();
    QJsonObject ok{{QStringLiteral("ok"), true}};

    if (op == QLatin1String("find")) {
        const QList<QWidget*> all = select(sel);
        QWidget* w = selectOne(sel);
        ok[QStringLiteral("found")] = w != nullptr;
        ok[QStringLiteral("count")] = int(all.size());
        if (w) {
            ok[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
            ok[QStringLiteral("name")] = w->objectName();
            ok[QStringLiteral("text")] = textOf(w);
            ok[QStringLiteral("visible")] = w->isVisible();
            ok[QStringLiteral("enabled")] = w->isEnabled();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                ok[QStringLiteral("checked")] = b->isChecked();
        }
        return ok;
    }
    if (op == QLatin1String("texts")) {
        ok[QStringLiteral("texts")] = visibleTexts();
        return ok;
    }
    if (op == QLatin1String("window") || op == QLatin1String("resize") || op == QLatin1String("close")
        || op == QLatin1String("grab")) {
        QWidget* main = mainWindow();
        if (!main)
            return fail(QStringLiteral("no main window"));
        if (op == QLatin1String("resize")) {
            main->resize(request[QLatin1String("width")].toInt(), request[QLatin1String("height")].toInt());
        } else if (op == QLatin1String("close")) {
            // Closed on the next turn, after this answer has gone out.
            QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
            return ok;
        } else if (op == QLatin1String("grab")) {
            if (!main->grab().save(request[QLatin1String("path")].toString(), "PNG"))
                return fail(QStringLiteral("cannot save the picture"));
            return ok;
        }
        const QRect g = main->geometry();
        ok[QStringLiteral("x")] = g.x();
        ok[QStringLiteral("y")] = g.y();
        ok[QStringLiteral("width")] = g.width();
        ok[QStringLiteral("height")] = g.height();
        ok[QStringLiteral("minWidth")] = main->minimumWidth();
        ok[QStringLiteral("minHeight")] = main->minimumHeight();
        ok[QStringLiteral("title")] = main->windowTitle();
        ok[QStringLiteral("visible")] = main->isVisible();
        return ok;
    }

    if (op == QLatin1String("clock")) {
        // The program's clock stands at the given moment from now on, and the schedule of notifications is
        // compared with it at once.
        static std::shared_ptr<FakeClock> clock;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(request[QLatin1String("ms")].toDouble()), Qt::UTC);
        if (!clock) {
            clock = std::make_shared<FakeClock>(at);
            Clock::setInstance(clock);
        }
        clock->set(at);
        if (LocalNotifications::exists())
            LocalNotifications::instance().scheduler().checkNow();
        return ok;
    }
    if (op == QLatin1String("snackbars")) {
        // Messages shown from now on stay for the given milliseconds instead of their own time (none: their own
        // again), so that a test can press a message's action however long a busy machine takes to reach it.
        const QJsonValue ms = request[QLatin1String("ms")];
        toolkit::timings().snackbarMs = ms.isDouble() ? std::optional<int>(ms.toInt()) : std::nullopt;
        return ok;
    }
    if (op == QLatin1String("menu")) {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                menu = m;
        if (!menu)
            return fail(QStringLiteral("no open menu"));
        for (QAction* action : menu->actions()) {
            const bool named = request.contains(QLatin1String("name")) &&
                               action->objectName() == request[QLatin1String("name")].toString();
            const bool shownAs = request.contains(QLatin1String("text")) &&
                                 shown(action->text()) == request[QLatin1String("text")].toString();
            if (!action->isVisible() || (!named && !shownAs))
                continue;
            if (!action->isEnabled())
                return fail(QStringLiteral("disabled"));
            const QPoint at = menu->actionGeometry(action).center();
            QPointer<QMenu> guardedMenu(menu);
            later([guardedMenu, at] { if (guardedMenu) QTest::mouseClick(guardedMenu, Qt::LeftButton, {}, at); });
            return ok;
        }
        return fail(QStringLiteral("no such entry"));
    }

    QWidget* target = sel.isEmpty() ? QApplication::focusWidget() : selectOne(sel);
    if (!target)
        return fail(QStringLiteral("nothing matches"));
    // Input is delivered on the next turn, after the answer has gone out: a click may open something that
    // runs an event loop of its own, and later requests must still be answered in order.
    QPointer<QWidget> guarded(target);
    if (op == QLatin1String("click")) {
        // A disabled list or tab bar takes no click on its rows or tabs either.
        if (!target->isEnabled())
            return fail(QStringLiteral("disabled"));
        if (request.contains(QLatin1String("row")) || request.contains(QLatin1String("rowText"))) {
            auto* view = qobject_cast<QAbstractItemView*>(target);
            if (!view || !view->model())
                return fail(QStringLiteral("not a list"));
            QModelIndex index;
            if (request.contains(QLatin1String("rowText"))) {
                const QString wanted = request[QLatin1String("rowText")].toString();
                for (int row = 0; row < view->model()->rowCount() && !index.isValid(); ++row)
                    if (rowText(view->model()->index(row, 0)).contains(wanted))
                        index = view->model()->index(row, 0);
            } else {
                index = view->model()->index(request[QLatin1String("row")].toInt(), 0);
            }
            if (!index.isValid())
                return fail(QStringLiteral("no such row"));
            view->scrollTo(index);
            QPoint at = view->visualRect(index).center();
            if (request.contains(QLatin1String("part"))) {
                QRect part;
                QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
                if (!delegate
                    || !QMetaObject::invokeMethod(delegate, "partRect", Q_RETURN_ARG(QRect, part),
                                                  Q_ARG(QString, request[QLatin1String("part")].toString()),
                                                  Q_ARG(QRect, view->visualRect(index)),
                                                  Q_ARG(int, int(view->layoutDirection())), Q_ARG(QModelIndex, index))
                    || part.isEmpty())
                    return fail(QStringLiteral("no such part"));
                at = part.center();
            }
            QPointer<QWidget> viewport(view->viewport());
            later([viewport, at] { if (viewport) QTest::mouseClick(viewport, Qt::LeftButton, {}, at); });
            return ok;
        }
        if (request.contains(QLatin1String("tab"))) {
            auto* bar = qobject_cast<QTabBar*>(target);
            if (auto* tabs = qobject_cast<QTabWidget*>(target))
                bar = tabs->tabBar();
            if (!bar)
                return fail(QStringLiteral("not tabs"));
            for (int i = 0; i < bar->count(); ++i) {
                if (shown(bar->tabText(i)) != request[QLatin1String("tab")].toString())
                    continue;
                if (!bar->isTabEnabled(i))
                    return fail(QStringLiteral("disabled"));
                const QPoint at = bar->tabRect(i).center();
                QPointer<QTabBar> guardedBar(bar);
                later([guardedBar, at] { if (guardedBar) QTest::mouseClick(guardedBar, Qt::LeftButton, {}, at); });
                return ok;
            }
            return fail(QStringLiteral("no such tab"));
        }
        // A user scrolls to what lies below the fold before clicking it.
        for (QWidget* up = target->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(target))
                area->ensureWidgetVisible(target);
        later([guarded] { if (guarded) QTest::mouseClick(guarded, Qt::LeftButton, {}, guarded->rect().center()); });
        return ok;
    }
    if (op == QLatin1String("type")) {
        const QString text = request[QLatin1String("text")].toString();
        later([guarded, text] {
            if (!guarded)
                return;
            guarded->activateWindow();
            guarded->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(guarded, text);
        });
        return ok;
    }
    if (op == QLatin1String("key")) {
        const Qt::Key key = keyNamed(request[QLatin1String("key")].toString());
        if (key == Qt::Key_unknown)
            return fail(QStringLiteral("unknown key"));
        later([guarded, key] { if (guarded) QTest::keyClick(guarded, key); });
        return ok;
    }
    return fail(QStringLiteral("unknown op"));
}

class Automation final : public QObject
{
public:
    explicit Automation(QObject* parent) : QObject(parent), server_(new QLocalServer(this))
    {
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [socket] { serve(socket); });
            }
        });
    }

    bool listen(const QString& path)
    {
        QLocalServer::removeServer(path);
        return server_->listen(path);
    }

private:
    static void serve(QLocalSocket* socket)
    {
        QPointer<QLocalSocket> alive(socket);
        while (alive && socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            const QJsonObject answer = doc.isObject() ? handle(doc.object()) : fail(QStringLiteral("not a JSON object"));
            if (!alive)
                return;
            socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    QLocalServer* server_;
};

} // namespace

extern "C" Q_DECL_EXPORT bool tessaline_automation_start(const char* socketPath)
{
    // Sheets and dialogs appear and go at once, so every click and picture finds the screen at rest.
    toolkit::timings().animate = false;
    auto* automation = new Automation(qApp);
    if (automation->listen(QString::fromLocal8Bit(socketPath)))
        return true;
    delete automation;
    return false;
}

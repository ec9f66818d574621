#include "toolkit/navigator.h"

#include "toolkit/completion.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace toolkit {

namespace {

// Completes its completion the first time the watched widget is shown; goes with the widget.
class ShowWatcher final : public QObject
{
public:
    ShowWatcher(QWidget* widget, std::shared_ptr<Completion> shown) : QObject(widget), shown_(std::move(shown))
    {
        widget->installEventFilter(this);
    }
    ~ShowWatcher() override { shown_->complete(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && static_cast<QWidget*>(watched)->isVisible()) {
            shown_->complete(true);
            deleteLater();
        }
        return false;
    }

private:
    std::shared_ptr<Completion> shown_;
};

// The user's back runs without anyone awaiting it; a failing back guard is logged, never lost silently.
QCoro::Task<> backUnawaited(QPointer<Navigator> navigator)
{
    try {
        if (navigator)
            co_await navigator->maybePop();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tessaline] back guard failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[Tessaline] back guard failed";
    }
}

bool isBackKey(const QKeyEvent* event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) ||
           (event->key() == Qt::Key_Left && mods == Qt::AltModifier) || event->key() == Qt::Key_Back;
}

} // namespace

// --- Page ---------------------------------------------------------------------------------------------

Page::Page(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

Navigator* Page::navigator() const
{
    return qobject_cast<Navigator*>(parentWidget());
}

AppBar* Page::appBar()
{
    if (!appBar_) {
        appBar_ = new AppBar(this);
        layout_->insertWidget(0, appBar_);
    }
    return appBar_;
}

void Page::setBody(QWidget* body)
{
    if (body_ == body)
        return;
    delete body_;
    body_ = body;
    if (body)
        layout_->addWidget(body, 1);
}

void Page::finish(const QVariant& result)
{
    if (Navigator* nav = navigator())
        nav->remove(this, result);
}

QCoro::Task<bool> Page::mayGoBack()
{
    co_return true;
}

// --- Navigator ----------------------------------------------------------------------------------------

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    // Whoever awaits a page hears that it left without a result; the pages go with this widget.
    for (Entry& entry : entries_) {
        if (entry.page)
            disconnect(entry.page, nullptr, this, nullptr);
        entry.result->complete({});
    }
    entries_.clear();
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w))
            return nav;
    }
    return nullptr;
}

QCoro::Task<QVariant> Navigator::push(Page* page)
{
    std::shared_ptr<Completion> result = add(page, depth());
    showTop();
    co_return co_await result->wait();
}

std::shared_ptr<Completion> Navigator::add(Page* page, int index)
{
    Q_ASSERT(page && indexOf(page) < 0);
    auto result = Completion::create();
    entries_.insert(entries_.begin() + index, Entry{page, result});
    stack_->insertWidget(index, page);
    // A page deleted by someone else leaves without a result. It announces its end when only its QObject is
    // left and before its guards are cleared: its entry is found by its waiter, and no guard of it is read
    // (that would take what is left for a Page).
    connect(page, &QObject::destroyed, this, [this, waiter = result.get()] {
        for (int i = depth() - 1; i >= 0; --i) {
            if (entries_[i].page.isNull() || entries_[i].result.get() == waiter) {
                if (i == depth() - 1)
                    shownTop_.clear();
                auto gone = entries_[i].result;
                entries_.erase(entries_.begin() + i);
                gone->complete({});
            }
        }
        showTop();
    });
    return result;
}

void Navigator::leave(int index, const QVariant& result)
{
    Entry entry = entries_[index];
    entries_.erase(entries_.begin() + index);
    if (Page* page = entry.page) {
        disconnect(page, nullptr, this, nullptr);
        stack_->removeWidget(page);
        page->hide();
        page->deleteLater(); // it may be leaving from inside one of its own handlers
    }
    entry.result->complete(result);
}

void Navigator::showTop()
{
    Page* page = top();
    if (!page || shownTop_ == page)
        return;
    shownTop_ = page;
    const QWidget* focus = QApplication::focusWidget();
    // A sheet that slides out holds the focus only until it goes with it: the focus of a page that left while it
    // slid out may have passed to it, as the next control in Tab order.
    const Layer* layer = focus ? Layer::of(focus) : nullptr;
    const bool focusHere = !focus || focus == this || isAncestorOf(focus) || (layer && layer->isClosing());
    stack_->setCurrentWidget(page);
    if (focusHere) {
        // The page's own choice of focus (a field it focused), else the navigator, so keys reach it.
        if (QWidget* wanted = page->focusWidget(); wanted && wanted->isVisible())
            wanted->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    emit topChanged(page);
}

void Navigator::pop(const QVariant& result)
{
    if (depth() > 1) {
        leave(depth() - 1, result);
        showTop();
    }
}

QCoro::Task<bool> Navigator::maybePop()
{
    if (depth() <= 1 || guarding_)
        co_return false;
    QPointer self(this);
    QPointer<Page> page = top();
    guarding_ = true;
    bool allowed = false;
    try {
        allowed = co_await page->mayGoBack();
    } catch (...) {
        if (self)
            self->guarding_ = false;
        throw;
    }
    if (!self)
        co_return false;
    guarding_ = false;
    // While the guard asked, the page may have gone or another may have come on top.
    if (!allowed || !page || top() != page)
        co_return false;
    pop();
    co_return true;
}

void Navigator::back()
{
    if (depth() > 1)
        backUnawaited(this);
}

QCoro::Task<bool> untilShown(QWidget* widget)
{
    if (!widget)
        co_return false;
    if (widget->isVisible())
        co_return true;
    const std::shared_ptr<Completion> shown = Completion::create();
    new ShowWatcher(widget, shown);
    const QVariant result = co_await shown->wait();
    co_return result.toBool();
}

void Navigator::popToFirst()
{
    if (depth() <= 1)
        return;
    while (depth() > 1)
        leave(depth() - 1, {});
    showTop();
}

QCoro::Task<QVariant> Navigator::replace(Page* page, const QVariant& result)
{
    std::shared_ptr<Completion> mine = add(page, depth());
    if (depth() > 1)
        leave(depth() - 2, result);
    showTop();
    co_return co_await mine->wait();
}

void Navigator::remove(Page* page, const QVariant& result)
{
    const int index = indexOf(page);
    if (index <= 0)
        return;
    leave(index, result);
    showTop();
}

Page* Navigator::top() const
{
    return entries_.empty() ? nullptr : entries_.back().page.data();
}

Page* Navigator::pageAt(int index) const
{
    return index >= 0 && index < depth() ? entries_[index].page.data() : nullptr;
}

int Navigator::indexOf(const Page* page) const
{
    for (int i = 0; i < depth(); ++i) {
        if (entries_[i].page == page)
            return i;
    }
    return -1;
}

void Navigator::keyPressEvent(QKeyEvent* event)
{
    // An outer navigator gets the key when this one has nothing to go back to.
    if (isBackKey(event) && depth() > 1) {
        back();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton && depth() > 1) {
        back();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// --- AppBar -------------------------------------------------------------------------------------------

AppBar::AppBar(QWidget* parent)
    : QWidget(parent), row_(new QHBoxLayout(this)),
      back_(new IconButton(glyph(Glyph::Back, GlyphTone::OnSurface),
                           QCoreApplication::translate("QShortcut", "Back"), this)),
      title_(new QLabel(this)), trailing_(new QHBoxLayout)
{
    const Metrics& m = Theme::current().metrics();
    setObjectName(QStringLiteral("toolkitAppBar"));
    setFixedHeight(m.appBarHeight);
    title_->setObjectName(QStringLiteral("toolkitAppBarTitle"));
    back_->setObjectName(QStringLiteral("toolkitAppBarBack"));
    title_->setTextFormat(Qt::PlainText);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_->setContentsMargins(m.gapXs, 0, m.gapXs, 0);
    row_->setSpacing(m.gapXs);
    row_->addWidget(back_);
    row_->addSpacing(m.gapS);
    row_->addWidget(title_, 1);
    trailing_->setSpacing(0);
    row_->addLayout(trailing_);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->back();
    });
    back_->hide();
}

void AppBar::setTitle(const QString& title)
{
    title_->setText(title);
}

QString AppBar::title() const
{
    return title_->text();
}

void AppBar::setTitleWidget(QWidget* widget)
{
    if (titleWidget_ == widget)
        return;
    delete titleWidget_;
    titleWidget_ = widget;
    title_->setVisible(!widget);
    if (widget)
        row_->insertWidget(row_->indexOf(title_), widget, 1, Qt::AlignVCenter | Qt::AlignLeading);
}

QToolButton* AppBar::addAction(const QIcon& icon, const QString& toolTip)
{
    auto* button = new IconButton(icon, toolTip, this);
    trailing_->addWidget(button);
    return button;
}

void AppBar::addTrailing(QWidget* widget)
{
    trailing_->addWidget(widget, 0, Qt::AlignVCenter);
}

void AppBar::setLeading(QWidget* widget)
{
    if (leading_ == widget)
        return;
    delete leading_;
    leading_ = widget;
    if (widget)
        row_->insertWidget(0, widget, 0, Qt::AlignVCenter);
    updateBack();
}

void AppBar::showEvent(QShowEvent* event)
{
    updateBack();
    QWidget::showEvent(event);
}

void AppBar::updateBack()
{
    const Page* page = nullptr;
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<Page*>(w);
    const Navigator* nav = page ? page->navigator() : nullptr;
    back_->setVisible(!leading_ && nav && nav->indexOf(page) > 0);
}

} // namespace toolkit

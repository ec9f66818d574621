#include "toolkit/layers.h"

#include "toolkit/completion.h"
#include "toolkit/snackbar.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace toolkit {

namespace {

constexpr int kOpenMs = 250;
constexpr int kCloseMs = 200;
constexpr double kScrimOpacity = 0.32;
constexpr int kSheetTopGap = 48;  // what a scroll-controlled sheet leaves of the window above it
constexpr int kHandleHeight = 24; // the strip that holds the drag handle
constexpr int kDialogInset = 24;  // the least space around a dialog, and its padding

int heightFor(QWidget* content, int width)
{
    int h = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
    if (h < 0)
        h = content->sizeHint().height();
    return std::max({h, content->minimumSizeHint().height(), content->minimumHeight()});
}

// The pill at the top of a sheet that tells the user it can be dragged.
class DragHandle final : public QWidget
{
public:
    explicit DragHandle(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(kHandleHeight);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = Theme::current().colors().onSurfaceVariant;
        c.setAlphaF(0.4f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, 10, 32, 4), 2, 2);
    }
};

// Places a layer's panel again when its content asks for a new layout: the layer places its panel whenever it is
// resized, so it is told it was, at its own size.
class ContentWatch final : public QObject
{
public:
    static inline const QString kName = QStringLiteral("toolkitContentWatch");

    ContentWatch(QWidget* layer, QObject* content) : QObject(content), layer_(layer) { setObjectName(kName); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest && layer_) {
            QResizeEvent again(layer_->size(), layer_->size());
            QCoreApplication::sendEvent(layer_, &again);
        }
        return false;
    }

private:
    QPointer<QWidget> layer_;
};

} // namespace

// --- Layer --------------------------------------------------------------------------------------------

Layer::Layer(LayerManager* manager, QWidget* content, bool dismissible, const QString& panelName)
    : QWidget(manager->window()), manager_(manager), content_(content), panel_(new QFrame(this)),
      scroller_(new QScrollArea(panel_)), result_(Completion::create()), dismissible_(dismissible)
{
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(manager->window()->rect());
    panel_->setObjectName(panelName);
    scroller_->setObjectName(QStringLiteral("toolkitOverlayScroll"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidget(content);
    scroller_->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Content that grows or shrinks after the layer opened (its fonts polished, a text set) gets a panel of its
    // new size, instead of a scroll bar inside a panel measured before.
    content->installEventFilter(new ContentWatch(this, content));
}

Layer::~Layer()
{
    // The content goes with the layer: from here on its layout requests are no longer the layer's to answer.
    if (QObject* watch = content_ ? content_->findChild<QObject*>(ContentWatch::kName, Qt::FindDirectChildrenOnly) : nullptr)
        delete watch;
    // A layer that goes with its window still answers whoever awaits it.
    result_->complete({});
}

Layer* Layer::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* layer = qobject_cast<const Layer*>(w))
            return const_cast<Layer*>(layer);
    }
    return nullptr;
}

bool Layer::closeWith(const QWidget* widget, const QVariant& result)
{
    Layer* layer = of(widget);
    if (!layer)
        return false;
    layer->close(result);
    return true;
}

QCoro::Task<QVariant> Layer::result()
{
    return result_->wait();
}

void Layer::open()
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        previousFocus_.emplace_back(w);
    if (manager_)
        manager_->opened(this);
    placePanel(shown_);
    show();
    raise();
    if (manager_)
        manager_->keepOnTop();
    // The content's own choice of focus (a field it focused), else the layer itself so Esc reaches it.
    if (QWidget* wanted = content_->focusWidget(); wanted && wanted->isVisible())
        wanted->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    animateTo(1.0, {});
}

void Layer::close(const QVariant& result)
{
    if (closing_)
        return;
    closing_ = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A layer closing under another (its work ended while a dialog it opened still asks) leaves the keyboard with
    // the one on top; that one gives the focus back where this one would have, once it closes in turn.
    Layer* above = nullptr;
    if (manager_) {
        auto& open = manager_->layers_;
        const auto at = std::find(open.begin(), open.end(), this);
        if (at != open.end() && at + 1 != open.end())
            above = *(at + 1);
        manager_->closing(this);
    }
    if (above) {
        QWidget* aboveWasAt = above->previousFocus_.empty() ? nullptr : above->previousFocus_.front().data();
        if (!aboveWasAt || isAncestorOf(aboveWasAt))
            above->previousFocus_ = previousFocus_;
    } else {
        restoreFocus();
    }
    result_->complete(result);
    emit closed(result);
    animateTo(0.0, [this] { deleteLater(); });
}

void Layer::restoreFocus()
{
    for (const QPointer<QWidget>& w : previousFocus_) {
        if (w && w->isVisible()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Layer::dismiss()
{
    if (dismissible_)
        close({});
}

void Layer::animateTo(double target, std::function<void()> done)
{
    if (animation_)
        animation_->stop();
    const int ms = timings().animationMs(target > shown_ ? kOpenMs : kCloseMs);
    if (ms <= 0) {
        shown_ = target;
        placePanel(shown_);
        update();
        if (done)
            done();
        return;
    }
    if (!animation_) {
        animation_ = new QVariantAnimation(this);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            shown_ = v.toDouble();
            placePanel(shown_);
            update();
        });
    }
    disconnect(afterAnimation_);
    animation_->setStartValue(shown_);
    animation_->setEndValue(target);
    animation_->setDuration(ms);
    if (done)
        afterAnimation_ = connect(animation_, &QVariantAnimation::finished, this, std::move(done));
    animation_->start();
}

void Layer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor scrim = Theme::current().colors().scrim;
    scrim.setAlphaF(float(kScrimOpacity * shown_));
    p.fillRect(rect(), scrim);
}

void Layer::mousePressEvent(QMouseEvent* event)
{
    if (!panel_->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void Layer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        dismiss();
    // Keys never fall through to the page under the layer.
    event->accept();
}

void Layer::resizeEvent(QResizeEvent* event)
{
    placePanel(shown_);
    QWidget::resizeEvent(event);
}

QList<QWidget*> tabStops(QWidget* within)
{
    // A part that hands its focus to the control around it is no stop of its own: a stop there would hand the focus
    // back.
    QList<QWidget*> stops;
    for (QWidget* w = within->nextInFocusChain(); w && w != within; w = w->nextInFocusChain()) {
        if (within->isAncestorOf(w) && w->isVisibleTo(within) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy())
            stops << w;
    }
    return stops;
}

bool Layer::focusNextPrevChild(bool next)
{
    // Tab goes round the layer's own controls and never reaches the page below.
    const QList<QWidget*> chain = tabStops(this);
    if (chain.isEmpty())
        return true;
    const int at = int(chain.indexOf(QApplication::focusWidget()));
    const int n = int(chain.size());
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// --- BottomSheet --------------------------------------------------------------------------------------

BottomSheet::BottomSheet(LayerManager* manager, QWidget* content, const SheetOptions& options)
    : Layer(manager, content, options.dismissible, QStringLiteral("toolkitSheetPanel")), options_(options),
      handle_(new DragHandle(panel()))
{
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, options.dragHandle ? 0 : Theme::current().metrics().gapL, 0, 0);
    column->setSpacing(0);
    column->addWidget(handle_);
    column->addWidget(scroller(), 1);
    handle_->setVisible(options.dragHandle);
    panel()->installEventFilter(this);
    handle_->installEventFilter(this);
    open();
}

int BottomSheet::sheetHeight(int windowHeight) const
{
    const int cap = options_.maxHeightFraction > 0 ? int(windowHeight * options_.maxHeightFraction)
                    : options_.scrollControlled      ? windowHeight - kSheetTopGap
                                                     : windowHeight * 9 / 16;
    const int width = std::min(window()->width(), Theme::current().metrics().sheetMaxWidth);
    const int top = options_.dragHandle ? kHandleHeight : Theme::current().metrics().gapL;
    content()->ensurePolished();
    return std::min(cap, top + heightFor(content(), width));
}

void BottomSheet::placePanel(double shown)
{
    const int w = std::min(width(), Theme::current().metrics().sheetMaxWidth);
    const int h = sheetHeight(height());
    panel()->setGeometry((width() - w) / 2, height() - int(h * shown) + dragOffset_, w, h);
    // A snackbar stands above the sheet: it follows the sheet as it rises and falls.
    LayerManager::of(this)->snackbars().place();
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != panel() && watched != handle_)
        return Layer::eventFilter(watched, event);
    if (!isDismissible() || isClosing())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            dragFrom_ = int(e->globalPosition().y());
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (dragFrom_ >= 0) {
            dragOffset_ = std::max(0, int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - dragFrom_);
            placePanel(shown());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragFrom_ >= 0) {
            dragFrom_ = -1;
            // Dragged down past a third of its height: the user means to put the sheet away.
            if (dragOffset_ > panel()->height() / 3) {
                dismiss();
            } else {
                dragOffset_ = 0;
                placePanel(shown());
            }
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// --- DialogLayer --------------------------------------------------------------------------------------

DialogLayer::DialogLayer(LayerManager* manager, QWidget* content, const DialogOptions& options)
    : Layer(manager, content, options.dismissible, QStringLiteral("toolkitDialogPanel"))
{
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(kDialogInset, kDialogInset, kDialogInset, kDialogInset);
    column->addWidget(scroller());
    open();
}

void DialogLayer::placePanel(double shown)
{
    const Metrics& m = Theme::current().metrics();
    // As wide as the window allows: a text field then shows its hint whole and a body wraps into few lines. Its
    // fonts come with the style sheet: the height is measured with them.
    const int w = std::max(std::min(m.dialogMaxWidth, width() - 2 * kDialogInset), 0);
    content()->ensurePolished();
    const int h = std::min(heightFor(content(), w - 2 * kDialogInset) + 2 * kDialogInset, height() - 2 * kDialogInset);
    panel()->setGeometry((width() - w) / 2, (height() - h) / 2 + int((1.0 - shown) * kDialogInset), w, h);
}

// --- AlertContent -------------------------------------------------------------------------------------

AlertContent::AlertContent(const AlertSpec& spec, QWidget* parent) : QWidget(parent)
{
    const Metrics& m = Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapL);
    if (!spec.title.isEmpty()) {
        QLabel* title = makeLabel(spec.title, TextStyle::TitleLarge);
        column->addWidget(title);
    }
    if (!spec.body.isEmpty()) {
        QLabel* body = makeLabel(spec.body, TextStyle::Body, TextTone::Muted);
        column->addWidget(body);
    }
    auto* actions = new QHBoxLayout;
    actions->setSpacing(m.gapS);
    actions->addStretch(1);
    for (const AlertAction& action : spec.actions) {
        auto* button = new Button(action.variant, action.text, this);
        actions->addWidget(button);
        const QVariant value = action.value;
        connect(button, &QPushButton::clicked, this, [this, value] { Layer::closeWith(this, value); });
    }
    column->addSpacing(m.gapS);
    column->addLayout(actions);
}

// --- LayerManager -------------------------------------------------------------------------------------

LayerManager::LayerManager(QWidget* window)
    : QObject(window), window_(window), snackbars_(std::make_unique<Snackbars>(window))
{
    window->installEventFilter(this);
}

LayerManager::~LayerManager() = default;

LayerManager* LayerManager::of(const QWidget* widget)
{
    QWidget* window = widget->window();
    if (auto* existing = window->findChild<LayerManager*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LayerManager(window);
}

QCoro::Task<QVariant> LayerManager::showSheet(QWidget* content, SheetOptions options)
{
    return (new BottomSheet(this, content, options))->result();
}

QCoro::Task<QVariant> LayerManager::showDialog(QWidget* content, DialogOptions options)
{
    return (new DialogLayer(this, content, options))->result();
}

QCoro::Task<QVariant> LayerManager::alert(AlertSpec spec)
{
    return showDialog(new AlertContent(spec), DialogOptions{spec.dismissible});
}

void LayerManager::opened(Layer* layer)
{
    layers_.emplace_back(layer);
    emit layerOpened(layer);
}

void LayerManager::closing(Layer* layer)
{
    std::erase_if(layers_, [layer](const QPointer<Layer>& l) { return !l || l == layer; });
    emit layerClosed(layer);
    snackbars_->place();
}


void LayerManager::closeAll()
{
    // Closing takes a layer off the list: work on a copy.
    const std::vector<QPointer<Layer>> open = layers_;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it)
            (*it)->close({});
    }
}

void LayerManager::keepOnTop()
{
    snackbars_->raise();
}

bool LayerManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        for (const QPointer<Layer>& layer : layers_) {
            if (layer)
                layer->setGeometry(window_->rect());
        }
        // Closing layers still slide out over the whole window.
        for (Layer* layer : window_->findChildren<Layer*>(QString(), Qt::FindDirectChildrenOnly))
            layer->setGeometry(window_->rect());
        snackbars_->place();
    }
    return QObject::eventFilter(watched, event);
}

Button* addFormButtons(QBoxLayout* column, QWidget* form, const QString& cancelText, const QString& saveText,
                       std::function<QVariant()> submit)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new Button(Button::Variant::Text, cancelText, form);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* save = new Button(Button::Variant::Filled, saveText, form);
    save->setObjectName(QStringLiteral("save"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, form, [form] { Layer::closeWith(form, QVariant()); });
    QObject::connect(save, &QPushButton::clicked, form,
                     [form, submit = std::move(submit)] { Layer::closeWith(form, submit()); });
    return save;
}


TextFieldForm::TextFieldForm(const QString& title, const QString& text, const QString& hint, const QString& cancelText,
                             const QString& actionText, QWidget* parent)
    : QWidget(parent)
{
    const Metrics& m = Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    // The dialog around it gives the room at its edges.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m.gapL);
    QLabel* heading = makeLabel(title, TextStyle::TitleLarge);
    heading->setWordWrap(true);
    column->addWidget(heading);
    field_ = new QLineEdit(text, this);
    field_->setObjectName(QStringLiteral("field"));
    field_->setPlaceholderText(hint);
    column->addWidget(field_);
    Button* action = addFormButtons(column, this, cancelText, actionText,
                                    [this] { return QVariant(field_->text().trimmed()); });
    connect(field_, &QLineEdit::returnPressed, action, &QAbstractButton::click);
}

void TextFieldForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
    if (selectOnShow_)
        field_->selectAll();
}

} // namespace toolkit

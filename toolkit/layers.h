#pragma once

#include "toolkit/controls.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QBoxLayout;

#include <functional>
#include <memory>
#include <vector>

class QFrame;
class QScrollArea;
class QVariantAnimation;

class QLineEdit;

namespace toolkit {

class Completion;
class LayerManager;
class Snackbars;

// The controls within a widget that Tab stops at, in the order of the focus chain: shown as far as the widget
// goes, enabled, taking Tab, and no part that hands its focus to the control around it (a spin box's field).
QList<QWidget*> tabStops(QWidget* within);

// One modal overlay on the window: a dim scrim over everything below and a panel holding the content.
// While it shows it has the keyboard (Tab stays inside it). Esc and a click on the scrim dismiss it (no
// result) unless it was opened as not dismissible. It owns its content and deletes it when it has gone.
class Layer : public QWidget
{
    Q_OBJECT
public:
    ~Layer() override;

    // The layer that holds a widget, or none.
    static Layer* of(const QWidget* widget);
    // Closes the layer that holds the widget with the result; answers whether there was one.
    static bool closeWith(const QWidget* widget, const QVariant& result);

    // Closes with the result; later calls do nothing.
    void close(const QVariant& result = {});
    // Closes without a result, unless the layer is not dismissible.
    void dismiss();
    bool isDismissible() const { return dismissible_; }
    bool isClosing() const { return closing_; }
    QWidget* content() const { return content_; }
    QFrame* panel() const { return panel_; }

    // The result the layer closes with (an invalid QVariant when dismissed).
    QCoro::Task<QVariant> result();

signals:
    void closed(const QVariant& result);

protected:
    Layer(LayerManager* manager, QWidget* content, bool dismissible, const QString& panelName);

    // Puts the panel where it belongs at this point of the opening animation (0 hidden, 1 shown).
    virtual void placePanel(double shown) = 0;
    double shown() const { return shown_; }
    // Starts the opening animation; the subclasses call it once the panel holds its content.
    void open();
    // The content wrapped in a scroll area, so content taller than the window scrolls.
    QScrollArea* scroller() const { return scroller_; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void animateTo(double target, std::function<void()> done);
    // Gives the focus back where it was when the layer opened, or, when that control has gone or is hidden, to the
    // nearest widget around it that still shows, so that the keys reach the screen (Esc goes back from there).
    void restoreFocus();

    QPointer<LayerManager> manager_;
    QWidget* content_;
    QFrame* panel_;
    QScrollArea* scroller_;
    QVariantAnimation* animation_ = nullptr;
    QMetaObject::Connection afterAnimation_;
    std::shared_ptr<Completion> result_;
    // Where the focus was when the layer opened, then the widgets around it, nearest first.
    std::vector<QPointer<QWidget>> previousFocus_;
    double shown_ = 0.0;
    bool dismissible_;
    bool closing_ = false;
};

struct SheetOptions
{
    // false: the sheet takes at most 9/16 of the window's height; true: it may grow to near the top.
    bool scrollControlled = false;
    // Above 0: the sheet takes at most this part of the window's height instead.
    double maxHeightFraction = 0.0;
    // A click on the scrim, Esc and dragging it down close it without a result.
    bool dismissible = true;
    bool dragHandle = true;
};

// A sheet that rises from the bottom edge, at most 640 wide, with rounded top corners and a drag handle.
// Dragging it down far enough dismisses it.
class BottomSheet final : public Layer
{
    Q_OBJECT
public:
    BottomSheet(LayerManager* manager, QWidget* content, const SheetOptions& options);

    // The height the sheet takes in a window of this height.
    int sheetHeight(int windowHeight) const;

protected:
    void placePanel(double shown) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SheetOptions options_;
    QWidget* handle_;
    int dragFrom_ = -1;
    int dragOffset_ = 0;
};

struct DialogOptions
{
    bool dismissible = true;
};

// A dialog in the middle of the window: a rounded panel between 280 and 560 wide.
class DialogLayer final : public Layer
{
    Q_OBJECT
public:
    DialogLayer(LayerManager* manager, QWidget* content, const DialogOptions& options);

protected:
    void placePanel(double shown) override;
};

struct AlertAction
{
    QString text;
    QVariant value;                               // what the dialog answers when this action is pressed
    Button::Variant variant = Button::Variant::Text;
};

struct AlertSpec
{
    QString title;
    QString body;
    std::vector<AlertAction> actions; // in reading order; the last one is the main action
    bool dismissible = true;
};

// The Cancel / Save row that ends a form shown in a layer: Cancel closes the layer without a result, Save
// closes it with what submit answers. The buttons are named "cancel" and "save"; answers the Save button so
// that a form can also submit from its field.
Button* addFormButtons(QBoxLayout* column, QWidget* form, const QString& cancelText, const QString& saveText,
                       std::function<QVariant()> submit);

// A dialog with one text field under a wrapped title, ending with the form buttons: the action closes it with
// the trimmed text, as does Return in the field. The field is named "field" and takes the focus when shown.
class TextFieldForm final : public QWidget
{
public:
    TextFieldForm(const QString& title, const QString& text, const QString& hint, const QString& cancelText,
                  const QString& actionText, QWidget* parent = nullptr);

    // Selects the given text when shown, so that typing replaces it (a rename) instead of adding to it.
    void setSelectsTextOnShow(bool selects) { selectOnShow_ = selects; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
    bool selectOnShow_ = false;
};

// The overlays of one window: sheets, dialogs and snackbars as layers over the window's content, never
// windows of their own. Created by the first widget of the window that asks for it; the window owns it.
class LayerManager final : public QObject
{
    Q_OBJECT
public:
    explicit LayerManager(QWidget* window);
    ~LayerManager() override;

    // The manager of the widget's window, made on first use.
    static LayerManager* of(const QWidget* widget);

    QWidget* window() const { return window_; }

    // Shows a modal bottom sheet with the content and answers the result it closes with (invalid when
    // dismissed). The content closes it through Layer::closeWith(this, result).
    QCoro::Task<QVariant> showSheet(QWidget* content, SheetOptions options = {});
    // Shows a dialog with the content; answers like showSheet.
    QCoro::Task<QVariant> showDialog(QWidget* content, DialogOptions options = {});
    // Shows an alert with a title, a body and its actions; answers the value of the pressed action, or
    // an invalid QVariant when dismissed.
    QCoro::Task<QVariant> alert(AlertSpec spec);

    // Closes every open layer without a result, top first, the not dismissible ones too: what they asked
    // no longer applies (the app moved the user elsewhere). Snackbars stay.
    void closeAll();

    // The window's snackbars.
    Snackbars& snackbars() { return *snackbars_; }

    // The open layers, bottom first; a closing layer is no longer counted.
    int layerCount() const { return int(layers_.size()); }
    Layer* topLayer() const { return layers_.empty() ? nullptr : layers_.back().data(); }

signals:
    void layerOpened(toolkit::Layer* layer);
    void layerClosed(toolkit::Layer* layer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Layer;
    void opened(Layer* layer);
    void closing(Layer* layer);
    void keepOnTop();

    QWidget* window_;
    std::vector<QPointer<Layer>> layers_;
    std::unique_ptr<Snackbars> snackbars_;
};

// The title, body and buttons of an alert, as a dialog shows them.
class AlertContent final : public QWidget
{
    Q_OBJECT
public:
    explicit AlertContent(const AlertSpec& spec, QWidget* parent = nullptr);
};

} // namespace toolkit

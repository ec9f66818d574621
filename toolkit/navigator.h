#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QHBoxLayout;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace toolkit {

class AppBar;
class Completion;
class Navigator;

// A screen on a Navigator's stack: an optional app bar at the top and a body under it.
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);

    // The navigator the page is on, or none.
    Navigator* navigator() const;
    // The page's app bar, put at the top the first time it is asked for.
    AppBar* appBar();
    // The content under the app bar, stretched to fill the page; replaces an earlier body.
    void setBody(QWidget* body);
    QWidget* body() const { return body_; }

    // Leaves the navigator with this result, wherever the page is on the stack. The first page stays.
    void finish(const QVariant& result = {});

    // The back guard: asked before a back request of the user (Esc, Alt+Left, the back button) takes this
    // page away. Answer false to stay; the page may ask the user first. Popping by code is not guarded.
    virtual QCoro::Task<bool> mayGoBack();

private:
    QVBoxLayout* layout_;
    AppBar* appBar_ = nullptr;
    QPointer<QWidget> body_;
};

// A stack of pages in one place of the window. Pushing a page shows it on top and answers, once the page
// leaves, the result it left with; a page that leaves without one (back, pop to first, replaced without a
// result, the navigator closing) answers an invalid QVariant. The navigator owns its pages and deletes
// them once they leave; the result is all that outlives a page.
class Navigator final : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator nearest above a widget, or none.
    static Navigator* of(const QWidget* widget);

    // Shows the page on top and completes with the result it leaves with.
    QCoro::Task<QVariant> push(Page* page);
    // The same, read as a T; none when the page left without a result of that type.
    template <typename T>
    QCoro::Task<std::optional<T>> pushFor(Page* page)
    {
        const QVariant result = co_await push(page);
        if (result.metaType() != QMetaType::fromType<T>())
            co_return std::nullopt;
        co_return result.value<T>();
    }

    // The top page leaves with the result, unguarded; the first page stays.
    void pop(const QVariant& result = {});
    // The user's back: asks the top page's guard and pops it when allowed. Answers whether it popped.
    QCoro::Task<bool> maybePop();
    // The user's back without awaiting it (what Esc, Alt+Left and the back button do).
    void back();
    // Every page above the first leaves without a result.
    void popToFirst();
    // The top page leaves with the result and the new page takes its place (the first page too). The
    // answer is the new page's result, like push.
    QCoro::Task<QVariant> replace(Page* page, const QVariant& result = {});
    // The page leaves with the result wherever it is on the stack; the first page stays.
    void remove(Page* page, const QVariant& result = {});

    int depth() const { return int(entries_.size()); }
    Page* top() const;
    Page* pageAt(int index) const;
    int indexOf(const Page* page) const;

signals:
    // Another page is on top now.
    void topChanged(toolkit::Page* page);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Entry
    {
        QPointer<Page> page;
        std::shared_ptr<Completion> result;
    };

    std::shared_ptr<Completion> add(Page* page, int index);
    void leave(int index, const QVariant& result);
    void showTop();

    QStackedLayout* stack_;
    std::vector<Entry> entries_;
    QPointer<Page> shownTop_;
    bool guarding_ = false;
};

// Completes once the widget is shown (at once when it is): true then, false when the widget is destroyed
// first. What waits for a page covered by another to come back on top.
QCoro::Task<bool> untilShown(QWidget* widget);

// The bar at the top of a page: a back button while the page is above the first of its navigator (or a
// leading widget of the page's choice), the title, and actions at the end.
class AppBar final : public QWidget
{
    Q_OBJECT
public:
    explicit AppBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // A widget in place of the title text (a logo); none brings the text back.
    void setTitleWidget(QWidget* widget);
    // An icon button at the end of the bar, in the order added.
    QToolButton* addAction(const QIcon& icon, const QString& toolTip);
    // Any widget at the end of the bar (a progress ring standing in for an action).
    void addTrailing(QWidget* widget);
    // A widget in place of the back button (a close button); none brings the back button back.
    void setLeading(QWidget* widget);
    QToolButton* backButton() const { return back_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateBack();

    QHBoxLayout* row_;
    QToolButton* back_;
    QLabel* title_;
    QPointer<QWidget> titleWidget_;
    QPointer<QWidget> leading_;
    QHBoxLayout* trailing_;
};

} // namespace toolkit

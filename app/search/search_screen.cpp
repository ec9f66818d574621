/*
 * Turns typed text into backend searches and lists the hits. A change of the field restarts the
 * debounce timer, whose timeout starts run(); Return starts it at once. run() stores an accepted
 * answer in results_, copies it to the model and calls redraw(), which chooses between the message
 * and the list. The delegate then paints each row from the model's roles, and a click passes the
 * hit's id to makeDetail_. Searches can overlap, so run() checks after its wait whether its answer
 * and its end still matter.
 */
#include "app/search/search_screen.h"

#include "app/backend/api.h"
#include "app/backend/meeting_record.h"
#include "app/common/date_format.h"
#include "app/common/intervals.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/progress_ring.h"
#include "toolkit/row_list.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace search_screen {

QString metaLine(const Json& hit, const AppLocalizations& l10n)
{
    // Parts are collected first so that the separator stands only between existing ones: a hit
    // without a date gives just the place, with no leading dot. A hit without "where" is named
    // with the catalogue's word for the minutes.
    QStringList parts;
    if (const auto started = meeting_record::time(hit, "started_at"))
        parts << date_format::format(*started, QStringLiteral("d MMM yyyy"), l10n.localeTag);
    const std::optional<QString> where = meeting_record::optText(hit, "where");
    if (where == QStringLiteral("transcript"))
        parts << l10n.inTranscriptBy(meeting_record::text(hit, "speaker"));
    else
        parts << l10n.inWhere(where.value_or(l10n.minutesWord()));
    return parts.join(QStringLiteral("  ·  "));
}

} // namespace search_screen

// The hits of the last search, in the backend's order.
class SearchHitModel final : public QAbstractListModel
{
public:
    enum Role
    {
        TitleRole = Qt::DisplayRole,
        SnippetRole = Qt::UserRole + 1,
        MetaRole,
        IdRole,
    };

    SearchHitModel(std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
        : QAbstractListModel(parent), l10n_(std::move(l10n))
    {
    }

    void setHits(std::vector<Json> hits)
    {
        // The swap must stay between begin and end: the view then drops its old indexes and reads
        // the row count anew.
        beginResetModel();
        hits_ = std::move(hits);
        endResetModel();
    }

    // A flat list: only the invisible root has rows, and a hit has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(hits_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(hits_.size()))
            return {};
        const Json& hit = hits_[size_t(index.row())];
        switch (role) {
        case TitleRole:
            return meeting_record::text(hit, "title", l10n_->meetingFallbackTitle());
        case SnippetRole:
            return meeting_record::text(hit, "snippet");
        case MetaRole:
            return search_screen::metaLine(hit, *l10n_);
        case IdRole:
            return meeting_record::text(hit, "id");
        default:
            return {};
        }
    }

private:
    std::shared_ptr<const AppLocalizations> l10n_;
    std::vector<Json> hits_;
};

namespace {

// One hit: the title on one bold line, the snippet on at most two, the meta line small in the accent colour.
class SearchHitDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws from the top down, with y carrying the next free line. Fonts, gaps and the two-line
    // snippet limit must match sizeHint(), or rows overlap or leave holes.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Theme& theme = toolkit::Theme::current();
        const toolkit::Metrics& m = theme.metrics();
        const Fonts f = fonts(option.font);
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, theme.colors().surfaceContainerHigh);
        QRect text = option.rect.adjusted(m.gapL, m.gapM, -m.gapL, -m.gapM);
        const int width = text.width();

        painter->setFont(f.title);
        painter->setPen(theme.colors().onSurface);
        const QString title = QFontMetrics(f.title).elidedText(index.data(SearchHitModel::TitleRole).toString(),
                                                                Qt::ElideRight, width);
        painter->drawText(QRect(text.left(), text.top(), width, QFontMetrics(f.title).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, title);
        int y = text.top() + QFontMetrics(f.title).height() + m.gapXs;

        const QString snippet = toolkit::elideLines(index.data(SearchHitModel::SnippetRole).toString(), f.body, width, 2);
        if (!snippet.isEmpty()) {
            painter->setFont(f.body);
            painter->setPen(theme.colors().onSurfaceVariant);
            // The elided snippet separates its lines with '\n', so one break means two lines.
            const int lines = int(snippet.count(QLatin1Char('\n'))) + 1;
            const int h = lines * QFontMetrics(f.body).lineSpacing();
            painter->drawText(QRect(text.left(), y, width, h), Qt::AlignLeft | Qt::AlignTop, snippet);
            y += h + m.gapXs;
        }

        painter->setFont(f.meta);
        painter->setPen(theme.colors().primary);
        const QString meta = QFontMetrics(f.meta).elidedText(index.data(SearchHitModel::MetaRole).toString(),
                                                              Qt::ElideRight, width);
        painter->drawText(QRect(text.left(), y, width, QFontMetrics(f.meta).height()), Qt::AlignLeft | Qt::AlignVCenter,
                          meta);
        painter->restore();
    }

    // Adds up what paint() draws. For example, with gapM 12, gapXs 4, a title of 24, a meta line
    // of 16 and a body spacing of 20, a row without snippet takes 24 + 24 + 4 + 16 = 68; a
    // two-line snippet adds 2 * 20 + 4 and makes it 112.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const Fonts f = fonts(option.font);
        // Kept at 1 or more, as a rectangle not yet laid out would give a negative width once the
        // side gaps are taken off.
        const int width = std::max(1, option.rect.width() - 2 * m.gapL);
        const QString snippet = toolkit::elideLines(index.data(SearchHitModel::SnippetRole).toString(), f.body, width, 2);
        int h = 2 * m.gapM + QFontMetrics(f.title).height() + m.gapXs + QFontMetrics(f.meta).height();
        if (!snippet.isEmpty())
            h += (int(snippet.count(QLatin1Char('\n'))) + 1) * QFontMetrics(f.body).lineSpacing() + m.gapXs;
        return {option.rect.width(), h};
    }

private:
    struct Fonts
    {
        QFont title, body, meta;
    };

    // Starts from the view's font, so the family is kept while sizes come from the theme. The
    // metrics are read at each call, so paint() and sizeHint() follow the current theme.
    static Fonts fonts(const QFont& base)
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        Fonts f{base, base, base};
        f.title.setPixelSize(m.fontTitleMedium);
        f.title.setBold(true);
        f.body.setPixelSize(m.fontBody);
        f.meta.setPixelSize(m.fontSmall);
        f.meta.setWeight(QFont::DemiBold);
        return f;
    }
};

} // namespace

SearchScreen::SearchScreen(std::shared_ptr<const AppLocalizations> l10n, MakeDetail makeDetail, QWidget* parent)
    : toolkit::Page(parent), l10n_(std::move(l10n)), makeDetail_(std::move(makeDetail))
{
    field_ = new QLineEdit;
    field_->setFrame(false);
    // A borderless field that fills the bar, as the bar's own title would.
    field_->setProperty("variant", QStringLiteral("plain"));
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    field_->setPlaceholderText(l10n_->searchEverythingHint());
    field_->setClearButtonEnabled(false);
    appBar()->setTitleWidget(field_);
    // The bar keeps a title widget at its leading edge at the widget's own width; the field takes the whole row.
    appBar()->layout()->setAlignment(field_, Qt::AlignVCenter);
    ring_ = new toolkit::ProgressRing(18, 2);
    ring_->hide();
    appBar()->addTrailing(ring_);

    body_ = new QStackedWidget;
    message_ = toolkit::makeLabel({}, toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    message_->setAlignment(Qt::AlignCenter);
    message_->setContentsMargins(32, 0, 32, 0);
    list_ = toolkit::makeRowList();
    model_ = new SearchHitModel(l10n_, list_);
    list_->setModel(model_);
    list_->setItemDelegate(new SearchHitDelegate(list_));
    body_->addWidget(message_);
    body_->addWidget(list_);
    setBody(body_);

    // A child of the screen: closing the screen cancels the pending search.
    debounce_ = new QTimer(this);
    debounce_->setObjectName(QStringLiteral("debounce"));
    debounce_->setSingleShot(true);
    // run() takes its text by value, so scheduled_ may change while that search is still waiting.
    connect(debounce_, &QTimer::timeout, this, [this] { detach(run(scheduled_)); });
    connect(field_, &QLineEdit::textChanged, this, &SearchScreen::onChanged);
    connect(field_, &QLineEdit::returnPressed, this, [this] { detach(run(field_->text())); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (navigator() && makeDetail_)
            navigation::open(navigator(), makeDetail_(index.data(SearchHitModel::IdRole).toString()));
    });
    setFocusProxy(field_);
    // Focus is set from the event loop, after the constructor has returned and the caller could
    // place the screen. With the field as context, nothing runs if it is destroyed before then.
    QTimer::singleShot(0, field_, qOverload<>(&QWidget::setFocus));
    redraw();
}

void SearchScreen::onChanged(const QString& text)
{
    scheduled_ = text;
    // Starting a running timer restarts it: "m", "me", "mee" typed quickly end in one timeout,
    // which searches for "mee".
    debounce_->start(intervals().searchDebounce);
}

QCoro::Task<> SearchScreen::run(QString text)
{
    // The screen can be closed during the wait, so no member may be touched after it before `self`
    // is checked.
    QPointer self(this);
    // Counted before the length check, so a text that is too short also takes the wait away from
    // older searches: their end no longer changes busy_ or shows a failure.
    const int mine = ++runs_;
    const QString trimmed = text.trimmed();
    // " a " trims to one character and sends nothing. The model keeps its old rows here, but
    // redraw() hides the list behind the start text.
    if (trimmed.size() < 2) {
        busy_ = false;
        results_.reset();
        redraw();
        co_return;
    }
    busy_ = true;
    redraw();
    bool failed = false;
    try {
        std::vector<Json> hits = co_await Api::instance().search(trimmed);
        // An answer for a text the user has changed since is dropped.
        if (self && field_->text() == text) {
            // results_ and resultsFor_ change together, because bodyText() names the searched text
            // when the hits are empty. The model receives its own copy, so results() stays filled.
            results_ = std::move(hits);
            resultsFor_ = trimmed;
            model_->setHits(*results_);
        }
    } catch (...) {
        failed = true;
    }
    // Only the last search asked speaks for the wait and its failure: one the user typed past may end first.
    if (!self || mine != runs_)
        co_return;
    // A failure leaves results_ alone, so hits from an earlier search stay on show beneath the
    // message.
    if (failed)
        navigation::showMessage(this, l10n_->searchFailed());
    busy_ = false;
    redraw();
}

// Three states: no results_ gives the start text, an empty list the "nothing found" text, and hits
// the empty string that redraw() takes as the sign to show the list.
QString SearchScreen::bodyText() const
{
    if (!results_)
        return l10n_->searchEmptyBody();
    if (results_->empty())
        return l10n_->nothingFoundFor(resultsFor_);
    return {};
}

void SearchScreen::redraw()
{
    ring_->setVisible(busy_);
    const QString text = bodyText();
    message_->setText(text);
    // The cast gives both branches one type; QListView and QLabel pointers have no common type of
    // their own in a conditional expression.
    body_->setCurrentWidget(text.isEmpty() ? static_cast<QWidget*>(list_) : message_);
}

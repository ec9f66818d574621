#include "app/detail/transcript_tab.h"

#include "app/backend/meeting_record.h"
#include "app/detail/audio_player_bar.h"
#include "app/detail/detail_plugins.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_screen.h"
#include "app/detail/transcript_rules.h"
#include "app/people/participants_row.h"
#include "app/people/people_ui.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/screen_factory.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/long_press.h"
#include "toolkit/sheet_row.h"
#include "toolkit/theme.h"
#include "toolkit/timings.h"

#include "app/l10n/gen/app_localizations.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace mr = meeting_record;

namespace {

const QColor kAccent = QColor::fromRgba(0xFF4F46E5);
// The card's inner padding and the room under a segment, as the transcript is laid out.
constexpr int kCardTop = 10, kCardBottom = 12, kBelowCard = 10, kBelowPlain = 14;
constexpr int kStarSize = 14, kStarGap = 6;
constexpr double kLineHeight = 1.4;
// Where a segment stands after a jump: this part of the list's height below its top.
constexpr double kJumpAt = 0.15;
constexpr int kJumpMs = 350;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont nameFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(toolkit::Theme::current().metrics().fontBody);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QFont timeFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(toolkit::Theme::current().metrics().fontSmall);
    f.setWeight(QFont::Bold);
    return f;
}

QFont textFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(toolkit::Theme::current().metrics().fontBody);
    return f;
}

} // namespace

// ---- model ----

TranscriptModel::TranscriptModel(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QAbstractListModel(parent), state_(state), l10n_(std::move(l10n))
{
}

void TranscriptModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    audio_ = state_->hasAudio();
    pastel_ = state_->pastelSpeakers;
    hint_ = l10n_->transcriptHintRename();
    if (audio_)
        hint_ += QLatin1Char(' ') + l10n_->transcriptHintSeek();
    if (state_->meeting) {
        // Read in place: a copy of a long transcript (with its words' timings) costs more than the rows.
        const Json& segments = meeting_record::segments(*state_->meeting);
        static const Json noTranslation = Json::object();
        const Json& translation = state_->translation ? *state_->translation : noTranslation;
        const std::set<int> marked = state_->markedSegments();
        rows_.reserve(segments.size());
        QHash<QString, QColor> colours;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Json& segment = segments[i];
            Row row;
            row.label = mr::text(segment, "speaker");
            row.name = detail_rules::displayName(*state_->meeting, row.label);
            auto colour = colours.find(row.label);
            if (colour == colours.end())
                colour = colours.insert(row.label, detail_rules::speakerColor(row.label));
            row.color = *colour;
            row.start = mr::segmentStart(segment);
            row.time = transcript_rules::startLabel(row.start);
            row.text = mr::segmentText(segment, i, translation);
            row.marked = marked.count(int(i)) > 0;
            rows_.push_back(std::move(row));
        }
    }
    focusShown_ = state_->focusSegment;
    playingShown_ = state_->playingSegment;
    endResetModel();
}

void TranscriptModel::refreshHighlight()
{
    const auto touch = [this](std::optional<int> segment) {
        if (segment && *segment >= 0 && *segment < int(rows_.size()))
            emit dataChanged(index(*segment + 1), index(*segment + 1), {HighlightRole});
    };
    if (focusShown_ != state_->focusSegment) {
        touch(focusShown_);
        focusShown_ = state_->focusSegment;
        touch(focusShown_);
    }
    if (playingShown_ != state_->playingSegment) {
        touch(playingShown_);
        playingShown_ = state_->playingSegment;
        touch(playingShown_);
    }
}

bool TranscriptModel::highlighted(int segment) const
{
    return focusShown_ == segment || playingShown_ == segment;
}

int TranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size()) + 1;
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.row() == 0) {
        if (role == KindRole)
            return QStringLiteral("hint");
        if (role == Qt::DisplayRole)
            return hint_;
        return {};
    }
    const int segment = index.row() - 1;
    if (segment >= int(rows_.size()))
        return {};
    const Row& row = rows_[std::size_t(segment)];
    switch (role) {
    case KindRole: return QStringLiteral("segment");
    case Qt::DisplayRole: return row.text;
    case NameRole: return row.name;
    case LabelRole: return row.label;
    case ColorRole: return row.color;
    case TimeRole: return row.time;
    case StartRole: return row.start;
    case MarkedRole: return row.marked;
    case HighlightRole: return highlighted(segment);
    case PastelRole: return pastel_;
    case AudioRole: return audio_;
    case SegmentRole: return segment;
    default: return {};
    }
}

// ---- delegate ----

int TranscriptDelegate::textHeight(const QString& text, const QFont& font, int width) const
{
    if (text.isEmpty() || width <= 0)
        return 0;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal line = QFontMetricsF(font).height() * kLineHeight;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return int(std::ceil(lines * line));
}

TranscriptDelegate::Geometry TranscriptDelegate::layout(const QStyleOptionViewItem& option,
                                                        const QModelIndex& index) const
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    Geometry g;
    const QRect outer = option.rect.adjusted(m.gapL, 0, -m.gapL, 0);
    if (heightsWidth_ != outer.width()) {
        heights_.clear();
        heightsWidth_ = outer.width();
    }
    if (index.data(TranscriptModel::KindRole).toString() == QLatin1String("hint")) {
        QFont f = textFont(option.font);
        f.setPixelSize(m.fontSmall);
        const int h = QFontMetrics(f)
                          .boundingRect(QRect(0, 0, outer.width(), 10000), Qt::TextWordWrap,
                                        index.data(Qt::DisplayRole).toString())
                          .height();
        g.text = QRect(outer.left(), outer.top() + m.gapM, outer.width(), h);
        g.height = h + m.gapM + m.gapL;
        return g;
    }
    const bool highlight = index.data(TranscriptModel::HighlightRole).toBool();
    const bool card = highlight || index.data(TranscriptModel::PastelRole).toBool();
    const int pad = card ? m.gapM : 0;
    const QRect inner = outer.adjusted(pad, card ? kCardTop : 0, -pad, 0);
    const QFont nf = nameFont(option.font), tf = timeFont(option.font);
    const QFontMetrics nm(nf), tm(tf);
    const int header = std::max(nm.height(), tm.height() + m.gapXs * 2);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Laid out from the leading edge; mirrored right to left.
    const auto place = [&](int from, int width, int height) {
        const int y = inner.top() + (header - height) / 2;
        return rtl ? QRect(inner.right() - from - width + 1, y, width, height) : QRect(inner.left() + from, y, width, height);
    };
    // A pixel more than the advance, so that rounding never elides a name that fits.
    const int nameWidth = std::min(nm.horizontalAdvance(index.data(TranscriptModel::NameRole).toString()) + 2,
                                   inner.width() / 2);
    g.name = place(0, nameWidth, nm.height());
    const bool audio = index.data(TranscriptModel::AudioRole).toBool();
    const int timeText = tm.horizontalAdvance(index.data(TranscriptModel::TimeRole).toString());
    const int timeWidth = audio ? m.gapS + tm.height() + m.gapXs + timeText + m.gapS : timeText;
    g.time = place(nameWidth + m.gapS, timeWidth, audio ? tm.height() + m.gapXs * 2 : tm.height());
    if (index.data(TranscriptModel::MarkedRole).toBool())
        g.star = place(nameWidth + m.gapS + timeWidth + kStarGap, kStarSize, kStarSize);
    const qint64 key = qint64(index.row()) * 4 + (card ? 1 : 0);
    auto known = heights_.find(key);
    if (known == heights_.end())
        known = heights_.insert(key, textHeight(index.data(Qt::DisplayRole).toString(), textFont(option.font),
                                                inner.width()));
    g.text = QRect(inner.left(), inner.top() + header + m.gapXs, inner.width(), *known);
    const int contentBottom = g.text.bottom() + 1 + (card ? kCardBottom : 0);
    if (card)
        g.card = QRect(outer.left(), outer.top(), outer.width(), contentBottom - outer.top());
    g.height = contentBottom - outer.top() + (card ? kBelowCard : kBelowPlain);
    return g;
}

QSize TranscriptDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {option.rect.width(), layout(option, index).height};
}

void TranscriptDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const toolkit::Theme& theme = toolkit::Theme::current();
    const toolkit::ColorRoles& c = theme.colors();
    const toolkit::Metrics& m = theme.metrics();
    const Geometry g = layout(option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const Qt::Alignment leading = Qt::AlignLeading | Qt::AlignTop;
    if (index.data(TranscriptModel::KindRole).toString() == QLatin1String("hint")) {
        QFont f = textFont(option.font);
        f.setPixelSize(m.fontSmall);
        painter->setFont(f);
        painter->setPen(c.outline);
        painter->drawText(g.text, int(leading) | Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const QColor colour = index.data(TranscriptModel::ColorRole).value<QColor>();
    if (!g.card.isEmpty()) {
        const bool highlight = index.data(TranscriptModel::HighlightRole).toBool();
        painter->setPen(highlight ? QPen(withAlpha(kAccent, 0.40), 1) : Qt::NoPen);
        painter->setBrush(highlight ? withAlpha(kAccent, 0.14) : withAlpha(colour, 0.10));
        painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), m.radiusM, m.radiusM);
    }
    // Names keep the speaker's colour; in dark the colour is lifted so that it still reads.
    QColor nameColour = colour;
    if (theme.dark())
        nameColour = colour.lighter(170);
    painter->setFont(nameFont(option.font));
    painter->setPen(nameColour);
    painter->drawText(g.name, Qt::AlignVCenter | Qt::AlignLeading,
                      QFontMetrics(nameFont(option.font))
                          .elidedText(index.data(TranscriptModel::NameRole).toString(), Qt::ElideRight, g.name.width()));
    const QFont tf = timeFont(option.font);
    painter->setFont(tf);
    const QString time = index.data(TranscriptModel::TimeRole).toString();
    const QColor accent = theme.dark() ? c.primary : kAccent;
    if (index.data(TranscriptModel::AudioRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(accent, 0.12));
        painter->drawRoundedRect(QRectF(g.time), g.time.height() / 2.0, g.time.height() / 2.0);
        const int icon = QFontMetrics(tf).height();
        const bool rtl = option.direction == Qt::RightToLeft;
        const QRect play = rtl ? QRect(g.time.right() - m.gapS - icon + 1, g.time.top() + (g.time.height() - icon) / 2, icon, icon)
                               : QRect(g.time.left() + m.gapS, g.time.top() + (g.time.height() - icon) / 2, icon, icon);
        // A play triangle, pointing forward whatever the direction of the text.
        QPainterPath triangle;
        const QRectF t = QRectF(play).adjusted(icon * 0.2, icon * 0.15, -icon * 0.15, -icon * 0.15);
        triangle.moveTo(t.topLeft());
        triangle.lineTo(t.right(), t.center().y());
        triangle.lineTo(t.bottomLeft());
        triangle.closeSubpath();
        painter->setBrush(accent);
        painter->drawPath(triangle);
        painter->setPen(accent);
        const QRect label = rtl ? g.time.adjusted(m.gapS, 0, -(m.gapS + icon + m.gapXs), 0)
                                : g.time.adjusted(m.gapS + icon + m.gapXs, 0, -m.gapS, 0);
        painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeading, time);
    } else {
        painter->setPen(c.outline);
        painter->drawText(g.time, Qt::AlignVCenter | Qt::AlignLeading, time);
    }
    if (!g.star.isEmpty())
        painter->drawPixmap(g.star, toolkit::symbolicIcon(QStringLiteral("starred"), toolkit::GlyphTone::Primary)
                                        .pixmap(g.star.size(), painter->device()->devicePixelRatioF()));
    // The text, line by line at 1.4 times the font's height.
    const QFont xf = textFont(option.font);
    // Each segment runs in its own script's direction, whatever the direction of the page around it.
    const QString words = index.data(Qt::DisplayRole).toString();
    QTextLayout text(words, xf);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const Qt::LayoutDirection direction = words.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    wrap.setTextDirection(direction);
    wrap.setAlignment(Qt::AlignLeading);
    text.setTextOption(wrap);
    const qreal line = QFontMetricsF(xf).height() * kLineHeight;
    const qreal leadingSpace = (line - QFontMetricsF(xf).height()) / 2;
    qreal y = 0;
    text.beginLayout();
    for (QTextLine l = text.createLine(); l.isValid(); l = text.createLine()) {
        l.setLineWidth(g.text.width());
        l.setPosition(QPointF(0, y + leadingSpace));
        y += line;
    }
    text.endLayout();
    painter->setPen(c.onSurface);
    text.draw(painter, g.text.topLeft());
    painter->restore();
}

// ---- the tab ----

TranscriptTab::TranscriptTab(DetailScreen& page, QWidget* parent)
    : QListView(parent), page_(&page), state_(page.state()),
      model_(new TranscriptModel(page.state(), app_l10n::shared(), this)), delegate_(new TranscriptDelegate(this))
{
    setObjectName(QStringLiteral("transcriptList"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setUniformItemSizes(false);
    // Rows are laid out a batch at a time, so the first screenful paints before a long transcript is measured.
    setLayoutMode(QListView::Batched);
    setBatchSize(40);
    setResizeMode(QListView::Adjust);
    setItemDelegate(delegate_);
    setModel(model_);
    viewport()->setAutoFillBackground(false);

    auto* press = new toolkit::LongPress(viewport());
    connect(press, &toolkit::LongPress::longPressed, this, [this](const QPoint& at) {
        const QModelIndex index = indexAt(at);
        if (index.isValid() && index.row() > 0)
            emit fixRequested(index.row() - 1);
    });
    connect(this, &TranscriptTab::nameClicked, this, [this](int segment) {
        const QString label = model_->index(segment + 1).data(TranscriptModel::LabelRole).toString();
        if (page_)
            detach(transcript_flows::renameSpeaker(page_, label));
    });
    connect(this, &TranscriptTab::timeClicked, this, [this](int segment) {
        state_->seekTo(model_->index(segment + 1).data(TranscriptModel::StartRole).toDouble());
    });
    connect(this, &TranscriptTab::fixRequested, this, [this](int segment) {
        if (page_)
            detach(transcript_flows::fixSegment(page_, segment));
    });
    connect(state_, &DetailScreenState::changed, this, &TranscriptTab::follow);
    connect(state_, &DetailScreenState::playingChanged, model_, &TranscriptModel::refreshHighlight);
    connect(state_, &DetailScreenState::jumpRequested, this, [this](int segment) {
        model_->refreshHighlight();
        if (page_ && page_->tabs())
            page_->tabs()->setCurrentWidget(this);
        scrollToSegment(segment);
    });
    follow();
}

void TranscriptTab::follow()
{
    // A 3-hour transcript costs as much as the minutes: it is drawn once its tab shows.
    if (!state_->meeting || !isVisible())
        return;
    if (drawnFor_ == state_->contentVersion() && model_->index(0).data(Qt::DisplayRole).isValid()
        && model_->index(1).data(TranscriptModel::AudioRole).toBool() == state_->hasAudio()) {
        model_->refreshHighlight();
        return;
    }
    drawnFor_ = state_->contentVersion();
    const int keep = verticalScrollBar()->value();
    delegate_->forgetHeights();
    model_->rebuild();
    if (openingApplied_)
        verticalScrollBar()->setValue(keep);
    else
        applyOpeningPosition();
}

void TranscriptTab::applyOpeningPosition()
{
    if (!isVisible() || model_->rowCount() <= 1)
        return;
    openingApplied_ = true;
    if (state_->focusSegment && *state_->focusSegment + 1 < model_->rowCount()) {
        layOutAll();
        scrollTo(model_->index(*state_->focusSegment + 1), QAbstractItemView::PositionAtTop);
    }
}

void TranscriptTab::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    follow();
    if (!openingApplied_)
        applyOpeningPosition();
}

void TranscriptTab::resizeEvent(QResizeEvent* event)
{
    delegate_->forgetHeights();
    QListView::resizeEvent(event);
}

void TranscriptTab::layOutAll()
{
    // A place far down needs every row above it measured: from then on the list is laid out in one pass.
    if (layoutMode() == QListView::Batched)
        setLayoutMode(QListView::SinglePass);
    doItemsLayout();
}

void TranscriptTab::scrollToSegment(int segment)
{
    if (segment < 0 || segment + 1 >= model_->rowCount() || !isVisible())
        return;
    layOutAll();
    QScrollBar* bar = verticalScrollBar();
    const int from = bar->value();
    const int to = std::clamp(from + visualRect(model_->index(segment + 1)).top()
                                  - int(std::lround(viewport()->height() * kJumpAt)),
                              bar->minimum(), bar->maximum());
    if (scroll_)
        scroll_->stop();
    const int ms = toolkit::timings().animationMs(kJumpMs);
    if (ms == 0) {
        bar->setValue(to);
        return;
    }
    if (!scroll_) {
        scroll_ = new QVariantAnimation(this);
        scroll_->setEasingCurve(QEasingCurve::Linear);
        connect(scroll_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    }
    scroll_->setDuration(ms);
    scroll_->setStartValue(from);
    scroll_->setEndValue(to);
    scroll_->start();
}

QRect TranscriptTab::segmentRect(int segment) const
{
    return visualRect(model_->index(segment + 1));
}

QRect TranscriptTab::nameRect(int segment) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = segmentRect(segment);
    return delegate_->layout(option, model_->index(segment + 1)).name;
}

QRect TranscriptDelegate::partRect(const QString& part, const QRect&, int, const QModelIndex& index) const
{
    // The list lays its rows out itself; it answers for its own segments.
    auto* tab = qobject_cast<const TranscriptTab*>(parent());
    if (!tab || index.row() == 0)
        return {};
    if (part == QLatin1String("name"))
        return tab->nameRect(index.row() - 1);
    if (part == QLatin1String("time"))
        return tab->timeRect(index.row() - 1);
    return {};
}

QRect TranscriptTab::timeRect(int segment) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = segmentRect(segment);
    return delegate_->layout(option, model_->index(segment + 1)).time;
}

void TranscriptTab::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() == 0)
        return;
    const int segment = index.row() - 1;
    if (nameRect(segment).contains(event->position().toPoint()))
        emit nameClicked(segment);
    else if (index.data(TranscriptModel::AudioRole).toBool() && timeRect(segment).contains(event->position().toPoint()))
        emit timeClicked(segment);
}

// ---- the correction flows ----

namespace {

// The long press's first sheet: the segment quoted, then "Fix the words" or "Someone else said this".
QWidget* fixSheet(const QString& text, const AppLocalizations& t)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("fixSegmentSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    QLabel* quote = toolkit::makeLabel(transcript_rules::quoted(text), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
    quote->setObjectName(QStringLiteral("segmentQuote"));
    quote->setWordWrap(true);
    quote->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapM);
    column->addWidget(quote);
    auto* words = new toolkit::SheetRow(icons::icon(icons::Icon::Edit), t.fixTheWords(), {}, QStringLiteral("words"));
    words->setObjectName(QStringLiteral("fixTheWords"));
    column->addWidget(words);
    auto* speaker = new toolkit::SheetRow(icons::icon(icons::Icon::SoundWave), t.someoneElseSaidThis(), {},
                                          QStringLiteral("speaker"));
    speaker->setObjectName(QStringLiteral("someoneElseSaidThis"));
    column->addWidget(speaker);
    return content;
}

// "Fix the words": the segment's text in a field of several lines; Save answers it trimmed.
class WordsForm final : public QWidget
{
public:
    WordsForm(const QString& text, const AppLocalizations& t)
    {
        setObjectName(QStringLiteral("fixWordsForm"));
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(m.gapXxl, m.gapXxl, m.gapXxl, m.gapL);
        column->setSpacing(m.gapL);
        column->addWidget(toolkit::makeLabel(t.fixTheWords(), toolkit::TextStyle::TitleLarge));
        field_ = new QPlainTextEdit(text, this);
        field_->setObjectName(QStringLiteral("field"));
        field_->setMinimumHeight(m.controlHeight * 3);
        column->addWidget(field_);
        toolkit::addFormButtons(column, this, t.cancel(), t.save(),
                                [this] { return QVariant(field_->toPlainText().trimmed()); });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        field_->setFocus();
        field_->moveCursor(QTextCursor::End);
    }

private:
    QPlainTextEdit* field_;
};

QIcon colouredIcon(icons::Icon which, const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    icons::paint(&p, which, QRectF(0, 0, size, size), colour);
    return QIcon(pixmap);
}

} // namespace

namespace transcript_flows {

QCoro::Task<> renameSpeaker(DetailScreen* page, QString label)
{
    QPointer<DetailScreen> self(page);
    DetailScreenState* state = page->state();
    if (!state->meeting)
        co_return;
    const AppLocalizations& t = page->l10n();
    const QString initial = mr::speakerName(*state->meeting, label).value_or(QString());
    const std::optional<QString> suggestion = mr::string(mr::map(*state->meeting, "voice_suggestions"), label.toStdString());
    const QString title = t.whoIsSpeaker(label);
    const std::optional<PersonChoice> choice = co_await people_ui::showPersonPicker(page, title, initial, suggestion);
    // Only the name is saved for the label; a chosen person's id is not.
    const QString name = choice ? choice->name.trimmed() : QString();
    if (!self || name.isEmpty())
        co_return;
    DetailScreenState* const current = self->state();
    co_await current->renameSpeaker(label, name);
}

QCoro::Task<> confirmSpeaker(DetailScreen* page, QString label)
{
    DetailScreenState* const state = page->state();
    co_await state->confirmSpeaker(label);
}

QCoro::Task<> fixSegment(DetailScreen* page, int index)
{
    QPointer<DetailScreen> self(page);
    DetailScreenState* state = page->state();
    const Json segments = state->segmentsShown();
    if (index < 0 || index >= int(segments.size()))
        co_return;
    const AppLocalizations& t = page->l10n();
    const QString shown = mr::text(segments[std::size_t(index)], "text");
    const QString own = mr::text(segments[std::size_t(index)], "speaker");
    QWidget* const choices = fixSheet(shown, t);
    toolkit::LayerManager* const layers = toolkit::LayerManager::of(page);
    const QVariant how = co_await layers->showSheet(choices);
    if (!self || !how.isValid())
        co_return;
    if (how.toString() == QLatin1String("words")) {
        QWidget* const form = new WordsForm(shown, t);
        const QVariant typed = co_await layers->showDialog(form);
        const QString text = typed.toString();
        if (!self || !typed.isValid() || text.isEmpty() || text == shown)
            co_return;
        const std::optional<QString> newText = text;
        const std::optional<QString> sameSpeaker;
        co_await state->fixSegment(index, newText, sameSpeaker);
        co_return;
    }
    // Someone else: every other speaker of the meeting, in the order they first speak.
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("otherSpeakerSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, m.gapS);
    column->setSpacing(0);
    for (const QString& label : self->state()->speakers()) {
        if (label == own)
            continue;
        auto* row = new toolkit::SheetRow(colouredIcon(icons::Icon::Person, detail_rules::speakerColor(label), m.iconSize),
                                          detail_rules::displayName(*self->state()->meeting, label), {}, label);
        row->setObjectName(QStringLiteral("otherSpeaker"));
        column->addWidget(row);
    }
    const QVariant chosen = co_await layers->showSheet(content);
    if (!self || !chosen.isValid())
        co_return;
    const std::optional<QString> sameText;
    const std::optional<QString> speaker = chosen.toString();
    co_await state->fixSegment(index, sameText, speaker);
}

} // namespace transcript_flows

// ---- the plug-ins ----

void installTranscriptPlugins()
{
    DetailPlugins& plugins = detailPlugins();
    plugins.transcriptTab = [](DetailScreen& page) -> QWidget* { return new TranscriptTab(page); };
    plugins.participantsRow = [](DetailScreen& page) -> QWidget* {
        DetailScreenState* state = page.state();
        QPointer<DetailScreen> owner(&page);
        ParticipantsRow::Callbacks callbacks;
        callbacks.nameFor = [state](const QString& label) -> std::optional<QString> {
            return state->meeting ? mr::speakerName(*state->meeting, label) : std::nullopt;
        };
        callbacks.colorFor = [](const QString& label) { return detail_rules::speakerColor(label); };
        callbacks.isAuto = [state](const QString& label) { return state->autoLabels().contains(label); };
        callbacks.onRename = [owner](const QString& label) -> QCoro::Task<> {
            if (owner)
                co_await transcript_flows::renameSpeaker(owner, label);
        };
        callbacks.onConfirm = [owner](const QString& label) -> QCoro::Task<> {
            if (owner)
                co_await transcript_flows::confirmSpeaker(owner, label);
        };
        callbacks.personPage = [](const QString& id, const std::optional<QString>& name) -> toolkit::Page* {
            return screens().person(id, name);
        };
        auto* row = new ParticipantsRow(page.meetingId, state->speakers(), std::move(callbacks), app_l10n::shared());
        QObject::connect(state, &DetailScreenState::speakersChanged, row, [row] { detach(row->reload()); });
        QObject::connect(state, &DetailScreenState::loaded, row, [row, state] { row->setSpeakers(state->speakers()); });
        return row;
    };
    plugins.playbackBar = [](DetailScreen& page) -> QWidget* { return makePlaybackBar(page); };
}

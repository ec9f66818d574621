#include "app/detail/local_detail_screen.h"

#include "app/backend/meeting_record.h"
#include "app/common/detail_widgets.h"
#include "app/detail/local_detail_screen_state.h"
#include "app/detail/share_sheets.h"
#include "app/common/whatsapp_text.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "platform/share_service.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using detail_widgets::wrapped;

namespace {

// One transcript segment: the speaker's name in small bold accent type over the text. Painted, not made of
// widgets: a long meeting has thousands of segments.
class SegmentDelegate final : public QStyledItemDelegate
{
public:
    SegmentDelegate(QListView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const toolkit::ColorRoles& c = toolkit::Theme::current().colors();
        const Parts p = parts(option.rect.width(), index);
        painter->save();
        painter->setFont(nameFont());
        painter->setPen(c.primary);
        // The name starts at the page's leading edge; the words run in their own script's direction, whatever
        // the direction of the page around them (an English line in Arabic keeps its full stop at its end).
        painter->setLayoutDirection(option.direction);
        painter->drawText(p.name.translated(option.rect.topLeft()), Qt::AlignLeading | Qt::TextWordWrap, index.data(kSpeaker).toString());
        painter->setFont(textFont());
        painter->setPen(c.onSurface);
        const QString words = index.data(kText).toString();
        painter->setLayoutDirection(words.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        painter->drawText(p.text.translated(option.rect.topLeft()), Qt::AlignLeading | Qt::TextWordWrap, words);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = view_->viewport()->width();
        const Parts p = parts(width, index);
        return {width, p.text.bottom() + 1 + toolkit::Theme::current().metrics().gapM};
    }

    static constexpr int kSpeaker = Qt::UserRole;
    static constexpr int kText = Qt::UserRole + 1;

private:
    struct Parts
    {
        QRect name, text;
    };
    static QFont nameFont()
    {
        QFont f;
        f.setPixelSize(toolkit::Theme::current().metrics().fontSmall);
        f.setBold(true);
        return f;
    }
    static QFont textFont()
    {
        QFont f;
        f.setPixelSize(toolkit::Theme::current().metrics().fontBody);
        return f;
    }
    Parts parts(int width, const QModelIndex& index) const
    {
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        const int inner = std::max(1, width - 2 * m.gapL);
        const QRect nameBox = QFontMetrics(nameFont()).boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap,
                                                                    index.data(kSpeaker).toString());
        const int textTop = m.gapM + nameBox.height() + m.gapXs;
        const QRect textBox = QFontMetrics(textFont()).boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap,
                                                                    index.data(kText).toString());
        return {QRect(m.gapL, m.gapM, inner, nameBox.height()), QRect(m.gapL, textTop, inner, textBox.height())};
    }

    QListView* view_;
};

} // namespace

LocalDetailScreen::LocalDetailScreen(Json meeting, QWidget* parent)
    : toolkit::Page(parent), meeting(meeting), l10n_(app_l10n::shared()),
      state_(new LocalDetailScreenState(std::move(meeting), *this, l10n_, this))
{
    setObjectName(QStringLiteral("localDetailScreen"));
    const AppLocalizations& t = *l10n_;
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    const toolkit::ColorRoles& c = toolkit::Theme::current().colors();

    toolkit::AppBar* bar = appBar();
    auto* title = new toolkit::ElidedLabel(state_->title(), 1);
    title->setObjectName(QStringLiteral("localTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(m.fontTitleLarge);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->setTitleWidget(title);
    const auto add = [bar](const QIcon& icon, const QString& tip, const char* name) {
        QToolButton* button = bar->addAction(icon, tip);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    QToolButton* share = add(icons::icon(icons::Icon::Shared), t.shareAsText(), "shareText");
    QToolButton* copy = add(toolkit::symbolicIcon(QStringLiteral("edit-copy")), t.copiedToClipboard(), "copyAll");
    QToolButton* remove = add(icons::icon(icons::Icon::Delete), t.deleteFromThisPhone(), "delete");
    connect(share, &QToolButton::clicked, this, [this] { detach(chooseAndShareText()); });
    connect(copy, &QToolButton::clicked, state_, &LocalDetailScreenState::copyAll);
    connect(remove, &QToolButton::clicked, this, [this] { detach(confirmDelete()); });
    connect(state_, &LocalDetailScreenState::message, this, [this](const QString& text) { navigation::showMessage(this, text); });
    connect(state_, &LocalDetailScreenState::deleted, this, [this] { finish(true); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("localTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setExpanding(true);
    tabs_->addTab(t.tabMinutes());
    tabs_->addTab(t.tabTranscript());
    pages_ = new QStackedWidget;
    pages_->addWidget(minutesTab());
    pages_->addWidget(transcriptTab());
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // The tabs sit right under the app bar and the banner under them, over the page they show.
    column->addWidget(tabs_);
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("localBanner"));
    QColor tint = c.primary;
    tint.setAlphaF(0.1);
    banner->setStyleSheet(QStringLiteral("#localBanner { background: %1; }").arg(tint.name(QColor::HexArgb)));
    auto* strip = new QHBoxLayout(banner);
    strip->setContentsMargins(m.gapL, m.gapM, m.gapL, m.gapM);
    strip->setSpacing(m.gapM);
    auto* phone = new QLabel;
    phone->setPixmap(icons::icon(icons::Icon::Smartphone).pixmap(m.iconSize, m.iconSize));
    strip->addWidget(phone, 0, Qt::AlignTop);
    QLabel* note = wrapped(t.localMeetingBanner(), toolkit::TextStyle::BodySmall);
    note->setObjectName(QStringLiteral("bannerText"));
    strip->addWidget(note, 1);
    column->addWidget(banner);
    column->addWidget(pages_, 1);
    setBody(body);
}

QWidget* LocalDetailScreen::minutesTab()
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("localMinutes"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(m.gapL, m.gapL, m.gapL, m.gapL);
    column->setSpacing(m.gapS);
    if (const std::optional<QString> date = state_->dateLabel()) {
        QLabel* label = wrapped(*date, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
        label->setObjectName(QStringLiteral("date"));
        column->addWidget(label);
    }
    if (const QString summary = state_->summary(); !summary.isEmpty()) {
        QLabel* label = wrapped(summary, toolkit::TextStyle::Body);
        label->setObjectName(QStringLiteral("summary"));
        column->addWidget(label);
    }
    const QString dot = toolkit::Theme::current().colors().primary.name();
    for (const LocalDetailScreenState::Section& section : state_->sections()) {
        column->addSpacing(m.gapS);
        QLabel* heading = wrapped(whatsapp_text::whatsappSectionLabel(*l10n_, section.key), toolkit::TextStyle::TitleMedium);
        heading->setObjectName(QStringLiteral("heading_") + section.key);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addWidget(heading);
        for (const QString& line : section.lines) {
            // The dot in the accent colour, then the line as plain text.
            QLabel* item = toolkit::makeLabel({}, toolkit::TextStyle::Body);
            item->setWordWrap(true);
            item->setTextFormat(Qt::RichText);
            item->setText(QStringLiteral("<span style=\"color:%1\">•</span>&nbsp;&nbsp;%2").arg(dot, line.toHtmlEscaped()));
            item->setProperty("line", line);
            item->setObjectName(QStringLiteral("item_") + section.key);
            column->addWidget(item);
        }
    }
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* LocalDetailScreen::transcriptTab()
{
    const Json& segments = state_->segments();
    if (segments.empty()) {
        QLabel* empty = toolkit::makeLabel(l10n_->tabTranscript(), toolkit::TextStyle::Body, toolkit::TextTone::Muted);
        empty->setObjectName(QStringLiteral("noTranscript"));
        empty->setAlignment(Qt::AlignCenter);
        return empty;
    }
    // One entry per segment, laid out as it scrolls into view: a long meeting has thousands.
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("localTranscript"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setLayoutMode(QListView::Batched);
    list->setResizeMode(QListView::Adjust);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setItemDelegate(new SegmentDelegate(list));
    for (const Json& segment : segments) {
        const Json* label = meeting_record::value(segment, "speaker");
        auto* item = new QListWidgetItem(list);
        item->setData(SegmentDelegate::kSpeaker, state_->speaker(label ? *label : Json()));
        item->setData(SegmentDelegate::kText, meeting_record::text(segment, "text"));
    }
    return list;
}

QCoro::Task<> LocalDetailScreen::chooseAndShareText()
{
    QPointer self(this);
    // No heading and no person chips here.
    const QStringList noPeople;
    const std::optional<share_sheets::MessagingChoice> choice = co_await share_sheets::pickMessaging(this, false, noPeople);
    if (!self || !choice)
        co_return;
    co_await state_->shareText(choice->sections);
}

QCoro::Task<> LocalDetailScreen::shareText(QString text, QString subject)
{
    co_await ShareService::instance().shareText(this, text, subject);
}

QCoro::Task<> LocalDetailScreen::confirmDelete()
{
    QPointer self(this);
    toolkit::AlertSpec spec;
    spec.title = l10n_->localMeetingDeleteTitle();
    spec.body = l10n_->localMeetingDeleteBody();
    spec.actions = {{l10n_->cancel(), false}, {l10n_->delete_(), true, toolkit::Button::Variant::Danger}};
    const QVariant answer = co_await toolkit::LayerManager::of(this)->alert(spec);
    if (!self || answer != QVariant(true))
        co_return;
    co_await state_->remove();
}

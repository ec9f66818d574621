#include "app/common/privacy_sheet.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/app_style.h"

#include "platform/preferences.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace privacy_sheet {

namespace {

const QString kShownKey = QStringLiteral("privacy_note_shown");

// The points scroll on their own while the title and the button stay: the sheet's content reports no height
// for width (which would make the sheet scroll as a whole) and works out its natural height itself.
class FixedEndsLayout final : public QVBoxLayout
{
public:
    using QVBoxLayout::QVBoxLayout;
    bool hasHeightForWidth() const override { return false; }
};

int heightAt(const QWidget* w, int width)
{
    return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

QWidget* pointRow(const Point& point)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 14);
    line->setSpacing(12);
    line->addWidget(new icons::IconView(point.icon, toolkit::GlyphTone::Primary, toolkit::Theme::current().metrics().iconSize, row),
                    0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(toolkit::makeLabel(point.title, toolkit::TextStyle::TitleSmall));
    texts->addWidget(toolkit::makeLabel(point.body, toolkit::TextStyle::Body, toolkit::TextTone::Outline));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

QList<Point> points(const AppLocalizations& l10n)
{
    return {
        {icons::Icon::Lock, l10n.privacyPoint1Title(), l10n.privacyPoint1Body()},
        {icons::Icon::Shield, l10n.privacyPoint2Title(), l10n.privacyPoint2Body()},
        {icons::Icon::DeleteForever, l10n.privacyPoint3Title(), l10n.privacyPoint3Body()},
        {icons::Icon::PersonRemove, l10n.privacyPoint4Title(), l10n.privacyPoint4Body()},
    };
}

PrivacySheet::PrivacySheet(const AppLocalizations& l10n, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("privacySheet"));
    auto* column = new FixedEndsLayout(this);
    column->setContentsMargins(kSide, 0, kSide, kBottom);
    column->setSpacing(0);

    title_ = toolkit::makeLabel(l10n.privacySheetTitle(), toolkit::TextStyle::Headline);
    column->addWidget(title_);
    column->addSpacing(kTitleGap);

    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    for (const Point& point : points(l10n))
        listColumn->addWidget(pointRow(point));
    list_ = list;
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("privacyPoints"));
    area->setMinimumHeight(0);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    area->setWidget(list);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(area, 1);

    gotIt_ = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.gotIt(), this);
    gotIt_->setObjectName(QStringLiteral("gotItButton"));
    app_style::seedFilled(gotIt_);
    column->addWidget(gotIt_);
    connect(gotIt_, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, true); });
}

int PrivacySheet::naturalWidth() const
{
    // As wide as the sheet, also before the sheet has laid it out.
    return std::min(window()->width(), toolkit::Theme::current().metrics().sheetMaxWidth);
}

QSize PrivacySheet::sizeHint() const
{
    const int inner = std::max(0, naturalWidth() - 2 * kSide);
    // The points are measured as wide as they are while their scroll bar shows, so that the bar, once shown on a
    // short window, cannot make them wrap past the room the sheet gave them on a tall one.
    const int listWidth = std::max(0, inner - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const int h = heightAt(title_, inner) + kTitleGap + heightAt(list_, listWidth) + gotIt_->sizeHint().height() + kBottom;
    return {naturalWidth(), h};
}

QSize PrivacySheet::minimumSizeHint() const
{
    const int inner = std::max(0, naturalWidth() - 2 * kSide);
    return {0, heightAt(title_, inner) + kTitleGap + gotIt_->sizeHint().height() + kBottom};
}

QCoro::Task<> showPrivacySheet(QWidget* context)
{
    toolkit::LayerManager* layers = context ? toolkit::LayerManager::of(context) : nullptr;
    if (!layers)
        co_return;
    toolkit::SheetOptions options;
    options.maxHeightFraction = 0.8;
    options.dragHandle = true;
    auto* sheet = new PrivacySheet(app_l10n::current());
    co_await layers->showSheet(sheet, options);
}

QCoro::Task<> showPrivacyNoteOnce(QWidget* context)
{
    QPointer<QWidget> screen(context);
    Preferences& prefs = Preferences::instance();
    if (prefs.getBool(kShownKey).value_or(false))
        co_return;
    prefs.setBool(kShownKey, true);
    prefs.sync();
    // Another page may cover the screen now (a link opened at launch, a search): the note waits for the
    // screen to come back rather than going unseen.
    const bool shown = co_await toolkit::untilShown(screen);
    if (!shown || !screen)
        co_return;
    co_await showPrivacySheet(screen);
}

} // namespace privacy_sheet

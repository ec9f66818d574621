#include "app/home/home_widgets.h"

#include "app/home/home_drafts.h"
#include "app/home/home_imports.h"
#include "platform/async.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QPainter>

#include <cmath>

namespace {

// A symbolic icon of the desktop set in any colour of the theme.
QPixmap tinted(const QString& name, const QColor& colour, int size)
{
    QPixmap pixmap = toolkit::symbolicIcon(name).pixmap(size, size);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// The upload icon on its disc in the error colours, painted in the colours of the theme shown at the time.
class UploadBadge final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const toolkit::Theme& theme = toolkit::Theme::current();
        const int icon = theme.metrics().iconSize;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.colors().errorContainer);
        p.drawEllipse(QRectF(rect()));
        p.drawPixmap((width() - icon) / 2, (height() - icon) / 2,
                     tinted(QStringLiteral("document-send"), theme.colors().onErrorContainer, icon));
    }
};

} // namespace

DraftTile::DraftTile(HomeDrafts& drafts, QString firstSegment, std::shared_ptr<const AppLocalizations> l10n,
                     QWidget* parent)
    : QWidget(parent), drafts_(&drafts), path_(std::move(firstSegment)), l10n_(std::move(l10n))
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m.gapL, m.gapS, m.gapL, m.gapS);
    row->setSpacing(m.gapL);

    leading_ = new QStackedWidget(this);
    leading_->setFixedSize(m.iconButtonSize, m.iconButtonSize);
    // The ring is smaller than the badge: it sits in the middle of a page of the badge's size.
    auto* busy = new QWidget(leading_);
    auto* busyLayout = new QHBoxLayout(busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new toolkit::ProgressRing(m.iconSize, 2, busy);
    busyLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    leading_->addWidget(new UploadBadge(leading_));
    leading_->addWidget(busy);
    row->addWidget(leading_);

    auto* column = new QVBoxLayout;
    column->setSpacing(m.gapXs);
    title_ = toolkit::makeLabel({}, toolkit::TextStyle::TitleSmall);
    subtitle_ = toolkit::makeLabel({}, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(4);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addWidget(bar_);
    row->addLayout(column, 1);

    connect(&drafts, &HomeDrafts::progressChanged, this, [this](const QString& path) {
        if (path == path_)
            refresh();
    });
    refresh();
}

bool DraftTile::uploading() const
{
    return drafts_ && drafts_->draftProgress().contains(path_);
}

QWidget* DraftTile::badge() const
{
    return leading_;
}

void DraftTile::refresh()
{
    if (uploading()) {
        const double fraction = drafts_->draftProgress().value(path_);
        leading_->setCurrentIndex(1);
        title_->setText(l10n_->uploadingPercent(int(std::lround(fraction * 100))));
        subtitle_->hide();
        bar_->setValue(int(std::lround(fraction * 1000)));
        bar_->show();
    } else {
        leading_->setCurrentIndex(0);
        title_->setText(l10n_->draftNotUploadedTitle());
        subtitle_->setText(l10n_->draftNotUploadedSubtitle());
        subtitle_->show();
        bar_->hide();
    }
}

void DraftTile::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !drafts_ ||
        uploading())
        return;
    detach(drafts_->retryDraft(path_, false));
}

ImportButton::ImportButton(HomeImports& imports, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent)
    : QWidget(parent), imports_(&imports)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    stack_->setFixedSize(m.iconButtonSize, m.iconButtonSize);
    button_ = new toolkit::IconButton(toolkit::symbolicIcon(QStringLiteral("audio-x-generic")),
                                      l10n->importARecording(), stack_);
    auto* busy = new QWidget(stack_);
    auto* busyLayout = new QHBoxLayout(busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    ring_ = new toolkit::ProgressRing(18, 2, busy);
    busyLayout->addWidget(ring_, 0, Qt::AlignCenter);
    busy->setToolTip(l10n->importARecording());
    stack_->addWidget(button_);
    stack_->addWidget(busy);
    layout->addWidget(stack_);

    connect(button_, &QToolButton::clicked, this, [this] {
        if (imports_ && !imports_->importing())
            detach(imports_->importAudio());
    });
    connect(&imports, &HomeImports::changed, this, &ImportButton::refresh);
    refresh();
}

void ImportButton::refresh()
{
    const bool importing = imports_ && imports_->importing();
    setEnabled(!importing);
    button_->setEnabled(!importing);
    stack_->setCurrentIndex(importing ? 1 : 0);
    ring_->setValue(importing ? imports_->importProgress() : std::nullopt);
}

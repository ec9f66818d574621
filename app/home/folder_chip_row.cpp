#include "app/home/folder_chip_row.h"

#include "app/backend/meeting_record.h"
#include "app/home/home_row_delegate.h"
#include "app/home/home_screen_state.h"
#include "app/home/home_sheets.h"
#include "app/l10n/gen/app_localizations.h"
#include "app/common/icons.h"
#include "platform/async.h"
#include "toolkit/chip.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace mr = meeting_record;
using toolkit::Theme;

namespace {

// A band over one end of the chip strip that goes from clear to the row's background towards the edge, so a
// chip cut by the edge fades out instead of looking hidden behind the next control.
class EdgeFade final : public QWidget
{
public:
    EdgeFade(Qt::Edge edge, QWidget* parent) : QWidget(parent), edge_(edge)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(Theme::current().metrics().gapXxl + Theme::current().metrics().gapS);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor background = parentWidget()->palette().color(QPalette::Window);
        const bool towardsRight = edge_ == Qt::RightEdge;
        QLinearGradient fade(towardsRight ? 0 : width(), 0, towardsRight ? width() : 0, 0);
        fade.setColorAt(0.0, toolkit::withAlpha(background, 0.0));
        fade.setColorAt(0.75, background);
        fade.setColorAt(1.0, background);
        p.fillRect(rect(), fade);
    }

private:
    Qt::Edge edge_;
};

} // namespace

FolderChipRow::FolderChipRow(HomeScreenState* state, QWidget* parent) : QWidget(parent), state_(state)
{
    setFixedHeight(48);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(true);
    scroller_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    strip_ = new QWidget;
    auto* chips = new QHBoxLayout(strip_);
    chips->setContentsMargins(HomeRowDelegate::cardMargins().left(), 8, HomeRowDelegate::cardMargins().left(), 8);
    chips->setSpacing(8);
    scroller_->setWidget(strip_);
    outer->addWidget(scroller_, 1);
    // The wheel scrolls the chips sideways.
    scroller_->viewport()->installEventFilter(this);
    leftFade_ = new EdgeFade(Qt::LeftEdge, this);
    rightFade_ = new EdgeFade(Qt::RightEdge, this);
    QScrollBar* bar = scroller_->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &FolderChipRow::placeFades);
    connect(bar, &QScrollBar::rangeChanged, this, &FolderChipRow::placeFades);
    scroller_->installEventFilter(this);
    placeFades();
}

void FolderChipRow::placeFades()
{
    // Scrolled to its start the strip hides chips at its end; right to left its start is the right side.
    const QScrollBar* bar = scroller_->horizontalScrollBar();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool hiddenAtStart = bar->value() > bar->minimum();
    const bool hiddenAtEnd = bar->value() < bar->maximum();
    const QRect area = scroller_->geometry();
    leftFade_->setGeometry(area.left(), area.top(), leftFade_->width(), area.height());
    rightFade_->setGeometry(area.right() + 1 - rightFade_->width(), area.top(), rightFade_->width(), area.height());
    leftFade_->setVisible(rtl ? hiddenAtEnd : hiddenAtStart);
    rightFade_->setVisible(rtl ? hiddenAtStart : hiddenAtEnd);
    leftFade_->raise();
    rightFade_->raise();
}

QList<toolkit::Chip*> FolderChipRow::chips() const
{
    QList<toolkit::Chip*> all = strip_->findChildren<toolkit::Chip*>(QString(), Qt::FindDirectChildrenOnly);
    if (newFolder_)
        all << newFolder_;
    return all;
}

toolkit::Chip* FolderChipRow::chip(const QString& name) const
{
    if (newFolder_ && newFolder_->objectName() == name)
        return newFolder_;
    return strip_->findChild<toolkit::Chip*>(name, Qt::FindDirectChildrenOnly);
}

void FolderChipRow::sync()
{
    auto* layout = static_cast<QHBoxLayout*>(strip_->layout());
    const AppLocalizations& l10n = *state_->l10n();
    auto makeChip = [this](const QString& name, const QString& text, const QIcon& icon, bool checkable) {
        auto* chip = new toolkit::Chip(text, strip_);
        chip->setObjectName(name);
        chip->setIcon(icon);
        chip->setCheckable(checkable);
        return chip;
    };
    if (!built_) {
        built_ = true;
        auto* all = makeChip(QStringLiteral("chipAll"), l10n.chipAll(), {}, true);
        auto* starred = makeChip(QStringLiteral("chipStarred"), l10n.chipStarred(), icons::icon(icons::Icon::Star), true);
        auto* shared = makeChip(QStringLiteral("chipShared"), l10n.chipSharedWithMe(), icons::icon(icons::Icon::Shared),
                                true);
        // Outside the scrolling strip: however many folders there are, a new one can always be made.
        auto* add = new toolkit::Chip(l10n.chipNewFolder(), this);
        add->setObjectName(QStringLiteral("chipNew"));
        add->setIcon(icons::icon(icons::Icon::Add));
        newFolder_ = add;
        connect(all, &QAbstractButton::clicked, this, [this] { state_->showAll(); });
        connect(starred, &QAbstractButton::clicked, this, [this] { state_->setStarredOnly(!state_->starredOnly); });
        connect(shared, &QAbstractButton::clicked, this, [this] { state_->setSharedOnly(!state_->sharedOnly); });
        connect(add, &QAbstractButton::clicked, this, [this] { detach(home_sheets::newFolder(state_, this)); });
        for (auto* chip : {all, starred, shared})
            layout->addWidget(chip);
        layout->addStretch(1);
        auto* outer = static_cast<QHBoxLayout*>(this->layout());
        outer->addSpacing(8);
        outer->addWidget(add);
        outer->addSpacing(HomeRowDelegate::cardMargins().left());
    }
    if (shownFolders_ != state_->folders) {
        shownFolders_ = state_->folders;
        for (toolkit::Chip* chip : chips()) {
            if (chip->objectName().startsWith(QLatin1String("folder:"))) {
                layout->removeWidget(chip);
                chip->hide();
                chip->deleteLater();
            }
        }
        const int at = layout->indexOf(chip(QStringLiteral("chipShared"))) + 1;
        int i = 0;
        for (const Json& folder : shownFolders_) {
            const QString id = mr::text(folder, "id");
            auto* chip = makeChip(QStringLiteral("folder:") + id, mr::text(folder, "name"), {}, true);
            connect(chip, &QAbstractButton::clicked, this, [this, id] { state_->setFolderFilter(id); });
            connect(chip, &toolkit::Chip::longPressed, this, [this, folder] { detach(home_sheets::folderMenu(state_, this, folder)); });
            layout->insertWidget(at + i++, chip);
            chip->show();
        }
    }
    chip(QStringLiteral("chipAll"))->setChecked(!state_->folderFilter && !state_->starredOnly && !state_->sharedOnly);
    chip(QStringLiteral("chipStarred"))->setChecked(state_->starredOnly);
    chip(QStringLiteral("chipShared"))->setChecked(state_->sharedOnly);
    for (toolkit::Chip* c : chips()) {
        if (c->objectName().startsWith(QLatin1String("folder:")))
            c->setChecked(state_->folderFilter == c->objectName().mid(7));
    }
}

bool FolderChipRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroller_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFades();
    if (watched == scroller_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar* bar = scroller_->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

#include "app/recording/processing_options_sheet.h"

#include "app/backend/preference_keys.h"
#include "app/common/output_languages.h"
#include "app/l10n/gen/app_localizations.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "toolkit/controls.h"
#include "toolkit/glyphs.h"
#include "toolkit/layers.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

std::chrono::milliseconds& countdownTick()
{
    static std::chrono::milliseconds tick{1000};
    return tick;
}

// A catalogue of the same locale that the sheet owns, so it never outlives the caller's.
std::unique_ptr<const AppLocalizations> ownCopy(const AppLocalizations& l10n)
{
    return app_localizations::lookupAppLocalizations(l10n::Locale::fromName(l10n.localeTag));
}

// A radio choice with a muted line under it.
QWidget* choice(QRadioButton* button, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(button);
    QLabel* line = toolkit::makeLabel(subtitle, toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted, box);
    const int indent = button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                       button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    line->setContentsMargins(indent, 0, 0, 0);
    line->setEnabled(button->isEnabled());
    column->addWidget(line);
    return box;
}

// The row that shows the minutes language and opens the picker: a field-like band, two lines of text.
class LanguageRow final : public QAbstractButton
{
public:
    explicit LanguageRow(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const toolkit::Theme& theme = toolkit::Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.colors().surfaceContainerHigh;
        if (isDown() || underMouse())
            fill = theme.colors().surfaceContainerHighest;
        painter.setPen(hasFocus() ? QPen(theme.colors().primary, 2) : Qt::NoPen);
        painter.setBrush(fill);
        const double radius = theme.metrics().radiusM;
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
};

} // namespace

namespace processing_options {

void setCountdownTick(std::chrono::milliseconds tick)
{
    countdownTick() = tick.count() > 0 ? tick : std::chrono::milliseconds(1000);
}

QCoro::Task<ProcessingOptions> askProcessingOptions(QWidget* context, const AppLocalizations& l10n)
{
    if (auto saved = savedProcessingOptions())
        co_return *saved;
    const ProcessingOptions fallback{output_languages::preferredLanguage(), ProcessingOptions::kTierNow};
    if (!context || !context->isVisible())
        co_return fallback;

    auto* sheet = new ProcessingOptionsSheet(fallback, l10n);
    toolkit::SheetOptions options;
    options.scrollControlled = true; // as tall as its content
    const QVariant answer = co_await toolkit::LayerManager::of(context)->showSheet(sheet, options);
    if (!answer.canConvert<ProcessingOptions>())
        co_return fallback;
    co_return answer.value<ProcessingOptions>();
}

} // namespace processing_options

ProcessingOptionsSheet::ProcessingOptionsSheet(ProcessingOptions initial, const AppLocalizations& l10n,
                                               int countdownSec, QWidget* parent)
    : QWidget(parent), l10n_(ownCopy(l10n)), opts_(std::move(initial)), left_(countdownSec), timer_(this)
{
    const toolkit::Metrics& metrics = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(metrics.gapXxl, metrics.gapS, metrics.gapXxl, metrics.gapXxl);
    column->setSpacing(metrics.gapM);

    column->addWidget(toolkit::makeLabel(l10n_->beforeWeStart(), toolkit::TextStyle::Headline));
    QLabel* subtitle = toolkit::makeLabel(l10n_->beforeWeStartSubtitle(), toolkit::TextStyle::Body,
                                          toolkit::TextTone::Muted);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    languageRow_ = new LanguageRow(this);
    languageRow_->setObjectName(QStringLiteral("minutesLanguageRow"));
    auto* rowText = new QVBoxLayout(languageRow_);
    rowText->setContentsMargins(metrics.gapL, metrics.gapS, metrics.gapL, metrics.gapS);
    rowText->setSpacing(0);
    QLabel* languageLabel = toolkit::makeLabel(l10n_->minutesLanguage(), toolkit::TextStyle::BodySmall,
                                               toolkit::TextTone::Muted, languageRow_);
    languageValue_ = toolkit::makeLabel(QString(), toolkit::TextStyle::TitleMedium, toolkit::TextTone::Normal,
                                        languageRow_);
    languageValue_->setObjectName(QStringLiteral("minutesLanguageValue"));
    for (QLabel* label : {languageLabel, languageValue_}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowText->addWidget(label);
    }
    column->addWidget(languageRow_);

    now_ = new QRadioButton(l10n_->processNow(), this);
    now_->setObjectName(QStringLiteral("tierNow"));
    now_->setChecked(opts_.tier == ProcessingOptions::kTierNow);
    instant_ = new QRadioButton(l10n_->instantSkipQueue(), this);
    instant_->setObjectName(QStringLiteral("tierInstant"));
    // Not offered yet: shown so the user knows it is coming, never chosen.
    instant_->setEnabled(false);
    auto* tiers = new QButtonGroup(this);
    tiers->addButton(now_);
    tiers->addButton(instant_);
    column->addWidget(choice(now_, l10n_->processNowSubtitle(), this));
    column->addWidget(choice(instant_, l10n_->comingSoon(), this));

    rememberBox_ = new QCheckBox(l10n_->dontAskAgain(), this);
    rememberBox_->setObjectName(QStringLiteral("dontAskAgain"));
    column->addWidget(rememberBox_);

    QLabel* courtesy = toolkit::makeLabel(l10n_->consentCourtesy(), toolkit::TextStyle::BodySmall,
                                          toolkit::TextTone::Muted);
    courtesy->setWordWrap(true);
    column->addWidget(courtesy);

    startButton_ = new toolkit::Button(toolkit::Button::Variant::Filled, QString(), this);
    startButton_->setObjectName(QStringLiteral("startButton"));
    column->addWidget(startButton_);

    connect(languageRow_, &QAbstractButton::clicked, this, [this] { detach(pickLanguage()); });
    connect(now_, &QRadioButton::clicked, this, [this] {
        opts_ = opts_.copyWith(std::nullopt, ProcessingOptions::kTierNow);
        touch();
    });
    connect(rememberBox_, &QCheckBox::toggled, this, [this](bool on) {
        remember_ = on;
        touch();
    });
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    showLanguage();
    startButton_->setText(l10n_->startWithCountdown(left_));
}

ProcessingOptionsSheet::~ProcessingOptionsSheet() = default;

void ProcessingOptionsSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (opened_)
        return;
    opened_ = true;
    if (toolkit::Layer* layer = toolkit::Layer::of(this))
        connect(layer, &toolkit::Layer::closed, this, [this] { closing(); });
    timer_.start(countdownTick());
}

void ProcessingOptionsSheet::tick()
{
    if (wasTouched_ || closed_)
        return;
    if (left_ > 1) {
        --left_;
        startButton_->setText(l10n_->startWithCountdown(left_));
        return;
    }
    timer_.stop();
    toolkit::Layer::closeWith(this, QVariant::fromValue(opts_));
}

void ProcessingOptionsSheet::touch()
{
    if (wasTouched_)
        return;
    wasTouched_ = true;
    startButton_->setText(l10n_->startAction());
}

void ProcessingOptionsSheet::start()
{
    timer_.stop();
    if (remember_)
        processing_options::rememberProcessingOptions(opts_);
    toolkit::Layer::closeWith(this, QVariant::fromValue(opts_));
}

void ProcessingOptionsSheet::closing()
{
    // However the sheet goes (start, countdown, dismissal), a ticked box keeps what it shows.
    closed_ = true;
    timer_.stop();
    if (remember_)
        processing_options::rememberProcessingOptions(opts_);
}

void ProcessingOptionsSheet::showLanguage()
{
    // "original" is a value, not a name: the row says what it means.
    const std::optional<QString>& language = opts_.language;
    languageValue_->setText(!language                                           ? l10n_->accountDefault()
                            : *language == output_languages::kOriginalLanguage ? l10n_->originalLanguage()
                                                                                : *language);
}

QCoro::Task<> ProcessingOptionsSheet::pickLanguage()
{
    touch();
    QPointer self(this);
    auto* picker = new LanguagePicker(opts_.language, *l10n_);
    const QVariant picked = co_await toolkit::LayerManager::of(this)->showSheet(picker);
    if (!self || closed_ || !picked.canConvert<QString>())
        co_return;
    const QString language = picked.toString();
    opts_ = opts_.copyWith(language);
    showLanguage();
    // The choice is also the preferred output language everywhere else.
    Preferences& prefs = Preferences::instance();
    preference_keys::kPreferredLanguage.set(language, prefs);
    prefs.sync();
}

LanguagePicker::LanguagePicker(const std::optional<QString>& current, const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* list = list_ = new QListView(this);
    list->setObjectName(QStringLiteral("languageList"));
    list->setItemDelegate(new toolkit::ListRowDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setUniformItemSizes(false);
    auto* model = new QStandardItemModel(list);
    const QIcon otherLanguage = toolkit::symbolicIcon(QStringLiteral("preferences-desktop-locale"));
    QModelIndex currentIndex;
    for (const QString& name : output_languages::languageOptions()) {
        auto* item = new QStandardItem(name);
        const bool isCurrent = name == current;
        item->setIcon(isCurrent ? toolkit::glyph(toolkit::Glyph::Check, toolkit::GlyphTone::Primary) : otherLanguage);
        item->setData(isCurrent, toolkit::ListRowDelegate::HighlightRole);
        if (const auto hint = output_languages::languageHint(l10n, name))
            item->setData(*hint, toolkit::ListRowDelegate::SubtitleRole);
        model->appendRow(item);
        if (isCurrent)
            currentIndex = item->index();
    }
    list->setModel(model);
    column->addWidget(list);
    if (currentIndex.isValid())
        list->scrollTo(currentIndex, QAbstractItemView::PositionAtCenter);
    connect(list, &QListView::clicked, this, [this](const QModelIndex& index) {
        toolkit::Layer::closeWith(this, index.data(Qt::DisplayRole).toString());
    });
}

QSize LanguagePicker::sizeHint() const
{
    const int rows = list_->model()->rowCount();
    return {QWidget::sizeHint().width(), rows * std::max(1, list_->sizeHintForRow(0))};
}

#include "app/settings/letterhead_sheet.h"

#include "app/backend/meeting_record.h"
#include "app/settings/letterhead.h"
#include "app/settings/settings_screen.h"
#include "app/settings/settings_screen_state.h"
#include "app/common/app_l10n.h"
#include "app/common/icons.h"
#include "app/common/navigation.h"
#include "platform/async.h"
#include "platform/file_dialog.h"
#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/theme.h"

#include "app/l10n/gen/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mr = meeting_record;

namespace {

QWidget* iconLabel(const QIcon& icon)
{
    return settings_screen::tileIcon(icon);
}

// A small filled circle in a colour.
class ColorDot final : public QWidget
{
public:
    ColorDot(std::optional<QColor> color, QWidget* parent = nullptr) : QWidget(parent), color_(color)
    {
        const int size = toolkit::Theme::current().metrics().iconSize;
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(QPen(toolkit::Theme::current().colors().outlineVariant, 1));
        p.setBrush(color_.value_or(Qt::transparent));
        p.drawEllipse(circle);
    }

private:
    std::optional<QColor> color_;
};

// One colour of a web site in the colour dialog; a click closes it with the colour's text.
class ColorChoice final : public QAbstractButton
{
public:
    ColorChoice(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        const toolkit::Metrics& m = toolkit::Theme::current().metrics();
        row->setContentsMargins(m.gapXxl, m.gapS, m.gapXxl, m.gapS);
        row->setSpacing(m.gapL);
        row->addWidget(new ColorDot(letterhead::color(text)));
        QLabel* label = toolkit::makeLabel(text, toolkit::TextStyle::Body);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        connect(this, &QAbstractButton::clicked, this, [this] { toolkit::Layer::closeWith(this, this->text()); });
    }

    QSize sizeHint() const override { return {280, toolkit::Theme::current().metrics().sheetRowHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), toolkit::withAlpha(toolkit::Theme::current().colors().onSurface, 0.05));
    }
};

QString counterText(const QString& text)
{
    return QStringLiteral("%1/%2").arg(letterhead::characterCount(text)).arg(letterhead::kTextLimit);
}

} // namespace

// ---- the dialogs ----

LetterheadTextForm::LetterheadTextForm(const QString& title, const QString& initial, const QString& hint,
                                       const AppLocalizations& l10n, QWidget* parent)
    : QWidget(parent)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the dialog gives the room at its edges
    column->setSpacing(m.gapS);
    column->addWidget(toolkit::makeLabel(title, toolkit::TextStyle::TitleLarge));
    field_ = new QLineEdit(letterhead::clip(initial), this);
    field_->setPlaceholderText(hint);
    column->addWidget(field_);
    counter_ = toolkit::makeLabel(counterText(field_->text()), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setAlignment(Qt::AlignTrailing);
    column->addWidget(counter_);
    // Typed or pasted text past the limit is cut, the way the counter counts it.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString clipped = letterhead::clip(text);
        if (clipped != text) {
            const int cursor = std::min(field_->cursorPosition(), int(clipped.size()));
            field_->setText(clipped);
            field_->setCursorPosition(cursor);
        }
        counter_->setText(counterText(clipped));
    });
    auto* save = toolkit::addFormButtons(column, this, l10n.cancel(), l10n.save(),
                                         [this] { return QVariant(field_->text().trimmed()); });
    connect(field_, &QLineEdit::returnPressed, save, &QPushButton::click);
}

void LetterheadTextForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
}

WebsiteForm::WebsiteForm(const AppLocalizations& l10n, QWidget* parent) : QWidget(parent)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0); // the dialog gives the room at its edges
    column->setSpacing(m.gapL);
    column->addWidget(toolkit::makeLabel(l10n.yourWebsite(), toolkit::TextStyle::TitleLarge));
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("velmora.com"));
    field_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* clear = new toolkit::Button(toolkit::Button::Variant::Text, l10n.clearColor(), this);
    clear->setObjectName(QStringLiteral("clear"));
    auto* fetch = new toolkit::Button(toolkit::Button::Variant::Filled, l10n.fetchColors(), this);
    fetch->setObjectName(QStringLiteral("fetch"));
    buttons->addWidget(clear);
    buttons->addWidget(fetch);
    column->addLayout(buttons);
    connect(clear, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, QString()); });
    auto submit = [this] { toolkit::Layer::closeWith(this, field_->text().trimmed()); };
    connect(fetch, &QPushButton::clicked, this, submit);
    connect(field_, &QLineEdit::returnPressed, this, submit);
}

void WebsiteForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus();
}

namespace letterhead_sheet {

namespace {

std::optional<QString> textAnswer(const QVariant& answer)
{
    if (answer.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return answer.toString();
}

} // namespace

QCoro::Task<std::optional<QString>> askText(QWidget* over, QString title, QString initial, QString hint)
{
    auto* form = new LetterheadTextForm(title, initial, hint, app_l10n::current());
    const QVariant answer = co_await toolkit::LayerManager::of(over)->showDialog(form);
    co_return textAnswer(answer);
}

QCoro::Task<std::optional<QString>> askWebsite(QWidget* over)
{
    auto* form = new WebsiteForm(app_l10n::current());
    const QVariant answer = co_await toolkit::LayerManager::of(over)->showDialog(form);
    co_return textAnswer(answer);
}

QCoro::Task<std::optional<QString>> pickColor(QWidget* over, QStringList colors)
{
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("colorChoices"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, m.gapXxl, 0, m.gapS);
    column->setSpacing(0);
    QLabel* title = toolkit::makeLabel(app_l10n::current().pickYourColor(), toolkit::TextStyle::TitleLarge);
    title->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapS);
    column->addWidget(title);
    for (const QString& color : colors) {
        auto* choice = new ColorChoice(color, content);
        choice->setObjectName(QStringLiteral("color:") + color);
        column->addWidget(choice);
    }
    const QVariant answer = co_await toolkit::LayerManager::of(over)->showDialog(content);
    co_return textAnswer(answer);
}

QCoro::Task<> show(SettingsScreenState* state, QWidget* settings)
{
    auto* sheet = new LetterheadSheet(state, settings);
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    co_await toolkit::LayerManager::of(settings)->showSheet(sheet, options);
}

} // namespace letterhead_sheet

// ---- the sheet ----

LetterheadSheet::LetterheadSheet(SettingsScreenState* state, QWidget* settings, QWidget* parent)
    : QWidget(parent), state_(state), settings_(settings)
{
    const AppLocalizations& l10n = *state->l10n();
    const toolkit::Metrics& m = toolkit::Theme::current().metrics();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, m.gapL);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(m.gapXxl, 0, m.gapXxl, m.gapM);
    head->setSpacing(m.gapXs);
    QLabel* title = toolkit::makeLabel(l10n.pdfLetterheadTitle(), toolkit::TextStyle::TitleLarge);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    head->addWidget(title);
    QLabel* subtitle = toolkit::makeLabel(l10n.letterheadSubtitle(), toolkit::TextStyle::BodySmall, toolkit::TextTone::Muted);
    subtitle->setWordWrap(true);
    head->addWidget(subtitle);
    column->addLayout(head);

    using End = SettingsTile::End;
    name_ = new SettingsTile(iconLabel(toolkit::symbolicIcon(QStringLiteral("x-office-address-book"))), End::Chevron);
    name_->setObjectName(QStringLiteral("row:name"));
    logo_ = new SettingsTile(iconLabel(toolkit::symbolicIcon(QStringLiteral("image-x-generic"))), End::None);
    logo_->setObjectName(QStringLiteral("row:logo"));
    auto* remove = new toolkit::IconButton(icons::icon(icons::Icon::Delete), l10n.removeLogo());
    remove->setObjectName(QStringLiteral("removeLogo"));
    removeLogo_ = remove;
    logo_->setTrailing(remove);
    logoChevron_ = iconLabel(icons::icon(icons::Icon::ChevronRight));
    logo_->setTrailing(logoChevron_);
    color_ = new SettingsTile(iconLabel(toolkit::symbolicIcon(QStringLiteral("preferences-color"))), End::Chevron);
    color_->setObjectName(QStringLiteral("row:color"));
    line_ = new SettingsTile(iconLabel(toolkit::symbolicIcon(QStringLiteral("emblem-documents"))), End::Chevron);
    line_->setObjectName(QStringLiteral("row:line"));
    for (SettingsTile* row : {name_, logo_, color_, line_})
        column->addWidget(row);

    connect(name_, &SettingsTile::clicked, this, [this] { detach(editName()); });
    connect(logo_, &SettingsTile::clicked, this, [this] { detach(chooseLogo()); });
    connect(remove, &QToolButton::clicked, this, [this] { detach(state_->removeLogo()); });
    connect(color_, &SettingsTile::clicked, this, [this] { detach(editColor()); });
    connect(line_, &SettingsTile::clicked, this, [this] { detach(editLine()); });
    connect(state_, &SettingsScreenState::changed, this, [this] { redraw(); });
    // The sheet belongs to the settings screen: it goes when the screen goes.
    connect(state_, &QObject::destroyed, this, [this] { toolkit::Layer::closeWith(this, QVariant()); });
    redraw();
}

void LetterheadSheet::redraw()
{
    const AppLocalizations& l10n = *state_->l10n();
    const Json me = state_->me.value_or(Json::object());
    const QString name = mr::text(me, "brand_name");
    name_->setTexts(name.isEmpty() ? l10n.companyName() : name, name.isEmpty() ? l10n.companyNameSubtitle() : QString());

    const bool hasLogo = mr::flag(me, "brand_logo");
    logo_->setTexts(hasLogo ? l10n.logoUploaded() : l10n.addALogo(), l10n.logoSubtitle());
    if (shownLogo_ != hasLogo) {
        shownLogo_ = hasLogo;
        logo_->setLeading(iconLabel(hasLogo ? toolkit::symbolicIcon(QStringLiteral("emblem-ok"), toolkit::GlyphTone::Primary)
                                            : toolkit::symbolicIcon(QStringLiteral("image-x-generic"))));
    }
    removeLogo_->setVisible(hasLogo);
    logoChevron_->setVisible(!hasLogo);

    const QString color = mr::text(me, "brand_color");
    const bool isColor = letterhead::isColor(color);
    color_->setTexts(isColor ? l10n.accentColorWithHex(color) : l10n.accentColor(), l10n.accentColorSubtitle());
    const QString shown = isColor ? color : QString();
    if (shownColor_ != shown) {
        shownColor_ = shown;
        color_->setLeading(isColor ? static_cast<QWidget*>(new ColorDot(letterhead::color(color)))
                                   : iconLabel(toolkit::symbolicIcon(QStringLiteral("preferences-color"))));
    }

    const QString line = mr::text(me, "brand_line");
    line_->setTexts(l10n.footerLineTitle(), line.isEmpty() ? l10n.brandFooterHint() : line);
}

QCoro::Task<> LetterheadSheet::editName()
{
    QPointer<SettingsScreenState> state(state_);
    const AppLocalizations& l10n = *state_->l10n();
    const QString title = l10n.companyName();
    const QString current = mr::text(state_->me.value_or(Json::object()), "brand_name");
    const QString noHint;
    const std::optional<QString> name = co_await letterhead_sheet::askText(this, title, current, noHint);
    if (!state || !name)
        co_return;
    const std::optional<QString> unchangedColor;
    co_await state->saveLetterhead(name, unchangedColor);
}

QCoro::Task<> LetterheadSheet::chooseLogo()
{
    QPointer<SettingsScreenState> state(state_);
    QPointer<LetterheadSheet> self(this);
    const QString title = state_->l10n()->addALogo();
    // Linux file names are case-sensitive: both cases of each extension.
    const QString patterns = QStringLiteral("*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG");
    QStringList files;
    try {
        files = co_await FileDialog::instance().openFiles(this, title, patterns);
    } catch (const FileDialogUnavailable&) {
        if (self && state)
            navigation::showMessage(settings_, state->l10n()->couldNotOpenFilePicker());
        co_return;
    }
    if (!state || files.isEmpty())
        co_return;
    const QString file = files.first();
    co_await state->uploadLogo(file);
}

QCoro::Task<> LetterheadSheet::editColor()
{
    QPointer<SettingsScreenState> state(state_);
    QPointer<LetterheadSheet> self(this);
    const std::optional<QString> site = co_await letterhead_sheet::askWebsite(this);
    if (!state || !site)
        co_return;
    const std::optional<QString> unchangedName;
    if (site->isEmpty()) {
        const std::optional<QString> cleared = QString();
        co_await state->saveLetterhead(unchangedName, cleared);
        co_return;
    }
    const QString url = *site;
    const std::optional<QStringList> colors = co_await state->brandColors(url);
    if (!state || !self || !colors)
        co_return;
    const QStringList choices = *colors;
    const std::optional<QString> chosen = co_await letterhead_sheet::pickColor(this, choices);
    if (state && chosen)
        co_await state->saveLetterhead(unchangedName, chosen);
}

QCoro::Task<> LetterheadSheet::editLine()
{
    QPointer<SettingsScreenState> state(state_);
    const AppLocalizations& l10n = *state_->l10n();
    const QString title = l10n.pdfFooterLineTitle();
    const QString current = mr::text(state_->me.value_or(Json::object()), "brand_line");
    const QString hint = l10n.brandFooterHint();
    const std::optional<QString> line = co_await letterhead_sheet::askText(this, title, current, hint);
    if (state && line)
        state->setBrandLine(*line);
}

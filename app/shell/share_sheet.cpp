#include "app/shell/share_sheet.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"

#include "toolkit/controls.h"
#include "toolkit/layers.h"
#include "toolkit/snackbar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace share_sheet {

namespace {

// Qt's own translated texts, without their shortcut marks: the buttons show "&" as it stands.
QString qtText(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text).remove(QLatin1Char('&'));
}

QString buttonName(ShareAction action)
{
    switch (action) {
    case ShareAction::Copy:
        return QStringLiteral("shareCopy");
    case ShareAction::Save:
        return QStringLiteral("shareSave");
    case ShareAction::Open:
        return QStringLiteral("shareOpen");
    case ShareAction::Email:
        return QStringLiteral("shareEmail");
    }
    return {};
}

} // namespace

QString label(ShareAction action)
{
    switch (action) {
    case ShareAction::Copy:
        return qtText("QLineEdit", "&Copy");
    case ShareAction::Save:
        return qtText("QFileDialog", "Save As") + QStringLiteral("…");
    case ShareAction::Open:
        return qtText("QFileDialog", "&Open");
    case ShareAction::Email:
        return QCoreApplication::translate("ShareSheet", "E-mail");
    }
    return {};
}

ShareSheet::ShareSheet(const AppLocalizations& l10n, const QList<ShareAction>& offered, const QString& subject,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shareSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(4);
    column->addWidget(toolkit::makeLabel(l10n.share(), toolkit::TextStyle::Headline));
    if (!subject.isEmpty())
        column->addWidget(toolkit::makeLabel(subject, toolkit::TextStyle::Body, toolkit::TextTone::Outline));
    column->addSpacing(8);
    for (const ShareAction action : offered) {
        auto* button = new toolkit::Button(toolkit::Button::Variant::Text, label(action), this);
        button->setObjectName(buttonName(action));
        column->addWidget(button);
        connect(button, &QPushButton::clicked, this,
                [this, action] { toolkit::Layer::closeWith(this, QVariant::fromValue(int(action))); });
    }
    auto* cancel = new toolkit::Button(toolkit::Button::Variant::Text, l10n.cancel(), this);
    cancel->setObjectName(QStringLiteral("shareCancel"));
    column->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, QVariant()); });
}

QCoro::Task<std::optional<ShareAction>> choose(QWidget* context, QList<ShareAction> offered, QString subject)
{
    toolkit::LayerManager* layers = context ? toolkit::LayerManager::of(context) : nullptr;
    std::optional<ShareAction> picked;
    if (!layers)
        co_return picked;
    auto* sheet = new ShareSheet(app_l10n::current(), offered, subject);
    const QVariant result = co_await layers->showSheet(sheet);
    if (result.isValid())
        picked = ShareAction(result.toInt());
    co_return picked;
}

void install(ShareLauncher launcher)
{
    auto failed = [](QWidget* context) {
        if (toolkit::LayerManager* layers = context ? toolkit::LayerManager::of(context) : nullptr) {
            toolkit::SnackbarSpec spec;
            spec.text = app_l10n::current().couldNotShare();
            layers->snackbars().show(spec);
        }
    };
    ShareService::setInstance(std::make_shared<SystemShareService>(&choose, failed, std::move(launcher)));
}

} // namespace share_sheet

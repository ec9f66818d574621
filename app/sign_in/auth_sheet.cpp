#include "app/sign_in/auth_sheet.h"

#include "app/l10n/gen/app_localizations.h"
#include "app/common/app_l10n.h"
#include "app/common/app_style.h"
#include "app/sign_in/sign_in_methods.h"

#include "toolkit/controls.h"
#include "toolkit/layers.h"

#include <QVBoxLayout>

SignInSheet::SignInSheet(std::optional<QString> reason, QWidget* parent) : QWidget(parent)
{
    const AppLocalizations& l10n = app_l10n::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(0);

    auto* title = toolkit::makeLabel(l10n.signInToTessaline(), toolkit::TextStyle::Headline);
    column->addWidget(title);
    if (reason) {
        column->addSpacing(4);
        column->addWidget(toolkit::makeLabel(*reason, toolkit::TextStyle::Body, toolkit::TextTone::Outline));
    }
    column->addSpacing(16);
    methods_ = new SignInMethods([this] { toolkit::Layer::closeWith(this, true); }, this);
    column->addWidget(methods_);
    if (reason) {
        notNow_ = new toolkit::Button(toolkit::Button::Variant::Text, l10n.notNow(), this);
        notNow_->setObjectName(QStringLiteral("notNowButton"));
        column->addWidget(notNow_, 0, Qt::AlignHCenter);
        connect(notNow_, &QPushButton::clicked, this, [this] { toolkit::Layer::closeWith(this, false); });
    }
}

namespace auth_sheet {

QCoro::Task<bool> showSignInSheet(QWidget* context, std::optional<QString> reason)
{
    toolkit::LayerManager* layers = context ? toolkit::LayerManager::of(context) : nullptr;
    if (!layers)
        co_return false;
    toolkit::SheetOptions options;
    options.scrollControlled = true;
    options.dragHandle = true;
    auto* sheet = new SignInSheet(std::move(reason));
    const QVariant result = co_await layers->showSheet(sheet, options);
    co_return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}

} // namespace auth_sheet

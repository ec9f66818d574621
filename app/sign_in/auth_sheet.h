#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class SignInMethods;

// The sign-in panel in a bottom sheet, over any screen.
namespace auth_sheet {

// Opens the sheet and answers true only when the user signed in through it; false when it was closed any
// other way. With a reason, the reason shows under the title and a "Not now" button closes the sheet.
QCoro::Task<bool> showSignInSheet(QWidget* context, std::optional<QString> reason = std::nullopt);

} // namespace auth_sheet

// What the sign-in sheet holds.
class SignInSheet final : public QWidget
{
    Q_OBJECT
public:
    explicit SignInSheet(std::optional<QString> reason, QWidget* parent = nullptr);

    SignInMethods* methods() const { return methods_; }
    // None without a reason.
    QPushButton* notNow() const { return notNow_; }

private:
    SignInMethods* methods_;
    QPushButton* notNow_ = nullptr;
};

#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppLocalizations;
class QLabel;
class QLineEdit;
class SettingsScreenState;
class SettingsTile;

// The PDF letterhead sheet over the settings screen: company name, logo, accent colour and footer line, each
// a row that asks and then hands the answer to the settings state, which keeps the profile and saves it.
namespace letterhead_sheet {

// Opens the sheet over the settings screen; completes when it closes.
QCoro::Task<> show(SettingsScreenState* state, QWidget* settings);

// The name or footer line dialog: the text, trimmed, or none when cancelled.
QCoro::Task<std::optional<QString>> askText(QWidget* over, QString title, QString initial, QString hint);
// The web site dialog: the address, trimmed; the empty text for "Clear color"; none when dismissed.
QCoro::Task<std::optional<QString>> askWebsite(QWidget* over);
// The colours of a web site to choose from; none when dismissed.
QCoro::Task<std::optional<QString>> pickColor(QWidget* over, QStringList colors);

} // namespace letterhead_sheet

// What the letterhead sheet holds; it redraws whenever the settings state changes.
class LetterheadSheet final : public QWidget
{
    Q_OBJECT
public:
    LetterheadSheet(SettingsScreenState* state, QWidget* settings, QWidget* parent = nullptr);

    SettingsTile* nameRow() const { return name_; }
    SettingsTile* logoRow() const { return logo_; }
    SettingsTile* colorRow() const { return color_; }
    SettingsTile* lineRow() const { return line_; }
    QWidget* removeLogoButton() const { return removeLogo_; }

    QCoro::Task<> editName();
    QCoro::Task<> chooseLogo();
    QCoro::Task<> editColor();
    QCoro::Task<> editLine();

private:
    void redraw();

    SettingsScreenState* state_;
    QWidget* settings_;
    SettingsTile* name_;
    SettingsTile* logo_;
    SettingsTile* color_;
    SettingsTile* line_;
    QWidget* removeLogo_;
    QWidget* logoChevron_;
    QString shownColor_ = QStringLiteral("?");
    std::optional<bool> shownLogo_;
};

// A dialog with a title and one text field limited to the letterhead's length, with a counter.
class LetterheadTextForm final : public QWidget
{
    Q_OBJECT
public:
    LetterheadTextForm(const QString& title, const QString& initial, const QString& hint, const AppLocalizations& l10n,
                       QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QLabel* counter() const { return counter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
    QLabel* counter_;
};

// The web site dialog: the address field, "Clear color" and "Fetch colors".
class WebsiteForm final : public QWidget
{
    Q_OBJECT
public:
    explicit WebsiteForm(const AppLocalizations& l10n, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
};

#pragma once

#include "app/recording/processing_options.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class AppLocalizations;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QRadioButton;

namespace processing_options {

// The options for an upload asked for over `context`: the remembered ones without asking, else the choice made
// in the "Before we start" sheet, which starts by itself after its countdown. Every way out of the sheet gives
// options: a dismissed sheet gives the preferred output language and "now".
QCoro::Task<ProcessingOptions> askProcessingOptions(QWidget* context, const AppLocalizations& l10n);

// How long one second of the sheet's countdown takes (tests shorten it); zero restores one second.
void setCountdownTick(std::chrono::milliseconds tick);

} // namespace processing_options

// The "Before we start" sheet: the minutes language, the processing tier, whether to remember them, and a start
// button that counts down and starts by itself unless the user touches something first.
class ProcessingOptionsSheet final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCountdownSec = 15;

    ProcessingOptionsSheet(ProcessingOptions initial, const AppLocalizations& l10n, int countdownSec = kCountdownSec,
                           QWidget* parent = nullptr);
    ~ProcessingOptionsSheet() override;

    int left() const { return left_; }
    bool remember() const { return remember_; }

    // One second of the countdown has passed: one second less, or the sheet starts when it was the last one.
    // Nothing happens once the user has touched the sheet.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void touch();
    void start();
    void closing();
    QCoro::Task<> pickLanguage();
    void showLanguage();

    std::unique_ptr<const AppLocalizations> l10n_;
    ProcessingOptions opts_;
    int left_;
    bool remember_ = false;
    bool wasTouched_ = false;
    bool opened_ = false;
    bool closed_ = false;
    QTimer timer_;

    QAbstractButton* languageRow_;
    QLabel* languageValue_;
    QRadioButton* now_;
    QRadioButton* instant_;
    QCheckBox* rememberBox_;
    QPushButton* startButton_;
};

// The list of output languages to pick from, the current one ticked; closes its sheet with the picked name.
class LanguagePicker final : public QWidget
{
    Q_OBJECT
public:
    LanguagePicker(const std::optional<QString>& current, const AppLocalizations& l10n, QWidget* parent = nullptr);

    // Taller than any window: the sheet shows as much of the list as it can hold.
    QSize sizeHint() const override;

private:
    QListView* list_;
};

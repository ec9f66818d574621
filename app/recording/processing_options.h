#pragma once

#include <QCoroTask>
#include <QMetaType>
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

// What travels with an upload besides the audio: the language the minutes are written in and when the backend
// processes the recording.
struct ProcessingOptions
{
    // Process at once.
    static inline const QString kTierNow = QStringLiteral("now");
    // Skip the queue.
    static inline const QString kTierInstant = QStringLiteral("instant");
    // Queued and processed overnight.
    static inline const QString kTierLater = QStringLiteral("later");

    // A name of the output-language list; none leaves it to the account's default.
    std::optional<QString> language;
    QString tier = kTierNow;

    // A copy with the given fields replaced; a field not given stays.
    ProcessingOptions copyWith(std::optional<QString> newLanguage = std::nullopt,
                               std::optional<QString> newTier = std::nullopt) const;

    bool operator==(const ProcessingOptions&) const = default;
};

Q_DECLARE_METATYPE(ProcessingOptions)

// The options chosen before an upload, and the choice the user asked the app to remember.
namespace processing_options {

// The remembered options, or none while the app should ask. A remembered overnight tier reads as "now".
std::optional<ProcessingOptions> savedProcessingOptions();

// Remembers the options; later uploads use them without asking.
void rememberProcessingOptions(const ProcessingOptions& options);

// Makes the app ask again. The remembered tier and language stay stored but are not read until the next
// remembering overwrites them.
void forgetProcessingOptions();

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

    const ProcessingOptions& opts() const { return opts_; }
    int left() const { return left_; }
    bool remember() const { return remember_; }
    bool wasTouched() const { return wasTouched_; }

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

#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class AppLocalizations;

// The current PDF text size, observable: "small", "medium" or "large".
class FontSizeValue final : public QObject
{
    Q_OBJECT
public:
    QString value() const { return value_; }
    // Changes the value and tells the listeners at once; the same value again tells nobody.
    void setValue(const QString& size);

signals:
    void changed(const QString& size);

private:
    QString value_ = QStringLiteral("small");
};

// How large the minutes read in the PDFs that the backend renders. The app's own screens do not scale; the
// size only travels to the backend (as the profile's `font_size`) and is remembered on this computer under
// the preference `font_size`.
class FontPrefs
{
public:
    FontPrefs() = delete;

    // The current size; "small" until loaded or set.
    static FontSizeValue& size();
    // Takes the remembered size when it is one of the three; anything else leaves the current one.
    static QCoro::Task<> load();
    // Sets the size (listeners hear of it at once), then remembers it. A text that is not one of the three
    // sizes changes and stores nothing. Throws std::runtime_error when the preferences cannot be written.
    static QCoro::Task<> set(QString size);
    // The sizes in order with their scale factors: small 1.0, medium 1.15, large 1.3.
    static const QList<QPair<QString, double>>& scales();
};

namespace font_prefs {

// The sizes in order with their labels.
QList<QPair<QString, QString>> fontPrefLabels(const AppLocalizations& l10n);

} // namespace font_prefs

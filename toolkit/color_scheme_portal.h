#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;

namespace toolkit {

// The desktop's light or dark preference as the settings portal tells it ("org.freedesktop.appearance"
// "color-scheme": 0 no preference, 1 dark, 2 light), and its changes while the app runs.
class ColorSchemePortal final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kNoPreference = 0, kDark = 1, kLight = 2;

    explicit ColorSchemePortal(QObject* parent = nullptr);

    // The current preference, or none when no portal answers (no session bus, no portal, a portal
    // without the setting). Never fails.
    QCoro::Task<std::optional<int>> read();

signals:
    // The preference changed on the desktop.
    void changed(int scheme);

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QCoro::Task<std::optional<int>> call(const QString& method);
    QDBusConnection bus_;
};

} // namespace toolkit

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class EngineView;
class RootGate;

namespace toolkit {
class Navigator;
class ThemeController;
}

// The root app: the window's title, the light and dark themes of the seed colour (following the desktop's
// appearance), the catalogue of the system's languages, and the one navigator whose first page is the root
// gate. It lives as long as the process.
class TessalineApp final : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Tessaline";

    explicit TessalineApp(EngineView* view);
    ~TessalineApp() override;

    // The entry routine's work, once per process: the single instance (a later start hands over its links
    // and ends here), the time-zone read, the two error hooks, the PDF text size, then the root app.
    QCoro::Task<> start();

    // Builds the root app in the view: catalogue, theme, navigator and root gate.
    void run();

    // What a start that handed itself to the running instance does to end (quits the application).
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

    static TessalineApp* instance();
    toolkit::Navigator* navigator() const;
    toolkit::ThemeController* theme() const { return theme_; }
    RootGate* rootGate() const;

private:
    QPointer<EngineView> view_;
    toolkit::ThemeController* theme_ = nullptr;
    QPointer<toolkit::Navigator> navigator_;
    std::function<void()> quit_;
};

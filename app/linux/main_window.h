#pragma once

#include "platform/link_intake.h"

#include <QMainWindow>

#include <memory>

class EngineView;

// The program's one window. Its content is the engine's view, in which App shows its screens.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{460, 900};
    static constexpr QSize kMinimumContentSize{380, 600};

    // Makes the engine's view the content, opens at 460 by 900 centred on the screen, and registers the
    // plug-ins with the engine (the link intake claimed at start among them; none when there is none).
    explicit MainWindow(std::unique_ptr<LinkIntake> links, QWidget* parent = nullptr);
    ~MainWindow() override;

    EngineView* engineView() const { return view_; }

    // Loads App and runs its entry routine; answers false when App cannot be loaded.
    bool loadApp(const QString& libraryPath);

private:
    EngineView* view_;
};

#pragma once

#include <QPointer>
#include <QWidget>

class BinaryMessenger;
class PluginRegistry;
class QLibrary;
class QVBoxLayout;

// The widget that hosts App's root. The host makes it the main window's content, registers the plug-ins,
// then asks it to load App, whose entry routine puts its root widget in here.
class EngineView final : public QWidget
{
    Q_OBJECT
public:
    explicit EngineView(QWidget* parent = nullptr);
    ~EngineView() override;

    // Shows the widget as App's root, replacing any earlier one.
    void setRoot(QWidget* root);
    QWidget* root() const { return root_; }

    // Where the host registers the plug-ins, and App's end of their channels (those of Engine::instance()).
    PluginRegistry& pluginRegistry() const;
    BinaryMessenger& messenger() const;

    // Loads App from the shared library at the given path and runs its entry routine with this view.
    // Answers false (and logs why) when the library or its entry point cannot be found.
    bool loadApp(const QString& libraryPath);

private:
    QVBoxLayout* layout_;
    QPointer<QWidget> root_;
    QLibrary* app_ = nullptr;
};

// App's entry routine, exported from the App library under this name.
extern "C" {
using TessalineAppEntry = void (*)(EngineView* view);
}
inline constexpr const char* kAppEntrySymbol = "tessaline_app_main";

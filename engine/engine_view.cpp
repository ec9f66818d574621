/*
 * Shows App's root widget edge to edge and starts App from a shared library. The registry and the
 * messenger belong to the process-wide engine and not to the view, so what is registered there
 * before loadApp() is there when App's entry routine runs.
 */
#include "engine/engine_view.h"

#include "engine/engine.h"

#include <QDebug>
#include <QLibrary>
#include <QVBoxLayout>

EngineView::EngineView(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

EngineView::~EngineView()
{
    // App's widgets must go before the library that holds their code.
    delete root_;
}

void EngineView::setRoot(QWidget* root)
{
    if (root_ == root)
        return;
    // Deleting later lets code of the old root call this method itself.
    if (root_)
        root_->deleteLater();
    root_ = root;
    if (root)
        layout_->addWidget(root);
}

PluginRegistry& EngineView::pluginRegistry() const
{
    return Engine::instance().pluginRegistry();
}

BinaryMessenger& EngineView::messenger() const
{
    return Engine::instance().appMessenger();
}

bool EngineView::loadApp(const QString& libraryPath)
{
    app_ = new QLibrary(libraryPath, this);
    if (!app_->load()) {
        qWarning().noquote() << "[Tessaline] cannot load App:" << app_->errorString();
        return false;
    }
    // A missing symbol resolves to null, hence the test before the call.
    auto entry = reinterpret_cast<TessalineAppEntry>(app_->resolve(kAppEntrySymbol));
    if (!entry) {
        qWarning().noquote() << "[Tessaline] App has no entry routine:" << app_->errorString();
        return false;
    }
    entry(this);
    return true;
}

#pragma once

#include "toolkit/layers.h"
#include "toolkit/navigator.h"
#include "toolkit/snackbar.h"
#include "toolkit/timings.h"

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <ostream>

// Texts in test failures as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace screentest {

// A window whose content is a navigator, with its first page, for screens to be pushed on; without animations,
// and with every snackbar text in the order shown (snackbars stay until replaced or hidden, so the order is
// what the code asked for).
class ScreenWindow
{
public:
    explicit ScreenWindow(toolkit::Page* first)
    {
        toolkit::timings().animate = false;
        toolkit::timings().snackbarMs = 600'000;
        window = std::make_unique<QWidget>();
        window->resize(460, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new toolkit::Navigator(window.get());
        layout->addWidget(nav);
        firstPage = nav->push(first);
        window->show();
        QObject::connect(&layers()->snackbars(), &toolkit::Snackbars::shown, window.get(),
                         [this](const QString& text) { messages << text; });
    }
    ~ScreenWindow()
    {
        window.reset();
        toolkit::timings() = {};
    }

    toolkit::LayerManager* layers() const { return toolkit::LayerManager::of(window.get()); }

    std::unique_ptr<QWidget> window;
    toolkit::Navigator* nav = nullptr;
    QCoro::Task<QVariant> firstPage;
    QStringList messages;
};

} // namespace screentest

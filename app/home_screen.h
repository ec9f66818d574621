#pragma once

#include "toolkit/navigator.h"

#include <QStringList>

// The hub of the app, shown once the user is in. Until its lists arrive it is an empty page that keeps the
// links the root gate caught while the sign-in gate showed.
class HomeScreen : public toolkit::Page
{
    Q_OBJECT
public:
    // links: the deep links caught while the sign-in gate showed, in arrival order.
    explicit HomeScreen(QStringList links = {}, QWidget* parent = nullptr);

    const QStringList& links() const { return links_; }

private:
    QStringList links_;
};

#include "toolkit/busy_button.h"

#include "toolkit/progress_ring.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QIcon>
#include <QVariant>

namespace toolkit {

void showBusy(QAbstractButton* button, bool busy)
{
    static const char* const kIdleIcon = "toolkitIdleIcon";
    auto* ring = button->findChild<ProgressRing*>(QStringLiteral("busyRing"), Qt::FindDirectChildrenOnly);
    if (busy) {
        if (!ring) {
            const int diameter = Theme::current().metrics().iconSize - 4;
            ring = new ProgressRing(diameter, 2, button);
            ring->setObjectName(QStringLiteral("busyRing"));
            ring->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (!button->icon().isNull()) {
            button->setProperty(kIdleIcon, QVariant::fromValue(button->icon()));
            button->setIcon(QIcon());
        }
        ring->move((button->width() - ring->width()) / 2, (button->height() - ring->height()) / 2);
        ring->show();
        ring->raise();
        return;
    }
    if (ring)
        ring->hide();
    const QVariant idle = button->property(kIdleIcon);
    if (idle.isValid()) {
        if (button->icon().isNull())
            button->setIcon(idle.value<QIcon>());
        button->setProperty(kIdleIcon, QVariant());
    }
}

} // namespace toolkit

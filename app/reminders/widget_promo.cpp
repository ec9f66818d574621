#include "app/reminders/widget_promo.h"

QCoro::Task<> WidgetPromo::maybeShow(QWidget*, int)
{
    co_return;
}

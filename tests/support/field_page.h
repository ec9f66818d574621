#pragma once

#include "toolkit/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace test {

// A page titled `name` with a field and a button under it, the controls Tab stops at.
class FieldPage : public toolkit::Page
{
public:
    FieldPage(const QString& name, const QString& buttonText)
    {
        setObjectName(name);
        appBar()->setTitle(name);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        field = new QLineEdit(body);
        button = new QPushButton(buttonText, body);
        column->addWidget(field);
        column->addWidget(button);
        column->addStretch(1);
        setBody(body);
    }

    QLineEdit* field;
    QPushButton* button;
};

} // namespace test

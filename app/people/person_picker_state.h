#pragma once

#include "app/common/load_order.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The person picker without its widgets: the text typed, the people the backend found for it and the error
// of the last search. Every change of the text searches at once; answers may come back in any order, and
// only the answer to the newest search sent is shown.
class PersonPickerState final : public QObject
{
    Q_OBJECT
public:
    explicit PersonPickerState(QString initial, QObject* parent = nullptr);

    QString text;
    // None until a search has answered.
    std::optional<std::vector<Json>> results;
    // "Could not load your people…" after a failed search; the results before it stay.
    std::optional<QString> error;

    // The field changed: searches for the trimmed text.
    void setText(const QString& value);
    // Searches for the trimmed text now.
    QCoro::Task<> search();
    void dispose() { mounted_ = false; }

signals:
    void changed();

private:
    LoadOrder searches_;
    bool mounted_ = true;
};

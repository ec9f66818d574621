#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace toolkit {

// A circle with the first letter of a name (a person, a speaker, a team).
class Avatar final : public QWidget
{
    Q_OBJECT
public:
    explicit Avatar(const QString& name = {}, int diameter = 40, QWidget* parent = nullptr);

    void setName(const QString& name);
    // The fill and letter colours; without them the accent container colours of the theme.
    void setColors(std::optional<QColor> fill, std::optional<QColor> letter = std::nullopt);
    // The first letter (a whole grapheme, upper-cased) of the name's first word; "?" for an empty name.
    static QString initialOf(const QString& name);
    QString initial() const { return initialOf(name_); }

    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int diameter_;
    std::optional<QColor> fill_, letter_;
};

} // namespace toolkit

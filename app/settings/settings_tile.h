#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace toolkit {
class Switch;
}

// One tile of a settings group: a leading icon (or the account's avatar), a title, a line under it that wraps,
// and at the end a chevron, a switch or a menu. A click on a tile with a switch moves the switch.
class SettingsTile final : public QWidget
{
    Q_OBJECT
public:
    enum class End
    {
        None,
        Chevron,
        Switch,
    };

    SettingsTile(QWidget* leading, End end, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    // Replaces the leading widget.
    void setLeading(QWidget* leading);
    // A widget at the end in place of the chevron (the account's menu button).
    void setTrailing(QWidget* widget);
    toolkit::Switch* toggle() const { return switch_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QHBoxLayout* row_;
    QWidget* leading_;
    QLabel* title_;
    QLabel* subtitle_;
    toolkit::Switch* switch_ = nullptr;
    bool hovered_ = false;
};

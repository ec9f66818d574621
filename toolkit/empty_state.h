#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace toolkit {

// What a list shows when it has nothing yet: a large icon, a bold title, a line of explanation, and
// whatever else the screen adds below (a hint, a button), centred.
class EmptyState final : public QWidget
{
    Q_OBJECT
public:
    explicit EmptyState(QWidget* parent = nullptr);

    void setIcon(const QIcon& icon, int size = 64);
    void setTitle(const QString& title);
    void setBody(const QString& body);
    void addWidget(QWidget* widget);

    QLabel* titleLabel() const { return title_; }
    QLabel* bodyLabel() const { return body_; }

private:
    QVBoxLayout* column_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* body_;
};

} // namespace toolkit

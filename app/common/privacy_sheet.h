#pragma once

#include "app/common/icons.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class AppLocalizations;
class QLabel;
class QPushButton;

// The short note on how recordings are treated: four points in a bottom sheet. The home screen shows it once
// per installation; settings shows it again on request.
namespace privacy_sheet {

struct Point
{
    icons::Icon icon;
    QString title;
    QString body;
};

// The four points, in order.
QList<Point> points(const AppLocalizations& l10n);

// Shows the sheet over the context's window and completes when it closes.
QCoro::Task<> showPrivacySheet(QWidget* context);
// Shows the sheet the first time only. The note counts as shown as soon as this is called, before anything
// is drawn: when the screen has gone meanwhile, it is never shown. A screen that another page covers gets
// the note when it is shown again.
QCoro::Task<> showPrivacyNoteOnce(QWidget* context);

// What the sheet holds: the title, the points (which scroll on a small window while the title and the button
// stay), and the button that closes it.
class PrivacySheet final : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacySheet(const AppLocalizations& l10n, QWidget* parent = nullptr);
    QPushButton* gotIt() const { return gotIt_; }

    // The height that shows every point at the sheet's width; the least height keeps the title and the button.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    static constexpr int kSide = 20, kBottom = 16, kTitleGap = 14;
    int naturalWidth() const;

    QLabel* title_;
    QWidget* list_;
    QPushButton* gotIt_;
};

} // namespace privacy_sheet

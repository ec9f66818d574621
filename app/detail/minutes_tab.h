#pragma once

#include <QPointer>
#include <QScrollArea>

#include <memory>

class AppLocalizations;
class DetailScreenState;
class QVBoxLayout;

// The first tab of a meeting's page: the minutes as one scrolling page, from the thread link and the meta
// line over the sections to who spoke, the fun facts and the buttons at the foot. Read-only; drawn again from
// the state by rebuild().
class MinutesTab final : public QScrollArea
{
    Q_OBJECT
public:
    MinutesTab(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    // Draws everything again from the state, keeping the scroll position and the participants row.
    void rebuild();
    // The participants row, made once by its plug-in and kept across rebuilds.
    void setParticipantsRow(QWidget* row);

signals:
    void threadRequested();
    void followUpRequested();
    void sharePdfRequested();
    void shareMdRequested();

private:
    void addFunFacts(QVBoxLayout* column);
    void addWhoSpoke(QVBoxLayout* column);

    DetailScreenState* state_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QPointer<QWidget> participants_;
};

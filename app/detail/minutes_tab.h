#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>

#include <deque>
#include <functional>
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

    // Draws everything again from the state, keeping the scroll position and the participants row. The first
    // `kFirstRows` rows are made at once, the rest `kRowsPerTurn` per turn of the event loop after the first
    // paint.
    void rebuild();
    // Rows still to be made after a rebuild.
    bool building() const { return !pending_.empty(); }
    static constexpr std::size_t kFirstRows = 40;
    static constexpr std::size_t kRowsPerTurn = 40;
    // Draws again only what the meeting list and the talk ratio give (the thread link, who spoke): a long
    // meeting's minutes are not laid out again when they arrive.
    void refreshCompanions();
    // The participants row, made once by its plug-in and kept across rebuilds.
    void setParticipantsRow(QWidget* row);

signals:
    void threadRequested();
    void followUpRequested();
    void sharePdfRequested();
    void shareMdRequested();

private:
    void addRows(std::size_t count);
    QCoro::Task<> addRest(quint64 generation);
    void addFunFacts(QVBoxLayout* column);
    void fillThreadLink();
    void fillWhoSpoke();

    DetailScreenState* state_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QPointer<QWidget> participants_;
    QPointer<QWidget> threadSlot_;
    QPointer<QWidget> whoSpokeSlot_;
    QVBoxLayout* column_ = nullptr;
    std::deque<std::function<void()>> pending_;
    quint64 generation_ = 0;
    int scrollBack_ = 0;
};

#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>

#include <array>
#include <chrono>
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
    // `kFirstRows` rows are made at once; the rest after the first paint, a block of rows per turn of the event
    // loop, each made and laid out within `kSliceBudget`, so the window keeps answering however long the
    // minutes are.
    void rebuild();
    // Rows still to be made after a rebuild.
    bool building() const { return !pending_.empty(); }
    static constexpr std::size_t kFirstRows = 40;
    static constexpr std::chrono::milliseconds kSliceBudget{6};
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
    void addBlock();
    void joinTree(QWidget* block);
    // Lays the page out at once, as the next frame will paint it.
    void layOutNow();
    QCoro::Task<> addRest(quint64 generation);
    void addFunFacts(QVBoxLayout* column);
    void fillThreadLink();
    void fillWhoSpoke();

    DetailScreenState* state_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QPointer<QWidget> participants_;
    QPointer<QWidget> threadSlot_;
    QPointer<QWidget> whoSpokeSlot_;
    // The content's own column, and where rows go: that column, or the block being made.
    QVBoxLayout* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    // The boxes the next block goes into, from the one under the page down.
    static constexpr int kFanOut = 32;
    std::array<QVBoxLayout*, 3> tree_{};
    std::deque<std::function<void()>> pending_;
    quint64 generation_ = 0;
    int scrollBack_ = 0;
};

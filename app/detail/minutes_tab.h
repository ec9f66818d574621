#pragma once

#include <QCoroTask>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include <functional>
#include <memory>

class AppLocalizations;
class DetailScreenState;
class MinutesRowDelegate;
class MinutesRowsModel;
class QLabel;

// The first tab of a meeting's page: the minutes as one scrolling list, from the thread link and the meta line over
// the sections to who spoke, the fun facts and the buttons at the foot. The sections' rows are painted from a model
// (minutes_rows.h); the head (thread link, meta line, participants, summary) and the foot's buttons are widgets laid
// over the first and the last row. Read-only; drawn again from the state by rebuild().
class MinutesTab final : public QListView
{
    Q_OBJECT
public:
    MinutesTab(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    // Draws everything again from the state, keeping the scroll position and the participants row. The rows on
    // screen are measured and painted first; the rest are measured after the first paint, as many per turn of the
    // event loop as fit in `intervals().minutesSlice`, so the window keeps answering however long the minutes are.
    void rebuild();
    // Rows still to be measured or put in after a rebuild or a new width.
    bool building() const { return measuring_ || funFactsComing_; }
    // Draws again only what the meeting list and the talk ratio give (the thread link, who spoke): a long
    // meeting's minutes are not laid out again when they arrive.
    void refreshCompanions();
    // The participants row, made once by its plug-in and kept across rebuilds.
    void setParticipantsRow(QWidget* row);

    MinutesRowsModel* rows() const { return model_; }
    QWidget* head() const { return head_; }

signals:
    void threadRequested();
    void followUpRequested();
    void sharePdfRequested();
    void shareMdRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHead();
    QWidget* makeFoot();
    void fillThreadLink();
    // Measures the head again when what it holds changed its height.
    void headChanged();
    void scrollBackWhenBuilt();
    // Measures the rows on screen now, lays the list out with the others at a provisional height, and measures
    // those in slices. True when all the rows fit on the screens measured.
    bool measureOnScreenFirst();
    // Puts the fun facts under who spoke and measures their rows: with the rows when all fit on the first screens,
    // with the last slice otherwise.
    void addFunFacts();
    QCoro::Task<> measureAfterFirstPaint(quint64 generation);
    void measureSlice();
    // Measures rows from `row` on until `enough` says so; returns the row after the last measured.
    int measureFrom(int row, const std::function<bool(int height)>& enough);

    DetailScreenState* state_;
    std::shared_ptr<const AppLocalizations> l10n_;
    MinutesRowsModel* model_;
    MinutesRowDelegate* delegate_;
    QPointer<QWidget> participants_;
    QPointer<QWidget> head_;
    QPointer<QWidget> threadSlot_;
    // Where who spoke stands among the rows, and how many rows it has.
    int whoSpokeRow_ = 0;
    int whoSpokeCount_ = 0;
    // The fun facts of the last rebuild are still to be put in.
    bool funFactsComing_ = false;
    // The place to return to once a rebuild's rows are all measured; none when there is none to return to.
    int scrollBack_ = -1;
    bool measuring_ = false;
    // The slices wait for the first paint of what a rebuild made.
    bool waitingFirstPaint_ = false;
    // The first row that may not be measured yet.
    int nextRow_ = 0;
    quint64 generation_ = 0;
    int measuredWidth_ = -1;
    QTimer slices_;
};

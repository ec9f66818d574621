#pragma once

#include "app/detail/transcript_model.h"

#include <QListView>
#include <QPointer>

class DetailScreen;
class DetailScreenState;
class QVariantAnimation;
class TranscriptDelegate;

// The second tab of a meeting's page: the transcript as one list. A tap on a name renames the speaker, a tap
// on a time plays from there, a long press (or right click) fixes the segment.
class TranscriptTab final : public QListView
{
    Q_OBJECT
public:
    explicit TranscriptTab(DetailScreen& page, QWidget* parent = nullptr);

    TranscriptModel* transcript() const { return model_; }
    // Where a segment's name and time are on screen (for tests that click them).
    QRect nameRect(int segment) const;
    QRect timeRect(int segment) const;
    QRect segmentRect(int segment) const;

signals:
    void nameClicked(int segment);
    void timeClicked(int segment);
    void fixRequested(int segment);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void scrollToSegment(int segment);
    void layOutAll();
    void applyOpeningPosition();

    QPointer<DetailScreen> page_;
    DetailScreenState* state_;
    TranscriptModel* model_;
    TranscriptDelegate* delegate_;
    QVariantAnimation* scroll_ = nullptr;
    quint64 drawnFor_ = 0;
    bool openingApplied_ = false;
};

// Registers the transcript tab, the playback bar and the participants row on every meeting's page.
void installTranscriptPlugins();

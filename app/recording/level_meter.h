#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <vector>

// The level display of the recording page: a filled disc with the microphone (or pause) sign inside a halo that
// grows and brightens with the input level, and under it the last levels as a row of bars, oldest at the left
// (places without a level yet are drawn faint).
//
// Levels arrive in batches a few times a second for as long as a recording runs, so the meter costs little: it
// repaints at most every kMinRepaint (the latest levels win), paints its own background so that nothing behind
// it repaints, and its signs, its disc and its bars are rendered once (a paint only copies them into place).
// Levels that find the last paint old enough are painted with the same pass of the event loop; ones that come too soon (two batches that a busy window's thread takes in one
// go) wait for the next batch, or for a timer, which that batch stops, in case none follows. The timer waits
// longer than batches come apart (a tenth of a second), so that it does not wake the window's thread between
// them.
class LevelMeter final : public QWidget
{
public:
    static constexpr int kDisc = 210;
    static constexpr int kGap = 14;
    static constexpr int kBars = 36;        // the height of the row of bars
    static constexpr int kBarWidth = 3;
    static constexpr int kBarPitch = 6;     // from one bar's left edge to the next one's
    static constexpr std::chrono::milliseconds kMinRepaint{40};
    static constexpr std::chrono::milliseconds kLastLevelWait{150};

    explicit LevelMeter(QWidget* parent);

    void set(double level, const std::vector<double>& history, bool paused);

    // A click on the pause sign resumes.
    std::function<void()> onResume;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kDiscSteps = 24;
    // As wide as the disc, or as the row of bars with a clear pixel at each end, whichever is wider; and wider than
    // the disc by an even number of pixels, so that the disc stays on whole pixels in the middle. No bar is cut at
    // the meter's edge.
    static constexpr int barsWidth(int count) { return count * kBarPitch - (kBarPitch - kBarWidth); }
    static constexpr int meterWidth(int count)
    {
        const int wider = std::max(0, barsWidth(count) + 2 - kDisc);
        return kDisc + wider + wider % 2;
    }

    // Most levels change only the bars: the disc is painted again only when its step or sign changes.
    QRect discArea() const { return QRect(0, 0, width(), kDisc); }
    static int discStep(double level);
    bool discChanged() const { return discStep(level_) != shownStep_ || paused_ != shownPaused_; }
    void repaintSoon();
    void matchPictures(const QColor& primary);
    const QPixmap& disc(double level);
    const QPixmap& bar(double height, bool known);

    const QIcon microphone_;
    const QIcon pause_;
    std::array<QPixmap, kDiscSteps + 1> discs_;
    // A bar of each height, in eighths of a pixel, drawn in its place within a cell of whole pixels.
    static constexpr int kBarHeightSteps = 8;
    std::vector<QPixmap> bars_;
    QPixmap faintBar_;
    QColor picturesColor_;   // the pictures above are drawn in this colour, at this ratio of device pixels
    qreal picturesRatio_ = 0;
    QTimer throttle_;          // runs while levels that came too soon after a paint wait
    QElapsedTimer lastPaint_;
    bool paintDue_ = false;    // asked for, not painted yet (a hidden meter paints when it shows again)
    int shownStep_ = -1;       // the disc as last painted
    bool shownPaused_ = false;
    double level_ = 0.0;
    std::vector<double> history_;
    bool paused_ = false;
};

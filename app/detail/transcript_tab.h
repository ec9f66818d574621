#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QColor>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class AppLocalizations;
class DetailScreen;
class DetailScreenState;
class QVariantAnimation;

// The rows of the transcript tab: a hint line, then one row per segment shown (the translation's texts while
// one is shown), with what the delegate paints as roles.
class TranscriptModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1, // "hint" or "segment"
        NameRole,                    // the speaker's display name
        LabelRole,                   // the raw label
        ColorRole,                   // the label's colour
        TimeRole,                    // "1:06"
        StartRole,                   // the start in seconds, exact
        MarkedRole,                  // a star
        HighlightRole,               // the focused or heard segment
        PastelRole,                  // a card in the label's colour
        AudioRole,                   // the time is a play chip
        SegmentRole,                 // the segment's index
    };

    TranscriptModel(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QObject* parent = nullptr);

    // Everything again from the state (a load, a translation, the preference).
    void rebuild();
    // Only the frames of the focused and heard segments changed.
    void refreshHighlight();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row
    {
        QString label, name, time, text;
        QColor color;
        double start = 0;
        bool marked = false;
    };

    bool highlighted(int segment) const;

    DetailScreenState* state_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::vector<Row> rows_;
    QString hint_;
    bool audio_ = false;
    bool pastel_ = false;
    std::optional<int> focusShown_, playingShown_;
};

// Paints a transcript row: the name in its colour, the start (a play chip when there is audio), the star, the
// text with a line height of 1.4, and the card. Hit areas come from the same layout.
class TranscriptDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Geometry
    {
        QRect card;  // empty without a card
        QRect name;
        QRect time;
        QRect star;  // empty without a star
        QRect text;
        int height = 0;
    };
    Geometry layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // For the remote control of end-to-end tests: where the part "name" or "time" of the segment row `index`
    // is on its list (the row's rectangle and direction are the list's own); an empty rectangle otherwise.
    Q_INVOKABLE QRect partRect(const QString& part, const QRect& row, int layoutDirection, const QModelIndex& index) const;

    // Heights depend on the width and the texts: forgotten when either changes.
    void forgetHeights() const { heights_.clear(); }

private:
    int textHeight(const QString& text, const QFont& font, int width) const;

    mutable QHash<qint64, int> heights_;
    mutable int heightsWidth_ = -1;
};

// The second tab of a meeting's page: the transcript as one list. A tap on a name renames the speaker, a tap
// on a time plays from there, a long press (or right click) fixes the segment.
class TranscriptTab final : public QListView
{
    Q_OBJECT
public:
    explicit TranscriptTab(DetailScreen& page, QWidget* parent = nullptr);

    TranscriptModel* transcript() const { return model_; }
    TranscriptDelegate* delegate() const { return delegate_; }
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

namespace transcript_flows {

// "Who is …?": the picker, then the name saved everywhere.
QCoro::Task<> renameSpeaker(DetailScreen* page, QString label);
// The participants row's "Yes, this is …".
QCoro::Task<> confirmSpeaker(DetailScreen* page, QString label);
// The long press on a segment: fix the words or give it to someone else.
QCoro::Task<> fixSegment(DetailScreen* page, int index);

} // namespace transcript_flows

// Registers the transcript tab, the playback bar and the participants row on every meeting's page.
void installTranscriptPlugins();

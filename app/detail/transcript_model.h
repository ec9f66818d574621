#pragma once

#include <QAbstractListModel>
#include <QColor>

#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class DetailScreenState;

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

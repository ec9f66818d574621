#include "app/detail/transcript_model.h"

#include "app/backend/meeting_record.h"
#include "app/detail/detail_rules.h"
#include "app/detail/detail_screen_state.h"
#include "app/detail/transcript_rules.h"
#include "app/l10n/gen/app_localizations.h"

#include <set>

namespace mr = meeting_record;

TranscriptModel::TranscriptModel(DetailScreenState* state, std::shared_ptr<const AppLocalizations> l10n, QObject* parent)
    : QAbstractListModel(parent), state_(state), l10n_(std::move(l10n))
{
}

void TranscriptModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    audio_ = state_->hasAudio();
    pastel_ = state_->pastelSpeakers;
    hint_ = l10n_->transcriptHintRename();
    if (audio_)
        hint_ += QLatin1Char(' ') + l10n_->transcriptHintSeek();
    if (state_->meeting) {
        // Read in place: a copy of a long transcript (with its words' timings) costs more than the rows.
        const Json& segments = meeting_record::segments(*state_->meeting);
        static const Json noTranslation = Json::object();
        const Json& translation = state_->translation ? *state_->translation : noTranslation;
        const std::set<int> marked = state_->markedSegments();
        rows_.reserve(segments.size());
        QHash<QString, QColor> colours;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Json& segment = segments[i];
            Row row;
            row.label = mr::text(segment, "speaker");
            row.name = detail_rules::displayName(*state_->meeting, row.label);
            auto colour = colours.find(row.label);
            if (colour == colours.end())
                colour = colours.insert(row.label, detail_rules::speakerColor(row.label));
            row.color = *colour;
            row.start = mr::segmentStart(segment);
            row.time = transcript_rules::startLabel(row.start);
            row.text = mr::segmentText(segment, i, translation);
            row.marked = marked.count(int(i)) > 0;
            rows_.push_back(std::move(row));
        }
    }
    focusShown_ = state_->focusSegment;
    playingShown_ = state_->playingSegment;
    endResetModel();
}

void TranscriptModel::refreshHighlight()
{
    const auto touch = [this](std::optional<int> segment) {
        if (segment && *segment >= 0 && *segment < int(rows_.size()))
            emit dataChanged(index(*segment + 1), index(*segment + 1), {HighlightRole});
    };
    if (focusShown_ != state_->focusSegment) {
        touch(focusShown_);
        focusShown_ = state_->focusSegment;
        touch(focusShown_);
    }
    if (playingShown_ != state_->playingSegment) {
        touch(playingShown_);
        playingShown_ = state_->playingSegment;
        touch(playingShown_);
    }
}

bool TranscriptModel::highlighted(int segment) const
{
    return focusShown_ == segment || playingShown_ == segment;
}

int TranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size()) + 1;
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.row() == 0) {
        if (role == KindRole)
            return QStringLiteral("hint");
        if (role == Qt::DisplayRole)
            return hint_;
        return {};
    }
    const int segment = index.row() - 1;
    if (segment >= int(rows_.size()))
        return {};
    const Row& row = rows_[std::size_t(segment)];
    switch (role) {
    case KindRole: return QStringLiteral("segment");
    case Qt::DisplayRole: return row.text;
    case NameRole: return row.name;
    case LabelRole: return row.label;
    case ColorRole: return row.color;
    case TimeRole: return row.time;
    case StartRole: return row.start;
    case MarkedRole: return row.marked;
    case HighlightRole: return highlighted(segment);
    case PastelRole: return pastel_;
    case AudioRole: return audio_;
    case SegmentRole: return segment;
    default: return {};
    }
}

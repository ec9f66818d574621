#pragma once

#include "app/common/load_order.h"
#include "platform/json.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QColor>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QLabel;
class QVBoxLayout;

namespace toolkit {
class ChipFlow;
class Page;
}

// The chips of the participants row, as rows of a model: one per speaker of the transcript, named or not, then
// one per further participant (added by hand, or tied to a label the transcript no longer has). Each shows an
// icon in the speaker's colour, the name (or the label in italics), and a small trailing mark (amber "?" for a
// name given by voice, a pencil otherwise, none for a person).
class ParticipantChipModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class Lead
    {
        Voice,
        Person,
    };
    enum class Trail
    {
        None,
        Edit,
        Question,
    };
    struct Chip
    {
        QString text;
        Lead lead = Lead::Voice;
        QColor leadColor;
        Trail trail = Trail::None;
        bool unnamed = false;
        // A speaker's chip: its label. A person's chip: the participant's place in the meeting's list and the
        // person's id.
        QString label;
        int participant = -1;
        QString personId;

        bool isSpeaker() const { return participant < 0; }
        bool operator==(const Chip&) const = default;
    };
    enum Role
    {
        // "speakerChip" or "personChip".
        KindRole = Qt::UserRole + 1,
        LabelRole,
        ParticipantRole,
        PersonIdRole,
        LeadRole,
        LeadColorRole,
        TrailRole,
        UnnamedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Shows these chips. The same speakers and people keep their rows (and the keyboard's place among them);
    // other ones replace all rows.
    void setChips(std::vector<Chip> chips);
    const Chip& chip(int row) const { return chips_[std::size_t(row)]; }

private:
    std::vector<Chip> chips_;
};

// The "Participants" block of a meeting's minutes: the chips, painted in one flow that wraps onto as many lines
// as they take, and a button to add someone who did not speak. Naming and confirming a speaker stay with the
// meeting's page: the row calls back into it. The row loads the meeting's participants itself.
class ParticipantsRow final : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        // The name given to a label, or none.
        std::function<std::optional<QString>(const QString& label)> nameFor;
        std::function<QColor(const QString& label)> colorFor;
        // Lets the user name the label (the page's picker and save).
        std::function<QCoro::Task<>(const QString& label)> onRename;
        // The labels whose names were given by voice and wait to be confirmed; asked once for all the chips.
        std::function<QSet<QString>()> autoLabels;
        std::function<QCoro::Task<>(const QString& label)> onConfirm;
        // Makes a person's page (id, name) for the row to push; no page without it.
        std::function<toolkit::Page*(const QString& personId, const std::optional<QString>& name)> personPage;
    };

    ParticipantsRow(QString meetingId, QStringList speakers, Callbacks callbacks,
                    std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);
    ~ParticipantsRow() override;

    // The chips a row shows for these speakers and participants (none loaded yet: the speakers alone), in
    // order; `personColor` leads the chip of a person who did not speak.
    static std::vector<ParticipantChipModel::Chip> chipsFor(const QStringList& speakers,
                                                            const std::optional<std::vector<Json>>& participants,
                                                            const Callbacks& callbacks, const QColor& personColor);

    const QString meetingId;
    QStringList speakers() const { return speakers_; }
    // None until the first load answered; a failed load keeps what was there.
    const std::optional<std::vector<Json>>& participants() const { return participants_; }
    toolkit::ChipFlow* chipFlow() const { return flow_; }
    ParticipantChipModel* chips() const { return model_; }

    // The transcript's labels or their names changed: the chips are drawn again.
    void setSpeakers(QStringList speakers);
    void redraw();
    // Fetches the participants again; failures are ignored.
    QCoro::Task<> reload();

    // ---- what the chips and the button start ----
    QCoro::Task<> tapSpeaker(QString label);
    QCoro::Task<> tapPerson(int participant);
    QCoro::Task<> add();
    // Takes the person out of the meeting and reloads; someone already gone counts as removed, any other
    // refusal shows its message.
    QCoro::Task<> remove(QString personId);

signals:
    // Shown after the row changed size or content, so that a scrolling parent can lay out again.
    void redrawn();

private:
    // A change of the participants sent to the backend: one it refuses shows its reason, one it takes loads the
    // row again; not reaching the backend fails the caller.
    QCoro::Task<> change(QCoro::Task<> sent);
    QCoro::Task<> confirmSheet(QString label, QString name);
    QCoro::Task<> speakerSheet(QString label, Json participant);
    QCoro::Task<> personSheet(Json participant);
    void openPersonPage(const Json& person);

    QStringList speakers_;
    Callbacks callbacks_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::optional<std::vector<Json>> participants_;
    LoadOrder loads_;
    bool mounted_ = true;
    QLabel* hint_;
    ParticipantChipModel* model_;
    toolkit::ChipFlow* flow_;
};

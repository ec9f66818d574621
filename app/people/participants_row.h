#pragma once

#include "platform/json.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QColor>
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
class FlowLayout;
class Page;
}

// The "Participants" block of a meeting's minutes: one chip per speaker of the transcript, named or not, one
// per further participant (added by hand, or tied to a label the transcript no longer has), and a button to
// add someone who did not speak. Naming and confirming a speaker stay with the meeting's page: the row calls
// back into it. The row loads the meeting's participants itself.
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
        // The label's name was given by voice and waits to be confirmed.
        std::function<bool(const QString& label)> isAuto;
        std::function<QCoro::Task<>(const QString& label)> onConfirm;
        // Makes a person's page (id, name) for the row to push; no page without it.
        std::function<toolkit::Page*(const QString& personId, const std::optional<QString>& name)> personPage;
    };

    ParticipantsRow(QString meetingId, QStringList speakers, Callbacks callbacks,
                    std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);
    ~ParticipantsRow() override;

    const QString meetingId;
    QStringList speakers() const { return speakers_; }
    // None until the first load answered; a failed load keeps what was there.
    const std::optional<std::vector<Json>>& participants() const { return participants_; }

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
    QCoro::Task<> confirmSheet(QString label, QString name);
    QCoro::Task<> speakerSheet(QString label, Json participant);
    QCoro::Task<> personSheet(Json participant);
    void openPersonPage(const Json& person);

    QStringList speakers_;
    Callbacks callbacks_;
    std::shared_ptr<const AppLocalizations> l10n_;
    std::optional<std::vector<Json>> participants_;
    quint64 loadsSent_ = 0;
    quint64 loadShown_ = 0;
    bool mounted_ = true;
    QLabel* hint_;
    QWidget* chips_;
    toolkit::FlowLayout* flow_;
};

// One chip of the row: an icon in the speaker's colour, the name (or the label in italics), and a small
// trailing mark (amber "?" for a name given by voice, a pencil otherwise, none for a person).
class ParticipantChip final : public QAbstractButton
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
    ParticipantChip(const QString& text, Lead lead, QColor leadColor, Trail trail, bool unnamed,
                    QWidget* parent = nullptr);

    Trail trail() const { return trail_; }
    bool unnamed() const { return unnamed_; }
    Lead lead() const { return lead_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lead lead_;
    QColor leadColor_;
    Trail trail_;
    bool unnamed_;
};

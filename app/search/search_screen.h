#pragma once

#include "platform/json.h"
#include "toolkit/navigator.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;

namespace toolkit {
class ProgressRing;
}

class SearchHitModel;

// The search over every meeting of the account (titles, minutes, transcripts). The user types into the field
// in the app bar; a pause in typing asks the backend, and the hits are listed with a snippet and where each
// was found. A click opens the meeting's detail over the search, which keeps its results.
class SearchScreen final : public toolkit::Page
{
    Q_OBJECT
public:
    using MakeDetail = std::function<toolkit::Page*(const QString& meetingId)>;

    SearchScreen(std::shared_ptr<const AppLocalizations> l10n, MakeDetail makeDetail, QWidget* parent = nullptr);

    // Every change of the field: one search of this text after the debounce interval (intervals()), unless
    // the text changes again before.
    void onChanged(const QString& text);
    // One search for the text; also what submitting the field does. Texts shorter than two characters once
    // trimmed send nothing and bring back the start text. An answer counts only while the field still reads
    // exactly this text.
    QCoro::Task<> run(QString text);

    QLineEdit* field() const { return field_; }
    QListView* list() const { return list_; }
    // The hits of the last search that counted; none before any search and after the text became too short.
    const std::optional<std::vector<Json>>& results() const { return results_; }
    bool busy() const { return busy_; }
    // What the body shows instead of a list (start text, nothing found for the text of the search that found
    // nothing), or the empty text while hits show.
    QString bodyText() const;

private:
    void redraw();

    std::shared_ptr<const AppLocalizations> l10n_;
    MakeDetail makeDetail_;
    QLineEdit* field_;
    toolkit::ProgressRing* ring_;
    QStackedWidget* body_;
    QLabel* message_;
    QListView* list_;
    SearchHitModel* model_;
    QTimer* debounce_;
    QString scheduled_;
    std::optional<std::vector<Json>> results_;
    // The text the hits shown were found for, as searched: the field may read another since.
    QString resultsFor_;
    bool busy_ = false;
    int runs_ = 0;
};

namespace search_screen {

// The line under a hit's snippet: its date ("d MMM yyyy" in the catalogue's locale) when it has one, then
// where it was found ("in the transcript, said by …" or "in …" of the minutes), joined by "  ·  ".
QString metaLine(const Json& hit, const AppLocalizations& l10n);

} // namespace search_screen

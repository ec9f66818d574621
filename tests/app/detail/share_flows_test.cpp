/*
 * Drives the share flows of a meeting's page end to end. Most tests open the page of m1, choose
 * one of the ways to share, and work the sheets by their object names. They then check what the
 * fake share service was handed, what the backend was asked and what message was shown. The flows
 * run on the event loop, so a test waits for an outcome before reading it, and sets up a special
 * backend answer before the step that asks for it. The last suite does without a page and calls
 * the page's state directly.
 */
#include "tests/app/detail/share_fixture.h"

#include "app/detail/collect_emails_sheet.h"
#include "app/detail/minutes_tab.h"
#include "app/detail/share_sheets.h"
#include "toolkit/chip_flow.h"
#include "toolkit/chip_strip.h"
#include "toolkit/sheet_list.h"
#include "toolkit/sheet_row.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

using namespace sharetest;

namespace {

// What a poppler tool makes of the file: its output, or none when it refused the file.
std::optional<QString> poppler(const char* tool, const QString& file)
{
    // A tool that is not installed fails to start, waitForFinished then returns false, and the
    // result is none, just as for a file the tool refused. A failing check may therefore mean that
    // poppler is missing on the machine.
    QProcess p;
    QStringList arguments{file};
    // Without the dash pdftotext writes a .txt file beside the input and leaves standard output
    // empty. The name is wrapped in a QByteArray because comparing two char pointers would compare
    // addresses, not letters.
    if (QByteArray(tool) == "pdftotext")
        arguments << QStringLiteral("-"); // the text on standard output
    p.start(QString::fromLatin1(tool), arguments);
    // The exit code means something only after a normal exit, so the crash check comes before it.
    if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A real click on the button of a participant's row in the e-mail sheet.
bool clickEmailButton(CollectEmailsSheet* sheet, int row)
{
    // The rectangle is taken in the coordinates of the list's viewport, which is also where the
    // click is sent. A button that is partly scrolled out, or has a null rectangle, gives false,
    // so the caller's assertion stops the test instead of a click landing on nothing.
    toolkit::SheetList* list = sheet->participantList();
    const QRect button = sheet->buttonRect(row);
    if (!list->viewport()->rect().contains(button))
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    return true;
}

// The titles come in the order of the object tree, not by position on screen. They match what the
// user sees as long as the rows are created from top to bottom.
QStringList rowTitles(QWidget* sheet)
{
    QStringList titles;
    for (auto* row : sheet->findChildren<toolkit::SheetRow*>())
        titles << row->text();
    return titles;
}

} // namespace

// The names compared here are the ones chooseWay() looks up, so renaming a row breaks the other
// tests of this suite too. The order is checked in full by object name, the wording only on the
// first and last row.
TEST_F(Share, TheSheetListsTheNineWaysInOrder)
{
    open();
    page->findChild<QToolButton*>("share")->click();
    QWidget* menu = inSheet("shareMenu");
    ASSERT_TRUE(menu);
    QStringList names;
    for (auto* row : menu->findChildren<toolkit::SheetRow*>())
        names << row->objectName();
    EXPECT_EQ(names, QStringList({"whatsapp", "team", "pdf", "word", "markdown", "userLink", "redactedLink",
                                  "emailAttendees", "followupDraft"}));
    EXPECT_EQ(rowTitles(menu).first(), "Share on WhatsApp (text)");
    EXPECT_EQ(rowTitles(menu).last(), "Draft a follow-up email");
}

// Picks Maya instead of everyone, ticks two sections, and compares the whole text, so a change in
// the layout, the filter or the markup shows up here.
TEST_F(Share, MessagingTextForOnePersonWithTheChosenSections)
{
    open();
    chooseWay("whatsapp");
    QWidget* sheet = inSheet("messagingSheet");
    ASSERT_TRUE(sheet);
    auto* chips = sheet->findChild<toolkit::ChipFlow*>("personChips");
    ASSERT_TRUE(chips);
    QStringList texts, selected;
    // The chips are read from the model, since they are items of a view and not widgets that
    // findChild could return. Row 0 stands for everyone and the named speakers follow it.
    for (int row = 0; row < chips->model()->rowCount(); ++row) {
        const QModelIndex chip = chips->model()->index(row, 0);
        texts << chip.data().toString();
        if (chip.data(toolkit::ChipStrip::CheckedRole).toBool())
            selected << chip.data().toString();
    }
    EXPECT_EQ(texts, QStringList({"Everyone", "Ana Lopez", "Maya"}));
    EXPECT_EQ(selected, QStringList({"Everyone"}));
    // This index is read again after the click, which works because choosing a chip changes its
    // data and not the rows of the model.
    const QModelIndex maya = chips->model()->index(2, 0);
    QTest::mouseClick(chips->viewport(), Qt::LeftButton, {}, chips->visualRect(maya).center());
    EXPECT_TRUE(maya.data(toolkit::ChipStrip::CheckedRole).toBool());
    // Choosing a person takes the mark off "Everyone": the choice is exclusive.
    EXPECT_FALSE(chips->model()->index(0, 0).data(toolkit::ChipStrip::CheckedRole).toBool());
    // A click toggles the box. Both sections appear in the text below, so they start unticked.
    sheet->findChild<QCheckBox*>("section_key_points")->click();
    sheet->findChild<QCheckBox*>("section_action_items")->click();
    sheet->findChild<QPushButton*>("shareAsText")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !shared->shared.isEmpty(); }));
    EXPECT_EQ(shared->shared.first().subject, "Weekly product sync — minutes");
    // For Maya, the key point that names her stays and "Crash reports halved." goes. Of the two
    // action items, the one owned by SPEAKER_01 stays, printed with her name, and the unassigned
    // one goes. The decision is absent because its section was not ticked. Comparing as
    // std::string lets a failure print readable text.
    EXPECT_EQ(shared->shared.first().text.toStdString(),
              "*Weekly product sync* — 4 Mar\n"
              "_For Maya_\n"
              "\n"
              "We moved the release.\n"
              "\n"
              "*Key points*\n"
              "• Maya keeps the beta list\n"
              "\n"
              "*Action items*\n"
              "• Move export next to share — _Maya_ (due Friday)\n"
              "\n"
              "_Minutes by Tessaline_");
}

// The translation is put straight into the page's state, so no translation request is needed. It
// holds just a summary, which is enough for the text made with the sections as they stand when the
// sheet opens.
TEST_F(Share, MessagingTextUsesTheTranslationOnShow)
{
    open();
    page->state()->translatedLanguage = "German";
    page->state()->translation = Json{{"summary_json", {{"summary", "Wir haben verschoben."}}}};
    chooseWay("whatsapp");
    QWidget* sheet = inSheet("messagingSheet");
    ASSERT_TRUE(sheet);
    sheet->findChild<QPushButton*>("shareAsText")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !shared->shared.isEmpty(); }));
    // The line breaks on both sides are part of the check: the translated summary must stand on a
    // line of its own.
    EXPECT_TRUE(shared->shared.first().text.contains("\nWir haben verschoben.\n"));
}

// The PDF the page fetches through the real client from the real backend is a PDF a reader opens, and holds
// the title and the sections that were ticked, not those that were not.
TEST_F(Share, ThePdfIsARealPdfWithTheTitleAndTheChosenSections)
{
    open();
    // This button under the minutes leads straight to the section picker, without the share menu
    // that chooseWay() goes through.
    auto* button = page->minutesTab()->findChild<QPushButton*>("sharePdf");
    ASSERT_TRUE(button);
    button->click();
    QWidget* picker = inSheet("sectionPicker");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->findChildren<QLabel*>().first()->text() == "What goes in the PDF?");
    EXPECT_EQ(picker->findChild<QPushButton*>("shareFormat")->text(), "Share PDF");
    // The transcript starts unticked and the decisions start ticked, so the click below takes the
    // decisions out.
    EXPECT_FALSE(picker->findChild<QCheckBox*>("section_transcript")->isChecked());
    picker->findChild<QCheckBox*>("section_decisions")->click();
    picker->findChild<QPushButton*>("shareFormat")->click();
    ASSERT_TRUE(test::spinUntil([&] { return !shared->shared.isEmpty(); }));
    // The file reaching the share service and the end of `sharing` are separate events, so each
    // gets its own wait.
    ASSERT_TRUE(test::spinUntil([&] { return !page->state()->sharing; }));

    const FakeShareService::Shared got = shared->shared.first();
    EXPECT_EQ(got.subject, "Weekly product sync — minutes");
    ASSERT_EQ(got.files.size(), 1);
    EXPECT_EQ(QFileInfo(got.files.first()).fileName(), "Weekly-product-sync-minutes.pdf");
    EXPECT_EQ(QFileInfo(got.files.first()).absolutePath(), QFileInfo(downloads.path()).absoluteFilePath());
    const Request asked = backend.requestsTo("GET", "/api/meetings/m1/pdf").last();
    // The sections go out as one comma-separated value in a fixed order. Decisions is missing
    // because it was unticked, transcript because it was not ticked.
    EXPECT_EQ(asked.queryValue("sections"), "summary,key_points,notes,action_items,follow_ups");
    // No translation is on show, so the parameter must be absent altogether, not merely empty.
    EXPECT_FALSE(asked.query.hasQueryItem("lang"));

    // The file must first be accepted as a PDF; the checks on its text follow.
    ASSERT_TRUE(poppler("pdfinfo", got.files.first())) << "pdfinfo refused the file";
    const std::optional<QString> text = poppler("pdftotext", got.files.first());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains("Weekly product sync")) << text->toStdString();
    EXPECT_TRUE(text->contains("We moved the release.")) << text->toStdString();
    EXPECT_TRUE(text->contains("Key takeaways")) << text->toStdString();
    // The meeting does have a decision, so the missing heading comes from the unticked box and not
    // from an empty section.
    EXPECT_FALSE(text->contains("Decisions")) << text->toStdString();
}

// Runs each kind of document with the picker's default sections and checks the request, the file
// name and the subject. The page stays open over the cases, so each one sets the language anew.
TEST_F(Share, DocumentsCarryTheirSectionsLanguageAndNames)
{
    struct Case
    {
        const char* way;
        const char* format;
        const char* path;
        // Two optionals, because the language on show and the one requested can differ: with
        // Japanese on show the PDF request has no language, while the Word request carries
        // "japanese" in lower case.
        std::optional<QString> translated; // the language shown, none for the minutes as spoken
        std::optional<QString> lang;       // what the request carries
        const char* sections;
        const char* fileName;
        const char* subject;
    };
    const Case cases[] = {
        // A language the PDF cannot print goes without it; Word and Markdown always carry it.
        {"pdf", "PDF", "/api/meetings/m1/pdf", QString("Japanese"), std::nullopt,
         "summary,key_points,decisions,notes,action_items,follow_ups", "Weekly-product-sync-minutes.pdf",
         "Weekly product sync — minutes"},
        {"pdf", "PDF", "/api/meetings/m1/pdf", QString("German"), QString("german"),
         "summary,key_points,decisions,notes,action_items,follow_ups", "Weekly-product-sync-minutes.pdf",
         "Weekly product sync — minutes"},
        {"word", "Word file", "/api/meetings/m1/docx", QString("Japanese"), QString("japanese"),
         "summary,key_points,decisions,notes,action_items,follow_ups", "Weekly-product-sync-minutes.docx",
         "Weekly product sync — minutes"},
        {"markdown", "Markdown", "/api/meetings/m1/md", std::nullopt, std::nullopt, "transcript",
         "Weekly-product-sync-transcript.md", "Weekly product sync — transcript"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.way) + " " + c.translated.value_or("-").toStdString());
        // The wait further down ends as soon as something has been shared, so a file left from the
        // case before would end it too early.
        shared->shared.clear();
        page->state()->translatedLanguage = c.translated;
        // An empty summary is enough here: what matters is that a translation and its language are
        // set together, or neither is.
        page->state()->translation = c.translated ? std::optional<Json>(Json{{"summary_json", Json::object()}}) : std::nullopt;
        chooseWay(c.way);
        QWidget* picker = inSheet("sectionPicker");
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->findChild<QPushButton*>("shareFormat")->text(), QString("Share ") + c.format);
        picker->findChild<QPushButton*>("shareFormat")->click();
        ASSERT_TRUE(test::spinUntil([&] { return !shared->shared.isEmpty() && !page->state()->sharing; }));
        // The first two cases ask for the same path, so the last request is the one that belongs
        // to this case.
        const Request asked = backend.requestsTo("GET", c.path).last();
        EXPECT_EQ(asked.queryValue("sections"), c.sections);
        // Telling an absent parameter from an empty one needs hasQueryItem: queryValue alone would
        // not show the difference.
        EXPECT_EQ(asked.query.hasQueryItem("lang") ? std::optional<QString>(asked.queryValue("lang")) : std::nullopt, c.lang);
        EXPECT_EQ(QFileInfo(shared->shared.first().files.value(0)).fileName(), c.fileName);
        EXPECT_EQ(shared->shared.first().subject, c.subject);
    }
    const QString docx = QFileInfo(downloads.path() + "/Weekly-product-sync-minutes.docx").absoluteFilePath();
    QFile file(docx);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A .docx file is a ZIP archive, and ZIP stores the names of its entries uncompressed. The
    // name of the main document part can thus be found in the raw bytes without unpacking them.
    EXPECT_TRUE(file.readAll().contains("word/document.xml"));
}

// The buttons under the minutes start a second document while the first is still prepared: the share button
// stays busy until both are in.
TEST_F(Share, SharingLastsUntilEveryDocumentUnderWayIsIn)
{
    // The held answer keeps the PDF under way for as long as the test needs. Without it the PDF
    // could arrive before the second document is even started.
    backend.on("GET", "/api/meetings/m1/pdf").next(Reply::raw(200, "%PDF-1.4 minutes", "application/pdf").held());
    open();
    auto* share = page->findChild<QToolButton*>("share");
    // Starts a document from a button under the minutes and returns once its picker is gone, so
    // that the next call finds its own picker on top. The assertions inside return from the
    // lambda, which therefore gives back nothing.
    const auto fromTheMinutes = [&](const char* button) {
        auto* footButton = page->minutesTab()->findChild<QPushButton*>(button);
        ASSERT_TRUE(footButton && footButton->isEnabled());
        footButton->click();
        auto* format = inSheet<QPushButton>("shareFormat");
        ASSERT_TRUE(format);
        format->click();
        ASSERT_TRUE(sheetGone());
    };
    fromTheMinutes("sharePdf");
    // The PDF request must have reached the backend before the second document starts, or the two
    // would not be sure to overlap.
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    fromTheMinutes("shareMd");
    // The Markdown file overtakes the held PDF, so the first thing shared is the document that was
    // started second.
    ASSERT_TRUE(test::spinUntil([&] { return shared->shared.size() == 1; }));
    EXPECT_TRUE(shared->shared.first().files.value(0).endsWith("-transcript.md"));
    EXPECT_TRUE(page->state()->sharing) << "the PDF is still on its way";
    EXPECT_FALSE(share->isEnabled());
    backend.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return shared->shared.size() == 2; }));
    EXPECT_TRUE(shared->shared.last().files.value(0).endsWith("-minutes.pdf"));
    EXPECT_FALSE(page->state()->sharing);
    EXPECT_TRUE(share->isEnabled());
}

// Covers the two ways to leave the picker without a document: with nothing ticked the button is
// off, and a dismissed sheet sends no request.
TEST_F(Share, ThePickerNeverGivesAnEmptyChoiceAndADismissFetchesNothing)
{
    open();
    chooseWay("word");
    QWidget* picker = inSheet("sectionPicker");
    ASSERT_TRUE(picker);
    auto* share = picker->findChild<QPushButton*>("shareFormat");
    // The click is a toggle, so boxes that are already off must be skipped or they would be turned
    // on.
    for (QCheckBox* box : picker->findChildren<QCheckBox*>())
        if (box->isChecked())
            box->click();
    EXPECT_FALSE(share->isEnabled());
    // One section is enough to turn the button on again, even one that is off by default.
    picker->findChild<QCheckBox*>("section_transcript")->click();
    EXPECT_TRUE(share->isEnabled());
    topLayer()->dismiss();
    ASSERT_TRUE(sheetGone());
    // Lets events that are already queued run first, so that a download wrongly started by the
    // dismissal would have a chance to show in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("GET", "/api/meetings/m1/docx"), 0);
    EXPECT_TRUE(shared->shared.isEmpty());
    EXPECT_FALSE(page->state()->sharing);
}

// The sign-in prompt comes before the first link of an account without a sign-in method, once per computer,
// whatever the user did in it; the links go on after it.
TEST_F(Share, LinksAskForASignInOnceAndSayHowLongTheyLast)
{
    open();
    struct Case
    {
        const char* way;
        const char* lifetime;
        Json body;
        QString confirmation;
    };
    // The dates follow from the fake clock, which stands at 5 March 2025: seven days later is 12
    // March, and thirty days later is 4 April, since March has 31 days. A link without expiry
    // sends an explicit null, not a missing key.
    const Case cases[] = {
        {"userLink", "noExpiry", {{"redact", false}, {"expires_in_days", nullptr}}, "Link never expires"},
        // 10:00 in Berlin on 5 March, plus seven days.
        {"redactedLink", "sevenDays", {{"redact", true}, {"expires_in_days", 7}}, "Link expires 12 Mar"},
        {"userLink", "thirtyDays", {{"redact", false}, {"expires_in_days", 30}}, "Link expires 4 Apr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way + std::string(" ") + c.lifetime);
        shared->shared.clear();
        // The list in window->messages is not emptied here, so messageShown() waits for the right
        // message only because the three confirmations differ. A further case with the same
        // confirmation would have to clear that list as well.
        window->layers()->snackbars().clear();
        chooseWay(c.way);
        auto* row = inSheet<QAbstractButton>(c.lifetime);
        ASSERT_TRUE(row);
        row->click();
        ASSERT_TRUE(messageShown(c.confirmation));
        EXPECT_EQ(backend.requestsTo("POST", "/api/meetings/m1/share-link").last().json(), c.body);
        ASSERT_EQ(shared->shared.size(), 1);
        EXPECT_TRUE(shared->shared.first().text.startsWith("Meeting minutes — open in Tessaline: https://tessaline.example/s/"));
        EXPECT_EQ(shared->shared.first().subject, "Weekly product sync — minutes");
        EXPECT_FALSE(page->state()->sharing);
    }
    // The fixture's sign-in hook notes the reason and answers false, as if the user had declined.
    // One reason after three links shows both that the prompt came once and that declining it did
    // not stop the links.
    EXPECT_EQ(signInReasons, QStringList({"so shared links keep working on your next phone"}));
    EXPECT_EQ(prefs->getBool("auth_prompt_shown"), true);
    // The account is looked up for the first link; the later two do not ask for it again.
    EXPECT_EQ(backend.count("GET", "/api/me"), 1);
}

// The account gets its sign-in method before the page opens. The sheet of lifetimes then proves
// that the flow went past the point where the prompt would have come.
TEST_F(Share, AnAccountWithASignInMethodIsNeverPrompted)
{
    stateful->state().accounts["u1"].profile["auth_provider"] = "email";
    open();
    chooseWay("userLink");
    auto* row = inSheet<QAbstractButton>("noExpiry");
    ASSERT_TRUE(row);
    topLayer()->dismiss();
    ASSERT_TRUE(sheetGone());
    EXPECT_TRUE(signInReasons.isEmpty());
    // The setting must be missing, not false: an account that was not prompted leaves no trace of
    // a prompt.
    EXPECT_EQ(prefs->getBool("auth_prompt_shown"), std::nullopt);
    EXPECT_EQ(backend.count("POST", "/api/meetings/m1/share-link"), 0);
}

// Ana has an address on the backend and Maya has none, so one address is enough to offer sending.
// The request body is an empty object: the page sends no list of recipients.
TEST_F(Share, EmailGoesToThoseWithAnAddress)
{
    open();
    chooseWay("emailAttendees");
    auto* sheet = inSheet<CollectEmailsSheet>("collectEmailsSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->anyEmail());
    EXPECT_EQ(sheet->findChild<QLabel*>("heading")->text(), "Email the minutes?");
    sheet->findChild<QPushButton*>("send")->click();
    ASSERT_TRUE(messageShown("Sent to ana@example.com"));
    EXPECT_EQ(backend.requestsTo("POST", "/api/meetings/m1/email").last().json(), Json::object());
}

// Without an address Send stays off; an address added in the sheet (through the people's own dialog) is
// saved, the list is loaded again and Send turns on.
TEST_F(Share, AnAddressAddedInTheSheetEnablesSend)
{
    auto* sheet = emailSheetWithoutAddresses();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("heading")->text(), "No emails on file yet");
    EXPECT_EQ(sheet->findChild<QLabel*>("body")->text(), "Add at least one address and the minutes can go out.");
    EXPECT_FALSE(sheet->findChild<QPushButton*>("send")->isEnabled());
    ASSERT_EQ(sheet->rows().size(), 2u);
    // The person's id is taken from the sheet's own row, because the path of the PATCH request
    // checked below is built from it.
    const QString maya = QString::fromStdString(sheet->rows()[1]["person"]["id"].get<std::string>());
    EXPECT_EQ(sheet->participantList()->model()->index(1, 0).data(ParticipantEmailsModel::ActionRole).toString(), "Add email");
    ASSERT_TRUE(clickEmailButton(sheet, 1));
    auto* field = inSheet<QLineEdit>("field");
    ASSERT_TRUE(field);
    EXPECT_TRUE(topLayer()->findChild<QWidget*>("emailForm"));
    // The blanks around the address are deliberate input: the request checked below must carry it
    // trimmed.
    field->setText(" maya@example.com ");
    topLayer()->findChild<QPushButton*>("save")->click();
    // The search starts from the sheet and not from the top layer, which may still be the address
    // dialog. The button is looked up on each try, so the wait does not depend on one widget
    // living on.
    ASSERT_TRUE(test::spinUntil([&] {
        auto* send = sheet->findChild<QPushButton*>("send");
        return send && send->isVisible() && send->isEnabled();
    }));
    EXPECT_EQ(backend.requestsTo("PATCH", "/api/people/" + maya).last().json(), (Json{{"email", "maya@example.com"}}));
    // One load comes from opening the sheet and at least one more from saving the address.
    EXPECT_GE(backend.count("GET", "/api/meetings/m1/participants"), 2);
    EXPECT_EQ(testbackend::people_routes::addressesOf(stateful->state(), "m1"), QStringList({"maya@example.com"}));
}

// The list loaded again after the first address, read before the second was saved, answers after the list
// loaded after the second: the sheet keeps showing both addresses.
TEST_F(Share, AListReadBeforeTheNextAddressDoesNotTakeItBack)
{
    auto* sheet = emailSheetWithoutAddresses();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows().size(), 2u);
    // The first reload's answer is what the backend listed then, held on its way.
    bool firstReload = true;
    // Installed after the sheet has opened, so the load that filled it does not count as the first
    // reload. The rows are copied when the request arrives, before Maya's address is typed, so
    // applying this answer last would wipe her address. The handler refers to locals of this test,
    // which must outlive the requests.
    backend.on("GET", "/api/meetings/m1/participants").handle([&](apitest::Request&) {
        if (!std::exchange(firstReload, false))
            return Reply::next();
        return Reply::json(200, {{"participants", sheet->rows()}}).held();
    });
    const auto addAddress = [&](int row, const QString& address) {
        ASSERT_TRUE(clickEmailButton(sheet, row));
        auto* field = inSheet<QLineEdit>("field");
        ASSERT_TRUE(field);
        field->setText(address);
        topLayer()->findChild<QPushButton*>("save")->click();
    };
    addAddress(0, "ana@example.com");
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    // The click on the second row needs the sheet itself back on top and no longer covered by a
    // closing dialog.
    ASSERT_TRUE(test::spinUntil([&] { return topLayer() && topLayer()->findChild<CollectEmailsSheet*>() == sheet
                                             && !topLayer()->isClosing(); }));
    // A list loaded anew changes every row at once; one address edited changes its own row.
    QAbstractItemModel* model = sheet->participantList()->model();
    // Created after the first address is in, so the signals it holds belong to what follows.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const auto reloaded = [&] {
        return std::any_of(changed.begin(), changed.end(), [](const QList<QVariant>& signal) {
            // The arguments are the first and last changed index. A reload spans rows 0 to 1,
            // while editing Maya's address spans 1 to 1, so the two can be told apart.
            return signal[0].toModelIndex().row() == 0 && signal[1].toModelIndex().row() == 1;
        });
    };
    addAddress(1, "maya@example.com");
    ASSERT_TRUE(test::spinUntil(reloaded));
    EXPECT_EQ(model->index(1, 0).data(ParticipantEmailsModel::EmailRole).toString(), "maya@example.com");
    // Only now does the older list arrive, after the newer one has been seen to be applied. This
    // is the order the test is about.
    backend.releaseHeld();
    // The held answer's edit puts the keys back on its row once the answer is in.
    ASSERT_TRUE(test::spinUntil([&] { return sheet->participantList()->currentIndex().row() == 0; }));
    EXPECT_EQ(model->index(0, 0).data(ParticipantEmailsModel::EmailRole).toString(), "ana@example.com");
    EXPECT_EQ(model->index(1, 0).data(ParticipantEmailsModel::EmailRole).toString(), "maya@example.com");
    EXPECT_EQ(model->index(1, 0).data(ParticipantEmailsModel::ActionRole).toString(), "Change");
    EXPECT_EQ(testbackend::people_routes::addressesOf(stateful->state(), "m1"),
              QStringList({"ana@example.com", "maya@example.com"}));
}

// A refused address says so and the row stays without one.
TEST_F(Share, ARefusedAddressSaysSo)
{
    testbackend::people_routes::giveAddress(stateful->state(), "u1", "Ana Lopez", "");
    // The pattern stands for whichever person the row belongs to, so the test need not know the
    // id.
    backend.on("PATCH", "/api/people/{pid}").next(500);
    open();
    chooseWay("emailAttendees");
    auto* sheet = inSheet<CollectEmailsSheet>("collectEmailsSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(clickEmailButton(sheet, 0));
    auto* field = inSheet<QLineEdit>("field");
    ASSERT_TRUE(field);
    field->setText("ana@example.com");
    topLayer()->findChild<QPushButton*>("save")->click();
    ASSERT_TRUE(messageShown("Could not save — try again.")) << window->messages.join(" | ").toStdString();
    // The refused address must not linger in the sheet, or Send would turn on for someone the
    // backend has no address for.
    EXPECT_FALSE(sheet->anyEmail());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("send")->isEnabled());
}

// The participants come from the named speakers, so the names are emptied in the backend's record
// before the page loads it.
TEST_F(Share, AMeetingWithoutParticipantsSaysToNameTheSpeakers)
{
    stateful->state().meetings.at("m1").record["speaker_names"] = Json::object();
    open();
    chooseWay("emailAttendees");
    auto* sheet = inSheet<CollectEmailsSheet>("collectEmailsSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QLabel*>("body")->text(), "This meeting has no participants — name the speakers first.");
    sheet->findChild<QPushButton*>("notNow")->click();
    ASSERT_TRUE(sheetGone());
    EXPECT_EQ(backend.count("POST", "/api/meetings/m1/email"), 0);
}

// The draft message must be seen first and the shared text after it. The line checked at the end
// is one of the meeting's action items, so the draft is made from this meeting.
TEST_F(Share, TheFollowUpDraftGoesToTheShareSheet)
{
    open();
    chooseWay("followupDraft");
    ASSERT_TRUE(messageShown("Drafting…"));
    ASSERT_TRUE(test::spinUntil([&] { return !shared->shared.isEmpty(); }));
    EXPECT_EQ(shared->shared.first().subject, "Follow-up: Weekly product sync");
    EXPECT_TRUE(shared->shared.first().text.contains("- Move export next to share\n"));
}

// The second team has no name and appears as "Team"; a single member gets the singular.
// 3,000,000,000 does not fit a 32-bit int and would wrap to -1,294,967,296; it must show as
// 2147483647 instead. The negative count, which would wrap to a positive one, shows as 0.
TEST_F(Share, ToATeam)
{
    backend.on("GET", "/api/teams")
        .reply(200, {{"teams",
                      {{{"id", "t1"}, {"name", "Design"}, {"member_count", 1}},
                       {{"id", "t2"}, {"member_count", 4}},
                       // Counts beyond any that can be shown show the nearest that can, never one of the other sign.
                       {{"id", "t3"}, {"name", "Everyone"}, {"member_count", 3'000'000'000LL}},
                       {{"id", "t4"}, {"name", "No one"}, {"member_count", -3'000'000'000LL}}}}});
    backend.on("POST", "/api/teams/t2/meetings").reply(200, Json::object());
    open();
    chooseWay("team");
    QWidget* sheet = inSheet("teamSheet");
    ASSERT_TRUE(sheet);
    auto* teams = sheet->findChild<PageRowList*>("teams");
    ASSERT_TRUE(teams);
    QStringList titles;
    for (const PageRow& row : teams->rows()->rows())
        titles << row.title + QLatin1Char('/') + row.subtitle;
    EXPECT_EQ(titles, QStringList({"Design/1 member", "Team/4 members", "Everyone/2147483647 members",
                                   "No one/0 members"}));
    // Row 1 is the team t2, the one for which a POST answer is set up above.
    ASSERT_TRUE(clickListRow("teams", 1));
    ASSERT_TRUE(messageShown("Shared to the team."));
    EXPECT_EQ(backend.requestsTo("POST", "/api/teams/t2/meetings").last().json(), (Json{{"meeting_id", "m1"}}));
}

// However many teams the user is in, the sheet holds one list of them, not a widget per team, and a click on a
// team far down shares to that team.
TEST_F(Share, ToOneOfThousandsOfTeams)
{
    Json teams = Json::array();
    for (int i = 0; i < 3000; ++i)
        teams.push_back({{"id", "t" + std::to_string(i)}, {"name", "Team number " + std::to_string(i)}, {"member_count", i % 9}});
    backend.on("GET", "/api/teams").reply(200, {{"teams", teams}});
    backend.on("POST", "/api/teams/t2718/meetings").reply(200, Json::object());
    open();
    chooseWay("team");
    QWidget* sheet = inSheet("teamSheet");
    ASSERT_TRUE(sheet);
    // The bound is far below the number of teams, so a sheet that built a widget per team would
    // break it at once.
    EXPECT_LT(sheet->findChildren<QWidget*>().size(), 20);
    // The list keeps the backend's order, so row 2718 is team t2718. clickListRow() keeps
    // scrolling until that row has been laid out.
    ASSERT_TRUE(clickListRow("teams", 2718));
    ASSERT_TRUE(messageShown("Shared to the team."));
    EXPECT_EQ(backend.requestsTo("POST", "/api/teams/t2718/meetings").size(), 1u);
}

// Every flow that fails says so, in its own words.
TEST_F(Share, EachFlowSaysWhenItFailed)
{
    struct Case
    {
        const char* name;
        // Sets up the failing answer for one case. It runs before the way is chosen, since some
        // flows send their request as soon as their entry is pressed.
        std::function<void(apitest::TestBackend&)> refuse;
        const char* way;
        std::function<void(Share&)> confirm; // what the user does in the flow's sheets
        QString message;
    };
    // These helpers skip the click when their sheet does not come up. The case then fails on its
    // missing message, which also prints the messages that did appear.
    const auto pickDefault = [](Share& t) {
        if (auto* b = t.inSheet<QPushButton>("shareFormat"))
            b->click();
    };
    const auto noExpiry = [](Share& t) {
        if (auto* r = t.inSheet<QAbstractButton>("noExpiry"))
            r->click();
    };
    const auto send = [](Share& t) {
        if (auto* b = t.inSheet<QPushButton>("send"))
            b->click();
    };
    const auto nothing = [](Share&) {};
    // The cases share one page and one backend, so each failing answer is queued for a single
    // request and is used up by its own case. "no team" relies on this: with the 500 before it
    // spent, the backend's own empty list answers.
    const Case cases[] = {
        {"pdf refused", [](auto& b) { b.on("GET", "/api/meetings/m1/pdf").next(409, {{"error", "Still working"}}); }, "pdf",
         pickDefault, "Could not fetch the PDF."},
        {"word gone", [](auto& b) { b.on("GET", "/api/meetings/m1/docx").next(404, {{"error", "Gone"}}); }, "word", pickDefault,
         "Could not fetch the Word file."},
        {"markdown refused", [](auto& b) { b.on("GET", "/api/meetings/m1/md").next(500); }, "markdown", pickDefault,
         "Could not fetch the transcript."},
        // An error page answered with success is no document: nothing is shared and the download's error shows.
        {"pdf an error page",
         [](auto& b) { b.on("GET", "/api/meetings/m1/pdf").next(Reply::raw(200, "<html>Bad gateway</html>", "text/html")); },
         "pdf", pickDefault, "Could not fetch the PDF."},
        {"word an error page",
         [](auto& b) { b.on("GET", "/api/meetings/m1/docx").next(Reply::raw(200, "<html>Bad gateway</html>", "text/html")); },
         "word", pickDefault, "Could not fetch the Word file."},
        {"teams fail", [](auto& b) { b.on("GET", "/api/teams").next(500); }, "team", nothing, "Could not load your teams."},
        {"no team", [](auto&) {}, "team", nothing, "Create a team first — Teams on the home screen."},
        {"team share refused",
         [](auto& b) {
             // Two answers are needed: the list must load so that there is a team to click, and
             // the sharing is then refused. The backend's own words are shown here, unlike the
             // refused PDF, whose "Still working" gives way to a fixed message.
             b.on("GET", "/api/teams").next(200, {{"teams", {{{"id", "t1"}, {"name", "Design"}}}}});
             b.on("POST", "/api/teams/t1/meetings").next(403, {{"error", "You left this team."}});
         },
         "team", [](Share& t) { t.clickListRow("teams", 0); }, "You left this team."},
        {"link refused", [](auto& b) { b.on("POST", "/api/meetings/m1/share-link").next(500); }, "userLink", noExpiry,
         "Could not create the link — try again."},
        // An answer without an address is no link: a message that opens nothing is not passed on.
        {"link without an address",
         [](auto& b) { b.on("POST", "/api/meetings/m1/share-link").next(200, {{"redact", false}, {"expires_at", nullptr}}); },
         "userLink", noExpiry, "Could not create the link — try again."},
        {"participants fail", [](auto& b) { b.on("GET", "/api/meetings/m1/participants").next(500); }, "emailAttendees",
         nothing, "Could not load participants."},
        {"e-mail refused", [](auto& b) { b.on("POST", "/api/meetings/m1/email").next(502); }, "emailAttendees", send,
         "Could not send — try again."},
        {"draft fails", [](auto& b) { b.on("POST", "/api/meetings/m1/followup").next(500); }, "followupDraft", nothing,
         "Could not draft right now — try again."},
    };
    // With a sign-in method on the account, the link cases go straight to the choice of lifetime.
    stateful->state().accounts["u1"].profile["auth_provider"] = "email";
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->layers()->snackbars().clear();
        // Some cases expect the same message, such as the two for the PDF, so one left from an
        // earlier case would pass for the new one.
        window->messages.clear();
        c.refuse(backend);
        chooseWay(c.way);
        c.confirm(*this);
        EXPECT_TRUE(messageShown(c.message)) << window->messages.join(" | ").toStdString();
        ASSERT_TRUE(sheetGone());
        // The share button is off while `sharing` is on, and chooseWay() insists on an enabled
        // button, so the next case must not start before this one has ended.
        ASSERT_TRUE(test::spinUntil([&] { return !page->state()->sharing; }));
    }
    EXPECT_TRUE(shared->shared.isEmpty());
}

namespace {

// What a meeting's state prepares for sharing, without a page: the document or the link is fetched with
// `sharing` on, and `sharing` is off again when it arrived or failed.
class SharingState : public apitest::ApiTest
{
protected:
    // No stateful backend is set up here: requests get the answers that the test itself lays out.
    SharingState() { signedIn(); }
};

// Follows one PDF that arrives, one that is refused and one link, and checks `sharing` after each.
TEST_F(SharingState, SharingShowsWhileADocumentOrALinkIsPrepared)
{
    // Two answers wait on the same path: the held one leaves time to see `sharing` turned on, and
    // the error is for the second download.
    backend.on("GET", "/api/meetings/m1/pdf")
        .next(apitest::Reply::raw(200, "%PDF-1.4 minutes", "application/pdf").held())
        .next(500, {{"error", "no pdf"}});
    backend.on("POST", "/api/meetings/m1/share-link").reply(200, {{"url", "https://tessaline.example/s/abc"}});
    DetailScreenState state(QStringLiteral("m1"), std::nullopt);
    state.meeting = Json{{"id", "m1"}, {"title", "Weekly sync"}};
    // A translation on show goes into the file when its fonts can write it.
    state.translation = Json::object();
    state.translatedLanguage = QStringLiteral("German");
    // Created after the fields are set, so the counts below start with the download.
    QSignalSpy changed(&state, &DetailScreenState::changed);

    // The task is kept and not awaited yet, because awaiting it here would block until an answer
    // that the test has still to release.
    auto pdf = state.downloadForSharing(DetailScreenState::MinutesFile::Pdf, QStringLiteral("summary"));
    ASSERT_TRUE(test::spinUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(state.sharing);
    EXPECT_EQ(changed.size(), 1);
    backend.releaseHeld();
    const QString file = test::await(std::move(pdf));
    EXPECT_FALSE(state.sharing);
    // One signal for turning on and one for turning off: a listener is told of each change once.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Weekly-sync")) << file.toStdString();
    const apitest::Request asked = backend.requestsTo("GET", "/api/meetings/m1/pdf").first();
    EXPECT_EQ(asked.queryValue("lang"), "german");
    EXPECT_EQ(asked.queryValue("sections"), "summary");

    // The error reaches the caller as an exception, so the caller can choose its own message, and
    // `sharing` has to be reset on that path as well.
    EXPECT_THROW(test::await(state.downloadForSharing(DetailScreenState::MinutesFile::Pdf, QStringLiteral("summary"))),
                 ApiException);
    EXPECT_FALSE(state.sharing) << "a failure ends it too";

    const Json link = test::await(state.createShareLink(7, true));
    EXPECT_EQ(link["url"], "https://tessaline.example/s/abc");
    EXPECT_FALSE(state.sharing);
    // The arguments are the days and then the redaction, while the body carries both by name.
    EXPECT_EQ(backend.last().json(), Json({{"redact", true}, {"expires_in_days", 7}}));
}

} // namespace

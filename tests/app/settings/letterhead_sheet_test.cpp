#include "settings_fixture.h"

#include "app/settings/letterhead_sheet.h"
#include "backend/stateful_backend.h"

#include <QCryptographicHash>
#include <QLineEdit>

namespace {

using namespace settingstest;

class Letterhead : public SettingsTest
{
protected:
    LetterheadSheet* openSheet(const Json& me = kProfile)
    {
        open(me);
        click(tile("letterhead"));
        if (!test::spinUntil([&] { return findSheet() != nullptr; }))
            return nullptr;
        return findSheet();
    }
    LetterheadSheet* findSheet() const { return window->window->findChild<LetterheadSheet*>(); }

    // Types into the dialog's field (after clearing it) and presses its button.
    void answer(const QString& text, const char* button)
    {
        QLineEdit* field = inTop<QLineEdit>({});
        ASSERT_TRUE(field);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        auto* b = inTop<QPushButton>(QString::fromLatin1(button));
        ASSERT_TRUE(b);
        b->click();
    }
    QString profileText(const char* key) const
    {
        const Json& me = *screen->state()->me;
        return me.contains(key) && me[key].is_string() ? QString::fromStdString(me[key].get<std::string>()) : QString();
    }
};

TEST_F(Letterhead, CompanyNameHoldsEightyCharactersAndEmptyClearsIt)
{
    LetterheadSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameRow()->title(), en->companyName());
    EXPECT_EQ(sheet->nameRow()->subtitle(), en->companyNameSubtitle());

    click(sheet->nameRow());
    const QString typed = QString(85, QLatin1Char('N'));
    QLineEdit* field = inTop<QLineEdit>({});
    ASSERT_TRUE(field);
    QTest::keyClicks(field, typed);
    EXPECT_EQ(field->text(), QString(80, QLatin1Char('N')));
    EXPECT_EQ(inTop<QLabel>("counter")->text(), "80/80");
    inTop<QPushButton>("save")->click();
    ASSERT_TRUE(waitForPatches(1));
    EXPECT_EQ(patches().last(), QString(R"({"brand_name":"%1"})").arg(QString(80, QLatin1Char('N'))));
    EXPECT_EQ(sheet->nameRow()->title(), QString(80, QLatin1Char('N')));
    EXPECT_EQ(sheet->nameRow()->subtitle(), QString());
    // The settings tile follows at once.
    EXPECT_EQ(tile("letterhead")->subtitle(), QString(80, QLatin1Char('N')));

    // Saved empty (spaces only), it is sent as null and the row asks for a name again.
    click(sheet->nameRow());
    answer("   ", "save");
    ASSERT_TRUE(waitForPatches(2));
    EXPECT_EQ(patches().last(), R"({"brand_name":null})");
    EXPECT_EQ(sheet->nameRow()->title(), en->companyName());
    EXPECT_EQ(sheet->nameRow()->subtitle(), en->companyNameSubtitle());

    // Cancel changes nothing.
    click(sheet->nameRow());
    answer("Ignored", "cancel");
    ASSERT_TRUE(test::spinUntil([&] { return layerCount() == 1; }));
    EXPECT_EQ(patches().size(), 2);
}

TEST_F(Letterhead, ANameThatWasNotSavedSaysSoAndKeepsTheCopy)
{
    backend.on("PATCH", "/api/me").reply(500);
    LetterheadSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    click(sheet->nameRow());
    answer("Velmora Labs", "save");
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 1; }));
    EXPECT_EQ(messages().last(), "Could not save — try again.");
    EXPECT_EQ(sheet->nameRow()->title(), "Velmora Labs");
}

TEST_F(Letterhead, FooterLineSavedEmptyIsSentAsAnEmptyText)
{
    Json me = kProfile;
    me["brand_line"] = "Prepared by Ann";
    LetterheadSheet* sheet = openSheet(me);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->lineRow()->subtitle(), "Prepared by Ann");
    click(sheet->lineRow());
    EXPECT_EQ(inTop<QLineEdit>({})->text(), "Prepared by Ann");
    EXPECT_EQ(inTop<QLineEdit>({})->placeholderText(), en->brandFooterHint());
    answer("", "save");
    ASSERT_TRUE(waitForPatches(1));
    EXPECT_EQ(patches().last(), R"({"brand_line":""})");
    EXPECT_EQ(sheet->lineRow()->subtitle(), en->brandFooterHint());
}

TEST_F(Letterhead, ColourFromTheWebSiteOrCleared)
{
    backend.on("POST", "/api/me/brand-site")
        .next(200, {{"colors", {"#4F46E5", "#0EA5E9", "not-a-colour"}}})
        .next(200, {{"colors", Json::array()}})
        .next(422, {{"error", "nope"}});
    Json me = kProfile;
    me["brand_color"] = "4F46E5"; // without the "#": no colour
    LetterheadSheet* sheet = openSheet(me);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->colorRow()->title(), en->accentColor());

    // Fetched, then one chosen.
    click(sheet->colorRow());
    answer("  velmora.com ", "fetch");
    auto* choice = inTop<QAbstractButton>("color:#0EA5E9");
    ASSERT_TRUE(choice);
    EXPECT_TRUE(inTop<QAbstractButton>("color:not-a-colour")); // shown as it came, without a colour
    choice->click();
    ASSERT_TRUE(waitForPatches(1));
    EXPECT_EQ(backend.requestsTo("POST", "/api/me/brand-site").last().bodyText(), R"({"url":"velmora.com"})");
    EXPECT_EQ(patches().last(), R"({"brand_color":"#0EA5E9"})");
    EXPECT_EQ(sheet->colorRow()->title(), en->accentColorWithHex("#0EA5E9"));

    // A page without brand colours leaves the colour as it is.
    click(sheet->colorRow());
    answer("plain.example", "fetch");
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 1; }));
    EXPECT_EQ(messages().last(), "No brand colors found on that page.");
    EXPECT_EQ(profileText("brand_color"), "#0EA5E9");

    // A refusal shows the call's own text.
    click(sheet->colorRow());
    answer("nowhere.invalid", "fetch");
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(messages().last(), "nope");

    // "Clear color" asks the backend for nothing and sends null.
    click(sheet->colorRow());
    answer("velmora.com", "clear");
    ASSERT_TRUE(waitForPatches(2));
    EXPECT_EQ(patches().last(), R"({"brand_color":null})");
    EXPECT_EQ(backend.count("POST", "/api/me/brand-site"), 3);
    EXPECT_EQ(sheet->colorRow()->title(), en->accentColor());
    EXPECT_EQ(patches().size(), 2);
}

TEST_F(Letterhead, AFiveMegabyteLogoUploadsWhole)
{
    backend.on("POST", "/api/me/brand-logo").next(200, Json::object()).next(413, {{"error", "too big"}});
    backend.on("DELETE", "/api/me/brand-logo").next(200, Json::object()).next(500);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(5 * 1024 * 1024 - png.size(), '\x42'));
    const QString path = downloads.filePath("logo.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    files->answer = {path};
    LetterheadSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->logoRow()->title(), en->addALogo());
    EXPECT_FALSE(sheet->removeLogoButton()->isVisible());

    click(sheet->logoRow());
    ASSERT_TRUE(test::spinUntil([&] { return sheet->logoRow()->title() == en->logoUploaded(); }, 60'000));
    EXPECT_EQ(files->lastPatterns, "*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG");
    const Request upload = backend.requestsTo("POST", "/api/me/brand-logo").last();
    ASSERT_EQ(upload.partsNamed("logo").size(), 1);
    const auto part = upload.partsNamed("logo").first();
    EXPECT_EQ(part.size, png.size());
    EXPECT_EQ(part.fileName, "logo.png");
    EXPECT_EQ(part.contentType, "image/png");
    const QString received = downloads.filePath("received.png");
    ASSERT_TRUE(upload.savePart(part, received));
    QFile got(received);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(got.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(png, QCryptographicHash::Sha256));
    EXPECT_TRUE(sheet->removeLogoButton()->isVisible());
    EXPECT_EQ(tile("letterhead")->subtitle(), en->letterheadTileSubtitle()); // no name yet: the general line

    // With a logo stored, the row still chooses a new one; the backend refuses this one.
    const QString small = downloads.filePath("small.png");
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png.left(1000));
    }
    files->answer = {small};
    click(sheet->logoRow());
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 1; }));
    EXPECT_EQ(messages().last(), en->couldNotUploadLogo());
    EXPECT_EQ(sheet->logoRow()->title(), en->logoUploaded());

    // Removal, then a removal that fails.
    QTest::mouseClick(sheet->removeLogoButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return sheet->logoRow()->title() == en->addALogo(); }));
    (*screen->state()->me)["brand_logo"] = true;
    emit screen->state()->changed();
    QTest::mouseClick(sheet->removeLogoButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(messages().last(), "Could not remove — try again.");
    EXPECT_EQ(sheet->logoRow()->title(), en->logoUploaded());
}

TEST_F(Letterhead, TheTestBackendKeepsTheLetterhead)
{
    testbackend::StatefulBackend::Options options;
    QTemporaryDir data;
    options.dataDir = data.path();
    testbackend::StatefulBackend stateful(backend, options);
    // A device account of the stateful backend.
    api->token.reset();
    store->values.clear();
    test::await(api->init());
    const QString user = *api->userId;

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(3000, 'p'));
    const QString path = downloads.filePath("l.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    test::await(api->uploadBrandLogo(path));
    EXPECT_EQ(stateful.letterhead().logos.value(user), png);
    test::await(api->updateMe({.brandLine = "Prepared by Ann", .brandName = "Velmora", .brandColor = "#4F46E5"}));
    Json me = test::await(api->getMe());
    EXPECT_EQ(me["brand_logo"], true);
    EXPECT_EQ(me["brand_name"], "Velmora");
    EXPECT_EQ(me["brand_color"], "#4F46E5");
    EXPECT_EQ(me["brand_line"], "Prepared by Ann");
    EXPECT_EQ(test::await(api->brandSiteColors("https://www.velmora.com/about")),
              (QStringList{"#4F46E5", "#0EA5E9", "#F59E0B"}));
    EXPECT_TRUE(test::await(api->brandSiteColors("plain.example")).isEmpty());
    EXPECT_EQ(test::await(api->brandSiteColors("other.example")), test::await(api->brandSiteColors("other.example")));
    EXPECT_THROW(test::await(api->brandSiteColors("nowhere.invalid")), ApiException);

    // A file that is no image, and one over 2 MB, are refused.
    const QString text = downloads.filePath("t.png");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    EXPECT_THROW(test::await(api->uploadBrandLogo(text)), ApiException);
    png.append(QByteArray(2 * 1024 * 1024, 'p'));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    EXPECT_THROW(test::await(api->uploadBrandLogo(path)), ApiException);
    test::await(api->deleteBrandLogo());
    EXPECT_EQ(test::await(api->getMe())["brand_logo"], false);
    EXPECT_FALSE(stateful.letterhead().logos.contains(user));
}

} // namespace

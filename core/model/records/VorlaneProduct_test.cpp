// Pages against a real server: every item kind and section through save and load, narrow and
// wide texts, all-or-nothing saves (a failing insert, a client cut off halfway), copy and delete;
// and the page's own text fields (feed controls, end action, icon).
#include "core/model/records/VorlaneProduct.h"

#include "core/plugins/PluginParams.h"
#include "core/model/items/StringInfo.h"
#include "core/model/testdata/ModelDatabase.h"
#include "testsupport/servers/LoopbackListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>

using testsupport::LoopbackListener;

namespace {

// Position, height, loop count and name all follow from the depth, so items of one page differ:
// depth 3 gives x 30, y 23, h 43 and loop count 0, depth 4 gives x 40, y 24, h 44 and loop count
// 1. The failing-insert test below counts on the names being distinct.
std::unique_ptr<tDisplayItem> NewItem(const QString& filename, int depth)
{
    auto item = std::make_unique<tDisplayItem>();
    item->filename = filename;
    item->depth = depth;
    item->x = 10 * depth;
    item->y = 20 + depth;
    item->w = 300;
    item->h = 40 + depth;
    item->loopCount = depth % 3;
    item->name = QStringLiteral("item %1").arg(depth);
    return item;
}

// One item of every kind, each with the sections it can carry.
void FillPage(tVorlaneProduct& page)
{
    // The items go in with depths 1 to 9, so the item at index i has depth i + 1. The tests
    // address items by index and count nine rows, so an item added or moved here shifts those
    // checks.
    auto text = NewItem(tDisplayItem::DefaultPrefix(itText), 1);
    // The text holds characters that mean something in a quoted SQL statement or a pattern: both
    // kinds of quote, a backslash, a percent sign, an underscore and a line break.
    text->SetText("Plain \"quoted\" text: 50% off_now \\ 'single'\nsecond line");
    tTextEffects effects = DefaultTextEffects();
    effects.outlineOn = true;
    // The comma and the backslash belong to the file name and have to come back as part of it.
    effects.pictureFile = "media\\back,1.png";
    QFont font("Times New Roman");
    font.setPointSize(28);
    font.setItalic(true);
    text->SetTextFormat(font, 0x00FF00, 2, false, effects, 1);
    text->SetTextMovement({true, 1, 120, true});
    text->SetExternalSource({1, 7, 2, 0});
    text->onclick = "B12";
    text->clickEvents.SetText("$$count=$$count+1\n$$_jump[P2]");
    page.AddItem(std::move(text));

    auto wide = NewItem(tDisplayItem::DefaultPrefix(itText), 2);
    // Cyrillic, Chinese, a euro sign and an emoji together fit no single 8-bit code page, and the
    // emoji takes two UTF-16 units in a QString.
    wide->SetText(QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442 \u4e16\u754c A\u20ac \U0001F600"));
    wide->SetLocked(true);
    page.AddItem(std::move(wide));

    auto file = NewItem(tDisplayItem::DefaultPrefix(itTextFile), 3);
    file->SetMediaFileName("texts\\news.txt");
    page.AddItem(std::move(file));

    auto source = NewItem(tDisplayItem::DefaultPrefix(itTextSource), 4);
    source->filename += "$$_rss[3,1,title]";
    source->SetRSSMedia(false);
    page.AddItem(std::move(source));

    auto picture = NewItem("photos\\beach.jpg", 5);
    picture->SetCrop({1, 2, 3, 4, true});
    picture->SetCustomShape({"0,0", "10,0", "5,8"});
    picture->timeline = "fade:in:500";
    page.AddItem(std::move(picture));

    auto video = NewItem("clips\\intro.wmv", 6);
    video->SetClipNumber(2);
    video->SetClipParams("start=5");
    video->SetMediaSettings({500, 9000, true, true, 80, true, false, 300});
    page.AddItem(std::move(video));

    auto plugin = NewItem("slides.vln", 7);
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end: 4 bytes and the 8 letters of "settings" make 12.
    plugin->SetPluginParams(EncodePluginParams(QByteArray("\x00\x01\xFE\xFFsettings", 12)));
    plugin->SetPluginMode();
    page.AddItem(std::move(plugin));

    auto shape = NewItem("", 8);
    shape->SetShapeMode();
    tShapeSettings settings;
    settings.kind = tShapeSettings::RoundedRectangle;
    settings.borderOn = true;
    settings.fillColour1 = 0x102030;
    shape->SetShape(settings);
    page.AddItem(std::move(shape));

    auto flash = NewItem("movies\\menu.swf", 9);
    flash->SetRSSMedia(true);
    flash->onclick = "R";
    page.AddItem(std::move(flash));
}

void ExpectSameItems(const tVorlaneProduct& a, const tVorlaneProduct& b)
{
    // A failed ASSERT leaves only this helper, not the calling test. Here it keeps the loop from
    // asking b for an item it does not have.
    ASSERT_EQ(a.ItemCount(), b.ItemCount());
    for (int i = 0; i < a.ItemCount(); ++i) {
        const tDisplayItem& x = *a.GetItem(i);
        const tDisplayItem& y = *b.GetItem(i);
        SCOPED_TRACE(x.name.toStdString());
        // The raw fields are compared, not the values the accessors read out of them, so a
        // difference in the stored text shows even where an accessor would give the same answer.
        EXPECT_EQ(x.filename, y.filename);
        EXPECT_EQ(x.params, y.params);
        EXPECT_EQ(x.params2, y.params2);
        EXPECT_EQ(x.params3, y.params3);
        EXPECT_EQ(x.mediacrop, y.mediacrop);
        EXPECT_EQ(x.timeline, y.timeline);
        EXPECT_EQ(x.onclick, y.onclick);
        EXPECT_EQ(x.clickEvents.GetText(), y.clickEvents.GetText());
        EXPECT_EQ(x.name, y.name);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array{x.x, x.y, x.w, x.h, x.depth, x.loopCount}),
                  (std::array{y.x, y.y, y.w, y.h, y.depth, y.loopCount}));
    }
}

class ProductTest : public ModelDatabaseTest {
protected:
    // A saved page of every item kind; the session keeps the object.
    tVorlaneProduct* SavedPage()
    {
        auto* page = new tVorlaneProduct(session.get());  // registered: the session owns it
        page->title = "Welcome";
        // CopyAndDelete looks the page up again by this page id together with project 3, so the
        // two values have to stay as they are.
        page->pageId = "P1";
        page->project = 3;
        page->width = 1280;
        page->height = 720;
        page->time = 15000;
        FillPage(*page);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
        // save the page is still returned and the test goes on with it.
        EXPECT_TRUE(page->Save());
        return page;
    }
};

}  // namespace

TEST_F(ProductTest, EveryItemKindAndSectionRoundTrips)
{
    // The page is saved in one session and loaded in another, so what is compared has been through
    // the database.
    tVorlaneProduct* page = SavedPage();
    ASSERT_GT(page->id, 0);
    EXPECT_FALSE(page->isNew);
    EXPECT_EQ(page->iconid, 5) << "the front-most item with a file name is the Flash movie";

    auto other = NewSession();
    tVorlaneProduct* loaded = other->LoadProduct(page->id);
    ASSERT_NE(loaded, nullptr);
    ExpectSameItems(*page, *loaded);

    // The accessors read back what was set.
    EXPECT_EQ(loaded->GetItem(0)->GetText(), "Plain \"quoted\" text: 50% off_now \\ 'single'\nsecond line");
    EXPECT_EQ(loaded->GetItem(0)->GetTextMovement(), (tTextMovement{true, 1, 120, true}));
    EXPECT_EQ(loaded->GetItem(0)->GetClickAction(), 1);
    EXPECT_EQ(loaded->GetItem(1)->GetText(),
              QString::fromUtf8("\u041f\u0440\u0438\u0432\u0435\u0442 \u4e16\u754c A\u20ac \U0001F600"));
    // A text stored wide carries the two characters 0xFF and 0xFE directly after the prefix, the
    // bytes of a UTF-16 little-endian byte order mark, each as a character of its own.
    EXPECT_EQ(loaded->GetItem(1)->filename.mid(tDisplayItem::DefaultPrefix(itText).size(), 2),
              QString() + QChar(0xFF) + QChar(0xFE));
    EXPECT_TRUE(loaded->GetItem(1)->IsLocked());
    EXPECT_EQ(loaded->GetItem(2)->GetMediaFileName(), "texts\\news.txt");
    EXPECT_EQ(loaded->GetItem(4)->GetCrop(), (tCrop{1, 2, 3, 4, true}));
    EXPECT_EQ(loaded->GetItem(5)->GetClipNumber(), 2);
    EXPECT_EQ(loaded->GetItem(5)->GetMediaSettings(), (tMediaSettings{500, 9000, true, true, 80, true, false, 300}));
    EXPECT_EQ(DecodePluginParams(loaded->GetItem(6)->GetPluginParams()), QByteArray("\x00\x01\xFE\xFFsettings", 12));
    // No mode was set on the loaded objects, so the kinds 6 and 8 have to follow from the stored
    // fields.
    EXPECT_EQ(loaded->GetItem(6)->GetMediaKind(), 6);
    EXPECT_EQ(loaded->GetItem(7)->GetMediaKind(), 8);
    EXPECT_TRUE(loaded->GetItem(8)->IsRSSMedia());
    EXPECT_EQ(loaded->title, "Welcome");
    EXPECT_EQ(loaded->pageId, "P1");
    EXPECT_EQ(loaded->time, 15000);
}

TEST_F(ProductTest, SavingAgainReplacesTheItemsAndAnEmptyPageClearsThem)
{
    tVorlaneProduct* page = SavedPage();
    const int id = page->id;
    // Once the first item is gone, index 0 holds the item of depth 2, whose x was 20.
    page->DeleteItem(0);
    page->GetItem(0)->x = 999;
    page->title = "Changed";
    ASSERT_TRUE(page->Save());
    // The first save cleared isNew, so this one has to update the row in place: the id stays and
    // there is still a single row.
    EXPECT_EQ(page->id, id);
    EXPECT_EQ(Column("select count(*) from products").value(0), "1");
    // The lowest depth comes first. An old row left behind would have depth 1 and x 10 and would
    // be returned here instead of 999.
    EXPECT_EQ(Column(QStringLiteral("select x from dispitem where prodid=%1 order by depth").arg(id)).value(0), "999");

    page->ClearItems();
    ASSERT_TRUE(page->Save());
    EXPECT_EQ(Column(QStringLiteral("select count(*) from dispitem where prodid=%1").arg(id)).value(0), "0");
    EXPECT_EQ(Column(QStringLiteral("select title from products where id=%1").arg(id)).value(0), "Changed");
}

TEST_F(ProductTest, AFailingItemInsertLeavesTheStoredPageAsItWas)
{
    tVorlaneProduct* page = SavedPage();
    // One text per item with file name and x, so a lost row shows as well as a moved item.
    const QStringList before = Column(QStringLiteral("select filename||'|'||x from dispitem where prodid=%1").arg(page->id));
    // Two items of one name cannot both be stored: the second insert fails.
    ASSERT_TRUE(Exec("create unique index one_name on dispitem(name)"));

    // The second round passes false for useTransaction although the test has opened no
    // transaction, so there the savepoint of the save itself has to undo the changes.
    for (bool own : {true, false}) {
        page->title = "Not stored";
        page->GetItem(0)->x = 4242;
        // This is the name of the item at index 0, so the two rows collide whichever of them is
        // written first.
        page->GetItem(3)->name = "item 1";
        EXPECT_FALSE(page->Save(true, own));
        EXPECT_EQ(Column(QStringLiteral("select title from products where id=%1").arg(page->id)).value(0), "Welcome");
        EXPECT_EQ(Column(QStringLiteral("select filename||'|'||x from dispitem where prodid=%1").arg(page->id)), before);
        page->GetItem(3)->name = "item 4";
    }

    // A new page whose items fail is not stored at all and stays new.
    tVorlaneProduct fresh(nullptr);
    auto* newPage = new tVorlaneProduct(session.get());  // registered: the session owns it
    newPage->title = "Fresh";
    newPage->AddItem(NewItem("a.png", 1));
    newPage->AddItem(NewItem("b.png", 2));
    // The index covers the whole table, so "item 1" clashes with the row of the stored page as
    // well as within this page.
    newPage->GetItem(1)->name = newPage->GetItem(0)->name;
    EXPECT_FALSE(newPage->Save());
    // Item rows carry their page's id, so the page row is written before they can fail. Its insert
    // has to be undone in the database, and the id and the new flag in the object.
    EXPECT_TRUE(newPage->isNew);
    EXPECT_EQ(newPage->id, 0);
    EXPECT_EQ(Column("select count(*) from products").value(0), "1");
    EXPECT_FALSE(fresh.Save()) << "no session";
}

// A forwarder between the model and the server that cuts its first connection (to the server it
// looks like a killed client) just before the given item insert reaches the server. Later
// connections are refused, or forwarded in full to let the client reconnect.
class CuttingProxy {
public:
    // The handler takes its settings by value because it runs after the constructor has returned,
    // when references to the parameters would dangle. The index counts connections from 0.
    CuttingProxy(quint16 serverPort, int cutAtInsert, bool allowReconnect)
        : listener_([serverPort, cutAtInsert, allowReconnect, this](int fd, int index) {
              if (index > 0 && !allowReconnect)
                  return;
              int up = ::socket(AF_INET, SOCK_STREAM, 0);
              sockaddr_in addr{};
              addr.sin_family = AF_INET;
              addr.sin_port = htons(serverPort);
              addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
              if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                  ::close(up);
                  return;
              }
              // Keeps what the client has sent on this connection, since a read may end in the
              // middle of a statement. A search of the newest piece alone could miss an insert
              // split over two reads.
              QByteArray seen;
              pollfd fds[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
              char buffer[65536];
              // Five seconds without traffic from either side, or an error of poll, end the
              // forwarding.
              while (::poll(fds, 2, 5000) > 0) {
                  // Any event counts, a hang-up included: the read then returns 0 or an error and
                  // the loop ends.
                  if (fds[0].revents) {
                      const ssize_t n = ::read(fd, buffer, sizeof buffer);
                      if (n <= 0)
                          break;
                      seen.append(buffer, n);
                      // Tested before the piece is passed on: with cutAtInsert 5, the read that
                      // brings the fifth insert is held back, while whatever was forwarded earlier
                      // has already reached the server. Connections after the first are not
                      // counted.
                      if (index == 0 && seen.count("insert into dispitem") >= cutAtInsert) {
                          // Set before either connection is closed, so a client that has noticed
                          // the loss finds Cut() true.
                          cut_ = true;
                          break;
                      }
                      LoopbackListener::WriteAll(up, QByteArray(buffer, n));
                  }
                  if (fds[1].revents) {
                      const ssize_t n = ::read(up, buffer, sizeof buffer);
                      if (n <= 0)
                          break;
                      LoopbackListener::WriteAll(fd, QByteArray(buffer, n));
                  }
              }
              ::close(up);
          })
    {
    }
    quint16 Port() const { return listener_.Port(); }
    // Lets a test tell a save that failed through the cut from one that failed for another reason.
    bool Cut() const { return cut_; }

private:
    // Atomic because the handler sets it while the test's thread is waiting in Save. Declared
    // before listener_, so it exists before the first connection comes in and is destroyed after
    // the listener.
    std::atomic<bool> cut_{false};
    LoopbackListener listener_;
};

TEST_F(ProductTest, AClientCutOffInTheMiddleOfASaveLeavesThePageAsItWas)
{
    tVorlaneProduct* page = SavedPage();
    const int id = page->id;
    const QStringList rowBefore = Column(QStringLiteral("select * from products where id=%1").arg(id));
    const QStringList itemsBefore =
        Column(QStringLiteral("select filename||params||params2||x||name from dispitem where prodid=%1").arg(id));

    // With a reconnect at hand, the rest of the save must not go on outside the lost transaction.
    for (bool allowReconnect : {false, true}) {
        SCOPED_TRACE(allowReconnect);
        // The cut falls on the fifth of nine item inserts. The proxy is declared before the
        // session, so the session is destroyed first and its link does not outlive the proxy.
        CuttingProxy proxy(server.Port(), 5, allowReconnect);
        // The default port is shared by all sessions, so the next one opened connects through the
        // proxy.
        tSQLSession::SetDefaultPort(proxy.Port());
        auto cutSession = NewSession();
        tVorlaneProduct* copy = cutSession->LoadProduct(id);
        ASSERT_NE(copy, nullptr);
        copy->title = "Half saved";
        // Each x moves by 1000, so even one new row that stayed in the table would differ from
        // itemsBefore.
        for (int i = 0; i < copy->ItemCount(); ++i)
            copy->GetItem(i)->x += 1000;
        EXPECT_FALSE(copy->Save());
        EXPECT_TRUE(proxy.Cut());
        // From here on new sessions go straight to the server again.
        tSQLSession::SetDefaultPort(server.Port());

        EXPECT_EQ(Column(QStringLiteral("select * from products where id=%1").arg(id)), rowBefore);
        EXPECT_EQ(
            Column(QStringLiteral("select filename||params||params2||x||name from dispitem where prodid=%1").arg(id)),
            itemsBefore);
        if (allowReconnect) {
            copy->title = "Saved after all";
            EXPECT_TRUE(copy->Save()) << "the next save runs on the new link";
            EXPECT_EQ(Column(QStringLiteral("select title from products where id=%1").arg(id)).value(0),
                      "Saved after all");
        }
    }
}

TEST_F(ProductTest, CopyAndDelete)
{
    tVorlaneProduct* page = SavedPage();
    // These values are set after the page was saved and exist only in memory, so CopyTo has to
    // take them from the object and not from the stored row.
    page->feedControls.Clear();
    AddFeedControlEntry(page->feedControls, "3=2-10");
    page->guides.Add(100, 1);
    page->entryEvents.SetText("$$a=1");
    page->masks[4] = 0x1234;

    tVorlaneProduct* copy = page->CopyTo();
    EXPECT_EQ(copy->id, page->id) << "the copy keeps the id and the new flag";
    EXPECT_FALSE(copy->isNew);
    EXPECT_FALSE(copy->editdate.isValid());
    EXPECT_FALSE(copy->creationdate.isValid());
    EXPECT_EQ(FeedControlsToText(copy->feedControls), "3=2-10");
    EXPECT_EQ(copy->guides.SaveToText(), page->guides.SaveToText());
    EXPECT_EQ(copy->entryEvents.GetText(), "$$a=1");
    EXPECT_EQ(copy->masks, page->masks);
    ExpectSameItems(*page, *copy);
    EXPECT_NE(copy->GetItem(0), page->GetItem(0)) << "items are cloned";

    // With the original's id and isNew false, Save would overwrite the original's row. The new
    // flag makes it insert a row and take an id of its own.
    copy->isNew = true;
    copy->pageId = "P2";
    ASSERT_TRUE(copy->Save());
    EXPECT_NE(copy->id, page->id);
    auto other = NewSession();
    tVorlaneProduct* loaded = other->LoadProduct(copy->id);
    ASSERT_NE(loaded, nullptr);
    ExpectSameItems(*page, *loaded);
    EXPECT_EQ(loaded->masks[4], 0x1234);
    EXPECT_EQ(FeedControlsToText(loaded->feedControls), "3=2-10");

    ASSERT_TRUE(page->Delete());
    EXPECT_EQ(Column(QStringLiteral("select count(*) from dispitem where prodid=%1").arg(page->id)).value(0), "0");
    // The page left is the copy, whose items hang on its own id and are not touched by deleting
    // the original.
    EXPECT_EQ(Column("select count(*) from products").value(0), "1");
    EXPECT_EQ(other->LoadProductByKey("P1", 3), nullptr);
    EXPECT_NE(other->LoadProductByKey("P2", 3), nullptr);
    EXPECT_EQ(other->LoadProductByKey("P2", 4), nullptr) << "only within its project";

    // A delete that fails halfway keeps both.
    // A row that refers to the page makes its row's delete fail after its items went.
    ASSERT_TRUE(Exec("PRAGMA foreign_keys=ON"));
    ASSERT_TRUE(Exec("create table pins (page INTEGER references products(id))"));
    ASSERT_TRUE(Exec(QStringLiteral("insert into pins values (%1)").arg(copy->id)));
    EXPECT_FALSE(copy->Delete());
    EXPECT_EQ(Column(QStringLiteral("select count(*) from dispitem where prodid=%1").arg(copy->id)).value(0), "9");
}

TEST_F(ProductTest, StoredValuesAreReadByTheirRules)
{
    // The row is written by plain SQL and not by Save, so it can hold forms that loading has to
    // cope with, such as a date of zeros or a text that is no date.
    ASSERT_TRUE(Exec("insert into products(title,info,background,width,height,transin,transtime,time,bar,signedoff,"
                     "signoffdate,signoffby,project,editdate,creationDate,demo5,demo6,demo9) values "
                     "('t','i','colour:255',800,600,2,0,-1,'K1',2,'0000-00-00 00:00:00','me',4,"
                     "'2009-05-06 13:45:30','bad',18446744073709551615,-1,5)"));
    const int id = Column("select max(id) from products").value(0).toInt();
    tVorlaneProduct* page = session->LoadProduct(id);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->signoffdate.isValid()) << "a date of zeros stays unset";
    EXPECT_EQ(page->editdate, QDateTime(QDate(2009, 5, 6), QTime(13, 45, 30)));
    EXPECT_FALSE(page->creationdate.isValid()) << "a text that is not 19 characters is not read";
    // The row holds 0, which loading raises to 1.
    EXPECT_EQ(page->transtime, 1);
    EXPECT_EQ(page->time, -1);
    // Column demo5 holds 2^64 - 1, whose 64 bits are all ones, which is -1 in a signed qint64. The
    // index is one below the column's number: demo5 is masks[4] and demo9 is masks[8].
    EXPECT_EQ(page->masks[4], -1);
    EXPECT_EQ(page->masks[5], -1);
    EXPECT_EQ(page->masks[8], 5);
    EXPECT_EQ(page->masks[0], -1) << "schema default";
    EXPECT_EQ(page->masks[9], 0);
    // "colour:255" stands for a colour, so there is no background file to return.
    EXPECT_EQ(page->GetBackgroundFile(), "");
    EXPECT_EQ(page->signedoff, 2);

    // The id is 0 and matches no row. The result true does not mean that a row was found; isNew
    // tells that. The time 5000 and the end action "0" come from this call, since the fields start
    // as 0 and empty.
    auto* missing = new tVorlaneProduct(session.get());  // registered: the session owns it
    EXPECT_TRUE(missing->QueryPageRow(false, QString())) << "no row by id: a new page with defaults";
    EXPECT_TRUE(missing->isNew);
    EXPECT_EQ(missing->time, 5000);
    EXPECT_EQ(missing->ontimeout, "0");
}

TEST_F(ProductTest, ProductListLoadsAndNamesUniquePageIds)
{
    // The list is indexed below in the order of these saves: "abc" is 0, "abc_1" is 1 and "other"
    // is 2.
    for (const char* key : {"abc", "abc_1", "other"}) {
        auto* page = new tVorlaneProduct(session.get());  // registered: the session owns it
        page->pageId = key;
        page->project = 7;
        page->AddItem(NewItem("a.png", 1));
        // Comparing the bare pointers would compare addresses; QByteArray compares the text.
        if (QByteArray(key) == "other") {
            // Depth 3 goes in before depth 2, so the order checked below has to come from the
            // depths and not from the order of adding.
            page->AddItem(NewItem("c.png", 3));
            page->AddItem(NewItem("b.png", 2));
        }
        ASSERT_TRUE(page->Save());
    }
    // This page must stay out of the list of project 7 and still block its id there: "abc_1" is
    // taken in project 7 and "abc_2" here, so the first free number for "abc" is 3.
    auto* elsewhere = new tVorlaneProduct(session.get());  // registered: the session owns it
    elsewhere->pageId = "abc_2";
    elsewhere->project = 8;
    elsewhere->AddItem(NewItem("x.png", 1));
    ASSERT_TRUE(elsewhere->Save());

    tVorlaneProductList* list = session->GetProductList(7);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->GetItem(0)->ItemCount(), 1);
    EXPECT_EQ(list->GetItem(1)->ItemCount(), 1);
    // Each page gets its own items, in depth order, and no page of another project's.
    ASSERT_EQ(list->GetItem(2)->ItemCount(), 3);
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << list->GetItem(2)->GetItem(i)->filename;
    EXPECT_EQ(files, QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_FALSE(list->GetItem(2)->isNew);
    // "ABC" finds "abc": page ids are matched without regard to case.
    EXPECT_EQ(list->IndexOfPageId("ABC"), 0);
    EXPECT_EQ(list->IndexOfPageId("none"), -1);
    EXPECT_EQ(list->MakeUniquePageId("other"), "other_1");
    EXPECT_EQ(list->MakeUniquePageId("abc"), "abc_3") << "abc_2 is taken in another project";
    EXPECT_EQ(list->MakeUniquePageId("new"), "new");
    EXPECT_EQ(list->PageIdOfPage(list->GetItem(2)->id), "other");
    EXPECT_FALSE(session->IsRegistered(list->GetItem(0))) << "the list owns its pages";
}

TEST(ProductFields, FeedControlsText)
{
    // "garbage" has neither "=" nor "-" and is dropped, spaces around an entry disappear, and the
    // feed id "x" is no number, so the new entry keeps its 0.
    struct Case {
        QString text;
        QString back;
    } cases[] = {
        {"3=2-10|garbage|4=1-5", "3=2-10|4=1-5"},
        {" 7=0-0 ", "7=0-0"},
        {"x=1-2", "0=1-2"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TFeedControList list;
        FeedControlsFromText(list, c.text);
        EXPECT_EQ(FeedControlsToText(list), c.back) << c.text.toStdString();
    }
    TFeedControList list;
    // 65540 is 65536 + 4, so its low 16 bits are 4 and the entry at index 1 answers to feed 4.
    FeedControlsFromText(list, "3=2-10|65540=1-1");
    EXPECT_EQ(list.IndexOfFeed(4), 1) << "feed ids match in their low 16 bits";
    EXPECT_EQ(list.IndexOfFeed(3), 0);
    EXPECT_EQ(list.IndexOfFeed(5), -1);
}

TEST(ProductFields, EndActionPageErrorsAndIcon)
{
    // No session is needed, since the methods tested here work on the page's own fields.
    tVorlaneProduct page(nullptr);
    // The first character is the action and the rest the target: "2P12" is action 2 with target
    // "P12". A first character that is no digit gives action 0 and is still left out of the
    // target, as in "xP".
    struct Case {
        QString ontimeout;
        int action;
        QString target;
    } cases[] = {{"2P12", 2, "P12"}, {"", 0, ""}, {"xP", 0, "P"}, {"4", 4, ""}};
    for (const Case& c : cases) {
        page.ontimeout = c.ontimeout;
        EXPECT_EQ(page.GetTimeoutAction(), c.action);
        EXPECT_EQ(page.GetTimeoutTarget(), c.target);
    }
    // Starting from an empty text, the target has to be added behind the digit that
    // SetTimeoutAction has put there.
    page.ontimeout.clear();
    page.SetTimeoutAction(2);
    page.SetTimeoutTarget("P12");
    EXPECT_EQ(page.ontimeout, "2P12");

    EXPECT_FALSE(page.GetPageErrors());
    page.SetPageErrors(true);
    EXPECT_TRUE(page.GetPageErrors());

    // The item of greatest depth that has a file name decides: "b.jpg" in front of "a.mp3" gives
    // 6, the other way round 4. In {"a.flv", ""} the front item has no file name, so the one
    // behind it gives 3.
    struct IconCase {
        QStringList files;  // in depth order
        int icon;
    } icons[] = {
        {{"a.mp3", "b.jpg"}, 6}, {{"b.jpg", "a.mp3"}, 4}, {{"a.flv", ""}, 3},
        {{"TEXT:\"Arial\",16,,0:x"}, 7}, {{"x.doc"}, 0}, {{}, 0}, {{"m.swf"}, 5},
    };
    for (const IconCase& c : icons) {
        page.ClearItems();
        int depth = 0;
        for (const QString& file : c.files)
            page.AddItem(NewItem(file, ++depth));
        // With one file this swaps the item with itself, and with none it passes (0, -1), so
        // SwapItems has to accept indices that have no item.
        page.SwapItems(0, page.ItemCount() - 1);  // the sort puts them back
        page.UpdateIconId();
        EXPECT_EQ(page.iconid, c.icon) << c.files.join(',').toStdString();
    }
}

// Display items: the kind and text encodings of the file name, the property sections and their
// defaults, clips, plug-ins and clicks.
#include "core/model/items/DisplayItem.h"

#include "core/model/items/StringInfo.h"

#include <gtest/gtest.h>

namespace {

// Puts the name straight into the public field, past SetItemType and the other setters, so a test
// can start from any stored string, a malformed one included. Every other field keeps its default.
// The item comes back in a unique_ptr because tDisplayItem cannot be copied.
std::unique_ptr<tDisplayItem> ItemWithFile(const QString& filename)
{
    auto item = std::make_unique<tDisplayItem>();
    item->filename = filename;
    return item;
}

}  // namespace

TEST(DisplayItem, KindsAndMediaKindsOfFileNames)
{
    struct Case {
        const char* filename;
        int type;
        int mediaKind;
    } cases[] = {
        {"TEXT:\"Arial\",16,,0:hello", itText, 0},
        {"textfile:\"Arial\",16,,0:C:\\a.txt", itTextFile, 0},
        {"TextSrc:\"Arial\",16,,0:$$_rss[1]", itTextSource, 0},
        {"holiday.JPG", itMedia, 1},
        {"holiday.jpeg", itMedia, 0},
        {"anim.gif", itMedia, 9},
        {"song.Mp3", itMedia, 2},
        {"clip.wmv", itMedia, 3},
        {"clip.webm", itMedia, 3},
        {"clip.MKV", itMedia, 3},
        {"clip.ogv", itMedia, 3},
        {"notes.docx", itMedia, 0},
        {"movie.swf", itMedia, 4},
        {"movie.mp4", itMedia, 5},
        {"page.html", itMedia, 7},
        {"film.flv", itMedia, 10},
        {"slides.VLN", itMedia, 6},
        {"folder.jpg\\noext", itMedia, 0},
        {"", itMedia, 0},
        // An address's kind is its path's: a query or a fragment after it tells nothing.
        {"http://host/page.html?city=x", itMedia, 7},
        {"HTTPS://host/a/page.htm#top", itMedia, 7},
        {"http://host/clip.mp4?token=a.b&c=.swf", itMedia, 5},
        {"http://host/show.swf#frame.html", itMedia, 4},
        {"http://host/page.html/?x", itMedia, 0},
        {"http://host/?page.html", itMedia, 0},
        // A file's own name may hold "?" and "#".
        {"notes?.html", itMedia, 7},
        {"page.html?x", itMedia, 0},
    };
    for (const Case& c : cases) {
        auto item = ItemWithFile(QString::fromLatin1(c.filename));
        EXPECT_EQ(item->GetItemType(), c.type) << c.filename;
        // The 0 in the text rows is only a filler and is not compared. A text item can report
        // another media kind once it has a mode section, as PluginAndShapeModes shows.
        if (c.type == itMedia) {
            EXPECT_EQ(item->GetMediaKind(), c.mediaKind) << c.filename;
        }
    }
}

// One character above 0xFF switches the whole text to the marked form, not just that character.
// "Café Å" stays as it is because é is 0xE9 and Å is 0xC5. In "A€" the euro sign, 0x20AC, forces
// the pair form, so even the A becomes 0x41 0x00, and the euro follows low byte first as 0xAC
// 0x20. The stored string can therefore hold null characters and must be handled by its length.
TEST(DisplayItem, TextContentIsStoredNarrowOrAsMarkedUtf16)
{
    struct Case {
        QString text;
        QString stored;
    } cases[] = {
        {"Hello, world: 10:30", "Hello, world: 10:30"},
        {QString::fromUtf8("Caf\u00e9 \u00c5"), QString::fromUtf8("Caf\u00e9 \u00c5")},
        {QString::fromUtf8("\u041f\u0440\u0438"),
         QString() + QChar(0xFF) + QChar(0xFE) + QChar(0x1F) + QChar(0x04) + QChar(0x40) + QChar(0x04) + QChar(0x38) +
             QChar(0x04)},
        {QString::fromUtf8("A\u20ac"), QString() + QChar(0xFF) + QChar(0xFE) + QChar('A') + QChar(0) + QChar(0xAC) +
                                           QChar(0x20)},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto item = ItemWithFile(tDisplayItem::DefaultPrefix(itText));
        item->SetText(c.text);
        EXPECT_EQ(item->filename, tDisplayItem::DefaultPrefix(itText) + c.stored);
        EXPECT_EQ(item->GetText(), c.text);
        // The round trip is repeated without an item, which separates an error in the encoding
        // from one in finding where the font part ends.
        EXPECT_EQ(DecodeItemText(EncodeItemText(c.text)), c.text);
    }
    auto media = ItemWithFile("a.jpg");
    media->SetText("x");
    EXPECT_EQ(media->filename, "a.jpg") << "only a text item takes a text";
    EXPECT_EQ(media->GetText(), "");
}

TEST(DisplayItem, TextRoomCountsTheFreeCharacters)
{
    auto item = ItemWithFile(QString());
    // The colour is padded to 13 digits so that the part before the content is 30 characters long.
    // Ten more make 40, and 40 used plus 32730 free gives 32770. The length is asserted first
    // because the expected room holds only for this exact string.
    item->filename = QString("TEXT:\"Arial\",1,,1234567890123:") + QString(10, 'x');
    ASSERT_EQ(item->filename.size(), 40);
    EXPECT_EQ(item->GetTextRoom(), 32730);
    EXPECT_EQ(ItemWithFile("a.jpg")->GetTextRoom(), 0);
}

// Between text kinds the font part is carried over unchanged. The content survives from TEXT to
// TEXTSRC but is dropped between TEXT and TEXTFILE, in both directions. Changing to media clears
// the whole name. Coming from media there is no font part to keep, so the default one is used and
// the old file name is not taken over as content.
TEST(DisplayItem, ChangingKindKeepsTheFontPart)
{
    const QString font = "\"Tahoma\",22,bc,255";
    struct Case {
        QString from;
        int kind;
        QString expected;
    } cases[] = {
        {"TEXT:" + font + ":hello", itTextFile, "TEXTFILE:" + font + ":"},
        {"TEXTFILE:" + font + ":C:\\notes.txt", itText, "TEXT:" + font + ":"},
        {"TEXT:" + font + ":hello", itTextSource, "TEXTSRC:" + font + ":hello"},
        {"TEXT:" + font + ":hello", itText, "TEXT:" + font + ":hello"},
        {"TEXT:" + font + ":hello", itMedia, ""},
        {"picture.png", itText, "TEXT:\"Arial\",16,,16777215:"},
        {"picture.png", itTextSource, "TEXTSRC:\"Arial\",16,,16777215:"},
    };
    for (const Case& c : cases) {
        auto item = ItemWithFile(c.from);
        item->SetItemType(c.kind);
        EXPECT_EQ(item->filename, c.expected) << c.from.toStdString() << " -> " << c.kind;
    }
}

TEST(DisplayItem, MediaFileNameOfTextFilesAndMedia)
{
    auto file = ItemWithFile("TEXTFILE:\"Arial\",16,,0:C:\\texts\\a.txt");
    EXPECT_EQ(file->GetMediaFileName(), "\\texts\\a.txt") << "the name after the last colon";
    file->SetMediaFileName("b.txt");
    EXPECT_EQ(file->filename, "TEXTFILE:\"Arial\",16,,0:C:b.txt");
    auto media = ItemWithFile("a.png");
    media->SetMediaFileName("b.png");
    EXPECT_EQ(media->GetMediaFileName(), "b.png");
    // A plain text item has no media file even when its content looks like a file name: the getter
    // gives an empty string and the setter leaves the item alone.
    auto text = ItemWithFile("TEXT:\"Arial\",16,,0:a.png");
    text->SetMediaFileName("b.png");
    EXPECT_EQ(text->GetMediaFileName(), "");
    EXPECT_EQ(text->filename, "TEXT:\"Arial\",16,,0:a.png");
}

// The letters are written in a fixed order: the styles b, i, u and s, then 2 for right to left,
// then l, r or c for the horizontal place, then t, m or g for the vertical one. Bottom is g, since
// b means bold. The third row shows it: italic, hAlign 1 and vAlign 2 give "irg".
TEST(DisplayItem, TextFormatRoundTripsFontLettersAndEffects)
{
    struct Case {
        bool bold, italic, underline, strike, rtl;
        int hAlign, vAlign;
        QString letters;
    } cases[] = {
        {false, false, false, false, false, 0, 0, "lt"},
        {true, true, true, true, true, 2, 1, "bius2cm"},
        {false, true, false, false, false, 1, 2, "irg"},
    };
    for (const Case& c : cases) {
        // The content has a colon of its own, so replacing the font part must stop at the colon
        // that ends it and not at the last one in the name.
        auto item = ItemWithFile("TEXT:\"Arial\",16,,16777215:Hi: there");
        QFont font("Courier New");
        font.setPointSize(31);
        font.setBold(c.bold);
        font.setItalic(c.italic);
        font.setUnderline(c.underline);
        font.setStrikeOut(c.strike);
        tTextEffects effects;
        effects.outlineOn = true;
        effects.outlineWidth = 4;
        effects.outlineColour = 0x123456;
        effects.shadowOn = true;
        effects.shadowAngle = 135;
        effects.shadowColour = 77;
        effects.shadowDistance = 6;
        effects.pictureOn = true;
        effects.backgroundColour = 0xFF00FF;
        // Brackets and commas are also the marks that delimit a property section, as in
        // CROP[1,2,3,4,0], so this name comes back whole only if it is kept apart from them or
        // escaped.
        effects.pictureFile = "back[1],#.png";
        item->SetTextFormat(font, 0x0000FF, c.hAlign, c.rtl, effects, c.vAlign);
        EXPECT_EQ(item->filename, "TEXT:\"Courier New\",31," + c.letters + ",255:Hi: there");
        EXPECT_EQ(item->GetText(), "Hi: there");

        QFont read;
        quint32 colour = 0;
        // The outputs start at values that differ from the expected ones, so a getter that left
        // one of them untouched would fail.
        int h = -1, v = -1;
        bool rtl = !c.rtl;
        tTextEffects back;
        item->GetTextFormat(read, colour, h, rtl, back, v);
        EXPECT_EQ(read.family(), "Courier New");
        EXPECT_EQ(read.pointSize(), 31);
        EXPECT_EQ(read.bold(), c.bold);
        EXPECT_EQ(read.italic(), c.italic);
        EXPECT_EQ(read.underline(), c.underline);
        EXPECT_EQ(read.strikeOut(), c.strike);
        EXPECT_EQ(colour, 255u);
        EXPECT_EQ(h, c.hAlign);
        EXPECT_EQ(v, c.vAlign);
        EXPECT_EQ(rtl, c.rtl);
        EXPECT_EQ(back, effects);
        EXPECT_EQ(item->GetTextImageFile(), "back[1],#.png");
    }
}

// The arguments are partly input. Size and colour are overwritten only when they parse, so "big"
// and "red" leave 12 and 99 in place. The flags are always set from the letters: "BCG" gives bold,
// centre (2) and bottom (2), and rtl turns false because there is no 2 among them. A caller should
// fill in size and colour before the call.
TEST(DisplayItem, TextFormatReadingKeepsWhatDoesNotParse)
{
    auto item = ItemWithFile("TEXT:\"Verdana\",big,BCG,red:x");
    QFont font("Arial");
    font.setPointSize(12);
    quint32 colour = 99;
    int h = 0, v = 0;
    bool rtl = true;
    tTextEffects effects;
    item->GetTextFormat(font, colour, h, rtl, effects, v);
    EXPECT_EQ(font.family(), "Verdana");
    EXPECT_EQ(font.pointSize(), 12) << "a size that is no number leaves the font's";
    EXPECT_EQ(colour, 99u) << "so does a colour";
    EXPECT_TRUE(font.bold()) << "letters match in any case";
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(rtl);
    EXPECT_EQ(effects, DefaultTextEffects()) << "no txteff section";

    // Seven values are too few, so the section is ignored as a whole, although each of them is a
    // number. With nine, each value is judged by itself: "yes" and "x" change nothing, while 6 to
    // 10 still reach the outline colour, the three shadow values and the background colour.
    struct EffCase {
        QStringList values;
        tTextEffects expected;
    } effCases[] = {
        {{"1", "1", "1", "5", "6", "7", "8"}, DefaultTextEffects()},
        {{"1", "0", "yes", "x", "6", "7", "8", "9", "10"},
         [] {
             tTextEffects e = DefaultTextEffects();
             e.outlineOn = true;
             e.outlineColour = 6;
             e.shadowAngle = 7;
             e.shadowColour = 8;
             e.shadowDistance = 9;
             e.backgroundColour = 10;
             return e;
         }()},
    };
    for (const EffCase& c : effCases) {
        // The section of the row before must go first, so that each row is read from its own
        // values alone.
        item->params2.clear();
        WritePropList(item->params2, "txteff", c.values);
        item->GetTextFormat(font, colour, h, rtl, effects, v);
        EXPECT_EQ(effects, c.expected) << c.values.join(',').toStdString();
    }

    // The effects still hold the changed values of the last row, so an empty params2 shows that a
    // media item did not store them.
    auto media = ItemWithFile("a.png");
    media->SetTextFormat(font, 1, 1, false, effects, 1);
    EXPECT_EQ(media->filename, "a.png");
    EXPECT_EQ(media->params2, "");
}

// The word CLIP is read in any case and written back in capitals. The clip's parameters are all
// that follows the second colon, so "x:y" keeps its colon. Changing the number keeps the
// parameters, and changing the parameters keeps the number.
TEST(DisplayItem, ClipAndPluginParameters)
{
    auto item = ItemWithFile("movie.avi");
    item->params = "clip:3:abc";
    EXPECT_EQ(item->GetClipNumber(), 3);
    EXPECT_EQ(item->GetClipParams(), "abc");
    item->SetClipNumber(5);
    EXPECT_EQ(item->params, "CLIP:5:abc");
    item->SetClipParams("x:y");
    EXPECT_EQ(item->params, "CLIP:5:x:y");
    EXPECT_EQ(item->GetClipParams(), "x:y");

    // A number that does not parse reads as 0. Clip and plug-in parameters share the params
    // column, told apart by the leading word, so a column that starts with VLN also has clip
    // number 0.
    item->params = "CLIP:seven:abc";
    EXPECT_EQ(item->GetClipNumber(), 0);
    item->params = "vln:QUJD";
    EXPECT_EQ(item->GetPluginParams(), "QUJD");
    EXPECT_EQ(item->GetClipNumber(), 0);
    item->SetPluginParams("hJ2Y");
    EXPECT_EQ(item->params, "VLN:hJ2Y");

    // On a text item these setters do more than refuse: they empty params, and whatever was stored
    // there is lost.
    auto text = ItemWithFile("TEXT:\"Arial\",16,,0:x");
    text->params = "CLIP:1:a";
    EXPECT_EQ(text->GetClipParams(), "");
    text->SetClipParams("b");
    EXPECT_EQ(text->params, "") << "a non-media item has no clip";
    text->params = "VLN:abc";
    text->SetPluginParams("d");
    EXPECT_EQ(text->params, "");
}

TEST(DisplayItem, PluginAndShapeModes)
{
    struct Case {
        const char* filename;
        const char* mode;  // null: no mode section
        bool plugin, shape;
        int mediaKind;
    } cases[] = {
        {"slides.vln", nullptr, true, false, 6},
        {"TEXT:\"Arial\",16,,0:x", " 1", true, false, 6},
        {"TEXT:\"Arial\",16,,0:x", "2", false, false, 0},
        {"", "2", false, true, 8},
        {"star.png", " 2 ", false, true, 8},
        {"star.png", "3", false, false, 1},
    };
    for (const Case& c : cases) {
        auto item = ItemWithFile(QString::fromLatin1(c.filename));
        if (c.mode)
            WritePropList(item->params2, "mode", {QString::fromLatin1(c.mode)});
        EXPECT_EQ(item->IsPlugin(), c.plugin) << c.filename << " " << (c.mode ? c.mode : "-");
        EXPECT_EQ(item->IsShape(), c.shape) << c.filename;
        EXPECT_EQ(item->GetMediaKind(), c.mediaKind) << c.filename;
    }
    // Both modes live in the same section, so setting one replaces the other and an item cannot be
    // both.
    auto item = ItemWithFile("");
    item->SetShapeMode();
    EXPECT_TRUE(item->IsShape());
    item->SetPluginMode();
    EXPECT_TRUE(item->IsPlugin());
    EXPECT_FALSE(item->IsShape());
}

TEST(DisplayItem, SectionsHaveTheirDefaultsAndRoundTrip)
{
    auto item = ItemWithFile("song.mp3");
    EXPECT_EQ(item->GetMediaSettings(), tMediaSettings{});
    EXPECT_EQ(item->GetMediaSettings().cueStop, 10000);
    EXPECT_EQ(item->GetMediaSettings().volume, -1);
    EXPECT_EQ(item->GetMediaSettings().fadeTime, 1000);
    EXPECT_TRUE(item->GetMediaSettings().fadeOut);
    EXPECT_EQ(item->GetCrop(), tCrop{});
    EXPECT_EQ(item->GetExternalSource(), tExternalSource{});
    EXPECT_EQ(item->GetTextMovement(), tTextMovement{});
    EXPECT_FALSE(item->IsLocked());
    EXPECT_FALSE(item->IsRSSMedia());

    // The stored order differs from the struct's: cue start, cue stop, volume and fade time come
    // first, then the four flags, with fadeOut last. The volume is written as an unsigned 16-bit
    // number, so -1 becomes 65536 - 1 = 65535 and turns into -1 again when read.
    const tMediaSettings media{100, 2000, true, true, -1, true, false, 250};
    item->SetMediaSettings(media);
    QStringList ams;
    ReadPropList(item->mediacrop, "ams", ams);
    EXPECT_EQ(ams, QStringList({"100", "2000", "65535", "250", "1", "1", "1", "0"}));
    const tCrop crop{1, 2, 3, 4, true};
    item->SetCrop(crop);
    const tExternalSource source{2, 65535, -3, 7};
    item->SetExternalSource(source);
    const tTextMovement movement{true, 3, 25, true};
    EXPECT_TRUE(item->SetTextMovement(movement));
    item->SetLocked(true);
    item->SetRSSMedia(true);
    tShapeSettings shape;
    shape.kind = tShapeSettings::Star;
    shape.fillColour2 = 0x00FF00;
    item->SetShape(shape);
    item->SetCustomShape({"1,2", "3,4"});

    // Reading starts only after everything has been written. Several sections share a column, crop
    // and ams for instance, so this also checks that writing one leaves its neighbours intact.
    EXPECT_EQ(item->GetMediaSettings(), media);
    EXPECT_EQ(item->GetCrop(), crop);
    EXPECT_EQ(item->GetExternalSource(), source);
    EXPECT_EQ(item->GetTextMovement(), movement);
    EXPECT_TRUE(item->IsLocked());
    EXPECT_TRUE(item->IsRSSMedia());
    tShapeSettings back;
    item->GetShape(back);
    EXPECT_EQ(back, shape);
    EXPECT_EQ(item->GetCustomShape(), QStringList({"1,2", "3,4"}));
}

// A section with too few values gives all the defaults. When the count is right but a value is
// bad, the result depends on the section. In txtmov, direction 7 falls back to 0 and speed "fast"
// to 500, and the flags stay. In crop only the bad side becomes 0. In extsource everything from
// the bad value on is dropped, so 1,x,3,4 reads as 1,0,0,0.
TEST(DisplayItem, DamagedSectionsReadAsTheirRulesSay)
{
    struct Case {
        const char* section;
        QStringList values;
        std::function<void(const tDisplayItem&)> check;
    } cases[] = {
        {"txtmov", {"1", "1", "7", "fast"},
         [](const tDisplayItem& i) { EXPECT_EQ(i.GetTextMovement(), (tTextMovement{true, 0, 500, true})); }},
        {"txtmov", {"1", "1", "2"}, [](const tDisplayItem& i) { EXPECT_EQ(i.GetTextMovement(), tTextMovement{}); }},
        {"extsource", {"1", "x", "3", "4"},
         [](const tDisplayItem& i) { EXPECT_EQ(i.GetExternalSource(), (tExternalSource{1, 0, 0, 0})); }},
        {"extsource", {"1", "2", "3"}, [](const tDisplayItem& i) { EXPECT_EQ(i.GetExternalSource(), tExternalSource{}); }},
        {"crop", {"5", "x", "7", "8", "1"},
         [](const tDisplayItem& i) { EXPECT_EQ(i.GetCrop(), (tCrop{5, 0, 7, 8, true})); }},
        {"crop", {"5", "6", "7", "8"}, [](const tDisplayItem& i) { EXPECT_EQ(i.GetCrop(), tCrop{}); }},
        {"ams", {"1", "2", "3", "4", "1", "1", "1"},
         [](const tDisplayItem& i) { EXPECT_EQ(i.GetMediaSettings(), tMediaSettings{}); }},
        {"ams", {"0", "0", "32768", "0", "0", "0", "0", "0"},
         [](const tDisplayItem& i) { EXPECT_EQ(i.GetMediaSettings().volume, -32768) << "read back into 16 bits"; }},
    };
    for (const Case& c : cases) {
        tDisplayItem item;
        item.filename = "a.avi";
        // Crop and ams are read from mediacrop, the other sections of this table from params2. A
        // row for a section kept in another column needs this choice extended, or its values would
        // be written where the getter does not look.
        QString& text = QString(c.section) == "crop" || QString(c.section) == "ams" ? item.mediacrop : item.params2;
        WritePropList(text, c.section, c.values);
        SCOPED_TRACE(std::string(c.section) + " " + c.values.join(',').toStdString());
        c.check(item);
    }
}

// The refused movement differs from the stored one in all four fields, so even a partial write
// would show. 4 is the first direction out of range, and 200 still fits the 8-bit field.
TEST(DisplayItem, TextMovementWithAnUnknownDirectionIsRefusedWhole)
{
    tDisplayItem item;
    const tTextMovement stored{true, 2, 40, false};
    ASSERT_TRUE(item.SetTextMovement(stored));
    const QString before = item.params2;
    for (int direction : {4, 200}) {
        EXPECT_FALSE(item.SetTextMovement(tTextMovement{false, quint8(direction), 900, true}));
        EXPECT_EQ(item.params2, before);
        EXPECT_EQ(item.GetTextMovement(), stored);
    }
}

// The first character is the action, in any case, and the rest is the target. B, F, E and R stand
// for 1 to 4, and another letter or an empty string gives 0. The target is returned even when the
// letter is unknown, as "Q9" shows.
TEST(DisplayItem, ClickActionAndTarget)
{
    struct Case {
        const char* onclick;
        int action;
        const char* target;
    } cases[] = {{"b123", 1, "123"}, {"F", 2, ""}, {"e", 3, ""}, {"Rx", 4, "x"}, {"Q9", 0, "9"}, {"", 0, ""}};
    for (const Case& c : cases) {
        tDisplayItem item;
        item.onclick = c.onclick;
        EXPECT_EQ(item.GetClickAction(), c.action) << c.onclick;
        EXPECT_EQ(item.GetClickTarget(), c.target) << c.onclick;
    }
    tDisplayItem item;
    item.SetClickAction(3);
    EXPECT_EQ(item.onclick, "E");
    item.SetClickTarget("P7");
    EXPECT_EQ(item.onclick, "EP7");
    // An action outside 1 to 4 is stored as X, which reads back as 0, and the target P7 is kept.
    item.SetClickAction(9);
    EXPECT_EQ(item.onclick, "XP7");
    item.onclick = "qP1";
    item.SetClickTarget("P2");
    EXPECT_EQ(item.onclick, "XP2") << "the action letter is normalised";
}

TEST(DisplayItem, CloneCopiesStoredFieldsOnly)
{
    tDisplayItem item;
    item.filename = "a.png";
    item.params = "p";
    item.params2 = "MODE[2]";
    item.params3 = "STATUS[1]";
    item.timeline = "t";
    item.mediacrop = "CROP[1,2,3,4,0]";
    item.x = 1, item.y = 2, item.w = 3, item.h = 4, item.depth = 5;
    // The two counts differ on purpose: the copy must take over the current count 0 rather than
    // start again at 6. Only the later ResetLoopCount brings it to 6.
    item.loopCount = 0;
    item.initialLoopCount = 6;
    item.name = "n";
    item.onclick = "B1";
    item.clickEvents.SetText("$$a=1\n$$b=2");
    item.selected = true;
    auto copy = item.Clone();
    EXPECT_EQ(copy->filename, item.filename);
    EXPECT_EQ(copy->params, item.params);
    EXPECT_EQ(copy->params2, item.params2);
    EXPECT_EQ(copy->params3, item.params3);
    EXPECT_EQ(copy->timeline, item.timeline);
    EXPECT_EQ(copy->mediacrop, item.mediacrop);
    EXPECT_EQ((std::array{copy->x, copy->y, copy->w, copy->h, copy->depth}), (std::array{1, 2, 3, 4, 5}));
    EXPECT_EQ(copy->loopCount, 0);
    EXPECT_EQ(copy->initialLoopCount, 6);
    EXPECT_EQ(copy->name, "n");
    EXPECT_EQ(copy->onclick, "B1");
    EXPECT_EQ(copy->clickEvents.GetText(), "$$a=1\n$$b=2");
    EXPECT_FALSE(copy->selected);
    copy->ResetLoopCount();
    EXPECT_EQ(copy->loopCount, 6);
}

// An item's lock, kept after free text in its column, reads back as set, and setting it again
// replaces it instead of adding another copy.
TEST(DisplayItem, ALockWrittenAfterFreeTextReadsBackAndIsReplaced)
{
    // The third text begins like a section but ends in free text, so the lock has to be found
    // behind both.
    for (const char* text : {"legacy note", "LEGACY 2", "A[1]old value"}) {
        SCOPED_TRACE(text);
        tDisplayItem item;
        item.params3 = QString::fromLatin1(text);
        item.SetLocked(true);
        EXPECT_TRUE(item.IsLocked());
        // Unlocking between the two locks checks that the section already there is found and
        // changed. If it were missed behind the free text, each call would add another, and the
        // count of STATUS[ below would exceed 1.
        item.SetLocked(false);
        EXPECT_FALSE(item.IsLocked());
        item.SetLocked(true);
        EXPECT_TRUE(item.IsLocked());
        EXPECT_EQ(item.params3.count(QStringLiteral("STATUS[")), 1) << item.params3.toStdString();
        EXPECT_TRUE(item.params3.startsWith(QString::fromLatin1(text))) << "the free text stays";
    }
}

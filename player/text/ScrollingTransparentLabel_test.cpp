#include "player/text/ScrollingTransparentLabel.h"

#include "platform/imaging/ColorRef.h"
#include "player/util/Int64List.h"
#include "testsupport/env/TestEnv.h"

#include <QPainter>
#include <QRawFont>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A page panel and a clock the test moves by hand.
struct LabelRig {
    QWidget host;
    qint64 now = 1000;

    LabelRig()
    {
        host.resize(400, 100);
        host.show();
    }

    std::unique_ptr<tScrollingTransparentLabel> Make(const QString& text, int direction = 0, int speed = 1000,
                                                     bool loop = true, int width = 300, int height = 40,
                                                     tTextEffects effects = {})
    {
        tTextBoxData box;
        box.direction = direction;
        box.speed = speed;
        box.loop = loop ? 1 : 0;
        box.text = text;
        box.font = QFont(QStringLiteral("DejaVu Sans"));
        box.font.setPixelSize(20);
        box.fontColour = 0x0000FF; // red
        box.effects = effects;
        box.width = width;
        box.height = height;
        box.parentWindow = &host;
        return CreateScrollingLabel(box, QString(), [this] { return now; });
    }
};

bool FrameHasColour(const QImage& frame, QRgb colour, const QRegion& where)
{
    for (const QRect& r : where)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (frame.rect().contains(x, y) && (frame.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
    return false;
}

TEST(ScrollingTransparentLabel, PositionFollowsTheClockAndLateStepsJump)
{
    LabelRig rig;
    auto label = rig.Make(QStringLiteral("Ticker text"));
    EXPECT_EQ(label->LastPosition(), 0);
    rig.now += 1000;
    label->Step();
    EXPECT_TRUE(label->Changed());
    EXPECT_EQ(label->LastPosition(), 100); // speed 1000: 100 pixels a second
    rig.now += 50;
    label->Step();
    EXPECT_EQ(label->LastPosition(), 105); // 50 ms late: 5 pixels at once
    label->Step();
    EXPECT_FALSE(label->Changed()); // same position, no new frame
    EXPECT_EQ(label->LastPosition(), 105);

    // Restart sets the clock back: the next step computes a small position again.
    label->Restart();
    rig.now += 20;
    label->Step();
    EXPECT_EQ(label->LastPosition(), 2);
}

TEST(ScrollingTransparentLabel, TextEntersFromTheRightAndShowsThroughItsRegion)
{
    LabelRig rig;
    auto label = rig.Make(QStringLiteral("HHHH"), 0, 1000, false);
    rig.now += 500; // 50 px in
    label->Step();
    const tWindowRegion region = label->PendingRegion();
    ASSERT_TRUE(region.has_value());
    ASSERT_FALSE(region->isEmpty());
    EXPECT_GE(region->boundingRect().left(), 300 - 50 - 2);
    EXPECT_LE(region->boundingRect().right(), 299);
    EXPECT_TRUE(FrameHasColour(label->LastFrame(), qRgb(255, 0, 0), *region));
    label->Present(true, true);
    EXPECT_FALSE(label->Window()->mask().isEmpty());

    // Loop off: once the last group has left the window nothing shows.
    rig.now += 60000;
    label->Step();
    ASSERT_TRUE(label->PendingRegion().has_value());
    EXPECT_TRUE(label->PendingRegion()->isEmpty());
}

TEST(ScrollingTransparentLabel, RightwardTextEntersFromTheLeft)
{
    LabelRig rig;
    auto label = rig.Make(QStringLiteral("HHHH"), 1, 1000, false);
    rig.now += 500;
    label->Step();
    const tWindowRegion region = label->PendingRegion();
    ASSERT_TRUE(region.has_value() && !region->isEmpty());
    EXPECT_EQ(region->boundingRect().left(), 0);
    EXPECT_LE(region->boundingRect().right(), 52);
}

TEST(ScrollingTransparentLabel, OneRepeatedCharacterRendersOneImage)
{
    LabelRig rig;
    auto label = rig.Make(QString(200, QChar('x')));
    EXPECT_EQ(label->GlyphImages().size(), 1u);
    auto mixed = rig.Make(QStringLiteral("abcabc"));
    EXPECT_EQ(mixed->GlyphImages().size(), 3u);
}

TEST(ScrollingTransparentLabel, LineFeedsBySrollingDirection)
{
    LabelRig rig;
    auto across = rig.Make(QStringLiteral("one\r\ntwo\nthree"), 0);
    EXPECT_EQ(across->PreparedText(), QStringLiteral("one  two three"));
    EXPECT_TRUE(across->Rows().empty());

    auto upward = rig.Make(QStringLiteral("one\r\ntwo\nthree"), 2, 1000, true, 300, 100);
    EXPECT_EQ(upward->PreparedText(), QStringLiteral("one \ntwo\nthree"));
    ASSERT_EQ(upward->Rows().size(), 3u);
    EXPECT_EQ(upward->Rows()[0].groups.size(), 3u); // the trailing space is trimmed
    rig.now += 500;
    upward->Step();
    const tWindowRegion region = upward->PendingRegion();
    ASSERT_TRUE(region.has_value() && !region->isEmpty());
    EXPECT_GE(region->boundingRect().top(), 100 - 50 - 2);

    // A narrow window wraps at the spaces.
    auto wrapped = rig.Make(QStringLiteral("aaaa bbbb cccc"), 2, 1000, true, 70, 100);
    EXPECT_EQ(wrapped->Rows().size(), 3u);
}

TEST(ScrollingTransparentLabel, EffectColoursAreToldApart)
{
    LabelRig rig;
    tTextEffects effects;
    effects.outlineOn = true;
    effects.outlineWidth = 2;
    effects.outlineColour = 0x00FF00;
    effects.backgroundColour = 0x00FF00;
    auto label = rig.Make(QStringLiteral("Ab"), 0, 1000, true, 300, 40, effects);
    const uint32_t nudged = label->WorkingEffects().outlineColour;
    EXPECT_NE(nudged, 0x00FF00u);
    // One unit of one channel.
    int diff = 0;
    for (int shift : {0, 8, 16})
        diff += std::abs(int((nudged >> shift) & 0xFF) - int((0x00FF00u >> shift) & 0xFF));
    EXPECT_EQ(diff, 1);
    EXPECT_EQ(label->WorkingEffects().backgroundColour, 0x00FF00u);
    // Outline pixels reach the frame in their own colour.
    rig.now += 1500;
    label->Step();
    const QColor c = platform::ColorRefToQColor(nudged);
    ASSERT_TRUE(label->PendingRegion().has_value());
    EXPECT_TRUE(FrameHasColour(label->LastFrame(), c.rgb(), *label->PendingRegion()));
}

TEST(ScrollingTransparentLabel, StoryPositionsAreReportedAsTheyComeIntoView)
{
    LabelRig rig;
    tTextBoxData box;
    box.text = QStringLiteral(" aa - bb          cc - dd          ");
    box.speed = 1000;
    box.loop = 1;
    box.font = QFont(QStringLiteral("DejaVu Sans"));
    box.font.setPixelSize(20);
    box.width = 100;
    box.height = 30;
    box.parentWindow = &rig.host;
    box.notifyList = std::make_unique<TInt64List>();
    box.notifyList->Add(1);
    box.notifyList->Add(18);
    box.notifyTag = 7;
    std::vector<std::pair<qint64, int>> seen;
    auto label = CreateScrollingLabel(box, QString(), [&rig] { return rig.now; });
    label->SetNotifyHandler([&seen](tScrollingTransparentLabel&, qint64 position, int32_t tag) {
        seen.emplace_back(position, tag);
    });
    for (int i = 0; i < 400 && seen.size() < 3; ++i) {
        rig.now += 50;
        label->Step();
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(qint64(1), 7));
    EXPECT_EQ(seen[1], std::make_pair(qint64(18), 7));
    EXPECT_EQ(seen[2], std::make_pair(qint64(1), 7)); // after the text started again
}

// How many pixels a still text of these words covers, drawn by the painter alone.
int StillTextInk(const QString& text, QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias);
    QImage still(800, 200, QImage::Format_RGB32);
    still.fill(Qt::black);
    {
        QPainter p(&still);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(still.rect(), Qt::AlignCenter, text);
    }
    int ink = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            ink += (still.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    return ink;
}

TEST(ScrollingTransparentLabel, LettersThatCameInBeyondTheEdgeShowWhole)
{
    // Small steps, as a ticker moves: each letter is added while it is still beyond the edge.
    // Once the words are all in view, the window's shape must let every letter show whole: as
    // many pixels as a still text of the same words has.
    const QString words = QStringLiteral("nc mo nc");
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    font.setBold(true);
    const int still = StillTextInk(words, font);
    ASSERT_GT(still, 1000);
    struct Case {
        int direction;
        int width, height;
        int distance; // moved until the words are all in view
    } cases[] = {{0, 400, 60, 300}, {1, 400, 60, 300}, {2, 300, 140, 110}, {3, 300, 140, 110}};
    for (const Case& c : cases) {
        LabelRig rig;
        tTextBoxData box;
        box.direction = c.direction;
        box.speed = 5000; // 5 pixels a 10 ms step
        box.loop = 0;
        box.text = words;
        box.font = font;
        box.fontColour = 0xFFFFFF;
        box.effects.backgroundColour = 0x300000;
        box.width = c.width;
        box.height = c.height;
        box.parentWindow = &rig.host;
        auto label = CreateScrollingLabel(box, QString(), [&rig] { return rig.now; });
        while (label->LastPosition() < c.distance) {
            rig.now += 10;
            label->Step();
        }
        const tWindowRegion region = label->PendingRegion();
        ASSERT_TRUE(region.has_value()) << c.direction;
        const QImage frame = label->LastFrame();
        int shown = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                shown += (frame.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF && region->contains(QPoint(x, y));
        EXPECT_NEAR(shown, still, still / 20) << "direction " << c.direction;
    }
}

// A picture of 25-pixel squares, blue and green in turn.
QImage CheckedPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, (x / 25 + y / 25) % 2 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    return picture;
}

TEST(ScrollingTransparentLabel, TheBackgroundPictureShowsBetweenTheLettersAsItIs)
{
    // The picture has the window's size, so it is shown unscaled, and it travels with the text:
    // at position p, moving left, a pixel x of the frame shows the picture's column
    // (x + p) mod width (mirrored to the right, likewise for rows moving up and down). Every
    // pixel that is not a letter's must be that picture pixel.
    const QSize size(300, 120);
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("ticker-picture")) + u'/';
    const QImage picture = CheckedPicture(size);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("checks.png")));
    tTextEffects effects;
    effects.pictureOn = true;
    effects.pictureFile = QStringLiteral("checks.png");
    const QPoint moves[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}; // how the picture runs by direction
    for (int direction = 0; direction < 4; ++direction) {
        SCOPED_TRACE(direction);
        LabelRig rig;
        tTextBoxData box;
        box.direction = direction;
        box.speed = 1000;
        box.loop = 1;
        box.text = QStringLiteral("Wide MW letters");
        box.font = QFont(QStringLiteral("DejaVu Sans"));
        box.font.setPixelSize(24);
        box.fontColour = 0x0000FF; // red
        box.effects = effects;
        box.width = size.width();
        box.height = size.height();
        box.parentWindow = &rig.host;
        auto label = CreateScrollingLabel(box, folder, [&rig] { return rig.now; });
        rig.now += direction < 2 ? 1300 : 700; // well into the window
        label->Step();
        const QImage frame = label->LastFrame();
        ASSERT_EQ(frame.size(), size);
        const int p = int(label->LastPosition());
        int letters = 0, wrong = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb seen = frame.pixel(x, y) & 0xFFFFFF;
                if (seen == 0xFF0000) {
                    ++letters;
                    continue;
                }
                const int column = ((x + moves[direction].x() * p) % size.width() + size.width()) % size.width();
                const int row = ((y + moves[direction].y() * p) % size.height() + size.height()) % size.height();
                wrong += seen != (picture.pixel(column, row) & 0xFFFFFF);
            }
        EXPECT_GT(letters, 200);
        EXPECT_EQ(wrong, 0) << "pixels beside the letters that are not the picture's";
    }
}

// The pixels of light letters on a dark ground.
int LightInk(const QImage& image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) > 128;
    return ink;
}

TEST(ScrollingTransparentLabel, LettersTheFontLacksShowAsAStillTextShowsThem)
{
    // Liberation Sans has no Arabic or Armenian letters: a still text falls back to a font that
    // has them, and so must the ticker, rather than show a box for each letter. Both are drawn
    // without smoothing, white on black, and must cover about as many pixels.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(30);
    ASSERT_FALSE(QRawFont::fromFont(font).supportsCharacter(0x0645u));
    struct Case {
        const char* name;
        QString text;
        bool rightToLeft;
    } cases[] = {
        {"Arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"), true},
        {"Armenian", QStringLiteral("\u0532\u0561\u0580\u0565\u0582 \u0571\u0565\u0566"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int still = StillTextInk(c.text, font);
        ASSERT_GT(still, 300);
        LabelRig rig;
        tTextBoxData box;
        box.direction = 0;
        box.speed = 1000;
        box.loop = 0;
        box.text = c.text;
        box.rightToLeft = c.rightToLeft;
        box.font = font;
        box.fontColour = 0xFFFFFF;
        box.width = 600;
        box.height = 50;
        box.parentWindow = &rig.host;
        auto label = CreateScrollingLabel(box, QString(), [&rig] { return rig.now; });
        rig.now += 4000; // 400 px in: the whole text is in view
        label->Step();
        const int moving = LightInk(label->LastFrame());
        EXPECT_NEAR(moving, still, still / 10);
    }
}

TEST(ScrollingTransparentLabel, SettingTheTopKeepsTheHeight)
{
    LabelRig rig;
    auto label = rig.Make(QStringLiteral("x"), 0, 1000, true, 120, 33);
    label->SetTop(17);
    EXPECT_EQ(label->Height(), 33);
    EXPECT_EQ(label->Width(), 120);
    EXPECT_EQ(label->Window()->y(), 17);
}

}  // namespace

/*
 * Runs the picture store on real files in a temporary folder and compares its pictures with ones
 * decoded directly. The counts of stored and decoded pictures show whether a request was served
 * from the store or decoded anew, so each of these tests makes its own store, starting from zero.
 * The last test leaves the store out and checks the requests that PagePictures draws from a page.
 */
#include "player/PicturesAhead.h"
#include "player/VorlaneDisplay.h"

#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

QString WritePictureAheadFile(const QString& folder, const QString& name, QColor colour, QSize size = {200, 100})
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // file is saved.
    QPainter(&picture).fillRect(0, 0, size.width() / 2, size.height(), Qt::white);
    const QString path = folder + u'/' + name;
    EXPECT_TRUE(picture.save(path));
    return path;
}

// What the page's builder would make of the file without the store.
QImage DecodedDirectly(const tPictureRequest& r)
{
    return ScalePicture(r.mode, QImage(r.path).convertToFormat(QImage::Format_RGB32), r.size.width(), r.size.height(),
                        &r.crop);
}

TEST(PicturesAhead, APictureDecodedAheadIsTheOneABuildWouldMakeAndIsDecodedOnce)
{
    const QString folder = testsupport::MakeTempFolder("ahead");
    tPicturesAhead store;
    const std::vector<tPictureRequest> requests = {
        {WritePictureAheadFile(folder, "a.png", Qt::red), 0, {100, 50}, {}},
        {WritePictureAheadFile(folder, "b.png", Qt::blue), 1, {300, 120}, {}},
        {folder + "/b.png", 2, {50, 20}, {10, 0, 20, 0, 0}},  // same file, other size, mode and crop
    };
    store.DecodeAhead(requests);
    store.DecodeAhead(requests);  // asked twice while decoding: decoded once
    // DecodeAhead returns at once; without this wait the counts below could be read while jobs
    // still run.
    store.WaitIdle();
    // Two files make three entries, because b.png is asked for in two forms.
    EXPECT_EQ(store.Stored(), 3);
    EXPECT_EQ(store.Decoded(), 3);
    for (const tPictureRequest& r : requests) {
        const QImage picture = store.Picture(r);
        ASSERT_FALSE(picture.isNull()) << r.path.toStdString();
        EXPECT_EQ(picture, DecodedDirectly(r)) << r.path.toStdString() << " mode " << r.mode;
    }
    EXPECT_EQ(store.Decoded(), 3) << "the build found every picture decoded";
}

TEST(PicturesAhead, AChangedFileIsDecodedAgainAndAMissingOneGivesNothing)
{
    const QString folder = testsupport::MakeTempFolder("ahead");
    tPicturesAhead store;
    const tPictureRequest r{WritePictureAheadFile(folder, "c.png", Qt::red), 0, {40, 20}, {}};
    store.DecodeAhead({r});
    // No WaitIdle is needed: Picture itself waits if the entry is not ready yet.
    EXPECT_EQ(qRed(store.Picture(r).pixel(30, 10)), 255);
    // The same name, another picture (and another length, should the time not move).
    WritePictureAheadFile(folder, "c.png", Qt::green, {210, 100});
    // The rewritten file gives a key that has no entry, so this call decodes it on the spot.
    const QImage again = store.Picture(r);
    EXPECT_EQ(again, DecodedDirectly(r));
    EXPECT_EQ(qGreen(again.pixel(30, 10)), 255);

    const tPictureRequest gone{folder + "/gone.png", 0, {40, 20}, {}};
    // A missing file is skipped here without a job, so the null picture below comes from Picture's
    // own attempt.
    store.DecodeAhead({gone});
    store.WaitIdle();
    EXPECT_TRUE(store.Picture(gone).isNull());
    QFile broken(folder + "/broken.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8 not really");
    broken.close();
    const tPictureRequest bad{folder + "/broken.jpg", 0, {40, 20}, {}};
    store.DecodeAhead({bad});
    // This file exists, so a job is queued for it. Finish removes the entry when the decode fails,
    // and Picture then tries once more and returns null, whether it had to wait or came later.
    EXPECT_TRUE(store.Picture(bad).isNull()) << "a damaged file gives nothing, ahead or not";
}

TEST(PicturesAhead, TheStoreKeepsToItsLimitDroppingWhatWasUsedLongestAgo)
{
    const QString folder = testsupport::MakeTempFolder("ahead");
    // Room for two pictures of 100 x 100 (40000 bytes each).
    tPicturesAhead store(90000, 1);
    std::vector<tPictureRequest> r;
    for (int i = 0; i < 3; ++i)
        r.push_back({WritePictureAheadFile(folder, QStringLiteral("p%1.png").arg(i), Qt::red), 0, {100, 100}, {}});
    // Only Picture is used in this test, so the decodes run one by one on this thread and the
    // order of use is fixed.
    store.Picture(r[0]);
    store.Picture(r[1]);
    store.Picture(r[0]);  // used again: r[1] is now the oldest
    // Three pictures make 120000 bytes, over the limit of 90000; dropping r[1] brings the total to
    // 80000, and trimming stops.
    store.Picture(r[2]);
    EXPECT_EQ(store.Stored(), 2);
    const int decoded = store.Decoded();
    store.Picture(r[0]);
    EXPECT_EQ(store.Decoded(), decoded) << "kept";
    // The hit on r[0] left r[2] as the oldest, so storing r[1] again pushes out r[2].
    store.Picture(r[1]);
    EXPECT_EQ(store.Decoded(), decoded + 1) << "dropped and decoded again";
}

TEST(PicturesAhead, APagesPicturesAreAskedAtTheSizeTheFormShowsThem)
{
    tVorlaneProduct page(nullptr);
    page.width = 800;
    page.height = 600;
    page.background = "back.jpg";
    auto item = [&](const QString& file, int x, int y, int w, int h) {
        auto it = std::make_unique<tDisplayItem>();
        it->SetItemType(itMedia);
        it->SetMediaFileName(file);
        it->x = x;
        it->y = y;
        it->w = w;
        it->h = h;
        return it;
    };
    page.AddItem(item("one.png", 0, 0, 400, 300));
    auto cropped = item("two.jpg", 0, 0, 100, 100);
    // The crop is set while the test still owns the item; the page takes it over on the next line.
    cropped->SetCrop({5, 6, 7, 8, false});
    page.AddItem(std::move(cropped));
    page.AddItem(item("$$name$$.png", 0, 0, 10, 10));  // known only when built
    page.AddItem(item("clip.mp4", 0, 0, 10, 10));
    auto text = std::make_unique<tDisplayItem>();
    text->SetItemType(itText);
    text->SetText("words");
    page.AddItem(std::move(text));

    const QString folder = testsupport::MakeTempFolder("ahead");
    // The page is 800 x 600 and the form 1920 x 1080, so widths grow by 2.4 and heights by 1.8:
    // 400 x 300 becomes 960 x 540, and 100 x 100 becomes 240 x 180. The test writes none of the
    // named files, so requests must come without them.
    const auto requests = PagePictures(page, {1920, 1080}, 2, folder);
    // The background comes first, then the two plain pictures; the name with a placeholder, the
    // video and the text give no request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].path.endsWith("/back.jpg")) << requests[0].path.toStdString();
    EXPECT_EQ(requests[0].size, QSize(1920, 1080));
    EXPECT_TRUE(requests[1].path.endsWith("/one.png")) << requests[1].path.toStdString();
    EXPECT_EQ(requests[1].size, QSize(960, 540));
    EXPECT_EQ(requests[1].mode, 2);
    EXPECT_EQ(requests[2].size, QSize(240, 180));
    // The crop is handed on as the item has it, not scaled with the size.
    EXPECT_EQ(requests[2].crop.left, 5);
    EXPECT_EQ(requests[2].crop.bottom, 8);
}

}  // namespace

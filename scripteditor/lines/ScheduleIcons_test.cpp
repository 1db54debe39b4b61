// The schedule icon list: its 75 pictures in order, the group icons as its first eight, and the
// laying of pictures over one another checked on small pictures built pixel by pixel.
#include "scripteditor/lines/ScheduleIcons.h"

#include "editor/library/pagelist/GroupIcons.h"
#include "testsupport/env/TestEnv.h"

#include <QDir>

#include <QPainter>

#include "testsupport/env/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A 3 x 2 picture from six colours, row by row; its bottom-left pixel is the fourth.
QImage Pixels(std::initializer_list<QRgb> colours)
{
    QImage image(3, 2, QImage::Format_RGB32);
    int i = 0;
    for (QRgb c : colours) {
        image.setPixel(i % 3, i / 3, c);
        ++i;
    }
    return image;
}

std::vector<QRgb> Row(const QImage& image)
{
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y) & 0xFFFFFFu);
    return out;
}

TEST(ScheduleIcons, TwoLayersReplaceWhatDiffersFromTheUpperKey)
{
    const QRgb k = qRgb(9, 9, 9);  // the upper picture's key: its bottom-left pixel
    const QImage base = Pixels({qRgb(1, 0, 0), qRgb(2, 0, 0), qRgb(3, 0, 0), qRgb(4, 0, 0), qRgb(5, 0, 0), qRgb(6, 0, 0)});
    const QImage upper = Pixels({k, qRgb(0, 7, 0), k, k, k, qRgb(0, 8, 0)});
    EXPECT_EQ(Row(LayOver(base, upper)), (std::vector<QRgb>{0x010000, 0x000700, 0x030000, 0x040000, 0x050000, 0x000800}));
    EXPECT_TRUE(LayOver(base, QImage(4, 2, QImage::Format_RGB32)).isNull()) << "sizes that differ are not combined";
}

TEST(ScheduleIcons, ThreeLayersTopWinsAndUncoveredKeyBecomes010203)
{
    const QRgb bk = qRgb(200, 0, 0);  // base key (bottom-left of base)
    const QRgb mk = qRgb(0, 200, 0);
    const QRgb tk = qRgb(0, 0, 200);
    const QImage base = Pixels({bk, bk, qRgb(1, 1, 1), bk, qRgb(2, 2, 2), qRgb(3, 3, 3)});
    const QImage middle = Pixels({qRgb(4, 4, 4), mk, mk, mk, qRgb(5, 5, 5), mk});
    const QImage top = Pixels({qRgb(6, 6, 6), tk, tk, tk, tk, tk});
    // pixel 0: top; 1: base key uncovered -> 010203; 2: base kept; 3: (bottom-left) uncovered key;
    // 4: middle over base; 5: base kept.
    EXPECT_EQ(Row(LayOver(base, middle, top)),
              (std::vector<QRgb>{0x060606, 0x010203, 0x010101, 0x010203, 0x050505, 0x030303}));
    EXPECT_TRUE(LayOver(base, middle, QImage(3, 3, QImage::Format_RGB32)).isNull());
    // The list keeps the key colour see-through.
    const QImage kept = WithSeeThroughKey(LayOver(base, middle, top));
    EXPECT_EQ(qAlpha(kept.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(kept.pixel(0, 0)), 255);
}

TEST(ScheduleIcons, TheListInItsOrder)
{
    const QList<QImage>& icons = ScheduleIcons();
    ASSERT_EQ(icons.size(), 75);
    for (const QImage& icon : icons)
        EXPECT_EQ(icon.size(), QSize(16, 16));
    // The group editor's eight icons are the first eight.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(GroupIcon(i), icons[i]) << i;
    EXPECT_TRUE(GroupIcon(8).isNull());
    EXPECT_TRUE(GroupIcon(-1).isNull());
    const auto key = [](const char* name) { return WithSeeThroughKey(ScheduleResource(QLatin1String(name))); };
    EXPECT_EQ(icons[8], key("SHED_DEAD"));
    EXPECT_EQ(icons[9], WithSeeThroughKey(LayOver(ScheduleResource("SHED_COMP"), ScheduleResource("SHED_TICK"))));
    // 12..23: status, then colour within it: 13 is TICK over BLUE, 16 WARNING over GREEN.
    EXPECT_EQ(icons[13], WithSeeThroughKey(LayOver(ScheduleResource("SHED_BLUE"), ScheduleResource("SHED_TICK"))));
    EXPECT_EQ(icons[16], WithSeeThroughKey(LayOver(ScheduleResource("SHED_GREEN"), ScheduleResource("SHED_WARNING"))));
    EXPECT_EQ(icons[35], WithSeeThroughKey(LayOver(ScheduleResource("SHED_RED"), ScheduleResource("SHED_ERROR"),
                                                   ScheduleResource("SHED_DEPLOY"))));
    EXPECT_EQ(icons[36], key("KM_DEAD"));
    EXPECT_EQ(icons[40], key("SHED_UNASSIGNED"));
    EXPECT_EQ(icons[44], key("SHED_RED"));
    EXPECT_EQ(icons[45], WithSeeThroughKey(LayOver(ScheduleResource("SHED_GREEN"), ScheduleResource("SHED_TICK"),
                                                   ScheduleResource("SHED_PAUSE"))));
    EXPECT_EQ(icons[57], key("SHED_DEAD2"));
    EXPECT_EQ(icons[61], WithSeeThroughKey(LayOver(ScheduleResource("SHED_RED"), ScheduleResource("SHED_DEPLOY"))));
    EXPECT_EQ(icons[62], WithSeeThroughKey(LayOver(ScheduleResource("SHED_GREEN"), ScheduleResource("SHED_PAUSE"))));
    EXPECT_EQ(icons[66], key("SHED_COMP"));
    EXPECT_EQ(icons[74], key("SITE_7"));
    EXPECT_TRUE(ScheduleResource("SHED_BOX9").isNull());
    EXPECT_TRUE(ScheduleResource("SITE_10").isNull());
    // No two pictures of the list are the same, and none is empty.
    for (int i = 0; i < icons.size(); ++i) {
        for (int j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(icons[i], icons[j]) << i << " and " << j;
    }
    // Drawn at a place, and nothing for an index outside the list.
    QImage sheet(16 * 15, 16 * 5, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        QPainter p(&sheet);
        for (int i = 0; i < 76; ++i)
            DrawScheduleIcon(p, (i % 15) * 16, (i / 15) * 16, i);
        DrawScheduleIcon(p, 0, 0, -1);
    }
    EXPECT_EQ(sheet.copy(16, 0, 16, 16).convertToFormat(QImage::Format_ARGB32),
              [&] {
                  QImage one(16, 16, QImage::Format_ARGB32);
                  one.fill(Qt::white);
                  QPainter p(&one);
                  p.drawImage(0, 0, icons[1]);
                  return one;
              }());
    QImage big = sheet.scaled(sheet.size() * 3);
    QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
    EXPECT_TRUE(big.save(testsupport::BinFolder() + "/../screenshots/schedule_icons.png"));
}

}  // namespace

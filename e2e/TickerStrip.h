#pragma once
// A moving feed text as the player's scrolling label draws it, for end-to-end tests that find the
// player's ticker on a screen: the label's frames laid out by position, the best match of a grab
// among them, and the feed on a local web server that the real feed helper reads.
#include "e2e/PlaynorRig.h"

#include "core/controls/items/ItemControls.h"
#include "core/model/items/DisplayItem.h"
#include "platform/settings/IniFile.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "player/text/ScrollingTransparentLabel.h"
#include "player/util/Int64List.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace playnor_rig {

// An RSS feed of those story titles served at path, and the helper's feed list in the program
// folder naming it as feed id.
inline void ServeFeed(testsupport::HttpServer& web, const QByteArray& path, const QString& programFolder, int id,
                      const QStringList& titles)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Headlines</title>";
    for (const QString& title : titles)
        doc += "<item><title>" + title.toUtf8() + "</title><description></description></item>";
    doc += "</channel></rss>";
    web.Serve(path, doc, "application/rss+xml");
    platform::IniFile ini(programFolder + QStringLiteral("/RSSMediaList.ini"));
    ini.WriteInteger(QStringLiteral("item_0"), QStringLiteral("ID"), id);
    ini.WriteString(QStringLiteral("item_0"), QStringLiteral("Name"), QStringLiteral("Headlines"));
    ini.WriteString(QStringLiteral("item_0"), QStringLiteral("URL"), web.Url(path));
    ini.WriteInteger(QStringLiteral("item_0"), QStringLiteral("Frequency"), 600);
}

// The real feed helper started on the program folder (the player finds it running); 0 when it did
// not start.
inline qint64 StartFeedHelper(const QString& programFolder)
{
    platform::StartInfo info;
    info.program = testsupport::BinFolder() + QStringLiteral("/Feedorn");
    info.workingFolder = programFolder;
    info.extraEnvironment.insert(QStringLiteral("VORLANE_HOME"), programFolder);
    return platform::StartProcess(info);
}

// The text a ticker of the feed gets from the running feed helper: its stories before anything
// moved them on; empty when the helper's feeds do not load.
inline QString FeedTickerText(int feedId)
{
    tRSSInterface client;
    if (!client.LoadFeeds(true))
        return QString();
    TInt64List offsets;
    return client.GetTickerText(feedId, &offsets, false);
}

// What the label draws for that text, laid out by position: the frame at position p is the
// strip's columns p to p + width. Built from frames one window apart, since a label's frame
// depends on its position only. Covers the start (the text coming in) and one loop of the text
// past a full window, so any later position has its twin in the strip.
inline QImage TickerStrip(const tDisplayItem& item, QSize size, const QString& text, int& period)
{
    const tItemTextFormat format = ReadItemTextFormat(item, 1.0);
    const tTextMovement movement = item.GetTextMovement();
    QWidget host;
    host.resize(size);
    tTextBoxData box;
    box.direction = movement.direction;
    box.speed = movement.speed;
    box.loop = movement.wrap ? 1 : 0;
    box.width = size.width();
    box.height = size.height();
    box.layout = uint8_t(format.vAlign);
    box.alignment = uint8_t(format.hAlign);
    box.rightToLeft = format.rightToLeft;
    box.effects = format.effects;
    box.font = format.font;
    box.fontColour = format.colour;
    box.text = text;
    box.parentWindow = &host;
    qint64 now = 0;
    auto label = CreateScrollingLabel(box, QString(), [&now] { return now; });
    period = 0;
    for (int index : label->Analysis().Sequence())
        period += label->GlyphImages()[size_t(index)].advance;
    const int width = size.width();
    QImage strip(2 * width + period, size.height(), QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int p = 0; p < strip.width(); p += width) {
        now = qint64(p) * 10000 / movement.speed; // the position is elapsed ms × speed / 10000
        label->Step();
        EXPECT_EQ(label->LastPosition(), p);
        painter.drawImage(p, 0, label->LastFrame().convertToFormat(QImage::Format_RGB32));
    }
    return strip;
}

inline int TickerPixelsApart(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The strip's position whose window looks most like the grab, and how many of the grab's pixels
// differ from it there.
inline int TickerBestMatch(const QImage& strip, const QImage& grab, int& differing)
{
    const int width = grab.width(), height = grab.height();
    auto mismatches = [&](int at, int stepX, int stepY, int stopAbove) {
        int count = 0;
        for (int y = 0; y < height; y += stepY) {
            const auto* s = reinterpret_cast<const QRgb*>(strip.constScanLine(y)) + at;
            const auto* g = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
            for (int x = 0; x < width; x += stepX)
                if (TickerPixelsApart(s[x], g[x]) > 40 && ++count > stopAbove)
                    return count;
        }
        return count;
    };
    // A coarse pass over every position, then the whole grab at the best few.
    std::vector<std::pair<int, int>> coarse;
    for (int at = 0; at + width <= strip.width(); ++at)
        coarse.emplace_back(mismatches(at, 7, 5, std::numeric_limits<int>::max()), at);
    std::partial_sort(coarse.begin(), coarse.begin() + std::min<size_t>(8, coarse.size()), coarse.end());
    int best = -1;
    differing = std::numeric_limits<int>::max();
    for (size_t i = 0; i < std::min<size_t>(8, coarse.size()); ++i) {
        const int count = mismatches(coarse[i].second, 1, 1, differing);
        if (count < differing) {
            differing = count;
            best = coarse[i].second;
        }
    }
    return best;
}

// Grabs the ticker's rectangle from the screen every 100 ms until done holds or idleMs (times the
// load allowance) pass; each grab unlike the one before is matched in the strip and handed to
// seen(position, differing pixels). Answers the last grab.
inline QImage WatchTicker(const std::function<QImage()>& screen, const QRect& at, const QImage& strip, int idleMs,
                          const std::function<bool(int position, int differing)>& seen)
{
    QImage lastGrab;
    tPlaynorRig::WaitFor([&] {
        const QImage shot = screen();
        if (shot.isNull())
            return false;
        const QImage grab = shot.copy(at);
        if (grab == lastGrab)
            return false;
        lastGrab = grab;
        int differing = 0;
        const int position = TickerBestMatch(strip, grab, differing);
        return seen(position, differing);
    }, idleMs, 100);
    return lastGrab;
}

}  // namespace playnor_rig

// The real player on a virtual 1920x1080 X display: a typed text that moves across a page of a
// coloured ground shows its letters whole, as a still text of the same words has them. The
// letters are compared with the words drawn here by the painter alone. Skipped where no Xvfb is
// installed.
#include "e2e/PlaynorXvfbFixture.h"

#include "core/controls/items/ItemControls.h"
#include "core/model/items/DisplayItem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

using playnor_rig::tPlaynorRig;

const QString kWords = QStringLiteral("nice cinema");
const QRect kMovingAt(10, 200, 1900, 160);
const QRgb kGround = qRgb(0, 110, 40);

std::unique_ptr<tDisplayItem> MovingText()
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itText);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(72);
    font.setBold(true);
    tTextEffects effects;
    effects.backgroundColour = 0x000080;
    item->SetTextFormat(font, 0xFFFFFF, 0, false, effects, 1);
    item->SetText(kWords);
    tTextMovement movement;
    movement.crawlOn = true;
    movement.direction = 0;
    movement.speed = 2500;  // 250 pixels a second
    movement.wrap = false;
    item->SetTextMovement(movement);
    item->x = kMovingAt.x();
    item->y = kMovingAt.y();
    item->w = kMovingAt.width();
    item->h = kMovingAt.height();
    item->depth = 2;
    item->name = QStringLiteral("moving");
    return item;
}

bool IsLetter(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// How many pixels of each column of a picture belong to letters.
std::vector<int> InkColumns(const QImage& image)
{
    std::vector<int> columns(size_t(image.width()), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            columns[size_t(x)] += IsLetter(image.pixel(x, y));
    return columns;
}

// The columns from the first to the last that hold letters.
std::vector<int> Trimmed(const std::vector<int>& columns)
{
    auto first = std::find_if(columns.begin(), columns.end(), [](int n) { return n > 0; });
    auto last = std::find_if(columns.rbegin(), columns.rend(), [](int n) { return n > 0; });
    if (first == columns.end())
        return {};
    return std::vector<int>(first, last.base());
}

// The ink of each letter: runs of columns with ink, between columns without.
std::vector<int> Letters(const std::vector<int>& columns)
{
    std::vector<int> letters;
    bool inside = false;
    for (int n : columns) {
        if (n > 0 && !inside)
            letters.push_back(0);
        inside = n > 0;
        if (inside)
            letters.back() += n;
    }
    return letters;
}

class PlaynorMovingText : public playnor_rig::tPlaynorXvfbFixture<> {};

TEST_F(PlaynorMovingText, AMovingTextShowsItsLettersWholeAsAStillTextHasThem)
{
    // The words as a still text draws them: the item's font, no smoothing, white on black.
    const QFont font = ReadItemTextFormat(*MovingText(), 1.0).font;
    QImage still(kMovingAt.size(), QImage::Format_RGB32);
    still.fill(Qt::black);
    {
        QFont plain = font;
        plain.setStyleStrategy(QFont::NoAntialias);
        QPainter p(&still);
        p.setFont(plain);
        p.setPen(Qt::white);
        p.drawText(still.rect(), Qt::AlignCenter, kWords);
    }
    const std::vector<int> expected = Trimmed(InkColumns(still));
    ASSERT_GT(expected.size(), 300u);

    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    const quint32 ground = quint32(qRed(kGround)) | (quint32(qGreen(kGround)) << 8) | (quint32(qBlue(kGround)) << 16);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("M"), ground, 60,
                           [](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(MovingText());
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("M")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Grabs while the whole of the words is in view, clear of both edges. A grab taken while the
    // player was drawing may mix two positions, so the words must match in one of them.
    auto mismatch = [&](const QImage& grab, const std::vector<int>& seen) -> QString {
        // Only the letters and the page's ground show: the text's own background stays hidden.
        int other = 0;
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x) {
                const QRgb c = grab.pixel(x, y);
                const bool ground = std::abs(qRed(c) - qRed(kGround)) + std::abs(qGreen(c) - qGreen(kGround)) +
                                        std::abs(qBlue(c) - qBlue(kGround)) <= 12;
                other += !ground && !IsLetter(c);
            }
        if (other > 0)
            return QStringLiteral("%1 pixels are neither letters nor the ground").arg(other);
        // Letter by letter: the runs of columns with ink between blank ones, and the ink of each,
        // as in the still text (the two lay out their letters each in its own way, so a column or
        // two apart is allowed).
        const std::vector<int> seenLetters = Letters(seen), expectedLetters = Letters(expected);
        if (seenLetters.size() != expectedLetters.size())
            return QStringLiteral("%1 letters where the still text has %2").arg(seenLetters.size()).arg(expectedLetters.size());
        QString apart;
        for (size_t i = 0; i < expectedLetters.size(); ++i)
            if (std::abs(seenLetters[i] - expectedLetters[i]) > expectedLetters[i] / 10 + 10)
                apart += QStringLiteral(" letter %1: %2 pixels where the still one has %3;")
                             .arg(i)
                             .arg(seenLetters[i])
                             .arg(expectedLetters[i]);
        return apart;
    };
    QImage grab;
    QString problem = QStringLiteral("the words never came into view");
    int grabsInView = 0;
    tPlaynorRig::WaitFor(
        [&] {
            const QImage screen = display.Screen();
            if (screen.isNull())
                return false;
            const QImage candidate = screen.copy(kMovingAt);
            const std::vector<int> columns = InkColumns(candidate);
            const auto first = std::find_if(columns.begin(), columns.end(), [](int n) { return n > 0; });
            if (first == columns.end() || columns.front() > 0 || columns.back() > 0)
                return false;
            // Far enough in for the last letter to be in view, however it shows.
            if ((first - columns.begin()) + qsizetype(expected.size()) + 10 >= qsizetype(columns.size()))
                return false;
            grab = candidate;
            problem = mismatch(grab, Trimmed(columns));
            return problem.isEmpty() || ++grabsInView >= 25;
        },
        20000, 20);
    const QString png = rig.home + QStringLiteral("/moving-text.png");
    grab.save(png);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString() << " (see " << png.toStdString() << ")\n"
                                   << LogDump().toStdString();
}

}  // namespace

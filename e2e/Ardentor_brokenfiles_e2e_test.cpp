// The real editor on a virtual screen, opened on a page whose files it cannot show: a copy of the
// slide-show plug-in cut short in its code (mapped, it would end the editor with a bus error) and
// pictures whose headers claim far more pixels than may be decoded. The designer opens and works
// on; the editor's log names each file once, with why. Skipped without Xvfb or xdotool, or when
// port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"
#include "testsupport/fixtures/BrokenFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using playnor_rig::tPlaynorRig;

class BrokenFilesE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    QStringList LogLinesAbout(const QString& file) const
    {
        const QString log = QString::fromUtf8(playnor_rig::ReadWholeFile(rig.home + QStringLiteral("/logs/Ardentor.log")));
        return log.split(u'\n').filter(file);
    }
};

TEST_F(BrokenFilesE2E, APageNamingACutPluginAndPicturesTooLargeToDecodeOpensAndTheLogSaysWhy)
{
    const QByteArray slidane = playnor_rig::ReadWholeFile(testsupport::BinFolder() + QStringLiteral("/vln/Slidane.vln"));
    ASSERT_GT(slidane.size(), 100000);
    QByteArray cut;
    for (const auto& b : testsupport::BrokenLibraryCopies(slidane))
        if (qstrcmp(b.name, "CutInCode.vln") == 0)
            cut = b.bytes;
    ASSERT_FALSE(cut.isEmpty());
    const QString plugin = rig.home + QStringLiteral("/vln/Slidane.vln");
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/vln")));
    ASSERT_TRUE(playnor_rig::WriteWholeFile(plugin, cut));
    ASSERT_TRUE(playnor_rig::WriteWholeFile(media + QStringLiteral("wide.png"), testsupport::OversizedPng(QSize(30000, 30000))));
    ASSERT_TRUE(playnor_rig::WriteWholeFile(media + QStringLiteral("tall.jpg"), testsupport::OversizedJpeg(QSize(65000, 65000))));
    const int pageRow = MakeEmptyPage(QStringLiteral("BROKEN"), 0x203040, [](tVorlaneProduct& p) {
        p.AddItem(MediaItem(QStringLiteral("Slidane.vln"), QRect(40, 40, 300, 200), 1));
        p.AddItem(MediaItem(QStringLiteral("wide.png"), QRect(400, 40, 200, 150), 1));
        p.AddItem(MediaItem(QStringLiteral("tall.jpg"), QRect(400, 300, 200, 150), 1));
    });
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    SaveScreen(QStringLiteral("brokenfiles_designer"));
    // The pictures' previews are made in the background: their lines come once they are tried.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !LogLinesAbout(QStringLiteral("tall.jpg")).isEmpty(); }, 30000, 100))
        << "no line on tall.jpg";
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !LogLinesAbout(QStringLiteral("wide.png")).isEmpty(); }, 30000, 100))
        << "no line on wide.png";
    EXPECT_EQ(editor.state(), QProcess::Running) << "the editor ended";

    const QStringList pluginLines = LogLinesAbout(plugin);
    ASSERT_EQ(pluginLines.size(), 1) << pluginLines.join(u'\n').toStdString();
    EXPECT_TRUE(pluginLines.front().contains(QStringLiteral("is not loaded: cut short"))) << pluginLines.front().toStdString();
    const struct {
        const char* file;
        const char* why;
    } pictures[] = {
        {"wide.png", "too large to decode: 30000 x 30000 pixels"},
        {"tall.jpg", "too large to decode: 65000 x 65000 pixels"},
    };
    for (const auto& p : pictures) {
        const QStringList lines = LogLinesAbout(media + QLatin1String(p.file));
        ASSERT_EQ(lines.size(), 1) << p.file << "\n" << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.front().contains(QLatin1String(p.why))) << lines.front().toStdString();
    }
    // The designer works on: a click selects the plug-in item, whose Media panel tab answers.
    ClickOnScreen(page + QPoint(100, 100));
    EXPECT_EQ(editor.state(), QProcess::Running) << "the editor ended";
}

}  // namespace

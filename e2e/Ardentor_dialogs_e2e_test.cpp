// The page designer's dialogs on a real X display of 1366 x 768, as a person opens them from the
// page: each opens where its form asks (over the designer, or in the middle of the screen), not
// at the screen's edge by the Toolbox; the media preview shows a picture whole and in its own
// shape, also with its advanced settings open. Ardentor is opened with EDITPAGE; skipped without
// Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>

#include <cstdlib>

namespace {

using playnor_rig::tPlaynorRig;

class DialogsE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    DialogsE2E() { screenSize = QSize(1366, 768); }
    // Waits for the dialog, checks that its middle is at centre, and answers its geometry.
    QRect ExpectOpensAt(const QString& name, QPoint centre)
    {
        const QString id = Window(name);
        EXPECT_FALSE(id.isEmpty()) << name.toStdString() << " did not open";
        if (id.isEmpty())
            return {};
        WaitForStillScreen();
        const QRect at = WindowRect(id);
        EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(at)) << name.toStdString();
        EXPECT_NEAR(at.center().x(), centre.x(), 2) << name.toStdString() << " at " << at.x() << "," << at.y();
        EXPECT_NEAR(at.center().y(), centre.y(), 2) << name.toStdString() << " at " << at.x() << "," << at.y();
        return at;
    }
    void CloseByEscape(const QString& name)
    {
        Keys({QStringLiteral("Escape")});
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return VisibleWindow(name).isEmpty(); }, 5000)) << name.toStdString();
        WaitForStillScreen();
    }
    // The box round the screen's pixels of the picture's colour inside area.
    static QRect PictureBox(const QImage& screen, const QRect& area)
    {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                if (std::abs(c.red() - 230) < 24 && c.green() < 70 && c.blue() < 70)
                    box = box.united(QRect(x, y, 1, 1));
            }
        return box;
    }
};

TEST_F(DialogsE2E, TheDesignersDialogsOpenWhereTheirFormsAskAndThePreviewKeepsThePicturesShape)
{
    QDir().mkpath(media);
    QImage picture(800, 200, QImage::Format_RGB32);
    picture.fill(QColor(230, 40, 40));
    ASSERT_TRUE(picture.save(media + QStringLiteral("wide.png")));
    const int pageRow = MakeEmptyPage(QStringLiteral("DIALOGS"), 0xFFFFFF, [](tVorlaneProduct& p) {
        p.AddItem(TextItem(QStringLiteral("Hello"), QRect(60, 60, 300, 100), QStringLiteral("Words")));
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itMedia);
        item->SetMediaFileName(QStringLiteral("wide.png"));
        item->x = 420;
        item->y = 300;
        item->w = 400;
        item->h = 100;
        item->name = QStringLiteral("Wide");
        p.AddItem(std::move(item));
    });
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QRect designer = WindowRect(VisibleWindow(QStringLiteral("Vorlane Page Designer")));
    const QPoint screenMiddle = QRect(QPoint(0, 0), screenSize).center();
    const QPoint words = page + QPoint(200, 110), wide = page + QPoint(620, 350);

    // The text item's editor, over the designer.
    XDo({QStringLiteral("mousemove"), QString::number(words.x()), QString::number(words.y()), QStringLiteral("click"),
         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    ExpectOpensAt(QStringLiteral("^(Edit Text|Text Editor)$"), designer.center());
    SaveScreen(QStringLiteral("dialogs_text_editor"));
    CloseByEscape(QStringLiteral("^(Edit Text|Text Editor)$"));

    // The picture's media preview, in the middle of the screen: the picture whole, in its shape.
    XDo({QStringLiteral("mousemove"), QString::number(wide.x()), QString::number(wide.y()), QStringLiteral("click"),
         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    const QRect preview = ExpectOpensAt(QStringLiteral("^Media Preview$"), screenMiddle);
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced open" : "advanced closed");
        if (advanced)
            Keys({QStringLiteral("alt+a")});
        const QImage shot = SaveScreen(advanced ? QStringLiteral("dialogs_media_preview_advanced") : QStringLiteral("dialogs_media_preview"));
        const QRect box = PictureBox(shot, preview);
        ASSERT_FALSE(box.isEmpty()) << "the picture does not show";
        EXPECT_TRUE(preview.contains(box)) << "the picture leaves the window";
        EXPECT_LT(box.bottom(), preview.bottom()) << "the picture reaches the window's bottom edge";
        EXPECT_NEAR(double(box.width()) / box.height(), 4.0, 0.12) << box.width() << "x" << box.height();
        EXPECT_GT(box.width(), preview.width() * 9 / 10) << "as wide as the preview lets it be";
    }
    CloseByEscape(QStringLiteral("^Media Preview$"));

    // The crop editor from the item's context menu, over the designer.
    XDo({QStringLiteral("mousemove"), QString::number(wide.x()), QString::number(wide.y()), QStringLiteral("click"),
         QStringLiteral("3")});
    WaitForStillScreen();
    Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    ExpectOpensAt(QStringLiteral("^Media Crop Editor$"), designer.center());
    SaveScreen(QStringLiteral("dialogs_crop_editor"));
    CloseByEscape(QStringLiteral("^Media Crop Editor$"));

    // The editor's log, which the README points to, has its start.
    QFile log(rig.home + QStringLiteral("/logs/Ardentor.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Ardentor started"));
}

// A refused login as a person meets it in the real editor: the wrong password typed into the log-in
// form, the "Login Error" box over it, its OK clicked, then once more answered by Enter; the box's
// text and each answer are in the editor's log.
TEST_F(DialogsE2E, ARefusedLoginsBoxIsInTheEditorsLog)
{
    QProcess addUser;
    addUser.start(testsupport::BinFolder() + QStringLiteral("/vln_adduser"),
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1:3307"), QStringLiteral("anna")});
    ASSERT_TRUE(addUser.waitForStarted(10000));
    addUser.write("Right Word\n");
    addUser.closeWriteChannel();
    ASSERT_TRUE(addUser.waitForFinished(60000 * tPlaynorRig::kLoadAllowance));
    ASSERT_EQ(addUser.exitCode(), 0) << addUser.readAll().toStdString();
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[editing]\nShowWelcomeScreen=0\n");
    }
    editor.setProcessEnvironment(EditorEnvironment());
    editor.setWorkingDirectory(rig.workingFolder);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(testsupport::BinFolder() + QStringLiteral("/Ardentor"), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    const QString login = Window(QStringLiteral("^User Login$"));
    ASSERT_FALSE(login.isEmpty()) << "the log-in form did not show";
    WaitForStillScreen();
    // The password field, then Enter.
    ClickOnScreen(WindowAt(login) + QPoint(3 + 140 + 120, 3 + 61 + 84 + 12));
    Type(QStringLiteral("Qx7notmine"));
    Keys({QStringLiteral("Return")});
    const QString box = Window(QStringLiteral("^Login Error$"));
    ASSERT_FALSE(box.isEmpty()) << "the Login Error box did not show";
    WaitForStillScreen();
    SaveScreen(QStringLiteral("dialogs_login_error"));
    // Its OK button, at the right of its bottom bar.
    ClickOnScreen(WindowAt(box) + QPoint(3 + 398 + 64, 3 + 177 + 4 + 24));
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return VisibleWindow(QStringLiteral("^Login Error$")).isEmpty(); }, 10000))
        << "OK did not close the box";
    // Once more, and this time Enter answers the box: its one button's answer as well.
    ClickOnScreen(WindowAt(login) + QPoint(3 + 140 + 120, 3 + 61 + 84 + 12));
    Keys({QStringLiteral("ctrl+a")});
    Type(QStringLiteral("Qx7notmine"));
    Keys({QStringLiteral("Return")});
    const QString again = Window(QStringLiteral("^Login Error$"));
    ASSERT_FALSE(again.isEmpty()) << "the Login Error box did not show again";
    WaitForStillScreen();
    XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), again});
    Keys({QStringLiteral("Return")});
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return VisibleWindow(QStringLiteral("^Login Error$")).isEmpty(); }, 10000))
        << "Enter did not close the box";
    StopEditor();
    QFile log(rig.home + QStringLiteral("/logs/Ardentor.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("Message box \"Login Error\": The username or password is incorrect.  Please try again. "
                                        "(answer: OK)")),
              2)
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Qx7notmine"))) << "the typed password is in the log";
}

}  // namespace

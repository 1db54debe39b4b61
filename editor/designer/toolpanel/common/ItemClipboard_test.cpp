// The item clipboard between two editor processes on one X display: one process copies, another
// reads what it copied from the system clipboard.
#include "editor/designer/toolpanel/common/ItemClipboard.h"

#include "core/model/items/DisplayItem.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/VirtualDisplay.h"
#include "testsupport/env/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The parent test hands its two settings to the child through these environment variables: the
// side of the exchange to play, and the path of the file whose appearance lets the copying side
// end.
constexpr char kRoleVariable[] = "VORLANE_ITEMCLIP_ROLE";
constexpr char kDoneVariable[] = "VORLANE_ITEMCLIP_DONE";

// Starts this test program again on the display in one role of the exchange.
void StartRole(QProcess& process, const QString& display, const QByteArray& role, const QString& doneFile)
{
    // setProcessEnvironment replaces the whole environment, so the child starts from a copy of
    // this process's variables and only three of them are changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QString::fromLatin1(kRoleVariable), QString::fromLatin1(role));
    env.insert(QString::fromLatin1(kDoneVariable), doneFile);
    process.setProcessEnvironment(env);
    process.setProgram(QCoreApplication::applicationFilePath());
    // The platform argument wins over the offscreen platform that every test program sets.
    process.setArguments({QStringLiteral("-platform"), QStringLiteral("xcb"),
                          QStringLiteral("--gtest_also_run_disabled_tests"),
                          QStringLiteral("--gtest_filter=ItemClipboardProcess.DISABLED_Role")});
    // Returns without waiting for the child; the test below waits for its output or its end.
    process.start();
}

}  // namespace

// One side of the exchange; run only as a child of the test below.
TEST(ItemClipboardProcess, DISABLED_Role)
{
    // Without the variable neither branch runs and the test passes having done nothing.
    const QByteArray role = qgetenv(kRoleVariable);
    if (role == "copy") {
        // The values are chosen to be recognised again at the other end: a negative number, text
        // outside ASCII, and fields left at their defaults.
        tDisplayItem logo, caption;
        logo.SetItemType(itMedia);
        logo.SetMediaFileName(QStringLiteral("logo.png"));
        logo.name = QStringLiteral("Logo");
        logo.x = 12;
        logo.y = -3;
        caption.SetItemType(itText);
        caption.SetText(QStringLiteral("Grüße"));
        caption.name = QStringLiteral("Caption");
        caption.onclick = QStringLiteral("Bnext");
        PutItemsOnClipboard({&logo, &caption});
        std::printf("copied\n");
        // Standard output is a pipe here and therefore buffered. Unflushed, the line would stay in
        // this process while it waits for the done file, and the parent would give up after its 10
        // seconds.
        std::fflush(stdout);
        // The clipboard's owner must stay to hand the data over.
        const QString done = QString::fromLocal8Bit(qgetenv(kDoneVariable));
        EXPECT_TRUE(testsupport::WaitUntil([&] { return QFile::exists(done); }, 60000));
    } else if (role == "paste") {
        // The paster starts on its own, so it polls until the other process's items can be seen
        // instead of reading the clipboard once.
        ASSERT_TRUE(testsupport::WaitUnderLoad([] { return !ItemClipboardEmpty(); }, 4000));
        std::vector<std::unique_ptr<tDisplayItem>> items;
        QString error;
        ASSERT_TRUE(ItemsFromClipboard(items, error)) << error.toStdString();
        // The stream writes UTF-8, which the parent decodes, and flushes when it goes out of scope
        // at the end of this branch.
        QTextStream out(stdout);
        for (const auto& item : items)
            out << item->name << '|' << item->x << '|' << item->y << '|' << item->GetItemType() << '|' << item->GetText()
                << '|' << item->onclick << '\n';
    }
}

TEST(ItemClipboardProcess, ItemsCopiedInOneEditorAreReadInAnother)
{
    if (!testsupport::tVirtualDisplay::Available())
        GTEST_SKIP() << "no Xvfb";
    testsupport::tVirtualDisplay display;
    ASSERT_TRUE(display.Start(640, 480));
    const QString done = testsupport::MakeTempFolder(QStringLiteral("itemclip")) + QStringLiteral("/done");
    QProcess copier, paster;
    StartRole(copier, display.Display(), "copy", done);
    // Output arrives in pieces, so it is gathered until the whole line is there. A copier that has
    // already ended stops the wait too, and the next assertion then shows what it said.
    QByteArray said;
    ASSERT_TRUE(testsupport::WaitUnderLoad(
        [&] {
            said += copier.readAllStandardOutput();
            return said.contains("copied\n") || copier.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_TRUE(said.contains("copied\n")) << said.toStdString() << copier.readAllStandardError().toStdString();
    StartRole(paster, display.Display(), "paste", done);
    ASSERT_TRUE(paster.waitForFinished(60000));
    // A failed assertion in the child makes its exit code non-zero, which is how it reaches this
    // test.
    EXPECT_EQ(paster.exitCode(), 0) << paster.readAllStandardError().toStdString();
    // The file's existence is the signal, so it stays empty. It is made only after the paster has
    // finished, because the copier must still be running while its items are read.
    QFile(done).open(QIODevice::WriteOnly);
    // The child's test runner prints to the same output, so the item lines are looked up by
    // content and not by position.
    const QStringList lines = QString::fromUtf8(paster.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Logo|12|-3|2||")));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Caption|0|0|0|Grüße|Bnext")));
    // The items must come out in the order in which they were copied.
    EXPECT_LT(lines.indexOf(QStringLiteral("Logo|12|-3|2||")), lines.indexOf(QString::fromUtf8("Caption|0|0|0|Grüße|Bnext")));
    ASSERT_TRUE(copier.waitForFinished(20000));
    EXPECT_EQ(copier.exitCode(), 0) << copier.readAllStandardError().toStdString();
}

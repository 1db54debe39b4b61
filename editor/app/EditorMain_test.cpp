// The editor's set-up: the program ends when the user ends it, not when the last window shown
// happens to close. The page list and the designer run as windows of their own while the start
// screen is hidden; closing one of them left no window shown, and the toolkit ended the program.
#include "editor/app/EditorMain.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

TEST(ArdentorSetUp, ClosingTheOnlyWindowShownLeavesTheEditorRunning)
{
    SetUpArdentor();
    // A dialog without a parent, as the page list is, shown and closed while nothing else shows.
    QDialog pageList;
    bool stillRunning = false;
    QTimer::singleShot(0, &pageList, [&] { pageList.show(); });
    QTimer::singleShot(100, &pageList, [&] { pageList.close(); });
    QTimer::singleShot(1500, &pageList, [&] {
        stillRunning = true;
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_TRUE(stillRunning) << "the program ended when the dialog closed";
}

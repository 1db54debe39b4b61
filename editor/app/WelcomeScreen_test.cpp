// The welcome screen: it fades in, its check box and the label beside it save the setting at
// once, the web commands leave it open, and only "Use Vorlane" leads on to the start screen.
#include "editor/app/WelcomeScreen.h"

#include "core/controls/forms/VorlaneButton.h"
#include "core/controls/forms/textLinks.h"
#include "editor/app/EditorMain.h"
#include "editor/library/EditorSettings.h"
#include "platform/settings/IniFile.h"
#include "testsupport/screen/Contrast.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/WaitUntil.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class WelcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(EditorIniFileName());
        EditorSettings() = tEditorSettings();
        TfrmWelcome::SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override { TfrmWelcome::SetUrlOpener(nullptr); }

    // The setting as the file holds it now.
    static QString StoredSetting()
    {
        platform::IniFile ini(EditorIniFileName());
        return ini.ReadString("editing", "ShowWelcomeScreen", "<missing>");
    }

    QStringList opened;
};

}  // namespace

TEST_F(WelcomeTest, CheckBoxAndItsLabelSaveTheSettingAtOnce)
{
    TfrmWelcome welcome;
    welcome.show();
    EXPECT_TRUE(welcome.cbxWelcome()->isChecked());
    QTest::mouseClick(welcome.cbxWelcome(), Qt::LeftButton);
    EXPECT_FALSE(EditorSettings().ShowWelcomeScreen);
    EXPECT_EQ(StoredSetting(), "0") << "saved before the window closes";

    QTest::mouseClick(welcome.lblAlwaysShow(), Qt::LeftButton);
    EXPECT_TRUE(welcome.cbxWelcome()->isChecked());
    EXPECT_TRUE(EditorSettings().ShowWelcomeScreen);
    EXPECT_EQ(StoredSetting(), "1");
    testsupport::SaveScreenshot(&welcome, "ardentor_welcome");
}

TEST_F(WelcomeTest, FadesInOverHalfASecond)
{
    TfrmWelcome welcome;
    EXPECT_EQ(welcome.AlphaBlendValue(), 0);
    welcome.show();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return welcome.AlphaBlendValue() == 255; }, 5000));
    EXPECT_FALSE(welcome.tmrStart()->isActive());
    EXPECT_GE(welcome.width(), 445);
}

TEST_F(WelcomeTest, WebCommandsLeaveItOpenAndOnlyUseVorlaneGoesOn)
{
    TfrmWelcome welcome;
    welcome.show();
    QTest::mouseClick(welcome.btnQuickstart(), Qt::LeftButton);
    QTest::mouseClick(welcome.btnManual(), Qt::LeftButton);
    emit welcome.lblLink()->clicked();
    EXPECT_EQ(opened, (QStringList{TfrmWelcome::kQuickstartPage, TfrmWelcome::kManualPage, TfrmWelcome::kHomePage}));
    EXPECT_TRUE(welcome.isVisible());

    QTest::mouseClick(welcome.btnUseVorlane(), Qt::LeftButton);
    EXPECT_EQ(welcome.result(), QDialog::Accepted);
    TfrmWelcome closed;
    closed.show();
    QTest::mouseClick(closed.btnClose(), Qt::LeftButton);
    EXPECT_EQ(closed.result(), QDialog::Rejected);
}

// Escape does nothing here (it would end the program); the close button ends it.
TEST_F(WelcomeTest, EscapeLeavesItOpenAndClosingItMeansNoStartScreen)
{
    EditorSettings().ShowWelcomeScreen = true;
    bool openAfterEscape = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            QTest::keyClick(modal, Qt::Key_Escape);
            openAfterEscape = modal->isVisible();
            if (openAfterEscape)
                emit static_cast<TfrmWelcome*>(modal)->btnClose()->clicked();
        },
        10000, "TfrmWelcome");
    EXPECT_EQ(CreateStartScreen({"Ardentor"}), nullptr);
    EXPECT_TRUE(openAfterEscape);
}

// The window as keys reach it: active. A key is delivered to the active window's focused control,
// and the window gets its focused control as it becomes active, so the focus is read from then on
// (on a loaded machine the window opens well before the window system makes it active). Closes the
// window and answers null when it does not become active, so that the test ends at once.
namespace {
QWidget* FocusOnceActive(QWidget* modal)
{
    if (testsupport::WaitUntil([modal] { return modal->isActiveWindow(); }, 20000))
        return modal->focusWidget();
    static_cast<QDialog*>(modal)->reject();
    return nullptr;
}
}  // namespace

// With the program's set-up, the welcome screen opens with "Use Vorlane" holding the focus, and
// Enter presses it as Space does.
TEST_F(WelcomeTest, EnterPressesTheFocusedUseVorlane)
{
    SetUpArdentor();
    TfrmWelcome welcome;
    QWidget* focused = nullptr;
    bool usedWithEnter = false;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            focused = FocusOnceActive(modal);
            if (focused)
                QTest::keyClick(focused, Qt::Key_Return);
            usedWithEnter = !modal->isVisible();
            if (modal->isVisible())
                static_cast<QDialog*>(modal)->reject();
        },
        10000, "TfrmWelcome");
    EXPECT_EQ(welcome.exec(), QDialog::Accepted);
    ASSERT_EQ(focused, welcome.btnUseVorlane()) << (focused ? focused->objectName().toStdString() : "no focused control");
    EXPECT_TRUE(usedWithEnter);
}

namespace {

// The focused default button, as the program sets the screen up: its caption reads at 4.5:1 or
// better against the button's face, measured on its pixels, as it first shows and with the mouse
// over it.
TEST_F(WelcomeTest, TheFocusedUseVorlaneReadsClearly)
{
    SetUpArdentor();
    TfrmWelcome welcome;
    struct Seen {
        const char* how;
        testsupport::tTextContrast contrast;
    };
    QList<Seen> seen;
    QWidget* focused = nullptr;
    testsupport::WhenModalOpens(
        [&](QWidget* modal) {
            auto* use = welcome.btnUseVorlane();
            focused = FocusOnceActive(modal);
            if (focused != use) {
                // Measured on another control, the caption would say nothing: the test ends here.
                static_cast<QDialog*>(modal)->reject();
                return;
            }
            const auto measure = [&](const char* how) {
                QTest::qWait(700);  // past the fade between faces
                const QImage withText = use->grab().toImage();
                const QString caption = use->Caption();
                use->SetCaption(QString());
                const QImage without = use->grab().toImage();
                use->SetCaption(caption);
                seen.append({how, testsupport::MeasureTextContrast(withText, without)});
            };
            measure("as shown");
            QTest::mouseMove(use, use->rect().center());
            EXPECT_EQ(use->CurrentState(), TVorlaneButton::Hot);
            measure("under the mouse");
            testsupport::SaveScreenshot(modal, QStringLiteral("welcome_focused_hot"));
            static_cast<QDialog*>(modal)->reject();
        },
        10000, "TfrmWelcome");
    welcome.exec();
    ASSERT_EQ(focused, welcome.btnUseVorlane()) << (focused ? focused->objectName().toStdString() : "no focused control");
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        EXPECT_GT(s.contrast.pixels, 50) << s.how << ": no caption found";
        EXPECT_GE(s.contrast.ratio, 4.5) << s.how << ": " << s.contrast.text.name().toStdString() << " on "
                                         << s.contrast.ground.name().toStdString();
    }
}

}  // namespace

// The editor settings dialog and the proxy dialog, driven offscreen.
#include "editor/library/dialogs/VorlaneEditorSettings.h"

#include "core/controls/forms/VorlaneButton.h"
#include "core/model/records/UserSettings.h"
#include "core/model/testdata/LoginsFixture.h"
#include "core/net/SocksProxy.h"
#include "editor/library/EditorSettings.h"
#include "editor/library/dialogs/SocksConfiguration.h"
#include "core/controls/forms/classVorlaneForm.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "testsupport/env/WriteFault.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/MessageBoxAnswerer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

class EditorSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(EditorIniFileName());
        EditorSettings() = tEditorSettings();
        LoadEditorSettings();
    }
    static QString Read(const QString& section, const QString& key)
    {
        return platform::IniFile(EditorIniFileName()).ReadString(section, key, QStringLiteral("<missing>"));
    }
    static void Open(QWidget& dialog)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
};

// Collects every message the program logs while it lives.
class LogCatcher {
public:
    LogCatcher() { previous_ = qInstallMessageHandler(&LogCatcher::Handle); }
    ~LogCatcher() { qInstallMessageHandler(previous_); }
    static QString& Text()
    {
        static QString text;
        return text;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& message) { Text() += message + u'\n'; }
    QtMessageHandler previous_;
};

}  // namespace

TEST_F(EditorSettingsDialogTest, ShowsEditsAndSavesTheSettings)
{
    tEditorSettings& s = EditorSettings();
    s.reader = 1;
    s.readerport = 7;
    s.gridsizex = 24;
    s.SmoothAnim = false;
    s.bordercol = 0x0000FF;  // red
    TfrmEditorSettings dialog;
    int configured = 0;
    dialog.ConfigurePlayer = [&] { ++configured; };
    Open(dialog);

    EXPECT_EQ(dialog.windowTitle(), "Vorlane Editor Settings");
    EXPECT_EQ(dialog.size(), QSize(676, 381));
    EXPECT_EQ(dialog.edServer()->text(), "localhost");
    EXPECT_FALSE(dialog.edServer()->isEnabled());
    EXPECT_FALSE(dialog.edPass()->isEnabled());
    EXPECT_EQ(dialog.cboTrigger()->currentText(), "Keyboard Wedge");
    EXPECT_FALSE(dialog.spnPort()->isEnabled()) << "the port is for the serial port only";
    EXPECT_FALSE(dialog.lblPort()->isEnabled());
    EXPECT_EQ(dialog.spnPort()->value(), 7);
    EXPECT_EQ(dialog.spnGridX()->value(), 24);
    EXPECT_FALSE(dialog.chkSmoothAnim()->isEnabled());
    EXPECT_FALSE(dialog.chkSmoothAnim()->isChecked());
    EXPECT_FALSE(dialog.chkStartupAnim()->isEnabled());
    EXPECT_FALSE(dialog.chkUpdates()->isEnabled());
    EXPECT_FALSE(dialog.btnProxy()->isVisible());
    EXPECT_EQ(TfrmEditorSettings::SwatchColour(dialog.shpBorder()), 0x0000FF);
    EXPECT_EQ(dialog.shpBorder()->grab().toImage().pixelColor(5, 5), QColor(255, 0, 0));
    testsupport::SaveScreenshot(&dialog, QStringLiteral("editor_settings"));

    dialog.cboTrigger()->setCurrentIndex(2);
    EXPECT_TRUE(dialog.spnPort()->isEnabled());
    dialog.cboTrigger()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.spnPort()->isEnabled());

    // "Configure Player" leaves the dialog up.
    dialog.btnConfigurePlayer()->Click();
    EXPECT_EQ(configured, 1);
    EXPECT_TRUE(dialog.isVisible());

    // Limits of the spin edits.
    dialog.spnGridY()->setValue(2);
    EXPECT_EQ(dialog.spnGridY()->value(), 5);
    dialog.spnPageWidth()->setValue(70000);
    EXPECT_EQ(dialog.spnPageWidth()->value(), 65535);
    dialog.spnPageHeight()->setValue(1080);
    dialog.chkLockPages()->setChecked(false);
    TfrmEditorSettings::SetSwatchColour(dialog.shpGuide(), 0x00FF00);

    dialog.btnSave()->Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Read("barcodes", "reader"), "1");
    EXPECT_EQ(Read("barcodes", "readerport"), "7") << "saved although disabled";
    EXPECT_EQ(Read("editor", "gridsizey"), "5");
    EXPECT_EQ(Read("screen", "DefaultWidth"), "65535");
    EXPECT_EQ(Read("screen", "DefaultHeight"), "1080");
    EXPECT_EQ(Read("editing", "LockPagesByDefault"), "0");
    EXPECT_EQ(Read("editing", "SmoothAnim"), "0") << "the shown value goes back";
    EXPECT_EQ(Read("editor", "guidecol"), "65280");
    EXPECT_EQ(Read("editor", "bordercol"), "255");
    EXPECT_EQ(EditorSettings().DefaultHeight, 1080);
}

TEST_F(EditorSettingsDialogTest, SecondShowKeepsWhatWasTypedAndCancelStoresNothing)
{
    TfrmEditorSettings dialog;
    Open(dialog);
    dialog.spnGridX()->setValue(40);
    dialog.chkWelcome()->setChecked(false);
    dialog.btnCancel()->Click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(EditorIniFileName()));
    EXPECT_EQ(EditorSettings().gridsizex, 16);

    EditorSettings().gridsizex = 80;  // changed elsewhere meanwhile
    Open(dialog);
    EXPECT_EQ(dialog.spnGridX()->value(), 40);
    EXPECT_FALSE(dialog.chkWelcome()->isChecked());
}

TEST_F(EditorSettingsDialogTest, PasswordIsMaskedAndNeverLogged)
{
    const QString secret = QStringLiteral("Zebra-7731");
    LogCatcher log;
    EditorSettings().pass = secret;
    TfrmEditorSettings dialog;
    Open(dialog);
    EXPECT_EQ(dialog.edPass()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.edPass()->text(), secret);
    EXPECT_NE(dialog.edPass()->displayText(), secret);
    testsupport::SaveScreenshot(&dialog, QStringLiteral("editor_settings_password"));
    dialog.btnSave()->Click();
    EXPECT_EQ(EditorSettings().pass, secret);
    EXPECT_FALSE(LogCatcher::Text().contains(secret)) << LogCatcher::Text().toStdString();
}

class EditorSettingsTrailTest : public LoginsFixture {};

TEST_F(EditorSettingsTrailTest, SaveAndPlayerConfigurationAreInTheTrail)
{
    QFile::remove(EditorIniFileName());
    tUserSettings user(session.get());
    user.Name = "Alice";
    user.SetPassword("x");
    ASSERT_TRUE(user.Save());
    TfrmEditorSettings dialog;
    dialog.User = &user;
    dialog.ConfigurePlayer = [] {};
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.btnConfigurePlayer()->Click();
    dialog.btnSave()->Click();
    const QString id = QString::number(user.ID);
    EXPECT_EQ(Trail(), (QStringList{id + "|MENU|Player Configured", id + "|MENU|Settings Saved"}));
}

// OK on a settings file that cannot be written (a full disk, a read-only program folder): the file
// keeps what it held, the person is told once (not once a key) why, and the trail does not say
// the settings were saved.
TEST_F(EditorSettingsTrailTest, ASaveThatFailsIsToldOnceAndLeftOutOfTheTrail)
{
    tUserSettings user(session.get());
    user.Name = "Alice";
    user.SetPassword("x");
    ASSERT_TRUE(user.Save());
    const QByteArray before = "[editor]\r\ngridsizex=24\r\n";
    for (const testsupport::WriteFault fault : {testsupport::WriteFault::FullDisk, testsupport::WriteFault::ReadOnlyFolder}) {
        SCOPED_TRACE(testsupport::WriteFaultName(fault));
        ASSERT_NE(session->Query("delete from trail"), nullptr);
        {
            QFile f(EditorIniFileName());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(before);
        }
        EditorSettings() = tEditorSettings();
        LoadEditorSettings();
        TfrmEditorSettings dialog;
        dialog.User = &user;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.spnGridX()->setValue(40);
        testsupport::MessageBoxAnswerer answerer;
        {
            // Room for the old file, not for all the keys a save writes.
            testsupport::WriteFaultScope faulty(fault, before.size() + 16, platform::ExeFolder());
            dialog.btnSave()->Click();
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the changes hold for this session";
        EXPECT_EQ(EditorSettings().gridsizex, 40);
        ASSERT_EQ(answerer.Asked().size(), 1);
        EXPECT_TRUE(answerer.Asked()[0].text.contains("could not be saved")) << answerer.Asked()[0].text.toStdString();
        EXPECT_TRUE(answerer.Asked()[0].text.contains("vorlane_editor.ini")) << "the reason names the file";
        QFile f(EditorIniFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(Trail(), QStringList()) << "nothing was saved";
    }
}

// By default "&Configure Player..." runs the player's configuration through the preview launcher:
// its waiting window is up while the player runs, and the player learns that window's handle.
TEST_F(EditorSettingsDialogTest, ConfigurePlayerRunsThePlayerBehindTheWaitingWindow)
{
    const QString player = platform::ExeFolder() + "Playnor";
    const QString notes = platform::ExeFolder() + "previewpeer.txt";
    QFile::remove(player);
    QFile::remove(notes);
    ASSERT_TRUE(QFile::link(QStringLiteral(VLN_PREVIEW_PEER), player));
    TfrmEditorSettings dialog;
    Open(dialog);
    QString caption;
    QString header;
    testsupport::WhenModalOpens([&](QWidget* modal) {
        caption = modal->windowTitle();
        if (auto* form = qobject_cast<TVorlaneForm*>(modal))
            header = form->HeaderCaption();
    });
    dialog.btnConfigurePlayer()->Click();
    QFile::remove(player);
    EXPECT_EQ(caption, "Player Configuration");
    EXPECT_EQ(header, "Loading...");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(file.readLine()).trimmed().split(u'|');
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0], "/SHOWCONFIG");
    EXPECT_GT(arguments[1].toUInt(), 0u) << "the waiting window's handle, not 0";
    EXPECT_TRUE(dialog.isVisible());
}

TEST(SocksDialog, ProxyConfigArgumentOpensTheDialogAndSaves)
{
    SocksProxySettings() = tSocksProxySettings{true, QStringLiteral("proxy.example.invalid"), 1081,
                                               QStringLiteral("agent")};
    ASSERT_TRUE(WriteSocksProxySettings());
    SocksProxySettings() = tSocksProxySettings();

    EXPECT_FALSE(ShowSocksDialogWhenAsked({"Ardentor"}));
    EXPECT_FALSE(ShowSocksDialogWhenAsked({"Ardentor", "EDITPAGE", "PROXYCONFIG"}));
    EXPECT_FALSE(ShowSocksDialogWhenAsked({"Ardentor", "PROXYCONFIGX"}));

    bool disabledButKept = false;
    testsupport::WhenModalOpens(
        [&](QWidget* w) {
            auto* d = static_cast<TfrmSocks*>(w);
            EXPECT_EQ(d->windowTitle(), "Socks Configuration");
            EXPECT_TRUE(d->chkUseProxy()->isChecked());
            EXPECT_EQ(d->edServer()->text(), "proxy.example.invalid");
            EXPECT_EQ(d->spnPort()->value(), 1081);
            EXPECT_EQ(d->edUser()->text(), "agent");
            EXPECT_TRUE(d->edServer()->isEnabled());
            testsupport::SaveScreenshot(d, QStringLiteral("editor_socks"));
            d->chkUseProxy()->click();
            disabledButKept = !d->edServer()->isEnabled() && !d->spnPort()->isEnabled() && !d->edUser()->isEnabled()
                && !d->lblServer()->isEnabled() && d->edServer()->text() == "proxy.example.invalid";
            d->edUser()->setText("agent2");
            QTest::mouseClick(d->btnSave(), Qt::LeftButton);
        },
        10000, "TfrmSocks");
    EXPECT_TRUE(ShowSocksDialogWhenAsked({"Ardentor", "ProxyConfig"}));
    EXPECT_TRUE(disabledButKept);

    SocksProxySettings() = tSocksProxySettings();
    ReadSocksProxySettings();
    EXPECT_FALSE(SocksProxySettings().UseProxy);
    EXPECT_EQ(SocksProxySettings().ProxyServer, "proxy.example.invalid");
    EXPECT_EQ(SocksProxySettings().ProxyPort, 1081);
    EXPECT_EQ(SocksProxySettings().UserID, "agent2");

    // Closed with the window's close box: nothing is stored.
    testsupport::WhenModalOpens(
        [](QWidget* w) {
            auto* d = static_cast<TfrmSocks*>(w);
            d->edServer()->setText("changed.example.invalid");
            d->reject();
        },
        10000, "TfrmSocks");
    ShowSocksDialog();
    ReadSocksProxySettings();
    EXPECT_EQ(SocksProxySettings().ProxyServer, "proxy.example.invalid");
}

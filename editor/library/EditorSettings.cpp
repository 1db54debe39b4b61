/*
 * Holds the editor's settings in one shared object and copies them to and from an ini file.
 * Loading fills the object from the file, with a default for what is missing, and sets the fixed
 * login; saving writes the object back as a single batch and tells the user when that fails. Both
 * mend grid sizes that are too small. Saving writes whatever the object holds, so loading has to
 * come first, or the values in the file would be overwritten.
 */
#include "editor/library/EditorSettings.h"

#include "editor/library/CustomHintWindow.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/gui/MessageBox.h"
#include "platform/settings/SettingSecret.h"

#include <QApplication>
#include <QList>
#include <QTimer>

#include <utility>

namespace {

constexpr qint32 kSmallestGridSize = 5;
constexpr qint32 kGridSizeFallback = 16;

// The login every editor session uses; the file's "database" section is written, never read.
void UseFixedLogin(tEditorSettings& s)
{
    s.server = QStringLiteral("localhost");
    s.user = QStringLiteral("root");
    s.pass.clear();
}

// Each direction is mended on its own, and a size that is too small becomes 16, not the smallest
// allowed: 4 gives 16, while 5 stays 5.
void MendGridSizes(tEditorSettings& s)
{
    if (s.gridsizex < kSmallestGridSize)
        s.gridsizex = kGridSizeFallback;
    if (s.gridsizey < kSmallestGridSize)
        s.gridsizey = kGridSizeFallback;
}

// Reads the entries numbered from 0 up to the stored count, so a count of 2 with the prefix "c"
// reads c0 and c1. A missing entry stays in the list as an empty string, which keeps the later
// ones in place; a missing or negative count gives an empty list.
QStringList ReadList(const platform::IniFile& ini, const QString& section, const QString& prefix)
{
    QStringList list;
    const int count = ini.ReadInteger(section, QStringLiteral("count"), 0);
    for (int i = 0; i < count; ++i)
        list << ini.ReadString(section, prefix + QString::number(i), QString());
    return list;
}

// The whole section goes in one file replace, so stale keys beyond the new count vanish and a
// crash cannot leave the list half written.
void WriteList(platform::IniFile& ini, const QString& section, const QString& prefix, const QStringList& list)
{
    // The list {a, b} with the prefix "c" becomes count=2, c0=a, c1=b, the form ReadList expects.
    // An empty list still writes count=0.
    QList<std::pair<QString, QString>> values;
    values.reserve(list.size() + 1);
    values.append({QStringLiteral("count"), QString::number(list.size())});
    for (int i = 0; i < list.size(); ++i)
        values.append({prefix + QString::number(i), list[i]});
    ini.ReplaceSection(section, values);
}

}  // namespace

// Made at the first call and the same object ever after. A change through the reference is seen by
// all callers at once, but reaches the disk only with SaveEditorSettings.
tEditorSettings& EditorSettings()
{
    static tEditorSettings settings;
    return settings;
}

// The tool panel's test fixture removes the file of this name so that each test starts from the
// defaults.
QString EditorIniFileName()
{
    return platform::ExeFolder() + QStringLiteral("vorlane_editor.ini");
}

void LoadEditorSettings()
{
    tEditorSettings& s = EditorSettings();
    const platform::IniFile ini(EditorIniFileName());
    // Section and key names have to match those in SaveEditorSettings, otherwise a saved value
    // would come back as its default.
    const QString sort = QStringLiteral("sort"), editor = QStringLiteral("editor"), screen = QStringLiteral("screen"),
                  editing = QStringLiteral("editing"), barcodes = QStringLiteral("barcodes");

    s.sortby = ini.ReadInteger(sort, QStringLiteral("by"), 0);
    s.sortdir = ini.ReadBool(sort, QStringLiteral("dir"), false);
    s.sortview = ini.ReadInteger(sort, QStringLiteral("view"), 2);

    s.ClosedCategories = ReadList(ini, QStringLiteral("ClosedCategories"), QStringLiteral("c"));
    s.customcols = ReadList(ini, QStringLiteral("customcols"), QStringLiteral("col"));

    const int reader = ini.ReadInteger(barcodes, QStringLiteral("reader"), 0);
    // Checked before the cast, because narrowing could turn a bad value into a valid one: 256
    // would become 0. A value out of range leaves the reader as it was.
    if (reader >= 0 && reader <= 2)
        s.reader = quint8(reader);
    s.readerport = ini.ReadInteger(barcodes, QStringLiteral("readerport"), 1);

    UseFixedLogin(s);

    s.listmode = ini.ReadInteger(editor, QStringLiteral("VLNListMode"), 1);
    s.PageEditorScreenNumber = ini.ReadInteger(editor, QStringLiteral("PageEditorScreenNumber"), 0);
    s.DefaultWidth = ini.ReadInteger(screen, QStringLiteral("DefaultWidth"), 1024);
    s.DefaultHeight = ini.ReadInteger(screen, QStringLiteral("DefaultHeight"), 768);
    s.UseVMRWindow = ini.ReadBool(editing, QStringLiteral("UseVMRWindow"), false);
    s.LockPagesByDefault = ini.ReadBool(editing, QStringLiteral("LockPagesByDefault"), true);
    s.LockScriptsByDefault = ini.ReadBool(editing, QStringLiteral("LockScriptsByDefault"), true);
    s.NewStartupAnim = ini.ReadBool(editing, QStringLiteral("NewStartupAnim"), true);
    s.SmoothAnim = ini.ReadBool(editing, QStringLiteral("SmoothAnim"), true);
    s.CheckForUpdates = ini.ReadBool(editing, QStringLiteral("CheckForUpdates"), true);
    s.ShowWelcomeScreen = ini.ReadBool(editing, QStringLiteral("ShowWelcomeScreen"), true);
    s.bordercol = ini.ReadInteger(editor, QStringLiteral("bordercol"), 5263440);
    s.gridcol = ini.ReadInteger(editor, QStringLiteral("gridcol"), 12632256);
    s.guidecol = ini.ReadInteger(editor, QStringLiteral("guidecol"), 16776960);
    s.gridsizex = ini.ReadInteger(editor, QStringLiteral("gridsizex"), 16);
    s.gridsizey = ini.ReadInteger(editor, QStringLiteral("gridsizey"), 16);
    // Runs once both sizes are read. A size of 2 in the file becomes 16 in memory, and the file
    // itself keeps the 2 until the next save.
    MendGridSizes(s);

    s.showrulers = ini.ReadBool(editor, QStringLiteral("showrulers"), true);
    s.showguides = ini.ReadBool(editor, QStringLiteral("showguides"), true);
    s.snapguides = ini.ReadBool(editor, QStringLiteral("snapguides"), true);
    s.showgrid = ini.ReadBool(editor, QStringLiteral("showgrid"), true);
    s.snapgrid = ini.ReadBool(editor, QStringLiteral("snapgrid"), false);
}

// Returns true only when the whole batch was written. On failure it shows the reason and returns
// false; the shared object keeps its values, so a later save can try again.
bool SaveEditorSettings(QWidget* parent)
{
    tEditorSettings& s = EditorSettings();
    platform::IniFile ini(EditorIniFileName());
    // Every key in one write of the file: all of them reach the disk or none does, and a failure
    // is told once, not once a key.
    ini.BeginUpdate();
    const QString sort = QStringLiteral("sort"), editor = QStringLiteral("editor"), screen = QStringLiteral("screen"),
                  editing = QStringLiteral("editing"), barcodes = QStringLiteral("barcodes"),
                  database = QStringLiteral("database");

    ini.WriteInteger(sort, QStringLiteral("by"), s.sortby);
    ini.WriteBool(sort, QStringLiteral("dir"), s.sortdir);
    ini.WriteInteger(sort, QStringLiteral("view"), s.sortview);
    // The field is unsigned, so the upper limit is enough. A larger value is not written, and the
    // key in the file stays as it was.
    if (s.reader <= 2)
        ini.WriteInteger(barcodes, QStringLiteral("reader"), s.reader);
    ini.WriteInteger(barcodes, QStringLiteral("readerport"), s.readerport);
    ini.WriteInteger(editor, QStringLiteral("VLNListMode"), s.listmode);
    WriteList(ini, QStringLiteral("ClosedCategories"), QStringLiteral("c"), s.ClosedCategories);
    WriteList(ini, QStringLiteral("customcols"), QStringLiteral("col"), s.customcols);
    ini.WriteString(database, QStringLiteral("server"), s.server);
    ini.WriteString(database, QStringLiteral("user"), s.user);
    // Written the way the player's settings keep passwords: sealed, or not at all.
    QString sealError;
    platform::WriteSecretSetting(ini, database, QStringLiteral("pass"), s.pass, sealError);
    ini.WriteBool(editing, QStringLiteral("CheckForUpdates"), s.CheckForUpdates);
    ini.WriteBool(editing, QStringLiteral("ShowWelcomeScreen"), s.ShowWelcomeScreen);
    ini.WriteInteger(screen, QStringLiteral("DefaultWidth"), s.DefaultWidth);
    ini.WriteInteger(screen, QStringLiteral("DefaultHeight"), s.DefaultHeight);
    ini.WriteBool(editing, QStringLiteral("NewStartupAnim"), s.NewStartupAnim);
    ini.WriteBool(editing, QStringLiteral("SmoothAnim"), s.SmoothAnim);
    ini.WriteInteger(editor, QStringLiteral("PageEditorScreenNumber"), s.PageEditorScreenNumber);
    ini.WriteBool(editing, QStringLiteral("UseVMRWindow"), s.UseVMRWindow);
    ini.WriteBool(editing, QStringLiteral("LockPagesByDefault"), s.LockPagesByDefault);
    ini.WriteBool(editing, QStringLiteral("LockScriptsByDefault"), s.LockScriptsByDefault);
    ini.WriteInteger(editor, QStringLiteral("bordercol"), s.bordercol);
    ini.WriteInteger(editor, QStringLiteral("gridcol"), s.gridcol);
    ini.WriteInteger(editor, QStringLiteral("guidecol"), s.guidecol);
    // Has to come before the two writes below, so that no size under 5 reaches the file. It
    // changes the shared object too, so the editor goes on with the mended sizes.
    MendGridSizes(s);
    ini.WriteInteger(editor, QStringLiteral("gridsizex"), s.gridsizex);
    ini.WriteInteger(editor, QStringLiteral("gridsizey"), s.gridsizey);
    ini.WriteBool(editor, QStringLiteral("showrulers"), s.showrulers);
    ini.WriteBool(editor, QStringLiteral("showguides"), s.showguides);
    ini.WriteBool(editor, QStringLiteral("snapguides"), s.snapguides);
    ini.WriteBool(editor, QStringLiteral("showgrid"), s.showgrid);
    ini.WriteBool(editor, QStringLiteral("snapgrid"), s.snapgrid);
    // The batch ends here, and its result stands for all the writes since BeginUpdate.
    if (ini.EndUpdate())
        return true;
    TellEditorSettingsNotSaved(parent, ini.LastError());
    return false;
}

void TellEditorSettingsNotSaved(QWidget* parent, const QString& reason)
{
    // Without a parent the box belongs to whichever window is active when it is shown.
    platform::MessageBox(parent ? parent : QApplication::activeWindow(),
                         QStringLiteral("The editor's settings could not be saved: your changes hold only until the "
                                        "editor ends.\n\n") + reason,
                         QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}

void TellEditorSettingsNotSavedLater(const QString& reason)
{
    // The message waits for the event loop, so the code that is running now finishes first. The
    // lambda holds its own copy of the reason, since the caller's string may be gone by then.
    // Without an application object no message is shown.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [reason] { TellEditorSettingsNotSaved(nullptr, reason); });
}

// Changes its arguments in place, each on its own: a width of 0 and a height of 600 become 1024 by
// 600 when the default width is 1024. Sizes above zero stay as they are.
void ApplyDefaultPageSize(qint32& width, qint32& height)
{
    if (width <= 0)
        width = EditorSettings().DefaultWidth;
    if (height <= 0)
        height = EditorSettings().DefaultHeight;
}

// Call this after the QApplication is made, as the tooltip window is not installed without one.
// Loading replaces changes in the shared object that were not saved.
void StartEditorSettings()
{
    LoadEditorSettings();
    InstallCustomHintWindow();
}

void EndEditorSettings()
{
    // The result is not needed here: a failed save has already told the user, with the active
    // window as the box's parent.
    SaveEditorSettings();
}

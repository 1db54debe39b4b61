#pragma once
// The editor's own preferences: one record, kept in "vorlane_editor.ini" in the program folder,
// loaded before the first form and written back when the program ends. Every part of the editor
// reads and changes the record directly and saves it when a change must be on disk at once.
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

struct tEditorSettings {
    QString server;  // database login: fixed at load, see LoadEditorSettings
    QString user;
    QString pass;    // never logged, masked on screen
    quint8 reader = 0;       // barcode input: 0 none, 1 keyboard wedge, 2 serial port
    qint32 readerport = 1;   // COM1 = 1
    qint32 guidecol = 16776960;  // colours: red in the low byte
    qint32 gridcol = 12632256;
    qint32 bordercol = 5263440;
    qint32 sortby = 0;
    qint32 sortview = 2;     // 1 icons, 2 list, 3 details, 4 thumbnails
    bool sortdir = false;
    bool NewStartupAnim = true;
    bool SmoothAnim = true;
    qint32 gridsizex = 16, gridsizey = 16;  // never below 5
    bool UseVMRWindow = false;
    bool LockPagesByDefault = true;
    bool LockScriptsByDefault = true;
    qint32 DefaultWidth = 1024, DefaultHeight = 768;
    bool showrulers = true, showguides = true, snapguides = true, showgrid = true, snapgrid = false;
    QStringList customcols;
    bool CheckForUpdates = true;
    bool ShowWelcomeScreen = true;
    qint32 listmode = 1;     // plug-in chooser: 0 by name, 1 by category
    QStringList ClosedCategories;
    qint32 PageEditorScreenNumber = 0;
};

// The one record of the program.
tEditorSettings& EditorSettings();

// "vorlane_editor.ini" in the program folder (platform::ExeFolder).
QString EditorIniFileName();

// Fills the record from the settings file; a missing or unreadable file gives the defaults.
void LoadEditorSettings();
// Writes the record to the settings file in one replace of the file. A file that cannot be written
// (a full disk, a read-only folder) keeps what it held, the person is told in one message box over
// parent (the active window when null), and the answer is false.
bool SaveEditorSettings(QWidget* parent = nullptr);

// Tells the person in one message box over parent (the active window when null) that the editor's
// settings file could not be written; reason is the file's last error. The "Later" form shows the
// box once the program's event loop runs again, for a save made while a window is taken down.
void TellEditorSettingsNotSaved(QWidget* parent, const QString& reason);
void TellEditorSettingsNotSavedLater(const QString& reason);

// A width or height of 0 or less becomes the default page size; positive values stay.
void ApplyDefaultPageSize(qint32& width, qint32& height);

// What the program does before its first form and after its last: load the settings and make
// the editor's tooltip window the application's; save them again.
void StartEditorSettings();
void EndEditorSettings();

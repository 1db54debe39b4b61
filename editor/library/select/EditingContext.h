#pragma once
// What the editor is editing now: set by whoever opens a project or a page for editing (the
// page list editor, the page-only mode, the page designer, the change-media dialog, the tool
// panel), read by the media selector and by the answers to plug-in requests. GUI thread only.
// The three folders are paths of this file system with a trailing "/" (ProjectFolderPath), never
// the text a project row stores: a relative one lies in the program folder, not wherever the
// editor was started.
#include "platform/win/WinTypes.h"

#include <QString>

#include <cstdint>

class tVorlaneProject;

extern std::int32_t CurrentProjectId;
// Names the project's thumbnail cache folder.
extern QString CurrentProjectGuid;
// The open page designer's window; 0 when none is open.
extern win::HWND PageDesignerHandle;
extern QString CurrentScriptsFolder;
extern QString CurrentHelpersFolder;
extern QString CurrentMediaFolder;
// Video previews draw through the renderer's own window (the editor's UseVMRWindow setting).
extern bool VMRWindowSwitch;

// Forgets the four folder and guid texts, as when the program ends.
void ClearEditingContext();
// Makes the project the one being edited: its id, guid and its three folders as paths.
void SetEditingProject(const tVorlaneProject& project);

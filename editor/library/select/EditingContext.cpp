/*
 * Keeps the editing context in plain globals; SetEditingProject replaces id, guid and folders
 * together, so readers see one project's values.
 */
#include "editor/library/select/EditingContext.h"

#include "core/model/records/VorlaneProject.h"

std::int32_t CurrentProjectId = 0;
QString CurrentProjectGuid;
win::HWND PageDesignerHandle = 0;
QString CurrentScriptsFolder;
QString CurrentHelpersFolder;
QString CurrentMediaFolder;
bool VMRWindowSwitch = false;

void ClearEditingContext()
{
    // The project id, designer window and video switch keep their values here; just the four texts
    // are emptied.
    CurrentProjectGuid.clear();
    CurrentScriptsFolder.clear();
    CurrentHelpersFolder.clear();
    CurrentMediaFolder.clear();
}

void SetEditingProject(const tVorlaneProject& project)
{
    CurrentProjectId = project.id;
    CurrentProjectGuid = project.guid;
    CurrentScriptsFolder = ProjectFolderPath(project.scripts);
    CurrentHelpersFolder = ProjectFolderPath(project.helpers);
    CurrentMediaFolder = ProjectFolderPath(project.media);
}

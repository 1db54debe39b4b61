#include "editor/library/select/EditingContext.h"

std::int32_t CurrentProjectId = 0;
QString CurrentProjectGuid;
win::HWND PageDesignerHandle = 0;
QString CurrentScriptsFolder;
QString CurrentHelpersFolder;
QString CurrentMediaFolder;
bool VMRWindowSwitch = false;

void ClearEditingContext()
{
    CurrentProjectGuid.clear();
    CurrentScriptsFolder.clear();
    CurrentHelpersFolder.clear();
    CurrentMediaFolder.clear();
}

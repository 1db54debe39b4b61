#pragma once
// The editor's page designer and "Change Media" dialog as the page list editor and the page-only
// mode open them.
#include "editor/pages/PageDesignerLink.h"

// Shows the page designer modally on the request's page: true when it closed with OK (the page
// then holds the edits; the caller saves it).
bool RunPageDesigner(const TPageDesignerRequest& request);

// "Change Media" on a page just made from a layout, previewed in the player: true after OK.
bool RunChangeMedia(tVorlaneProduct& page, tVorlaneSession* session, const QString& mediaFolder, tTargetingMasks& masks,
                    QWidget* owner);

// Hands both to the page list editor; the program calls this at start-up.
void InstallPageEditorOpeners();

#pragma once
// The slide show's configuration dialog, as the plug-in's exports open it.
#include "core/plugins/PluginAbi.h"

#include <QString>

#include <cstdint>

class QWidget;

namespace slidane {

class TPlayback;

// Shows the dialog modally over parent and edits playback's slide list and option block in
// place; true when it closed with OK (the caller puts its copies back otherwise). chooseMedia
// and commandCallback are the host's (either may be null); handle goes with every command. While
// the dialog runs, a "GetPageID" answer of the host lands in pageIdBuffer (set by VlnSetVariable
// during the command callback), where the dialog reads it when the callback returns.
bool RunSlidaneConfiguration(TPlayback& playback, QWidget* parent, VlnChooseMediaCallback chooseMedia,
                             VlnCommandCallbackA commandCallback, std::int32_t handle, QString& pageIdBuffer);

}  // namespace slidane

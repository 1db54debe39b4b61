#pragma once
// The player's side of plug-in items: the callbacks it hands to every plug-in, the page medium
// that plays, pauses, stops and closes a plug-in with its page, and the load of an item's plug-in.
#include "core/plugins/PluginAbi.h"
#include "player/page/form/VorlaneForm.h"

#include <QString>

#include <functional>
#include <memory>

class tVorlaneMediaFile;

// The player never lets a plug-in choose a file: answers 0 and leaves the buffer as it was.
std::int32_t PlayerChooseMedia(const char16_t* caption, char16_t* buffer, const char16_t* extensions,
                               std::int32_t capacity);
// A plug-in's commands, ANSI and UTF-16: routed to the item that sent them and from there to the
// handler below, always on the GUI thread (a plug-in on a worker thread has them queued there).
void PageCommandCallbackA(std::int32_t media, const char* name, const char* value);
void PageCommandCallback(std::int32_t media, const char16_t* name, const char16_t* value);
// media: the handle the plug-in gave (0: none); beingLoaded: the item whose load was running when
// the command came, or null.
using tPluginCommandHandler = std::function<void(std::int32_t media, tVorlaneMediaFile* beingLoaded,
                                                 const QString& name, const QString& value)>;
void SetPluginCommandHandler(tPluginCommandHandler handler);
// A command for the page form target: without a handle to the page itself, else to its plug-in
// item with that handle, failing that to the item being loaded. What finds no item goes to the
// Toolbox lines (toolbox may be empty).
void RunPluginCommand(TVorlaneFrm* target, std::int32_t media, tVorlaneMediaFile* beingLoaded, const QString& name,
                      const QString& value, const std::function<void(const QString&)>& toolbox);

// The plug-in that lets the screen sleep while its page shows ("DOZEMARK.VLN" in any case).
bool IsScreenSleepPlugin(const QString& mediaPath);

// Loads the item's plug-in as a page shows it (not in edit mode, sized to its panel).
bool LoadPagePlugin(tVorlaneMediaFile& panel, const QString& mediaPath, const QString& paramText,
                    const QString& mediaFolder);

// Hands what the plug-in's worker passes on to the panel (clicks, Escape, the pointer's activity)
// to the page form that shows the item.
void RoutePluginPanelInput(tVorlaneMediaFile& panel, TVorlaneFrm& form);

// Plays the plug-in with the page; pausing and stopping stop it; freeing closes it.
std::unique_ptr<tPageMedia> MakePluginMedia(tVorlaneMediaFile* panel);

#pragma once
// The editor's answers to what a media plug-in asks of its host: the plug-in sends "GET" or
// "CALL" with a request "variable=COMMAND(argument)"; the answer goes back to the plug-in as
// the value of that variable. Failed, cancelled and unknown requests leave the variable alone.
#include <QString>

class QObject;

// Message the page designer's window answers by showing the feed helper's settings.
inline constexpr unsigned kShowFeedHelperMessage = 0x0400 + 96;

// Parses the request, carries it out and answers the plug-in when component is a plug-in item.
// A missing component does nothing; another kind of component runs the command unanswered.
void HandlePluginRequest(QObject* component, const QString& request);

// What both command callbacks of the editor do with a plug-in's command: "GET" and "CALL" (any
// letter case) hand value to HandlePluginRequest; true when the command was one of them.
bool ForwardPluginCommand(QObject* component, const QString& command, const QString& value);

// The command routines; each returns whether it succeeded and sets answer.
bool RequestRSSConfig(const QString& argument, QString& answer);
bool RequestMultiMedia(const QString& argument, QString& answer);
// The script file and page ID requests run the page and script picker on the editing context's
// scripts folder or project: true on OK with the first chosen script name or page ID.
bool RequestScriptFile(QString& answer);
bool RequestPageId(QString& answer);


#pragma once
// The media of a feed media item (an item that shows the picture or movie of a feed's story):
// where the story's media file is played from, and the name the item carries while it is built,
// the same for the player's pages and the editor's previews.
#include <QString>
#include <QStringList>

// The story's media file as the feed helper gives it (a story field, "media file"): a name without
// a folder is a file of the project's media folder (the feed named it so); a full path must lie in
// the media folder or in one of the feed helper's cache folders (a web page: in the media folder
// only). Answers the file to play, or an empty text for a name refused: one that leaves its
// folder, a full path elsewhere, or a plug-in (code, which a feed never brings).
QString FeedMediaPath(const QString& storyMedia, const QString& mediaFolder, const QStringList& cacheFolders);

// "RSS Media\" + the file name of the story's media: the item's name while it is built, so that
// the item's kind of media is the story's.
QString FeedMediaItemName(const QString& storyMedia);

// The folders where the feed helper keeps the feeds' media: "RSSdata" in the program folder, and in
// the project's helpers folder that the helper runs from.
QStringList FeedHelperCacheFolders(const QString& helpersFolder);

#pragma once
// Builds the control of one page item on an editor display form, the way the player shows it:
// pictures, animated GIFs, video, sound, movies, FLV, plug-ins, Flash and web pages, texts, feed
// texts, shapes and pictures of the program's resources, placed and scaled to the form, cropped
// and cut out by the item's mask.
#include "core/model/FeedStory.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

class QWidget;
class tVorlaneFrm;
class tVorlaneProduct;
struct tCropRecord;

// The editor's feed client as the item builders use it.
class tPreviewFeedClient {
public:
    virtual ~tPreviewFeedClient();
    // The feed helper's window exists.
    virtual bool HelperRunning() = 0;
    virtual int GetStoryCount(int feedId) = 0;
    // The story at index of the feed; false when there is none.
    virtual bool GetStory(int feedId, quint16 index, tFeedStory& story) = 0;
    // The folder where the helper keeps the feeds' media files; feed media never come from elsewhere.
    virtual QString CacheFolder() = 0;
};

// The control of a Flash (4) or web page (7) item, made inside the item's panel at the rectangle
// the crop gives; false when the movie or page cannot be shown. The movie player and the browser
// plug in here; until one is installed the item shows a frame of its place.
struct tEmbeddedItemRequest {
    int kind;           // 4 Flash, 7 web page
    QString path;       // the file
    QWidget* panel;     // the item's panel, the new control's parent
    QSize target;       // the item's size on the form
    const tCropRecord& crop;
    int index;          // the item's index (the control's tag)
    tVorlaneFrm& form;  // FlashCommand handles the movie's commands
};
using tEmbeddedItemBuilder = std::function<bool(const tEmbeddedItemRequest& request)>;
void SetEmbeddedItemBuilder(tEmbeddedItemBuilder builder);

// The chooser a plug-in opens to pick a media file (caption, the current name in and out, the
// extension filter); false when nothing was chosen. Without one the plug-in is told no.
using tPluginMediaChooser = std::function<bool(const QString& caption, QString& fileName, const QString& filter)>;
void SetPluginMediaChooser(tPluginMediaChooser chooser);

// The plug-in host callbacks every plug-in panel of a display form gets: a command goes to the
// FlashCommand of the first open display form that holds a plug-in with that media handle.
void PluginAnsiCommand(std::int32_t media, const char* command, const char* argument);
void PluginWideCommand(std::int32_t media, const char16_t* command, const char16_t* argument);
std::int32_t PluginChooseMedia(const char16_t* caption, char16_t* buffer, const char16_t* extensions,
                               std::int32_t capacity);

// Builds item index of the page on the form (under parent, or the form itself) and answers its
// control, owned by the form, or null. resizeMode: the picture fitting mode (0 fast, 1 halftone,
// 2 resampling); mediaRoot: the folder of the item's file names (empty: the names are full paths
// that a person picked); feedClient may be null. The item's stored texts are left as they were;
// its selected flag tells whether the control shows.
QWidget* LoadPreviewDisplayItem(tVorlaneProduct& page, int index, tVorlaneFrm& form, int resizeMode,
                                const QString& mediaRoot, bool withSound, tPreviewFeedClient* feedClient,
                                QWidget* parent);

// One field of a story for text and feed media items (see FeedFieldText); the story index is taken
// modulo 65536. Sets the form's item error when the helper is not running or the feed has no story.
QString ResolveFeedField(int feedId, int32_t storyIndex, int field, tPreviewFeedClient* client, tVorlaneFrm& form);

// The frame size of a Flash movie from its header; false when the file is not a movie.
bool ReadFlashMovieSize(const QString& file, QSize& size);

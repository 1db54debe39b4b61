#pragma once
// The demo project's media, made on the spot: backgrounds, pictures and animated GIFs, a video,
// a Flash movie, a web page, the slides of a slide show, and the feed that its ticker reads.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace demo {

// The media items' files, in the media folder.
inline constexpr const char* kDemoVideo = "clip.avi";
inline constexpr int kDemoVideoFrames = 200;  // 8 seconds at 25 pictures a second
inline constexpr const char* kDemoMovie = "banner.swf";
inline constexpr const char* kDemoWebPage = "welcome.html";
inline constexpr int kDemoSlideCount = 4;
// The picture of slide number (1 to kDemoSlideCount).
QString DemoSlideFile(int number);

// The files WriteDemoMedia makes, by name.
QStringList DemoMediaFiles();

// Makes every file of DemoMediaFiles() in folder (made when missing), replacing what is there.
// False with the reason when a file cannot be made.
bool WriteDemoMedia(const QString& folder, QString& error);

// The demo feed: an RSS 2.0 document of a few stories, and their titles in order.
QByteArray DemoFeedDocument();
QStringList DemoFeedTitles();

}  // namespace demo

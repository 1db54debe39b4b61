#include "editor/library/media/MediaImport.h"

#include "editor/library/media/MediaCaching.h"

#include "platform/files/LockedFiles.h"
#include "platform/files/Paths.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

bool SameBytes(const QString& a, const QString& b)
{
    QFile first(a), second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!first.atEnd()) {
        const QByteArray x = first.read(kChunk);
        if (x.isEmpty() || x != second.read(kChunk))
            return false;
    }
    return second.atEnd();
}

}  // namespace

tMediaArrival CompareWithTarget(const QString& source, const QString& target)
{
    const QFileInfo there(target);
    if (!there.exists())
        return tMediaArrival::New;
    if (QFileInfo(source).canonicalFilePath() == there.canonicalFilePath())
        return tMediaArrival::SameFile;
    return SameBytes(source, target) ? tMediaArrival::SameContent : tMediaArrival::Different;
}

bool CopyMediaFile(const QString& source, const QString& target, QString* why)
{
    const QFileInfo from(source);
    if (!from.isFile() || !from.isReadable()) {
        if (why)
            *why = QStringLiteral("The file could not be read.");
        return false;
    }
    errno = 0;
    if (platform::CopyFileOver(source, target))
        return true;
    if (why) {
        const int error = errno;
        *why = error != 0 ? qt_error_string(error) + u'.'
                          : QStringLiteral("The media folder could not be written.");
    }
    return false;
}

tBringResult BringMediaFile(QWidget* owner, const QString& source, const QString& mediaFolder, const QString& arriving,
                            tMediaCache* cache)
{
    // Pages name the file as the designer's drop names its item: without blanks around it.
    const QString name = QFileInfo(source).fileName().trimmed();
    // The question and the failure come up over a wait cursor the caller may have set.
    const auto say = [owner](const QString& text, const QString& caption, unsigned flags) {
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        const int answer = platform::MessageBox(owner, text, caption, flags);
        QApplication::restoreOverrideCursor();
        return answer;
    };
    const auto fail = [&](const QString& why) {
        say(QStringLiteral("The file \"") + name + QStringLiteral("\" could not be copied into the project's media folder.\r\n") +
                why,
            QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return tBringResult::Failed;
    };
    if (mediaFolder.trimmed().isEmpty())
        return fail(QStringLiteral("The project has no media folder."));
    const QString target = platform::IncludeTrailingSlash(mediaFolder) + name;
    switch (CompareWithTarget(source, target)) {
    case tMediaArrival::SameFile:
    case tMediaArrival::SameContent:
        return tBringResult::InPlace;
    case tMediaArrival::Different:
        // Every page that shows the project's file of that name would show the new one.
        if (say(QStringLiteral("The project's media folder already holds a different file named \"") + name +
                    QStringLiteral("\".\r\nEvery page that shows it will show the ") + arriving +
                    QStringLiteral(" file instead.\r\n\r\nDo you want to replace it?"),
                QStringLiteral("Replace Media File"), platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return tBringResult::Declined;
        break;
    case tMediaArrival::New:
        break;
    }
    QDir().mkpath(mediaFolder);
    QString why;
    if (!CopyMediaFile(source, target, &why))
        return fail(why);
    if (cache)
        cache->DeleteSnapshot(name);
    return tBringResult::Copied;
}

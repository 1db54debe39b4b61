#include "editor/app/IntroMovie.h"

#include "platform/files/Paths.h"
#include "platform/files/SaveFile.h"

#include <QFile>

// At file scope: the resource's initialiser is declared where this is called, and must not land
// in a namespace.
static void InitIntroResource()
{
    // The resource lives in a static library: only a reference keeps it in the program.
    Q_INIT_RESOURCE(intro);
}

QByteArray IntroMovieBytes()
{
    InitIntroResource();
    QFile resource(QStringLiteral(":/vorlane/swf/INTRO"));
    return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

QString IntroMoviePath()
{
    return platform::NativePath(platform::ExeFolder() + QStringLiteral("Intro.swf"));
}

void ExtractIntroMovie()
{
    const QByteArray movie = IntroMovieBytes();
    if (movie.isEmpty())
        return;
    const QString path = IntroMoviePath();
    QFile present(path);
    const qint64 size = present.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? present.size() : 0;
    present.close();
    if (size == movie.size())
        return;
    // Written whole or not at all: a start screen never plays half a movie.
    platform::SaveFile(path, movie);
}

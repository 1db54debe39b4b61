#include "core/controls/forms/BitmapResources.h"

#include <QFile>

// Outside any namespace: the resource initialiser of a static library must be called by name.
static void InitControlsResources()
{
    Q_INIT_RESOURCE(controls);
}

QImage LoadBitmapResource(const QString& name)
{
    static const bool initialised = (InitControlsResources(), true);
    (void)initialised;
    if (name.isEmpty())
        return {};
    QImage image(QStringLiteral(":/vorlane/bitmaps/") + name);
    return image;
}

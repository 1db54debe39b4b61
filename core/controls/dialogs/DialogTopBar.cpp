/*
 * Places a picture and a title at fixed coordinates on parent, with no layout, so neither follows
 * a later resize. The picture is created first because later siblings are stacked above earlier
 * ones.
 */
#include "core/controls/dialogs/DialogTopBar.h"

#include "core/controls/forms/BitmapResources.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

tDialogTopBar MakeDialogTopBar(QWidget* parent, int width, const QString& title)
{
    tDialogTopBar bar;
    bar.picture = new QLabel(parent);
    bar.picture->setGeometry(0, 0, width, 61);
    bar.picture->setScaledContents(true);
    bar.picture->setPixmap(QPixmap::fromImage(LoadBitmapResource(QStringLiteral("MENU_TOPBAR"))));

    bar.title = new QLabel(title, parent);
    QFont heading(QStringLiteral("Times New Roman"));
    heading.setPixelSize(21);
    heading.setBold(true);
    bar.title->setFont(heading);
    bar.title->setAttribute(Qt::WA_TranslucentBackground);
    QPalette white = bar.title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    bar.title->setPalette(white);
    auto* shadow = new QGraphicsDropShadowEffect(bar.title);
    // Without blur the shadow is a sharp copy, one pixel right and down.
    shadow->setBlurRadius(0);
    shadow->setOffset(1, 1);
    shadow->setColor(Qt::black);
    bar.title->setGraphicsEffect(shadow);
    bar.title->move(17, 16);
    // Must follow setFont, since the size comes from the text in that font.
    bar.title->adjustSize();
    return bar;
}

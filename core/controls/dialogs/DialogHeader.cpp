/*
 * Builds the band as a child widget with its own palette and row layout, and hands back the parts
 * a dialog may still need. The parent owns the band, which owns the rest.
 */
#include "core/controls/dialogs/DialogHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QWidget>

tDialogHeader MakeDialogHeader(QWidget* parent, QStyle::StandardPixmap icon, const QString& caption)
{
    tDialogHeader h;
    h.widget = new QWidget(parent);
    h.widget->setFixedHeight(31);
    // A child widget does not paint its own background by default, so the black set below would
    // not show.
    h.widget->setAutoFillBackground(true);
    QPalette palette = h.widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    h.widget->setPalette(palette);
    h.layout = new QHBoxLayout(h.widget);
    h.layout->setContentsMargins(4, 2, 6, 2);
    auto* picture = new QLabel(h.widget);
    // The style is read from parent, which therefore must not be null.
    picture->setPixmap(parent->style()->standardIcon(icon).pixmap(24, 24));
    h.caption = new QLabel(caption, h.widget);
    QFont bold(QStringLiteral("Arial"));
    bold.setBold(true);
    bold.setPointSize(10);
    h.caption->setFont(bold);
    h.layout->addWidget(picture);
    h.layout->addWidget(h.caption, 1);
    return h;
}

#include "scripteditor/lines/GroupIcons.h"

#include "scripteditor/lines/ScheduleIcons.h"

QImage GroupIcon(int number)
{
    return number >= 0 && number < 8 ? ScheduleIcons().value(number) : QImage();
}

// Holds a virtual X display for a test that needs one started in another process (for instance in
// a network namespace of its own): writes the display's name on a line once it takes connections,
// keeps it until its standard input closes, and ends with 1 when it did not come up.
#include "testsupport/screen/VirtualDisplay.h"

#include <QCoreApplication>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsupport::tVirtualDisplay display;
    if (!display.Start(64, 48))
        return 1;
    std::printf("%s\n", qPrintable(display.Display()));
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

#pragma once
// Starting and stopping a named service and waiting for it, and the restart of the database
// server's service.

#include <QString>

// Starts the service (one that already runs counts) and waits until it runs; true when it does.
// machine: empty or this machine's name; services of other machines cannot be reached.
bool StartServiceAndWait(const QString& service, const QString& machine = QString());
// Stops the service and waits until it stopped; true also when it was not running.
bool StopServiceAndWait(const QString& service, const QString& machine = QString());
// Stops the database server's service "VlnDB" and starts it again.
void RestartDatabaseService();

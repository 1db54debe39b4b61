#pragma once
#include <QString>
#include <QStringList>

namespace dbserver {

// The name under which the server is known as a service, so that clients can restart it.
inline constexpr const char* kServiceName = "VlnDB";

// Records the command line that starts this server under the services key of the registry
// (HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\VlnDB", value "ImagePath"), written only
// when it changed. Returns false when the registry could not be written.
bool RegisterService(const QString& program, const QStringList& arguments);

// The command line as one text: each part in double quotes when it holds a blank or a quote.
QString JoinCommandLine(const QString& program, const QStringList& arguments);

}  // namespace dbserver

#pragma once
// The project record that a player's control window, and the project editor while it is open,
// hand a helper program that asks for its project: 776 bytes, little-endian, no padding.
#include <QByteArray>
#include <QString>

inline constexpr int kProjectRecordSize = 776;

// The record size, the project id, then the media, scripts and helpers folders, each a length
// byte and up to 255 bytes of text (UTF-8, never cut inside a character) in 256 bytes of room.
QByteArray MakeProjectRecord(qint32 projectId, const QString& mediaFolder, const QString& scriptsFolder,
                             const QString& helpersFolder);

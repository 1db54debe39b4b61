#pragma once
#include <QByteArray>
#include <QString>

// The text form of a plug-in's settings: the plug-in hands the host an opaque run of bytes and the
// host keeps it as base-64 text of its own alphabet, three bytes to four symbols lowest bits
// first, without padding, so that it can sit in a text column behind "VLN:".

// At most this many bytes of a plug-in's settings are kept (the text then stays below 65,468 symbols).
constexpr int kMaxPluginParamsBytes = 49100;

QString EncodePluginParams(const QByteArray& bytes);
// Decodes what EncodePluginParams wrote; stray symbols count as missing, a last lone symbol is ignored.
QByteArray DecodePluginParams(const QString& text);
// 0 to 63 for a symbol of the alphabet, 64 (no symbol) for "=" and anything else.
int PluginParamsSymbolValue(QChar symbol);

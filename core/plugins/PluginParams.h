#pragma once
// A plug-in's settings are bytes only the plug-in understands; hosts keep them as text in a
// base-64 form of their own: 64 symbols, three bytes as a 24-bit little-endian number written
// lowest six bits first, no padding and no line breaks.
#include <QByteArray>
#include <QChar>
#include <QString>

// The most bytes of a plug-in's settings that are kept; longer runs are cut to this.
inline constexpr int kMaxPluginParamsBytes = 49100;

QString EncodePluginParams(const QByteArray& bytes);
QByteArray DecodePluginParams(const QString& text);
// The value of one symbol, 0..63; 64 for "=" and anything outside the alphabet.
int PluginParamsSymbolValue(QChar symbol);

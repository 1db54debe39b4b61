#pragma once
// Passwords kept in settings files. A password is written sealed: "vln1:" followed by the base64
// of a random nonce, the AES-256-GCM cipher text and its tag, under a random key of this
// installation kept in "vorlane.key" beside the settings file (owner-only, made on first need).
// A value without the prefix is a password that an older file holds in plain text; it is read as it
// stands and sealed on the next save. An empty password is stored empty.
//
// Error texts name files and causes, never the password.
#include <QString>

namespace platform {

class IniFile;

inline constexpr char kSealedSecretPrefix[] = "vln1:";

// The key file that serves a settings file: "vorlane.key" in the settings file's folder.
QString SecretKeyFile(const QString& settingsFile);

// Whether the stored value has the sealed form.
bool IsSealedSecret(const QString& stored);

// The password in a stored value: plain values as they stand, sealed ones opened with the key.
// False, with clear empty and error set, when a sealed value cannot be opened (key file missing,
// unreadable or not the one it was sealed with, value damaged). Never creates the key file.
bool OpenSecret(const QString& stored, const QString& keyFile, QString& clear, QString& error);

// The value to store for a password: empty for an empty password, else sealed with the key,
// which is made when the key file does not exist yet. False, with stored empty and error set,
// when no key can be had; the caller then writes nothing (never the plain password).
bool SealSecret(const QString& clear, const QString& keyFile, QString& stored, QString& error);

// The same on a key of a settings file, with the key file beside it. Read: def when the key is
// missing; an empty text and error set when a sealed value cannot be opened. Write: nothing is
// written when sealing fails, so the file keeps what it held; false with error set when sealing or
// the file's write fails.
QString ReadSecretSetting(const IniFile& ini, const QString& section, const QString& key, const QString& def,
                          QString& error);
bool WriteSecretSetting(IniFile& ini, const QString& section, const QString& key, const QString& clear,
                        QString& error);

}  // namespace platform

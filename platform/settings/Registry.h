#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

enum class RootKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
enum class RegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// The settings store that Windows programs keep in the registry. Each root is one readable text
// file ("HKEY_CURRENT_USER.reg"...) in RegistryFolder(); every write replaces that file atomically
// under an exclusive lock, so concurrent programs never see half a file nor lose each other's
// writes, and every read picks up what another program wrote. Key paths use "\" and match without
// regard to case, as do value names. The first use of HKEY_CLASSES_ROOT seeds what a Windows
// machine already holds there (the MIME charset table).
//
// As with the usual registry class, a path starting with "\" is taken from the root, any other
// path from the open key (or the root when none is open). Reading a missing value, or one of
// another type, gives an empty/zero result; nothing throws.
class Registry {
public:
    explicit Registry(RootKey root = RootKey::HKEY_CURRENT_USER);

    void SetRootKey(RootKey root);
    RootKey GetRootKey() const { return root_; }
    QString CurrentPath() const { return current_; }

    bool OpenKey(const QString& path, bool create);
    bool OpenKeyReadOnly(const QString& path);
    void CloseKey();

    QString ReadString(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    int ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name) const;
    void WriteBool(const QString& name, bool value);
    QByteArray ReadBinaryData(const QString& name) const;
    void WriteBinaryData(const QString& name, const QByteArray& data);

    bool ValueExists(const QString& name) const;
    RegDataType GetDataType(const QString& name) const;  // rdUnknown when missing
    bool DeleteValue(const QString& name);
    bool KeyExists(const QString& path) const;
    // Deletes the key with all its sub-keys.
    bool DeleteKey(const QString& path);
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;

    // The last failure of this object ("Key not found", "Access denied"...), empty after success.
    QString LastError() const { return lastError_; }

private:
    QString resolve(const QString& path) const;

    RootKey root_;
    QString current_;  // normalised path of the open key ("" = the root itself)
    bool open_ = false;
    bool readOnly_ = false;
    mutable QString lastError_;
};

// The folder of the root files: $VORLANE_REGISTRY, else $XDG_CONFIG_HOME/vorlane/registry,
// else ~/.config/vorlane/registry.
QString RegistryFolder();

}  // namespace platform

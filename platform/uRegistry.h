// The registry: typed values in keys addressed by backslash paths under a few roots, kept for the current user in
// text files of the REGEDIT4 export format (one file per root) in the folder MIREL_REGISTRY_DIR (default: the
// user's configuration folder, "mirel/"). Both programs and several instances share it.
//
// - Values keep their type: a string "5" is not the integer 5.
// - Key names keep their exact spelling and blanks (a trailing blank is part of the name); key and value names
//   compare ignoring case.
// - Reads come from memory. A change another process made is seen at the next access (the file's identity is
//   checked, and it is parsed again only when it changed).
// - Changes are kept in memory and written when the TRegistry that made them closes its key or is destroyed, or
//   on Flush: under an inter-process lock the file is read again, the changes are applied to it, and it is
//   replaced atomically (temporary file, then rename). Nothing another process wrote in between is lost.
//   Writing a value the key holds already (same type and data) is no change: nothing is written for it. While a
//   TRegistryWriteBatch lives, closing keys writes nothing; the batch writes every change once when it ends.
// - A damaged file raises ERegistryException naming the file and line, on every access to that root, and is
//   never overwritten; so does a file too large to be a registry file (naming its size).
// - A file that is not valid UTF-8 is read in the configured code page (platform/uCodePage.h); written files are
//   UTF-8. A symbolic link in a file's place is written through: the link stays, its target gets the contents.
#pragma once

#include "platform/uSysUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

using HKEY = quint32;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;

// Value types as the registry numbers them.
enum : quint32 {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// How TRegistry reports a value's type.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = TRegDataType::rdUnknown;
    qint32 DataSize = 0;
};

namespace RegistryStore {
struct TKeyNode;
struct TValue;
} // namespace RegistryStore

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// The name of a root as the export format writes it ("HKEY_CURRENT_USER").
QString RootKeyName(HKEY root);
// A name that stands for one key below the current one: not empty, without a backslash.
bool IsSafeKeyName(const QString &Name);

// Access to one root of the registry with a current key, in the manner of the run time's registry class.
// Key paths are relative to the current key unless they begin with '\'.
class TRegistry {
public:
    TRegistry();                          // root HKEY_CURRENT_USER, full access
    explicit TRegistry(bool readOnly);    // read-only access refuses every change
    ~TRegistry();                         // closes the key (writing its changes)
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY root); // closes the current key
    QString CurrentPath() const { return FCurrentPath; }
    bool HasCurrentKey() const { return FOpen; }

    // "" or "\" opens the root. A missing key gives false (the current key stays) unless canCreate; creating a
    // key through read-only access raises.
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key); // changes through the key raise
    void CloseKey(); // writes the pending changes of this root when this object made any
    bool CreateKey(const QString &key);
    bool DeleteKey(const QString &key); // with every subkey; false when it does not exist (never the root)
    bool KeyExists(const QString &key);
    bool HasSubKeys();
    void GetKeyNames(QStringList &names);   // subkeys of the current key, in their stored spelling
    QStringList GetKeyNames();
    void GetValueNames(QStringList &names);
    QStringList GetValueNames();
    // Copies the key with its values and subkeys (and deletes the old one when asked); nothing happens when the
    // old key is missing or the new one exists. Raises for a target inside the key itself.
    void MoveKey(const QString &oldName, const QString &newName, bool deleteOld);

    bool ValueExists(const QString &name);
    bool DeleteValue(const QString &name);
    void RenameValue(const QString &oldName, const QString &newName); // type and data kept; not over another value
    TRegDataType GetDataType(const QString &name); // rdUnknown when the value does not exist
    // In bytes as the registry gives the data: strings in UTF-16 with their terminating zero, an integer 4, binary
    // data its length; -1 when the value does not exist.
    qint32 GetDataSize(const QString &name);
    bool GetDataInfo(const QString &name, TRegDataInfo &info);

    // Missing string values read as ""; every other missing value, and a value of another type, raises
    // ERegistryException "Invalid data type for '<name>'".
    QString ReadString(const QString &name);
    qint32 ReadInteger(const QString &name);
    bool ReadBool(const QString &name); // an integer, true when not 0
    double ReadFloat(const QString &name);         // 8 binary bytes
    QDateTime ReadDateTime(const QString &name);   // 8 binary bytes (an OLE date)
    // Binary data, or the data of a value of a type without a reader of its own (a multi string in UTF-16);
    // raises when it does not fit into bufSize.
    qint32 ReadBinaryData(const QString &name, void *buffer, qint32 bufSize); // bytes copied
    QByteArray ReadBinary(const QString &name);
    QStringList ReadMultiString(const QString &name);
    qint64 ReadInt64(const QString &name); // a 64-bit integer (REG_QWORD)

    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    void WriteInteger(const QString &name, qint32 value);
    void WriteBool(const QString &name, bool value);
    void WriteFloat(const QString &name, double value);
    void WriteDateTime(const QString &name, const QDateTime &value);
    void WriteBinaryData(const QString &name, const void *buffer, qint32 bufSize);
    void WriteBinary(const QString &name, const QByteArray &value);
    void WriteMultiString(const QString &name, const QStringList &value);
    void WriteInt64(const QString &name, qint64 value);

    // Writes the pending changes of every root of this process now. Raises when a root cannot be written (its
    // changes stay pending).
    static void Flush();
    // Writes the pending changes, then forgets what this process holds in memory and reads the files again at the
    // next access (tests, and a program that was told another process changed the store). Changes that cannot be
    // written stay pending and are applied again to what is read.
    static void Reload();
    // The folder that holds the files (MIREL_REGISTRY_DIR, or the user's configuration folder + "/mirel").
    static QString StoreFolder();
    // Points the store at another folder (tests); an empty folder goes back to the default. Pending changes are
    // written first; those that cannot be written are dropped with a warning. A private folder is one no other
    // process uses (a test's own folder in memory): its files are written without the lock between processes and
    // without syncing them to the disk.
    static void SetStoreFolder(const QString &folder, bool privateFolder = false);

private:
    HKEY FRootKey = HKEY_CURRENT_USER;
    QString FCurrentPath; // without leading '\'
    bool FOpen = false;
    bool FReadOnlyAccess = false;
    bool FCurrentReadOnly = false;
    bool FDirty = false;

    // The key the current path names, remembered until the store's tree changes shape (store lock held).
    mutable RegistryStore::TKeyNode *FNode = nullptr;
    mutable quint64 FNodeGeneration = 0;

    QString ResolvePath(const QString &key) const;
    QStringList ResolveParts(const QString &key) const;
    void CheckWritable(const QString &what) const;
    RegistryStore::TKeyNode *CurrentNode() const;
    const RegistryStore::TValue *FindValue(const QString &name) const;
    void PutValue(const RegistryStore::TValue &value);
    void ResetCurrent();
};

// Saves many keys with one write of the file: while an object of this class lives, closing a key (or destroying a
// TRegistry) of this process writes nothing; the changes are seen in this process at once, and the outermost batch
// writes them when it ends (other processes see them then). Changes that cannot be written stay pending with a
// warning, as at the end of a process. For a program's own burst of saves (its settings on closing); not for
// changes another process is told about before the batch ends.
class TRegistryWriteBatch {
public:
    TRegistryWriteBatch();
    ~TRegistryWriteBatch();
    TRegistryWriteBatch(const TRegistryWriteBatch &) = delete;
    TRegistryWriteBatch &operator=(const TRegistryWriteBatch &) = delete;
};

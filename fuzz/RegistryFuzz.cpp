// The registry store's file of a root (REGEDIT4 text, which another program or a dotfiles folder may hand us): any
// bytes as HKEY_CURRENT_USER.reg, read as the programs read it, key by key and value by value. A damaged file must
// raise on access and never be overwritten; a file that reads must, once the store writes it again (a change made
// and undone), read back to the same keys and values.
#include "fuzz/uFuzzTarget.h"
#include "platform/uRegistry.h"

#include <QDir>
#include <QFile>

namespace registry_fuzz {

// Every key (its depth and name), value (name, type, data) from the open key on, in a stable order: a key's values,
// then its subkeys by name, each with everything below it. The walk goes down one key at a time from the open one
// (a deep tree costs each key its own name), and back to a key through its whole path only for its second and later
// subkeys. Path is the open key's path, as it was when the walk returns.
void Walk(TRegistry &Reg, QString &Path, const QString &Name, int Depth, QStringList &Out)
{
    Out << QString::number(Depth) + QStringLiteral("[") + Name.toLower() + QStringLiteral("]");
    QStringList values = Reg.GetValueNames();
    values.sort(Qt::CaseInsensitive);
    for (const QString &name : values) {
        QString data;
        // A value its type's reader refuses (a dword of other than four bytes) is one the file holds: refused with a
        // reason on every read, and kept as it stands.
        try {
            switch (Reg.GetDataType(name)) {
            case TRegDataType::rdString:
            case TRegDataType::rdExpandString: data = QStringLiteral("s:") + Reg.ReadString(name); break;
            case TRegDataType::rdInteger: data = QStringLiteral("i:") + QString::number(Reg.ReadInteger(name)); break;
            default: data = QStringLiteral("b:") + QString::fromLatin1(Reg.ReadBinary(name).toHex()); break;
            }
        } catch (const ERegistryException &e) {
            FUZZ_CHECK(!e.Message().isEmpty());
            data = QStringLiteral("refused:") + e.Message();
        }
        Out << name.toLower() + QLatin1Char('=') + QString::number(int(Reg.GetDataType(name))) + QLatin1Char('/') +
                   QString::number(Reg.GetDataSize(name)) + QLatin1Char('/') + data;
    }
    QStringList keys = Reg.GetKeyNames();
    keys.sort(Qt::CaseInsensitive);
    const qsizetype length = Path.size();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            FUZZ_CHECK(Reg.OpenKeyReadOnly(QStringLiteral("\\") + Path));
        FUZZ_CHECK(Reg.OpenKeyReadOnly(keys[i]));
        if (length > 0)
            Path += QLatin1Char('\\');
        Path += keys[i];
        Walk(Reg, Path, keys[i], Depth + 1, Out);
        Path.truncate(length);
    }
}

// False when the store refused the file.
bool ReadStore(QStringList &Out)
{
    TRegistry::Reload();
    try {
        TRegistry reg(true);
        FUZZ_CHECK(reg.OpenKeyReadOnly(QStringLiteral("\\")));
        QString path;
        Walk(reg, path, QString(), 0, Out);
        return true;
    } catch (const ERegistryException &) {
        return false;
    }
}

QByteArray FileBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The target reads a store folder of its own; the process's store is given back at the end.
QString PreviousFolder;

QString Folder() { return FuzzFolder() + QStringLiteral("/store"); }

void Setup()
{
    PreviousFolder = TRegistry::StoreFolder();
    QDir().mkpath(Folder());
    TRegistry::SetStoreFolder(Folder(), true); // in memory, this process alone
}

void Teardown()
{
    TRegistry::SetStoreFolder(PreviousFolder);
}

void Run(const QByteArray &Input)
{
    if (Input.size() > 1 << 20)
        return;
    const QString file = Folder() + QStringLiteral("/HKEY_CURRENT_USER.reg");
    // The store lets go of the input's keys at the end: an input that ends holding the tree it read looks to
    // libFuzzer like one that leaks, and is run again with the heap scanned.
    struct TEmptyStoreAtEnd {
        ~TEmptyStoreAtEnd() { TRegistry::Reload(); }
    } emptyAtEnd;
    {
        QFile out(file);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly) && out.write(Input) == Input.size());
    }
    QStringList first;
    if (!ReadStore(first)) {
        // Refused: a change through the store raises too, and the file stays as it was.
        bool raised = false;
        try {
            TRegistry reg;
            reg.OpenKey(QStringLiteral("\\Fuzz"), true);
            reg.WriteInteger(QStringLiteral("Value"), 1);
            TRegistry::Flush();
        } catch (const ERegistryException &) {
            raised = true;
        }
        FUZZ_CHECK(raised);
        FUZZ_CHECK(FuzzFileHolds(file, Input));
        return;
    }
    // A change made and undone makes the store write the whole file again (once: the change and its undoing are
    // one batch, as a program's burst of saves is).
    QString key = QStringLiteral("FuzzWritten");
    {
        TRegistryWriteBatch batch;
        TRegistry reg;
        while (reg.KeyExists(QStringLiteral("\\") + key))
            key += QLatin1Char('x');
        FUZZ_CHECK(reg.OpenKey(QStringLiteral("\\") + key, true));
        reg.WriteInteger(QStringLiteral("Value"), 1);
        reg.CloseKey();
        FUZZ_CHECK(reg.DeleteKey(QStringLiteral("\\") + key));
    }
    TRegistry::Flush();
    const QByteArray written = FileBytes(file);
    QStringList second;
    FUZZ_CHECK(ReadStore(second));
    FUZZ_CHECK(first == second);
    // What the store wrote, it writes the same way again.
    {
        TRegistryWriteBatch batch;
        TRegistry reg;
        FUZZ_CHECK(reg.OpenKey(QStringLiteral("\\") + key, true));
        reg.CloseKey();
        FUZZ_CHECK(reg.DeleteKey(QStringLiteral("\\") + key));
    }
    TRegistry::Flush();
    FUZZ_CHECK(FuzzFileHolds(file, written));
}

} // namespace registry_fuzz

// Inputs up to 1280 bytes: enough for a key at the depth limit and one beyond it, while a file's cost grows with the
// square of its depth (every key is written with its whole path).
extern const TFuzzTarget FuzzRegistry{"registry", registry_fuzz::Setup, registry_fuzz::Run, registry_fuzz::Teardown, 1280};

// Named shared memory between processes of the same user: created or opened by name with a size, mapped, read and
// written with bounds checks. It behaves like a named mapping of the paging file: it exists while some process
// holds it, and the first process to create it finds it zero-filled; a crashed holder leaves nothing that would
// make a later start believe it is still there.
#pragma once

#include <QByteArray>
#include <QString>

class TSharedMemory {
public:
    TSharedMemory() = default;
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory &) = delete;
    TSharedMemory &operator=(const TSharedMemory &) = delete;

    // Creates the block, or opens it when another process holds it already (AlreadyExisted() tells which).
    // The size of an existing block is kept when it is at least size. False with ErrorString() on failure.
    bool CreateOrOpen(const QString &name, qint32 size);
    // Opens a block that another process holds; false when none does.
    bool Open(const QString &name);
    void Close();

    bool IsOpen() const { return FData != nullptr; }
    bool AlreadyExisted() const { return FExisted; }
    qint32 Size() const { return FSize; }
    QString Name() const { return FName; }
    QString ErrorString() const { return FError; }

    // Bounded access: false (nothing copied) when offset and length leave the block.
    bool Read(qint32 offset, void *buffer, qint32 length) const;
    bool Write(qint32 offset, const void *buffer, qint32 length);
    QByteArray ReadBytes(qint32 offset, qint32 length) const;
    bool WriteBytes(qint32 offset, const QByteArray &bytes);
    // A zero-terminated byte string starting at offset (at most up to the end of the block).
    QByteArray ReadZString(qint32 offset = 0) const;
    // Writes bytes and a terminating zero; false when they do not fit.
    bool WriteZString(const QByteArray &bytes, qint32 offset = 0);

    // Direct access to the mapping, for callers that lay out a record over it.
    const char *constData() const { return FData; }
    char *data() { return FData; }

private:
    bool OpenBlock(const QString &name, qint32 size, bool create);

    QString FName;
    QString FError;
    QString FPath;
    char *FData = nullptr;
    qint32 FSize = 0;
    bool FExisted = false;
    int FFd = -1;
};

// A lock held by this process that disappears with it, even after kill -9: the next start finds it free.
class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock &) = delete;
    TInstanceLock &operator=(const TInstanceLock &) = delete;

    // True when this process now holds the lock named name; false when another process (or another lock object
    // of this process) holds it. A lock of another name held by this object is released first.
    bool TryLock(const QString &name);
    void Unlock();
    bool IsLocked() const { return FFd >= 0; }

private:
    QString FName;
    int FFd = -1;
};

// The private folder of this user's inter-process objects (mode 0700, owned by the user): MIREL_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/mirel, else /tmp/mirel-<uid>. Created when missing; an existing folder of another owner or with
// wider rights is refused (empty result).
QString PrivateRuntimeFolder();

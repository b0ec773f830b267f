// Small sub-objects of the kernel: the named-object store, the variable store, the data collection and the cache.
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QMap>
#include <vector>

// A list that only grows: add appends and nothing removes or moves an entry, so an index from add
// or indexOf stays good for the life of the object.
class TMRObjects : public TComObject, public IMRObjects {
public:
    qint32 count() override { return qint32(FEntries.size()); }
    qint32 indexOf(const QString &name, const QString &link) override;
    HRESULT getValue(qint32 index, OleVariant &value) override;
    HRESULT setValue(qint32 index, const OleVariant &value) override;
    HRESULT getName(qint32 index, QString &name) override;
    HRESULT getLink(qint32 index, QString &link) override;
    HRESULT clearValue(qint32 index) override;
    qint32 add(const QString &name, const QString &link, const OleVariant &value) override;

    // Empties every value (the kernel lets go of the application's objects).
    void ClearValues();

private:
    struct TEntry {
        QString Name;
        QString Link;
        OleVariant Value;
    };
    std::vector<TEntry> FEntries;
    // The size is cast to the signed type so that a negative index is not compared as a large
    // unsigned number. The accessors may cast an index to size_t only after this test.
    bool Valid(qint32 index) const { return index >= 0 && index < qint32(FEntries.size()); }
};

// Names that differ only in case mean one variable, which keeps the spelling it was first set with
// until it is removed.
class TMRVars : public TComObject, public IMRVars {
public:
    OleVariant value(const QString &name) override;
    void setValue(const QString &name, const OleVariant &value) override;
    bool exists(const QString &name) override;
    void remove(const QString &name) override;
    QStringList names() override;

private:
    QMap<QString, std::pair<QString, OleVariant>> FVars; // folded name -> (name, value)
};

class TMRCache : public TComObject, public IMRCache {
public:
    HRESULT memoryUse(qint64 &limit, qint64 &used) override;
    HRESULT clearMemory() override;
    HRESULT setData3D(qint32 kind, qint32 value) override;
    qint32 data3D(qint32 kind) override;

private:
    // Reached through kind 1, and FData3DOpen through kind 2; both read 0 until set.
    qint32 FData3DNew = 0;
    qint32 FData3DOpen = 0;
};

// The kernel's property container and its XML persistence (element "Properties").
//
// XML form:
//   <Properties Caption=".." ...>                 the root key's attributes (each only when not empty / not 0)
//     <Key Name="Project" Tag=".." Caption="|kd_ProjectSettings|" Icon="_project" Kind="0">
//       <Value Name="DefaultCS" Type="Integer" Tag="kd_DefaultCS" Caption="|kd_DefaultCS|" Kind="1">1002</Value>
//       <Key Name="CS"> ... </Key>
//     </Key>
//   </Properties>
// Value types: "Integer", "Text", "Double" (written with '.' and as many digits as it takes to read back the same
// number). Text values of kind 34 (folders) pass through the substitute-path manager. Loading merges the
// element into the container (keys and values of the same name are replaced); an element it cannot use (an
// unknown name, a value of an unknown type or a malformed number) is skipped.
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QHash>
#include <memory>
#include <vector>

constexpr qint32 PROPCON_KIND_FOLDER = 34;

class TPropCon : public TComObject, public IPropCon, public IXMLMirel {
public:
    TPropCon();
    ~TPropCon() override;

    qint32 rootKey() override { return RootHandle; }
    qint32 openKey(const QString &path, bool create, qint32 &key) override;
    qint32 releaseKey(qint32 key) override;
    qint32 keyName(qint32 key, QString &name) override;
    qint32 subKeyCount(qint32 key, qint32 &count) override;
    qint32 subKey(qint32 key, const OleVariant &index, qint32 &subKey) override;
    qint32 valueCount(qint32 key, qint32 &count) override;
    qint32 valueName(qint32 key, qint32 index, QString &name) override;
    qint32 getKeyAttributes(qint32 key, TPropAttributes &attributes) override;
    qint32 setKeyAttributes(qint32 key, const TPropAttributes &attributes) override;
    qint32 getValueAttributes(qint32 key, const QString &name, TPropAttributes &attributes) override;
    qint32 setValueAttributes(qint32 key, const QString &name, const TPropAttributes &attributes) override;
    qint32 readInteger(qint32 key, const QString &name, qint32 def, qint32 &value) override;
    qint32 readText(qint32 key, const QString &name, const QString &def, QString &value) override;
    qint32 readDouble(qint32 key, const QString &name, double def, double &value) override;
    qint32 writeInteger(qint32 key, const QString &name, qint32 value, const TPropAttributes &attributes) override;
    qint32 writeText(qint32 key, const QString &name, const QString &value, const TPropAttributes &attributes) override;
    qint32 writeDouble(qint32 key, const QString &name, double value, const TPropAttributes &attributes) override;
    qint32 valueExists(qint32 key, const QString &name, bool &exists) override;
    qint32 valueType(qint32 key, const QString &name, TPropValueType &type) override;
    qint32 deleteValue(qint32 key, const QString &name) override;
    qint32 deleteKey(const QString &path) override;
    bool changed() override { return FChanged; }
    void setChanged(bool changed) override { FChanged = changed; }
    void clear() override;

    HRESULT saveToXML(QDomDocument &doc, QDomElement &node, qint32 flags, ISubstPathManager *paths) override;
    HRESULT loadFromXML(QDomDocument &doc, const QDomElement &node, ISubstPathManager *paths) override;

    // Number of open handles besides the root (tests: every handle is given back).
    qint32 OpenHandleCount() const { return qint32(FHandles.size()); }

    static constexpr qint32 RootHandle = 1;

private:
    struct TValue {
        QString Name;
        TPropValueType Type = TPropValueType::pvInteger;
        qint32 Int = 0;
        double Dbl = 0;
        QString Text;
        TPropAttributes Attr;
    };
    struct TKey {
        QString Name;
        TPropAttributes Attr;
        TKey *Parent = nullptr;
        std::vector<std::unique_ptr<TKey>> Keys;
        std::vector<TValue> Values;
        TKey *FindKey(const QString &name) const;
        TValue *FindValue(const QString &name);
        TKey *AddKey(const QString &name);
    };

    std::unique_ptr<TKey> FRoot;
    QHash<qint32, TKey *> FHandles;
    qint32 FNextHandle = RootHandle + 1;
    bool FChanged = false;

    TKey *KeyOf(qint32 handle) const;
    qint32 NewHandle(TKey *key);
    void DropHandlesUnder(const TKey *key);
    qint32 Write(qint32 key, const QString &name, const TValue &value);
    void SaveKey(QDomDocument &doc, QDomElement &element, const TKey &key, ISubstPathManager *paths) const;
    void LoadKey(const QDomElement &element, TKey &key, ISubstPathManager *paths);
};

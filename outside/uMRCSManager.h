// The kernel's coordinate-system manager. The systems come from a small built-in table (ids up to 2000 are
// projected systems, ids above 2000 geographic ones) and from the user coordinate systems a project document
// defines:
//   <UserCoordinateSystems><CoordinateSystem ID="1010" Name="..." Definition="EPSG:...." Geographic="0"/></...>
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QMap>

struct TCoordSysDef {
    qint32 ID = 0;
    QString Name;
    QString Definition; // authority code
    bool Geographic = false;
    qint32 Orientation = 0;
};

// The built-in table.
const QList<TCoordSysDef> &BuiltInCoordSystems();

class TMRCoordSys : public TComObject, public IMRCoordSys {
public:
    explicit TMRCoordSys(const TCoordSysDef &def) : FDef(def) {}
    qint32 id() override { return FDef.ID; }
    QString name() override { return FDef.Name; }
    QString displayName() override;
    qint32 orientation() override { return FDef.Orientation; }
    QString definition() override { return FDef.Definition; }
    bool isGeographic() override { return FDef.Geographic; }

private:
    TCoordSysDef FDef;
};

class TMRCSManager : public TComObject, public IMRCSManager, public IMRUserCSStore {
public:
    TMRCSManager();

    OleVariant coordSystem(qint32 id) override;
    QString csName(qint32 id) override;
    QString displayName(qint32 id) override;
    qint32 orientation(qint32 id) override;
    QList<qint32> ids() override { return FSystems.keys(); }
    void setProjectCS(qint32 id) override { FProjectCS = id; }
    qint32 projectCS() override { return FProjectCS; }
    ComPtr<IMRUserCSStore> userCSStore() override { return ComPtr<IMRUserCSStore>(this); }

    HRESULT highestIds(qint32 &first, qint32 &second) override;
    HRESULT loadFromDocument(const QDomDocument &document) override;

private:
    QMap<qint32, TCoordSysDef> FSystems;
    qint32 FProjectCS = 0;
};

// The coordinate-system choice (form TCoordSysF): the systems of the manager in a list, the current one selected.
// Answers the chosen id, or 0 when the user cancelled.
qint32 ChooseCoordSys(HWND owner, qint32 currentId, IMRCSManager *manager, IMRLanguageManager *language);

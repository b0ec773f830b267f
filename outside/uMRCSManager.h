// The kernel's coordinate-system manager. The systems come from a small built-in table (ids up to 2000 are
// projected systems, ids above 2000 geographic ones with H longitude and V latitude in degrees) and from the user
// coordinate systems a project document defines:
//   <UserCoordinateSystems><CoordinateSystem ID="1010" Name="..." Definition="EPSG:...." Geographic="0"/></...>
#pragma once

#include "outside/uMRKernelIntf.h"

#include <QMap>

struct TCoordSysDef {
    qint32 ID = 0;
    QString Name;
    QString Definition; // authority code
    bool Geographic = false;
    qint32 Orientation = 4;
    // H and V are the projection's east and north with both signs turned (S-JTSK with positive westing and
    // southing, computed through EPSG:5514).
    bool Negated = false;
    // Made from a data file's own definition (Definition holds it whole).
    bool FromFile = false;
};

// The built-in table.
const QList<TCoordSysDef> &BuiltInCoordSystems();

// A system the built-in table lacks is known by its EPSG code: a projected system's id is minus its code
// (EPSG:32633 -> -32633), a geographic one's is the code plus DERIVED_GEOGRAPHIC_BASE (EPSG:4267 -> 1004267). The
// ids thus keep the rule that ids up to 2000 are projected and ids above 2000 geographic, and a saved project
// finds the same system again. -1 stays the id of an unknown system.
constexpr qint32 DERIVED_GEOGRAPHIC_BASE = 1000000;
// A system a data file defines itself (its WKT) that no EPSG code stands for is known by an id made from the text
// of its definition, the same in every run: a projected one -(FILE_SYSTEM_BASE + n), a geographic one
// FILE_SYSTEM_BASE + n (0 <= n < FILE_SYSTEM_BASE). A saved project finds it again once the file is read.
constexpr qint32 FILE_SYSTEM_BASE = 1000000000;

// The id of the system whose EPSG code is given: the built-in system's, else the id derived from the code when the
// projection library knows it as a projected or geographic system; 0 when neither.
qint32 CoordSysIdOfEpsg(qint32 code);
// The id of a system given by its own definition (WKT, or any other text the projection library reads), made known
// to every coordinate-system manager of the process; 0 when the library makes no projected or geographic system
// of it. name receives the system's name (also when the id is 0 and the definition names one).
qint32 CoordSysIdOfDefinition(const QString &definition, QString *name = nullptr);
// The system of an id derived from an EPSG code (name and kind from the projection library); false for any other
// id.
bool DerivedCoordSys(qint32 id, TCoordSysDef &def);
// The system of a built-in or derived id, or of one made from a file's definition; false for any other id.
bool KnownCoordSys(qint32 id, TCoordSysDef &def);
// The EPSG code of a built-in or derived system; 0 when it has none.
qint32 EpsgOfCoordSys(qint32 id);
// The id a bounding-box system identifier names among the systems given ("EPSG:4326", "CRS:84",
// "urn:ogc:def:crs:EPSG::5514", "http://www.opengis.net/def/crs/EPSG/0/5513" ...); 0 when none.
qint32 CoordSysIdOfIdentifier(const QString &identifier, const QList<TCoordSysDef> &systems);
// The EPSG code such an identifier names ("CRS:84" is 4326); 0 when it names none.
qint32 EpsgCodeOfIdentifier(const QString &identifier);
// The id of the system an identifier names: the built-in one, else the one derived from its EPSG code; 0 when none.
qint32 AnyCoordSysIdOfIdentifier(const QString &identifier);
// True when the EPSG definition of the system gives its first axis northward or southward (latitude or northing
// first, as EPSG:4326 and EPSG:5514's base systems do); false for east first and for codes the library lacks.
bool EpsgAxisNorthFirst(qint32 code);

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
    // The built-in and user systems, then the derived ones met so far.
    QList<qint32> ids() override;
    OleVariant transformation(qint32 from, qint32 to) override;
    OleVariant coordinateManager() override;
    ComPtr<IMRCSCodeConverter> codeConverter() override;
    HRESULT direction(qint32 source, qint32 target, qint32 mode, double hA, double vA, double hB, double vB,
                      double &bearing, double &distance) override;
    void setProjectCS(qint32 id) override { FProjectCS = id; }
    qint32 projectCS() override { return FProjectCS; }
    ComPtr<IMRUserCSStore> userCSStore() override { return ComPtr<IMRUserCSStore>(this); }

    HRESULT highestIds(qint32 &first, qint32 &second) override;
    HRESULT loadFromDocument(const QDomDocument &document) override;
    // A "coordsys.xml" is one element whose attribute "ID" holds the system's id, or whose attribute "Definition"
    // holds an identifier of a known system ("EPSG:5514"):  <CoordinateSystem ID="1006"/>.
    qint32 csIDFromFile(const QString &fileName) override;

    // The definition of a known id (built-in, user or derived); false when the id is unknown.
    bool FindSystem(qint32 id, TCoordSysDef &def) const;

private:
    QMap<qint32, TCoordSysDef> FSystems;
    qint32 FProjectCS = 0;
};

// The coordinate-system choice (form TCoordSysF): the systems of the manager in a list, the current one selected.
// Answers the chosen id, or 0 when the user cancelled.
qint32 ChooseCoordSys(HWND owner, qint32 currentId, IMRCSManager *manager, IMRLanguageManager *language);

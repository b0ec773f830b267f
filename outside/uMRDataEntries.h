// The data manager's entries besides feature databases: rasters (read through GDAL), grids, map sheets and the
// annotation database of a native block.
#pragma once

#include <memory>
#include <utility>

#include "outside/uMRDataMgr.h"

class GDALDataset;

inline const QString PROGID_RASTERENTRY = QStringLiteral("MRDataMgr2.TRasterEntry");
inline const QString PROGID_GRIDENTRY = QStringLiteral("MRDataMgr2.TGridEntry");
inline const QString PROGID_MAPSHEETENTRY = QStringLiteral("MRDataMgr2.TMapSheetEntry");

// The raster formats read here (lower-case extensions) and those that have no reader.
bool IsReadableRasterExtension(const QString &extension);
bool IsUnreadableRasterExtension(const QString &extension);

// What a connect learned of a raster (the data source object answers from it).
struct TRasterFacts {
    QString Path;
    qint16 Type = RASTERTYPE_GREY;
    qint32 Width = 0, Height = 0, Bands = 0, Overviews = 0;
    bool Georeferenced = false;
    double HMin = 0, VMin = 0, HMax = 0, VMax = 0;
    qint32 Epsg = 0;
    qint32 CsID = 0;       // the id of the system the raster declares (0: none, or one that cannot be read)
    QString UnknownSystem; // the name of a declared system the projection library cannot read
    QString Driver;
};

// The pixel kind of an open raster: bi-level (one bit, or a black and white palette), palette, colour (three bands
// or more) or grey.
qint16 RasterTypeOf(GDALDataset *ds);

// Reads the facts of a raster file; raises ESourceError naming the file and the reason (no reader for the
// format, missing or damaged file, a world file that holds no six numbers).
TRasterFacts ReadRasterFacts(const QString &path);

// A raster's system: the one its file declares; for a file that declares none the one set on the entry, else its
// default (defaultCS). A file whose declared system cannot be read keeps the one set (0: drawn as it is).
class TRasterEntry : public TDataEntryImpl<ITRasterEntry>, public IMRDeclaredSystem {
public:
    QString unrecognisedSystem() override { return FConnected ? FFacts.UnknownSystem : QString(); }
    qint32 ownSystem() override { return FConnected ? FFacts.CsID : 0; }
    bool systemAssumed() override { return FConnected && FAssumed; }
    qint32 entryType() override { return DATAENTRY_RASTER; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32 mode) override;
    void disconnect() override;

    QString itemPath() override { return FItemPath; }
    void setItemPath(const QString &path) override
    {
        const QString old = std::exchange(FItemPath, path);
        if (old != FItemPath)
            TellNewPath(old, FItemPath);
    }
    qint32 coordSystem() override { return FCsID; }
    void setCoordSystem(qint32 id) override { FCsID = id; }
    qint32 coordOrientation() override { return FOrientation; }
    void setCoordOrientation(qint32 orientation) override { FOrientation = orientation; }

    // Reads the raster's facts on a thread of the sources' scans ahead (TSimpleFeatureEntry::ScanAhead); the next
    // connect takes them, or raises their failure, instead of reading again, as long as the path is the one read.
    void ReadAhead();
    // Lets go of facts read ahead that no connect took.
    void ForgetReadAhead() { FReadAhead.reset(); }

private:
    QString FItemPath;
    qint32 FOrientation = 0;
    TRasterFacts FFacts;
    bool FAssumed = false;
    struct TReadAhead;
    std::shared_ptr<TReadAhead> FReadAhead;
};

// The grid entry is its own data source object: the grid definition the map control draws.
class TGridEntry : public TDataEntryImpl<ITGridEntry> {
public:
    qint32 entryType() override { return DATAENTRY_GRID; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32) override { FConnected = true; }
    void disconnect() override { FConnected = false; }

    double hOrigin() override { return FHOrigin; }
    void setHOrigin(double v) override { FHOrigin = v; }
    double vOrigin() override { return FVOrigin; }
    void setVOrigin(double v) override { FVOrigin = v; }
    double hDistance() override { return FHDistance; }
    void setHDistance(double v) override { FHDistance = v; }
    double vDistance() override { return FVDistance; }
    void setVDistance(double v) override { FVDistance = v; }

private:
    double FHOrigin = 0, FVOrigin = 0, FHDistance = 100, FVDistance = 100;
};

// A map sheet's system follows from its series (S-JTSK for the JTSK and cadastral series) unless one is set.
// Connecting fails for a series and scale without a sheet division.
class TMapSheetEntry : public TDataEntryImpl<ITMapSheetEntry> {
public:
    qint32 entryType() override { return DATAENTRY_MAPSHEET; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32) override;
    void disconnect() override { FConnected = false; }

    QString seriesName() override { return FSeries; }
    void setSeriesName(const QString &name) override;
    QString subtype() override { return FSubtype; }
    void setSubtype(const QString &subtype) override { FSubtype = subtype; }
    qint32 scaleNumber() override { return FScale; }
    void setScaleNumber(qint32 scale) override;

private:
    void DefaultCs();
    QString FSeries, FSubtype;
    qint32 FScale = 0;
    bool FCsSet = false;

public:
    void setCsID(qint32 id) override
    {
        FCsID = id;
        FCsSet = true;
    }
};

class TAnnotationDatabase;

class TAnnotationLayer : public TDataEntryImpl<ITAnnotationLayer> {
public:
    TAnnotationLayer(TAnnotationDatabase *database, const TFoundTable &found);
    qint32 entryType() override { return DATAENTRY_TABLE; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32) override { FConnected = true; }
    void disconnect() override { FConnected = false; }
    ComPtr<ITAnnotationDatabase> database() override;
    qint32 layerID() override { return FLayerID; }
    void Detach() { FDatabase = nullptr; }
    const TFoundTable &Found() const { return FFound; }

private:
    TAnnotationDatabase *FDatabase; // not owned
    TFoundTable FFound;
    qint32 FLayerID;
};

class TAnnotationDatabase : public TDataEntryImpl<ITAnnotationDatabase> {
public:
    TAnnotationDatabase(const QString &blockFolder, const QList<TFoundTable> &layers, qint32 csId);
    ~TAnnotationDatabase() override;
    qint32 entryType() override { return DATAENTRY_DATABASE; }
    ComPtr<IUnknown> dataSource() override;
    void connect(qint32) override { FConnected = true; }
    void disconnect() override { FConnected = false; }
    QString itemPath() override { return FPath; }
    qint32 layerCount() override { return qint32(FLayers.size()); }
    ComPtr<ITAnnotationLayer> layer(qint32 index) override;

private:
    QString FPath;
    std::vector<ComPtr<TAnnotationLayer>> FLayers;
};

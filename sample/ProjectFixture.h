// A project folder with real data and a project file that opens it: the sample project "make run" opens, and the
// project of the tests and benchmarks that run the whole program on a project:
//   shp/areas.shp   areas (squares) with "_COLOR", NAME and CNT, in S-JTSK;
//   roads.gpkg      the line table "roads" (2 lines), opened through the OGR provider;
//   photo.tif       an RGB raster with overviews: its left half kRasterColor, its right half kTransparentColor;
//   texts.blk       a native block with the text table "T0001" (kLabelCount labels);
//   project.xml     the project file: "DataTree" with the four data sources, "MapWindows" with two windows (the
//                   second a child of the first) whose "MapLegend" elements give the layers stored looks, and
//                   "DBWindows" with a window on the areas' table. Every path is stored under "_ProjectFolder".
// Coordinates are S-JTSK numbers (H the files' x, V their y), one system for all four sources. Linking code
// that uses this builder needs the outside library (native blocks).
// With OtherSystems the project also holds data in other systems than its windows' 1001, shown in a third window
// (of system 1001) that the first one's is the parent of:
//   systems/parcels.shp  the four areas' boxes in EPSG:5514 (east and north: both signs of S-JTSK turned);
//   parcels84.gpkg       the table "parcels84": the same boxes moved kShift84 to the south, in WGS 84;
//   utm.tif              an RGB raster in WGS 84 / UTM zone 33N over UtmBox (in the window's numbers), all of it
//                        kUtmColor.
#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

class TProjectFixture {
public:
    // Builds into Folder (created when missing); AreaCount areas (4 for the tests, many for benchmarks).
    explicit TProjectFixture(const QString &Folder, int AreaCount = 4, bool OtherSystems = false);
    // The sample project "make run" opens: the data of other systems too, and its windows arranged as a user would
    // arrange them (see Arranged).
    static TProjectFixture Sample(const QString &Folder);

    // Arranged: the windows tiled in the main window's client area at its default size (kSampleClientWidth x
    // kSampleClientHeight), none covering another: the overview, the detail map, the systems map and the attribute
    // window one below the other; each map window's view is its data's extent with a margin, and its
    // reference scale is the scale it shows, so its texts stand at their designed height. Not arranged (the tests'
    // projects): every window at Left 0, Top 0, 640 x 480 (the attribute window 400 x 200), views of UnionExtent.
    bool Arranged = false;
    // The client area of the main window at its default size (the frame 1028 x 837, the data panel's group and its
    // strip docked at the left: 604 x 758), less a few pixels, which the arranged windows tile.
    static constexpr int kSampleClientWidth = 600, kSampleClientHeight = 740;
    // The width a map window's legend takes at its left.
    static constexpr int kSampleLegendWidth = 160;

    void Build();        // the data and the project file
    void WriteData();
    void WriteProject(); // only the project file

    QString Folder() const { return FFolder; }
    QString ProjectFile() const { return FFolder + QStringLiteral("/project.xml"); }
    QString ShapeFolder() const { return FFolder + QStringLiteral("/shp"); }
    QString AreasFile() const { return ShapeFolder() + QStringLiteral("/areas.shp"); }
    QString GeoPackage() const { return FFolder + QStringLiteral("/roads.gpkg"); }
    QString Raster() const { return FFolder + QStringLiteral("/photo.tif"); }
    QString Block() const { return FFolder + QStringLiteral("/texts.blk"); }
    QString SystemsFolder() const { return FFolder + QStringLiteral("/systems"); }
    QString Parcels84() const { return FFolder + QStringLiteral("/parcels84.gpkg"); }
    QString UtmRaster() const { return FFolder + QStringLiteral("/utm.tif"); }
    // Every data file or folder the project names.
    QStringList DataPaths() const
    {
        QStringList paths{ShapeFolder(), GeoPackage(), Raster(), Block()};
        if (FOtherSystems)
            paths << SystemsFolder() << Parcels84() << UtmRaster();
        return paths;
    }

    // The names of the data entries in the project file.
    static constexpr const char *AreasEntry = "areas";
    static constexpr const char *RoadsEntry = "roads";
    static constexpr const char *PhotoEntry = "photo";
    static constexpr const char *TextsEntry = "T0001"; // the block's text table
    static constexpr const char *ShapeDatabase = "shp";
    static constexpr const char *RoadsDatabase = "roads_gpkg";
    static constexpr const char *TextsDatabase = "texts_blk";
    // With OtherSystems.
    static constexpr const char *ParcelsEntry = "parcels", *Parcels84Entry = "parcels84", *UtmEntry = "utm";
    static constexpr const char *SystemsDatabase = "systems", *Parcels84Database = "parcels84_gpkg";
    static constexpr int ThirdWindowID = 0x20003;
    static constexpr const char *ThirdCaption = "Systems map";
    static constexpr unsigned kParcelColor = 0x00008000;  // green (dark)
    static constexpr unsigned kParcel84Color = 0x00800000; // navy
    static constexpr unsigned kUtmColor = 0x00206040;      // TColor of RGB (64, 96, 32)
    static constexpr double kShift84 = 1500;               // V of the WGS 84 boxes beyond the areas'
    static QRectF UtmBox() { return QRectF(605500, 1100000, 1000, 800); }

    // The IDs and captions of the two map windows, and the caption of the attribute window.
    static constexpr int FirstWindowID = 0x20001, SecondWindowID = 0x20002;
    static constexpr const char *FirstCaption = "Overview map", *SecondCaption = "Detail map";

    // Stored looks: the areas' colour comes from "_COLOR" through the project's colour transfer kTransferID, which
    // maps every value to kAreaColor; the roads are drawn in kRoadColor; the labels in kLabelColor; the raster's
    // kTransparentColor is transparent.
    static constexpr unsigned kAreaColor = 0x00C000C0;   // TColor (BGR): purple
    static constexpr unsigned kRoadColor = 0x000000FF;   // red
    static constexpr unsigned kLabelColor = 0x00FF0000;  // blue
    static constexpr unsigned kRasterColor = 0x00804020; // TColor of RGB (32, 64, 128)
    static constexpr unsigned kTransparentColor = 0x0000FF00; // green
    static constexpr int kTransferID = 0x7A1;
    static constexpr int kLabelCount = 2;

    // The frame of each window of the arranged sample (in the client area's pixels), by window ID; the attribute
    // window's ID is 0.
    static QRect SampleFrame(int WindowID);
    // The data of a map window of the arranged sample (the extent its view is fitted to).
    QRectF WindowData(int WindowID) const;

    // Extents (H = x, V = y) of the sources and of their union.
    static QRectF AreaBox(int Index); // the Index-th area (for the first few; AreaCount 4)
    QRectF AreasExtent() const;
    static QRectF RoadsExtent();
    static QRectF RasterExtent();
    static QRectF TextsExtent();
    QRectF UnionExtent() const;
    // Where the roads run (V of each line, from H 600000 to 603400) and where the labels stand.
    static constexpr double kRoadV[2] = {1100500, 1100300};
    static constexpr double kLabelH[2] = {601500, 602500}, kLabelV = 1100800;

private:
    void WriteOtherSystems();
    QString FFolder;
    int FAreaCount;
    bool FOtherSystems;
};

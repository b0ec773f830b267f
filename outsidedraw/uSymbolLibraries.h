// The symbol and text-style library servers: the built-in standard library ("STDLIB"), the library files of the
// symbol model (".sli", ".xml" and any other file that holds a library) and the text-style libraries (".TTS").
#pragma once

#include "outside/uMRTransferIntf.h"

#include <QPainterPath>
#include <QPolygonF>
#include <memory>

class TSymbolLibrary_;

// The symbols' sample scale: cells of paper millimetres at 100 per cent, the other size types at 1:100.
constexpr qint32 SAMPLE_SCALE = 100;
constexpr qint32 SAMPLE_REL_SCALE = 100;

// The ProgID of the server for a library file: "" and "STDLIB" the standard library, ".sli" and ".xml" (any case)
// the symbol model's server, any other name the user library server.
QString SymbolLibraryProgIDForFile(const QString &fileName);

// The standard library's content: points, lines and areas 0..15, every colour taking the drawing colour.
std::unique_ptr<TSymbolLibrary_> BuildStandardSymbolLibrary();

// The standard library's snapshot, made once (the lines of raster edges are its line symbols).
TSymbolLibrarySnapshotPtr StandardSymbolLibrarySnapshot();

// A snapshot of a symbol model (takes it over).
TSymbolLibrarySnapshotPtr MakeSymbolLibrarySnapshot(std::unique_ptr<TSymbolLibrary_> model);
// A snapshot sharing a model that nobody changes any more.
TSymbolLibrarySnapshotPtr MakeSymbolLibrarySnapshot(std::shared_ptr<const TSymbolLibrary_> model);

// A library object (the symbol model's server) over a model already read from fileName; reload reads the file.
ComPtr<ISymbolLibrary> MakeLoadedSymbolLibrary(const QString &fileName, std::shared_ptr<const TSymbolLibrary_> model);

// Draws a line symbol of a snapshot between two points (the sample forms of the painter). False when the snapshot
// has no such line.
bool DrawSnapshotLine(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number, const QPoint &p1,
                      const QPoint &p2, TColor color, bool colorFromSymbol);

// Draws a line symbol of a snapshot along a polyline, or an area symbol filling an area (pixels), with the cell
// FindCellByScale chooses for the map scale 1:scale. Cells in paper millimetres draw at their size on paper, cells
// in ground metres at the map scale, cells in reference millimetres at the reference scale 1:relScale (0: the map
// scale, that is their size on paper). False when the snapshot has no such symbol or no cell for the scale.
bool DrawSnapshotLineAlong(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number,
                           const QPolygonF &line, qint32 scale, TColor color, bool colorFromSymbol,
                           qint32 relScale = 0);
bool DrawSnapshotArea(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number,
                      const QPainterPath &area, qint32 scale, TColor color, bool colorFromSymbol,
                      qint32 relScale = 0);
// A point symbol centred on a pixel, turned by angle degrees (counter-clockwise), with the cell for the map scale.
bool DrawSnapshotPoint(const TSymbolLibrarySnapshot &snapshot, QPainter &painter, qint32 number, const QPointF &at,
                       double angle, qint32 scale, TColor color, bool colorFromSymbol, qint32 relScale = 0);

// Registers the library servers' ProgIDs.
void RegisterSymbolLibraryServers();

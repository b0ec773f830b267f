// The map editing server (`IMirelEditExec`, "MREditExec.MirelEditExec") and the annotation editor
// (`IMirelAnotEdit`, "MRAnotProv.MirelAnotEdit").
//
// The editing server writes new objects into the edited tables of the edited database (bit 0 of the entries'
// flags), keeps the journal that undoes unsaved changes, runs the creation modes of the kernel ("newPoint",
// "newLine", "newArea", "newText") and holds the selection of records that clients walk and show. Every server
// object attached to one kernel shares one state: the first attach puts it into the kernel's named-object store
// under "MREditExec.MirelEditExec", where clients (the cadastral connector, the project start) ask it for
// IMirelEditExec.
//
// Calls before attach (init for the annotation editor) answer E_UNEXPECTED. A failure a user must read answers
// E_FAIL with the reason in lastErrorText.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

class IMirelKernel;

inline const QString PROGID_MIRELEDITEXEC = QStringLiteral("MREditExec.MirelEditExec");
inline const QString PROGID_MIRELANOTEDIT = QStringLiteral("MRAnotProv.MirelAnotEdit");

// A selection by rectangle that found nothing.
constexpr HRESULT MREDIT_E_NOTHINGSELECTED = MakeHResult(0x88000000);

// Geometry codes of new tables and of the creation modes.
enum : qint32 { EDITGEOM_POINT = 1, EDITGEOM_LINE = 2, EDITGEOM_AREA = 3, EDITGEOM_TEXT = 17 };

// SaveData flags.
enum : qint32 { EDITSAVE_SAVE = 1, EDITSAVE_DISCONNECT = 2, EDITSAVE_COMPACT = 0x10 };

// Show actions of the selection.
enum : qint32 { EDITSHOW_ZOOM = 0, EDITSHOW_PAN = 1, EDITSHOW_HIGHLIGHTALL = 3, EDITSHOW_HIGHLIGHTCURRENT = 4 };

// Where the rectangle tool "vyberParcelObdelnikem" hands its result: 1 and the rectangle (an array of four
// doubles HMin, VMin, HMax, VMax), or 0 and Empty when the user pressed Esc.
class IMirelEditRectSink : public virtual IUnknown {
public:
    virtual void endRectangleSelect(qint32 result, const OleVariant &rect) = 0;
};

class IMirelEditExec : public virtual IDispatch {
public:
    // Binds the server to a kernel: registers the kernel commands and a listener of the map windows.
    virtual HRESULT attach(const ComPtr<IMirelKernel> &kernel) = 0;
    virtual HRESULT lastErrorText(QString &text) = 0;

    // Tables. A native block's table by geometry code (1, 2, 3, 17), number and its own columns (names, OLE DB
    // types and sizes as arrays or lists); a plain table by geometry code and name in a GeoPackage or a
    // shapefile folder. The edited database gets the table; result 0 on success.
    virtual HRESULT createBlockTable(qint32 geometryCode, qint32 number, const OleVariant &names,
                                     const OleVariant &types, const OleVariant &sizes, qint32 &result) = 0;
    virtual HRESULT createTable(qint32 geometryCode, const QString &name, qint32 &result) = 0;

    // New objects in the edited table of their group (map coordinates H, V of the edited database); the record
    // number of the new object out.
    virtual HRESULT addPoint(double h, double v, qint64 &record) = 0;
    virtual HRESULT addLine(const QList<QPointF> &points, qint64 &record) = 0;
    virtual HRESULT addArea(const QList<QPointF> &points, qint64 &record) = 0;
    virtual HRESULT addText(double h, double v, const QString &text, double angle, qint64 &record) = 0;

    // Flags EDITSAVE_...; result 0 (also when there is nothing to save).
    virtual HRESULT SaveData(qint32 flags, qint32 &result) = 0;

    // Selection.
    virtual HRESULT clearSelection() = 0;
    virtual HRESULT selectionCount(qint32 &count) = 0;
    // Adds the records of a table that the attribute filter (an expression of the expression handler) accepts;
    // the mode values are kept for the callers (1, 0, 0, 0).
    virtual HRESULT selectByFilter(const QString &filter, qint32 mode1, qint32 mode2, qint32 mode3, qint32 mode4,
                                   qint32 tableId, qint32 &count) = 0;
    // Adds the records of the active window's shown tables that meet the rectangle (HMin, VMin, HMax, VMax as
    // an array of four doubles); flag1: only wholly inside; flag2: only the edited database. Nothing found:
    // MREDIT_E_NOTHINGSELECTED.
    virtual HRESULT selectByRect(const OleVariant &rect, qint32 flag1, qint32 flag2, qint32 value1, qint32 value2) = 0;
    // The walk: found false past the end.
    virtual HRESULT selectionFirst(bool &found) = 0;
    virtual HRESULT selectionNext(bool &found) = 0;
    virtual HRESULT selectionTableId(qint32 &tableId) = 0;
    // The current record's number in its table (the feature id the map control and the attribute grid use).
    virtual HRESULT selectionRecord(qint64 &record) = 0;
    virtual HRESULT selectionNames(QStringList &names) = 0;
    virtual HRESULT selectionValues(QList<OleVariant> &values) = 0;
    virtual HRESULT selectionTypes(QList<qint32> &types) = 0;
    // Shows the selection in the active map window (EDITSHOW_...; param: the overlap per cent of a zoom).
    virtual HRESULT showSelection(qint32 action, qint32 param) = 0;
    virtual HRESULT setRectangleSink(const ComPtr<IMirelEditRectSink> &sink) = 0;
};

class IMirelAnotEdit : public virtual IDispatch {
public:
    virtual HRESULT init(const ComPtr<IMirelKernel> &kernel) = 0;
    virtual HRESULT lastErrorText(QString &text) = 0;
    // A text into the edited annotation layer of the edited block (map coordinates); its record number out.
    virtual HRESULT addAnnotation(double h, double v, const QString &text, double angle, double height,
                                  qint64 &record) = 0;
    // Flags as SaveData's (the other three arguments are 0).
    virtual HRESULT anotESaveData(qint32 flags, qint32 a2, qint32 a3, qint32 a4) = 0;
};

struct CoMirelEditExec {
    static ComPtr<IMirelEditExec> Create();
};
struct CoMirelAnotEdit {
    static ComPtr<IMirelAnotEdit> Create();
};

// The transfer server and the library servers: colour and symbol transfers (value -> colour, value -> symbol of a
// library), their iterators and item collections, the symbol painter, the symbol and text-style libraries, the
// view-object list that transfers bind their libraries through, and the library import objects.
//
// Conventions of these interfaces:
// - Operations return HRESULT; callers check it (OleCheck) and raise. Plain getters answer directly.
// - Geometry kind: 1 points, 2 lines, 3 areas; every operation that takes a kind accepts 4, 5, 6 as 1, 2, 3.
//   Another kind gives E_INVALIDARG and changes nothing.
// - Value type: 3 integer, 5 double, 8 string, 11 boolean; 0 unknown (values are kept as given).
// - A library reference is a variant: empty or null (no library), or an interface of an object that offers
//   ISymbolLibrary. Any other variant gives E_INVALIDARG.
// - A value is converted to the transfer's value type before it is compared; a value that does not convert
//   matches nothing. Intervals are [lower, upper) for every type (integer upper bounds arrive + 1); texts compare
//   case-sensitively.
// - Indexes are 0-based; an index out of range gives DISP_E_BADINDEX.
// - For drawing threads each transfer hands out an immutable resolver and each library an immutable snapshot;
//   both stay valid and unchanged after the object changes or is released.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class IMirelKernel;
class ITViewObjList;
class ISymbolLibrary;

constexpr qint32 GEOMETRY_POINT = 1;
constexpr qint32 GEOMETRY_LINE = 2;
constexpr qint32 GEOMETRY_AREA = 3;

// 1..3 for the kinds 1..6; 0 for any other.
constexpr qint32 NormalizeGeometryKind(qint32 kind)
{
    return kind >= 1 && kind <= 6 ? (kind - 1) % 3 + 1 : 0;
}

// Result codes of the transfer and library servers.
constexpr HRESULT TRF_E_BAD_FORMAT = MakeHResult(0x88020001); // a damaged "TransferTable" element or style file
constexpr HRESULT TRF_E_NOT_LIBRARY = MakeHResult(0x88020002); // a file that holds no library

// The text of the last failure of an object of these servers (names the file or element).
class IMRErrorInfo : public virtual IUnknown {
public:
    virtual QString errorText() = 0;
};

// The count of a collection (colour transfers, item collections of the symbol transfers).
class IMRCollection : public virtual IDispatch {
public:
    virtual qint32 count() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Snapshots and resolvers for drawing threads

// A text style of a text-style library.
struct TTextStyle {
    qint32 Number = 0;
    QString Name;
    QString FontFamily;
    double Height = 2.5; // millimetres at the reference scale
    qint32 Style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    qint32 Color = -1; // -1: the drawing colour
    qint32 Width = 100; // per cent
};

// An immutable view of a library's content.
class TSymbolLibrarySnapshot {
public:
    virtual ~TSymbolLibrarySnapshot() = default;
    // Lowest and highest number of the kind; last < first when there is none.
    virtual void Range(qint32 kind, qint32 &first, qint32 &last) const = 0;
    virtual bool HasSymbol(qint32 kind, qint32 number) const = 0;
    // The numbers of the kind's symbols from first to last, ascending (a library answers from its own list, at the
    // cost of the symbols it has, not of the span).
    virtual std::vector<qint32> Numbers(qint32 kind, qint32 first, qint32 last) const = 0;
    virtual QString SymbolName(qint32 kind, qint32 number) const = 0;
    // Draws the symbol into R: a point centred, a line along the middle, an area filling it. colorFromSymbol: the
    // symbol's colours are combined with Color by their colour flags (a colour flagged to keep its own keeps it);
    // otherwise the whole symbol is drawn in Color, each colour keeping its alpha. False when the library has no
    // such symbol.
    virtual bool DrawSymbol(QPainter &painter, qint32 kind, qint32 number, const QRect &r, TColor color,
                            bool colorFromSymbol) const = 0;
    // The style of a text-style library (false for symbol libraries and unknown numbers).
    virtual bool Style(qint32 number, TTextStyle &style) const
    {
        return false;
    }
};
using TSymbolLibrarySnapshotPtr = std::shared_ptr<const TSymbolLibrarySnapshot>;

class TColorResolver {
public:
    virtual ~TColorResolver() = default;
    virtual TColor ColorOf(const OleVariant &value) const = 0;
};
using TColorResolverPtr = std::shared_ptr<const TColorResolver>;

// A symbol found for a value: its number and library (the library's snapshot for drawing, its path).
struct TResolvedSymbol {
    qint32 Number = 0;
    ComPtr<ISymbolLibrary> Library; // null: none (an unbound library is null too)
    QString LibraryPath;
};

class TSymbolResolver {
public:
    virtual ~TSymbolResolver() = default;
    // The symbol of the value for the kind; the kind's default when no entry matches. False when neither gives a
    // library.
    virtual bool SymbolOf(const OleVariant &value, qint32 kind, TResolvedSymbol &symbol) const = 0;
};
using TSymbolResolverPtr = std::shared_ptr<const TSymbolResolver>;

// ---------------------------------------------------------------------------------------------------------------
// Libraries

class ISymbolLibrary : public virtual IDispatch {
public:
    // Opens a file (mode as the caller gives; the standard library takes ("", 1)). A failed open leaves the
    // library empty and gives the failure code; errorText (IMRErrorInfo) names the file.
    virtual HRESULT open(const QString &fileName, qint32 mode) = 0;
    virtual HRESULT close() = 0;
    // Reads the file again; a failed load keeps the content it had and gives the failure code.
    virtual HRESULT reload() = 0;
    virtual QString fileName() = 0;
    virtual HRESULT getSymbolRange(qint32 kind, qint32 &first, qint32 &last) = 0;
    // The description of the symbol; "" for an unknown number.
    virtual HRESULT getSymbolName(qint32 kind, qint32 number, QString &name) = 0;
    // The content for drawing threads, replaced only by a load that succeeded. Never null.
    virtual TSymbolLibrarySnapshotPtr snapshot() = 0;
};

// Event of a text-style library (IMREventSource): its styles were loaded (no arguments).
constexpr qint32 TTS_EVENT_CHANGE = 1;

class ITTFTextStyleLibrary : public virtual IDispatch {
public:
    virtual HRESULT getStyleRange(qint32 &first, qint32 &last) = 0;
    virtual qint32 styleCount() = 0;
    // S_FALSE for an unknown number.
    virtual HRESULT getStyle(qint32 number, TTextStyle &style) = 0;
};

// The text-style libraries of the second text-style library server answer their style range through this
// interface, which is asked before ITTFTextStyleLibrary. None of our libraries offers it.
class ITextStyleLibrary2 : public virtual IDispatch {
public:
    virtual HRESULT getStyleRange(qint32 &first, qint32 &last) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// View-object list: named entries holding objects (libraries), handed to the transfers' bind.

class ITViewObjEntry : public virtual IDispatch {
public:
    virtual QString name() = 0;
    virtual void setName(const QString &name) = 0;
    virtual OleVariant object() = 0;
    virtual HRESULT setObject(const OleVariant &object) = 0;
};

class ITViewObjList : public virtual IDispatch {
public:
    // where: 0 appends. A null entry gives E_POINTER.
    virtual HRESULT add(qint32 where, ITViewObjEntry *entry) = 0;
    virtual qint32 count() = 0;
    virtual HRESULT item(qint32 index, ComPtr<ITViewObjEntry> &entry) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Transfers

// One entry of a transfer as the item collections and iterators report it.
struct TTransferItem {
    OleVariant Value; // value, lower bound, or a standard range's first code
    OleVariant Value2; // upper bound (empty in tables), or a standard range's last code
    TColor Color = 0; // colour transfers
    qint32 Symbol = 0; // symbol transfers; a standard range's delta
    ComPtr<ISymbolLibrary> Library; // null when none or not bound
    QString LibraryPath;
    QString Description;
    QString Description2;
};

// The entries of one kind of a symbol transfer (IMRCollection gives their count).
class ITransferItems : public virtual IMRCollection {
public:
    virtual HRESULT item(qint32 index, TTransferItem &item) = 0;
};

// Every transfer: an identity number unique in the run (for the project's ID).
class ITransferIdentity : public virtual IUnknown {
public:
    virtual qint32 transferID() = 0;
};

class IColorTransfer : public virtual IDispatch, public virtual ITransferIdentity {
public:
    // The colour of a value; the default colour when no entry matches.
    virtual TColor colorOf(const OleVariant &value) = 0;
    virtual TColorResolverPtr colorResolver() = 0;
};

// The standard colour transfer: the codes of the legacy symbol-key colours.
class IMirelColorTransfer : public virtual IColorTransfer {
public:
    virtual qint32 codeOfColor(TColor color) = 0;
    virtual TColor colorOfCode(qint32 code) = 0;
};

class IColorTransferByVariant : public virtual IColorTransfer, public virtual IMRCollection {
public:
    virtual qint32 valueType() = 0;
    // 0, 3, 5, 8 or 11; the entries are converted (an entry that does not convert is dropped).
    virtual HRESULT setValueType(qint32 valueType) = 0;
    virtual HRESULT clear() = 0;
    virtual TColor defaultColor() = 0;
    virtual void setDefaultColor(TColor color) = 0;
    virtual HRESULT item(qint32 index, TTransferItem &item) = 0;
};

class ITableColorTransferByVariant : public virtual IColorTransferByVariant {
public:
    virtual HRESULT addEntry(const OleVariant &value, TColor color) = 0;
    // The entry with the value; S_FALSE when there is none.
    virtual HRESULT setDescription(const OleVariant &value, const QString &description) = 0;
};

class IRangeColorTransferByVariant : public virtual IColorTransferByVariant {
public:
    // E_INVALIDARG unless lower < upper.
    virtual HRESULT addEntry(const OleVariant &lower, const OleVariant &upper, TColor color) = 0;
    virtual HRESULT setDescriptions(const OleVariant &lower, const QString &description,
                                    const QString &description2) = 0;
};

// The library given to the setters of symbol transfers (default symbols, rows, ranges) is a library object as a
// variant, an empty variant for none, or a text: the file path of a library that is not open, which the transfer
// keeps by its path as bind keeps one.
class ISymbolTransfer : public virtual IDispatch, public virtual ITransferIdentity {
public:
    virtual HRESULT getDefaultSymbol(qint32 kind, qint32 &number, OleVariant &library) = 0;
    virtual HRESULT setDefaultSymbol(qint32 kind, qint32 number, const OleVariant &library) = 0;
    virtual HRESULT items(qint32 kind, ComPtr<ITransferItems> &items) = 0;
    virtual bool usesLibrary(ISymbolLibrary *library) = 0;
    // Finds the libraries of the entries in the list by file path (case ignored). A library the list does not
    // hold keeps its path (saved unchanged; its entries draw nothing while it is missing); bound is true. S_OK when
    // every library was found, S_FALSE when one was kept by its path only.
    virtual HRESULT bind(ITViewObjList *list, bool &bound) = 0;
    // The symbol of a value (a code for the standard transfer); S_FALSE and the kind's default when none matches.
    virtual HRESULT symbolOf(const OleVariant &value, qint32 kind, qint32 &number, OleVariant &library) = 0;
    virtual TSymbolResolverPtr symbolResolver() = 0;
};

class IStdSymbolTransfer : public virtual ISymbolTransfer {
public:
    // Codes first..last give symbol code - delta of the library. E_INVALIDARG when last < first.
    virtual HRESULT addRange(qint32 kind, qint32 first, qint32 last, qint32 delta, const OleVariant &library) = 0;
    // S_FALSE when no range has these codes.
    virtual HRESULT removeRange(qint32 kind, qint32 first, qint32 last) = 0;
    virtual HRESULT removeAll() = 0;
    // An uncovered code gives an empty library.
    virtual HRESULT symbolOfCode(qint32 kind, qint32 code, qint32 &number, OleVariant &library) = 0;
};

class ISymbolTransferByVariant : public virtual ISymbolTransfer {
public:
    virtual HRESULT getValueType(qint32 kind, qint32 &valueType) = 0;
    virtual HRESULT setValueType(qint32 kind, qint32 valueType) = 0;
    virtual HRESULT removeAll() = 0;
};

class ITableSymbolTransferByVariant : public virtual ISymbolTransferByVariant {
public:
    virtual HRESULT addRow(qint32 kind, const OleVariant &value, qint32 number, const OleVariant &library) = 0;
    virtual HRESULT setDescription(qint32 kind, const OleVariant &value, const QString &description) = 0;
};

class IRangeSymbolTransferByVariant : public virtual ISymbolTransferByVariant {
public:
    virtual HRESULT addRow(qint32 kind, const OleVariant &lower, const OleVariant &upper, qint32 number,
                           const OleVariant &library) = 0;
    virtual HRESULT setDescriptions(qint32 kind, const OleVariant &lower, const QString &description,
                                    const QString &description2) = 0;
};

// Symbol transfers of a fixed value type: number tables, string tables, number ranges and string ranges. Our
// server makes none of them; the routines that work on every kind of symbol transfer still ask for each kind in
// their order, so that such a transfer of another server is handled as its kind.
class INumberTableSymbolTransfer : public virtual ISymbolTransfer {};
class IStringTableSymbolTransfer : public virtual ISymbolTransfer {};
class INumberRangeSymbolTransfer : public virtual ISymbolTransfer {};
class IStringRangeSymbolTransfer : public virtual ISymbolTransfer {};

// Colour transfers of a fixed value type: number tables, number ranges, string tables and string ranges. Our
// server makes none of them; the routines that name the kind of a colour transfer still ask for each in their
// order, so that such a transfer of another server is named by its kind.
class INumberTableColorTransfer : public virtual IColorTransfer {};
class INumberRangeColorTransfer : public virtual IColorTransfer {};
class IStringTableColorTransfer : public virtual IColorTransfer {};
class IStringRangeColorTransfer : public virtual IColorTransfer {};

// ---------------------------------------------------------------------------------------------------------------
// Iterators: the items of a colour transfer, or of one kind of a symbol transfer (a standard symbol transfer:
// one item per symbol its ranges' libraries have, the code as value; every code of a range whose library is not
// bound).

class IColorTransferIterator : public virtual IDispatch {
public:
    // Any colour transfer; E_INVALIDARG for another object.
    virtual HRESULT attach(const ComPtr<IUnknown> &transfer) = 0;
    virtual qint32 count() = 0;
    virtual HRESULT getItem(qint32 index, TTransferItem &item) = 0;
};

class ISymbolTransferIterator : public virtual IDispatch {
public:
    virtual qint32 kind() = 0;
    virtual HRESULT setKind(qint32 kind) = 0;
    virtual HRESULT attach(const ComPtr<IUnknown> &transfer) = 0;
    virtual qint32 count() = 0;
    virtual HRESULT getItem(qint32 index, TTransferItem &item) = 0;
    virtual HRESULT symbolOfValue(const OleVariant &value, qint32 &number, OleVariant &library) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Symbol painter

constexpr qint32 SAMPLE_FORM_PLAIN = -1;
constexpr qint32 SAMPLE_FORM_FITTED = -4;
constexpr qint32 SAMPLE_FORM_CROSS = -5;
constexpr qint32 SAMPLE_FORM_FRAME = -6;

class ISymbolPaint : public virtual IDispatch {
public:
    virtual qint32 geometryKind() = 0;
    virtual HRESULT setGeometryKind(qint32 kind) = 0;
    virtual TColor color() = 0;
    virtual void setColor(TColor color) = 0;
    virtual TColor backColor() = 0;
    virtual void setBackColor(TColor color) = 0;
    virtual bool colorFromSymbol() = 0;
    virtual void setColorFromSymbol(bool value) = 0;
    // The symbol given directly: a library and its number.
    virtual OleVariant library() = 0;
    virtual HRESULT setLibrary(const OleVariant &library) = 0;
    virtual qint32 symbolNumber() = 0;
    virtual void setSymbolNumber(qint32 number) = 0;
    // The symbol looked up: a symbol transfer and the value.
    virtual OleVariant transfer() = 0;
    virtual HRESULT setTransfer(const OleVariant &transfer) = 0;
    virtual OleVariant value() = 0;
    virtual void setValue(const OleVariant &value) = 0;
    virtual qint32 sampleForm() = 0; // SAMPLE_FORM_...
    virtual void setSampleForm(qint32 value) = 0;
    virtual qint32 pointMode() = 0;
    virtual void setPointMode(qint32 value) = 0;
    virtual qint32 paintMode() = 0;
    virtual void setPaintMode(qint32 value) = 0;
    virtual qint32 painterOption() = 0; // `PainterOption`
    virtual void setPainterOption(qint32 value) = 0;
    virtual qint32 styleOption() = 0;
    virtual void setStyleOption(qint32 value) = 0;
    virtual qint32 relTextScale() = 0; // 600 after creation
    virtual void setRelTextScale(qint32 value) = 0;
    virtual qint32 textScale() = 0; // 1000 after creation
    virtual void setTextScale(qint32 value) = 0;
    // The symbol drawn this many times its own size around the middle of the rectangle (1.0 after creation);
    // texts keep the size of their scales.
    virtual double sizeFactor() = 0;
    virtual void setSizeFactor(double value) = 0;
    virtual QString sampleText() = 0;
    virtual void setSampleText(const QString &text) = 0;
    // Paints the symbol (or the style's sample text) into R; the caller fills the background. S_FALSE when there
    // is nothing to draw.
    virtual HRESULT paint(QPainter &painter, const QRect &r) = 0;
    // The number of the symbol or style the last settings resolve to; -1 when none.
    virtual qint32 resolvedNumber() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Library import objects: an open dialog, the chosen file checked by loading it.

class ILibraryImport : public virtual IDispatch {
public:
    virtual void setKernel(const ComPtr<IMirelKernel> &kernel) = 0;
    // S_OK with the path when a file was chosen and loads; S_FALSE when cancelled or the file does not load
    // (errorText tells why).
    virtual HRESULT execute(QString &fileName, bool &success) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// ProgIDs

inline const QString PROGID_MIRELCOLORTRANSFER = QStringLiteral("MRColSymTrf.MirelColorTransfer");
inline const QString PROGID_TABLECOLORTRANSFER = QStringLiteral("MRColSymTrf.TableColorTransferByVariant");
inline const QString PROGID_RANGECOLORTRANSFER = QStringLiteral("MRColSymTrf.RangeColorTransferByVariant");
inline const QString PROGID_COLORTRANSFERITERATOR = QStringLiteral("MRColSymTrf.ColorTransferIterator");
inline const QString PROGID_STDSYMBOLTRANSFER = QStringLiteral("MRColSymTrf.StdSymbolTransfer");
inline const QString PROGID_TABLESYMBOLTRANSFER = QStringLiteral("MRColSymTrf.TableSymbolTransferByVariant");
inline const QString PROGID_RANGESYMBOLTRANSFER = QStringLiteral("MRColSymTrf.RangeSymbolTransferByVariant");
inline const QString PROGID_SYMBOLTRANSFERITERATOR = QStringLiteral("MRColSymTrf.SymbolTransferIterator");
inline const QString PROGID_SYMBOLPAINT = QStringLiteral("MRColSymTrf.SymbolPaint");
inline const QString PROGID_MRSIMPORT = QStringLiteral("MRColSymTrf.MRSImport");
inline const QString PROGID_TTSIMPORT = QStringLiteral("MRColSymTrf.TTSImport");
inline const QString PROGID_TVIEWOBJLIST = QStringLiteral("MRViewMgr2.TViewObjList");
inline const QString PROGID_TLIBRARYENTRY = QStringLiteral("MRViewMgr2.TLibraryEntry");
inline const QString PROGID_STDSYMBOLLIBRARY = QStringLiteral("MRStdSymLib.SymbolLibrary");
inline const QString PROGID_MRSYMBOLLIB8 = QStringLiteral("MRSymLib8.MRSymbolLib8");
inline const QString PROGID_USRSYMBOLLIBRARY = QStringLiteral("MRUsrSymLib.UsrSymbolLibrary");
inline const QString PROGID_TTFTEXTSTYLELIBRARY = QStringLiteral("MRTTFTextStyleLibrary.TTFTextStyleLibrary");

// Library references in variants.
OleVariant LibraryVariant(ISymbolLibrary *library);
// The library of a reference: S_OK with the library (null for empty and null variants), E_INVALIDARG for a
// variant that is no library.
HRESULT LibraryOfVariant(const OleVariant &v, ComPtr<ISymbolLibrary> &library);

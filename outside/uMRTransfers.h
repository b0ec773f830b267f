// Our transfer server: the colour and symbol transfers, their iterators and the view-object list, created by
// their ProgIDs (uMRTransferIntf.h) once RegisterTransferServer has run.
#pragma once

#include "outside/uComFactory.h"
#include "outside/uMRTransferIntf.h"

// Registers the ProgIDs of the transfers, iterators, view-object list and library entry (idempotent).
void RegisterTransferServer();

// The code of a colour among the legacy symbol-key colours: the sixteen colours with fixed codes 0..15, any other
// the negated 15-bit value (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3), or -1 when that value is 0.
qint32 MirelColorCode(TColor color);
// The colour of a code: 0..15 the fixed colours, -32767..-1 the 15-bit colour (-1: black); another value is no code
// and comes back as it is.
TColor MirelCodeColor(qint32 code);
// The fixed colour of code 0..15 (any other code taken modulo 16).
TColor MirelFixedCodeColor(qint32 code);
// A "_COLOR" value: 0..15 and -32767..-1 are codes, any other value is the colour itself.
TColor MirelColorOfValue(qint64 value);

// Creators.
struct CoMirelColorTransfer {
    static ComPtr<IMirelColorTransfer> Create() { return CreateComObjectAs<IMirelColorTransfer>(PROGID_MIRELCOLORTRANSFER); }
};
struct CoTableColorTransferByVariant {
    static ComPtr<ITableColorTransferByVariant> Create()
    {
        return CreateComObjectAs<ITableColorTransferByVariant>(PROGID_TABLECOLORTRANSFER);
    }
};
struct CoRangeColorTransferByVariant {
    static ComPtr<IRangeColorTransferByVariant> Create()
    {
        return CreateComObjectAs<IRangeColorTransferByVariant>(PROGID_RANGECOLORTRANSFER);
    }
};
struct CoColorTransferIterator {
    static ComPtr<IColorTransferIterator> Create()
    {
        return CreateComObjectAs<IColorTransferIterator>(PROGID_COLORTRANSFERITERATOR);
    }
};
struct CoStdSymbolTransfer {
    static ComPtr<IStdSymbolTransfer> Create() { return CreateComObjectAs<IStdSymbolTransfer>(PROGID_STDSYMBOLTRANSFER); }
};
struct CoTableSymbolTransferByVariant {
    static ComPtr<ITableSymbolTransferByVariant> Create()
    {
        return CreateComObjectAs<ITableSymbolTransferByVariant>(PROGID_TABLESYMBOLTRANSFER);
    }
};
struct CoRangeSymbolTransferByVariant {
    static ComPtr<IRangeSymbolTransferByVariant> Create()
    {
        return CreateComObjectAs<IRangeSymbolTransferByVariant>(PROGID_RANGESYMBOLTRANSFER);
    }
};
struct CoSymbolTransferIterator {
    static ComPtr<ISymbolTransferIterator> Create()
    {
        return CreateComObjectAs<ISymbolTransferIterator>(PROGID_SYMBOLTRANSFERITERATOR);
    }
};
struct CoTViewObjList {
    static ComPtr<ITViewObjList> Create() { return CreateComObjectAs<ITViewObjList>(PROGID_TVIEWOBJLIST); }
};
struct CoTLibraryEntry {
    static ComPtr<ITViewObjEntry> Create() { return CreateComObjectAs<ITViewObjEntry>(PROGID_TLIBRARYENTRY); }
};
struct CoSymbolPaint {
    static ComPtr<ISymbolPaint> Create() { return CreateComObjectAs<ISymbolPaint>(PROGID_SYMBOLPAINT); }
};
struct CoMRSImport {
    static ComPtr<ILibraryImport> Create() { return CreateComObjectAs<ILibraryImport>(PROGID_MRSIMPORT); }
};
struct CoTTSImport {
    static ComPtr<ILibraryImport> Create() { return CreateComObjectAs<ILibraryImport>(PROGID_TTSIMPORT); }
};
struct CoMRSymbolLib8 {
    static ComPtr<ISymbolLibrary> Create() { return CreateComObjectAs<ISymbolLibrary>(PROGID_MRSYMBOLLIB8); }
};

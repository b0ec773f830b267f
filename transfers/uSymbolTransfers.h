// The project's symbol transfers (kind 0) and text-style transfers (kind 1): one item per outside transfer with its
// name, description, identity, kind and state flags, value type, the library a standard transfer follows, and the
// ready-made samples of its items.
#pragma once

#include "colour/uTransferCommon.h"
#include "foundation/uNamedItemList.h"
#include "transfers/uSymbolLibs.h"

#include <functional>
#include <memory>
#include <vector>

class ITransfersApplication;
class QWidget;
class TSymbolTransfersList;

// The modal editors of symbol and style transfers (on the application, an item index and the geometry kind shown
// first; true when the user confirmed and the transfer was rewritten). RegisterSymbolTransferEditors sets them; one
// not set answers false.
struct TSymbolTransferEditors {
    using TCreator = std::function<bool(QWidget *Owner, ITransfersApplication *Application, qint32 Index, qint32 Mode)>;
    static inline TCreator NewStdSymTrf; // TNewStdSymTrfF
    static inline TCreator EditTabSymTrf; // TEditTabSymTrfF
    static inline TCreator EditRanSymTrf; // TEditRanSymTrfF
    static inline TCreator NewStdStyleTrf; // TNewStdStyleTrfF
};


class TSymbolTransfersItem;
// The automation twin of a transfer item (kind 0 symbol, 1 style) and of a list.
using TTransferItemTwin = TEntryTwin<TSymbolTransfersItem>;
using TTransfersListTwin = TEntryTwin<TSymbolTransfersList>;

class TSymbolTransfersItem : public TTransferItemBase<TSymbolTransfersItem, TSymbolTransfersList> {
public:
    TSymbolTransfersItem(const ComPtr<IMRLanguageManager> &LanguageManager, bool IsStyle,
                         const ComPtr<ISymbolTransfer> &Transfer, TSymbolTransfersList *Owner);
    ~TSymbolTransfersItem();
    TSymbolTransfersItem(const TSymbolTransfersItem &) = delete;
    TSymbolTransfersItem &operator=(const TSymbolTransfersItem &) = delete;

    TSymbolTransferDrawPtr AreasDraw;
    bool AutoUpdate = false;
    TSymbolTransferDrawPtr LinesDraw;
    ComPtr<IMRLanguageManager> LanguageManager;
    TSymbolTransferDrawPtr PointsDraw;
    ComPtr<TTransferItemTwin> StyleAutomation;
    QString Path;
    ComPtr<ISymbolTransfer> Transfer;
    ComPtr<TTransferItemTwin> SymbolAutomation;
    bool IsStyle = false;
    qint32 ValueType = 0;

    void SetName(const QString &AName);
    // The language key of the kind: "caMirelTransfer", "caVariantTableTransfer", "caVariantRangeTransfer" or "".
    QString GetKindKey() const;
    // Kinds 1/4 PointsDraw, 2/5 LinesDraw, 3/6 AreasDraw, any other nil.
    TSymbolTransferDraw *GetDraw(qint32 Kind) const;
    // A style item: one 70 x 230 draw at the project's text scales (PointsDraw); a symbol item: three 24 x 80 draws.
    void BuildDraws();
    void FreeDraws();
    void RebuildDraws();
    // Whether a standard transfer, a table or a range by variant uses the library; false for any other kind.
    bool UsesLibrary(ISymbolLibrary *Library) const;
};

class TSymbolTransfersList : public TNamedItemList<TSymbolTransfersItem> {
public:
    TSymbolTransfersList(const ComPtr<IMRLanguageManager> &LanguageManager, qint32 Kind);
    ~TSymbolTransfersList();

    bool IsStyle = false;
    ComPtr<IMRLanguageManager> LanguageManager;
    // The list's automation twin of its kind (made by CreateTwin; nil without automation).
    ComPtr<TTransfersListTwin> Automation;
    void CreateTwin();
    // Whether new items build their samples (off while many items are read).
    bool BuildItemDraws = true;

    // The new index, or -1 when the name is refused (with MakeUnique a free name "Name(n)" is made).
    int AddTransfer(const QString &Name, const QString &Description, bool MakeUnique,
                    const ComPtr<ISymbolTransfer> &Transfer);
    void SetDefaultIndex(int Index);
    int IndexOfStyleItemTwin(const ComPtr<IUnknown> &Twin) const;
    int IndexOfStdTransferForSymbol(ISymbolLibrary *Library, qint32 Kind, qint32 Number) const;
    bool UsesLibrary(ISymbolLibrary *Library) const;
    // A style library changed (Flags bit 0; nothing on a symbol list): the standard style transfers that use it
    // clamp their ranges of it to its style numbers and rebuild their samples. Codes F..L of a range with delta D
    // stand for the styles F - D..L - D: the range keeps its delta and covers the codes of the styles left; a range
    // without any style left goes.
    void StyleLibraryChanged(ISymbolLibrary *Library, qint32 Flags);
};

// Sets the editors of TSymbolTransferEditors to the table, range and standard symbol transfer editors and the
// standard style transfer editor.
void RegisterSymbolTransferEditors();


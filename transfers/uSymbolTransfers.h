// The project's symbol transfers (kind 0) and text-style transfers (kind 1): one item per outside transfer with its
// name, description, identity, kind and state flags, value type, the library a standard transfer follows, and the
// ready-made samples of its items.
#pragma once

#include "transfers/uSymbolLibs.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TMirel32_;
class TSymbolTransfersList;

// The modal editors of symbol and style transfers (on the application, an item index and a mode; true on OK). The
// editors' own modules set the creators; one not set answers false.
struct TSymbolTransferEditors {
    using TCreator = std::function<bool(QWidget *Owner, TMirel32_ *Application, qint32 Index, qint32 Mode)>;
    static inline TCreator NewStdSymTrf; // TNewStdSymTrfF
    static inline TCreator EditTabSymTrf; // TEditTabSymTrfF
    static inline TCreator EditRanSymTrf; // TEditRanSymTrfF
    static inline TCreator NewStdStyleTrf; // TNewStdStyleTrfF
};

// The Type bits of colour, symbol and style transfer items.
enum : qint32 {
    TRF_DEFAULT = 0x01,
    TRF_BYVARIANT = 0x02,
    TRF_TABLE = 0x10,
    TRF_RANGE = 0x20,
    TRF_PROTECTED = 0x40,
    TRF_STANDARD = 0x80,
};

// The automation twin of a transfer item: stands for the item towards automation clients.
class TTransferItemTwin : public TComObject, public IDispatch {
public:
    void *Item = nullptr; // the item, cleared when it goes
};

class TSymbolTransfersItem {
public:
    TSymbolTransfersItem(const ComPtr<IMRLanguageManager> &LanguageManager, bool IsStyle,
                         const ComPtr<ISymbolTransfer> &Transfer, TSymbolTransfersList *Owner);
    ~TSymbolTransfersItem();
    TSymbolTransfersItem(const TSymbolTransfersItem &) = delete;
    TSymbolTransfersItem &operator=(const TSymbolTransfersItem &) = delete;

    std::unique_ptr<TSymbolTransferDraw> AreasDraw;
    bool AutoUpdate = false;
    QString Description;
    bool Default = false;
    bool ByVariant = false;
    // Identity of the transfer: a number unique among the live transfers of the run (the transfer's own), by which
    // the project file and the legends refer to it.
    qint32 ID = 0;
    std::unique_ptr<TSymbolTransferDraw> LinesDraw;
    ComPtr<IMRLanguageManager> LanguageManager;
    QString Name;
    std::unique_ptr<TSymbolTransferDraw> PointsDraw;
    bool Range = false;
    std::function<void(TSymbolTransfersItem *Item)> OnChange;
    TSymbolTransfersList *Owner = nullptr;
    bool Standard = false;
    ComPtr<TTransferItemTwin> StyleAutomation;
    QString Path;
    ComPtr<ISymbolTransfer> Transfer;
    ComPtr<TTransferItemTwin> SymbolAutomation;
    bool Table = false;
    bool IsStyle = false;
    bool Protected = false;
    qint32 ValueType = 0;

    void Changed();
    void SetName(const QString &AName);
    void SetDescription(const QString &Text);
    bool Rename(const QString &AName);
    qint32 GetFlags() const;
    void SetFlags(qint32 Flags);
    void SetAsDefault();
    QString GetKindKey() const;
    TSymbolTransferDraw *GetDraw(qint32 Kind) const;
    void BuildDraws();
    void FreeDraws();
    void RebuildDraws();
    bool UsesLibrary(ISymbolLibrary *Library) const;
};

class TSymbolTransfersList {
public:
    using TItemEvent = std::function<void(TSymbolTransfersItem *Item)>;
    using TDeleteEvent = std::function<void(TSymbolTransfersItem *Item, bool &Allow)>;

    TSymbolTransfersList(const ComPtr<IMRLanguageManager> &LanguageManager, qint32 Kind);
    ~TSymbolTransfersList();
    TSymbolTransfersList(const TSymbolTransfersList &) = delete;
    TSymbolTransfersList &operator=(const TSymbolTransfersList &) = delete;

    bool IsStyle = false;
    ComPtr<IMRLanguageManager> LanguageManager;
    TItemEvent OnAdd;
    TDeleteEvent OnDelete;
    TItemEvent OnItemChange;
    // Handed to new style items' samples.
    QString SampleText = QStringLiteral("Sample Text");
    // Whether new items build their samples (off while many items are read).
    bool BuildItemDraws = true;

    int Count() const { return int(FItems.size()); }
    // Raises for an index outside the list.
    TSymbolTransfersItem *GetItem(int Index) const;
    int IndexOf(const TSymbolTransfersItem *Item) const;
    // Asks OnDelete; an item refused stays in the list. Raises for a bad index.
    void Delete(int Index);
    // Deletes the items from the last to the first, each through OnDelete.
    void Clear();
    bool IsNameValid(const QString &Name, const TSymbolTransfersItem *Except = nullptr) const;
    // The new index, or -1 when the name is refused (with MakeUnique a free name "Name(n)" is made).
    int AddTransfer(const QString &Name, const QString &Description, bool MakeUnique,
                    const ComPtr<ISymbolTransfer> &Transfer);
    TSymbolTransfersItem *DefaultItem() const;
    void SetDefaultItem(TSymbolTransfersItem *Item);
    void SetDefaultIndex(int Index);
    void EnsureDefault();
    int IndexOfID(qint32 ID) const;
    int IndexOfName(const QString &Name) const;
    int IndexOfTransfer(const ComPtr<IUnknown> &Transfer) const;
    int IndexOfStyleItemTwin(const ComPtr<IUnknown> &Twin) const;
    int IndexOfStdTransferForSymbol(ISymbolLibrary *Library, qint32 Kind, qint32 Number) const;
    bool UsesLibrary(ISymbolLibrary *Library) const;
    // A style library changed (Flags bit 0): the standard style transfers that use it clamp their ranges of it to
    // its style numbers and rebuild their samples.
    void StyleLibraryChanged(ISymbolLibrary *Library, qint32 Flags);

private:
    std::vector<std::unique_ptr<TSymbolTransfersItem>> FItems;
};

// Name without leading and trailing blanks and control characters (the name rule of the transfer lists).
QString TrimmedName(const QString &Name);
// The same object whatever interface of it the callers hold.
bool SameComObject(const ComPtr<IUnknown> &A, const ComPtr<IUnknown> &B);
// The identity number of a transfer among the live transfers of the run; 0 for nil.
qint32 TransferIdentity(const ComPtr<IUnknown> &Transfer);

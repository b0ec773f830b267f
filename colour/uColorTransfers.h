// The project's colour transfers: one item per outside colour transfer with its name, description, identity, kind
// and state flags and, for the standard colour transfer, the user's extra colours.
#pragma once

#include "outside/uMRTransferIntf.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TColorTransfersList;
class TMirel32_;
class TStringList;

// A modal transfer editor on the application and an item index (Mode: the editor's mode); true on OK. The editors'
// own modules set the creators; one not set answers false.
using TTransferEditorCreator =
    std::function<bool(QWidget *Owner, TMirel32_ *Application, qint32 Index, qint32 Mode)>;
struct TColorTransferEditors {
    static inline TTransferEditorCreator StdColTrf; // the standard colour transfer's editor
    static inline TTransferEditorCreator EditColTrf; // TEditColTrfF, table colour transfers
    static inline TTransferEditorCreator EditRanColTrf; // TEditRanColTrfF, range colour transfers
};

class TColorTransferItem {
public:
    TColorTransferItem(TColorTransfersList *Owner, const ComPtr<IColorTransfer> &Transfer);
    TColorTransferItem(const TColorTransferItem &) = delete;
    TColorTransferItem &operator=(const TColorTransferItem &) = delete;

    ComPtr<IColorTransfer> Transfer;
    bool Default = false;
    QString Description;
    bool ByVariant = false;
    // A number unique among the live transfers of the run (the transfer's own identity).
    qint32 ID = 0;
    QString Name;
    std::function<void(TColorTransferItem *Item)> OnChange;
    TColorTransfersList *Owner = nullptr;
    bool Range = false;
    bool Standard = false;
    bool Table = false;
    bool Protected = false;
    QList<TColor> Colors;

    void Changed();
    // Renames only when the list accepts the name (the item itself skipped).
    void SetName(const QString &AName);
    void SetDescription(const QString &Text);
    bool Rename(const QString &AName);
    qint32 GetFlags() const;
    void SetFlags(qint32 Flags);
    void SetAsDefault();
    QString GetKindKey() const;
};

class TColorTransfersList {
public:
    using TItemEvent = std::function<void(TColorTransferItem *Item)>;
    using TDeleteEvent = std::function<void(TColorTransferItem *Item, bool &Allow)>;

    TColorTransfersList() = default;
    ~TColorTransfersList();
    TColorTransfersList(const TColorTransfersList &) = delete;
    TColorTransfersList &operator=(const TColorTransfersList &) = delete;

    TItemEvent OnAdd;
    TDeleteEvent OnDelete;
    TItemEvent OnItemChange;

    int Count() const { return int(FItems.size()); }
    TColorTransferItem *GetItem(int Index) const;
    int IndexOf(const TColorTransferItem *Item) const;
    // Asks OnDelete; an item refused stays in the list.
    void Delete(int Index);
    // Deletes the items from the last to the first, each through OnDelete.
    void Clear();
    bool IsNameValid(const QString &Name, const TColorTransferItem *Except = nullptr) const;
    // The new index, or -1 when the name is empty after trimming or already used (case ignored).
    int Add(const QString &Name, const QString &Description, const ComPtr<IColorTransfer> &Transfer);
    TColorTransferItem *DefaultItem() const;
    void SetDefaultItem(TColorTransferItem *Item);
    void EnsureDefault();
    void FillStrings(TStringList &Strings) const;
    int IndexOfID(qint32 ID) const;
    int IndexOfName(const QString &Name) const;
    int IndexOfTransfer(const ComPtr<IUnknown> &Transfer) const;
    // A text key by name, an integer key (type 3) by index; nil for anything else.
    TColorTransferItem *Item(const OleVariant &Key) const;

private:
    std::vector<std::unique_ptr<TColorTransferItem>> FItems;
};

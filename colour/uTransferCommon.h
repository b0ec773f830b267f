// What colour, symbol and style transfer items have in common: the Type bits the project file and the exchange file
// store, the identity of a transfer object, and the item members both kinds of list keep.
#pragma once

#include "platform/uComObj.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// The Type bits of colour, symbol and style transfer items.
enum : qint32 {
    TRF_DEFAULT = 0x01,
    TRF_BYVARIANT = 0x02,
    TRF_TABLE = 0x10,
    TRF_RANGE = 0x20,
    TRF_PROTECTED = 0x40,
    TRF_STANDARD = 0x80,
};

// The same object whatever interface of it the callers hold.
bool SameComObject(const ComPtr<IUnknown> &A, const ComPtr<IUnknown> &B);
// The identity number of a transfer among the live transfers of the run; 0 for nil.
qint32 TransferIdentity(const ComPtr<IUnknown> &Transfer);

// The members of a transfer item of either kind: name and description, the Type flags and the default of its list.
// TItem is the item class (it defines SetName: a colour item asks its list about the name first), TList its list
// (IsNameValid, SetDefaultItem).
template<class TItem, class TList> class TTransferItemBase {
public:
    bool Default = false;
    QString Description;
    bool ByVariant = false;
    // The identity by which the project file and the legends refer to the transfer: a new item takes the
    // transfer's own number (unique among the live transfers of the run), moved on while another item of the list
    // has it; a project read keeps the numbers of its file.
    qint32 ID = 0;
    QString Name;
    std::function<void(TItem *Item)> OnChange;
    TList *Owner = nullptr;
    bool Range = false;
    bool Standard = false;
    bool Table = false;
    bool Protected = false;

    void Changed()
    {
        if (OnChange)
            OnChange(Self());
    }
    void SetDescription(const QString &Text)
    {
        if (Text == Description)
            return;
        Description = Text;
        Changed();
    }
    // Renames when the list accepts the name (the item itself skipped); false when it does not.
    bool Rename(const QString &AName)
    {
        if (Owner && !Owner->IsNameValid(AName, Self()))
            return false;
        Self()->SetName(AName);
        return true;
    }
    qint32 GetFlags() const
    {
        return (Default ? TRF_DEFAULT : 0) | (ByVariant ? TRF_BYVARIANT : 0) | (Table ? TRF_TABLE : 0)
            | (Range ? TRF_RANGE : 0) | (Protected ? TRF_PROTECTED : 0) | (Standard ? TRF_STANDARD : 0);
    }
    void SetFlags(qint32 Flags)
    {
        if (Flags == GetFlags())
            return;
        Protected = Flags & TRF_PROTECTED;
        Standard = Flags & TRF_STANDARD;
        Default = Flags & TRF_DEFAULT;
        Table = Flags & TRF_TABLE;
        Range = Flags & TRF_RANGE;
        ByVariant = Flags & TRF_BYVARIANT;
        if (Default && Owner)
            Owner->SetDefaultItem(Self());
    }
    void SetAsDefault()
    {
        if (Owner)
            Owner->SetDefaultItem(Self());
    }

protected:
    explicit TTransferItemBase(TList *AOwner) : Owner(AOwner) { }
    ~TTransferItemBase() = default;

private:
    TItem *Self() { return static_cast<TItem *>(this); }
};

// Automation twins of the application's three transfer lists and their items: the colour transfers
// (TMRColorTransfers, TMRColorTransferItem), the symbol transfers (TMRSymbolTransfers, TMRSymbolTransferItem) and
// the text-style transfers (TMRStyleTransfers, TMRStyleTransferItem). Each list and each item makes its twin
// through the makers RegisterTransferTwins sets; the twin holds a back reference that the list or item clears
// before it goes, after which the twin answers E_UNEXPECTED. Items are found back from their twins by identity.
#pragma once

#include "automation/uAutoObject.h"
#include "colour/uColorTransfers.h"
#include "transfers/uSymbolTransfers.h"

class IMRColorTransferItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRColorTransferItem";
    // The item, nil when it is gone.
    virtual TColorTransferItem *ColorTransferItem() = 0;

    virtual HRESULT get_Name(QString &Value) = 0;
    virtual HRESULT get_Description(QString &Value) = 0;
    virtual HRESULT put_Description(const QString &Value) = 0;
    virtual HRESULT get_transfer(ComPtr<IUnknown> &Value) = 0;
    // RetValue 0 renamed, 1 refused (empty after trimming, or the name of another item in any case).
    virtual HRESULT rename(const QString &NewName, HRESULT &RetValue) = 0;
    virtual HRESULT get_iD(qint32 &Value) = 0;
};

class IMRColorTransfers : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRColorTransfers";

    virtual HRESULT get_Count(qint32 &Value) = 0;
    // A text is a name (case ignored), a VT_I4 an index (outside the list: a list-index failure); other types nil.
    virtual HRESULT get_Item(const OleVariant &Index, ComPtr<IMRColorTransferItem> &Value) = 0;
    virtual HRESULT indexOfID(qint32 ID, ComPtr<IMRColorTransferItem> &RetValue) = 0;
    virtual HRESULT indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRColorTransferItem> &RetValue) = 0;
    virtual HRESULT get_defaultItem(ComPtr<IMRColorTransferItem> &Value) = 0;
    // A new table or range colour transfer by variant; every refused input gives E_INVALIDARG in RetValue, nothing
    // added and a nil Transfer; RetValue 0 and the new item's twin in Transfer when it was added.
    virtual HRESULT createTableTransfer(const QString &Name, const QString &Description, const OleVariant &Values,
                                        const OleVariant &Descriptions, const OleVariant &Colors, qint32 DefColor,
                                        ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue) = 0;
    virtual HRESULT createRangeTransfer(const QString &Name, const QString &Description, const OleVariant &Values1,
                                        const OleVariant &Values2, const OleVariant &Descriptions1,
                                        const OleVariant &Descriptions2, const OleVariant &Colors, qint32 DefColor,
                                        ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue) = 0;
    virtual HRESULT indexOfName(const QString &Name, ComPtr<IMRColorTransferItem> &RetValue) = 0;
};

class IMRSymbolTransferItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRSymbolTransferItem";
    virtual TSymbolTransfersItem *SymbolTransferItem() = 0;

    virtual HRESULT get_Name(QString &Value) = 0;
    virtual HRESULT get_Description(QString &Value) = 0;
    virtual HRESULT put_Description(const QString &Value) = 0;
    virtual HRESULT rename(const QString &NewName, HRESULT &RetValue) = 0;
    virtual HRESULT get_transfer(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_iD(qint32 &Value) = 0;
    // The transfer iterators of the item's area, line and point samples (nil while there are none).
    virtual HRESULT get_areasIterator(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_linesIterator(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_pointsIterator(ComPtr<IUnknown> &Value) = 0;
};

class IMRStyleTransferItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleTransferItem";
    virtual TSymbolTransfersItem *StyleTransferItem() = 0;

    virtual HRESULT get_Name(QString &Value) = 0;
    virtual HRESULT get_Description(QString &Value) = 0;
    virtual HRESULT put_Description(const QString &Value) = 0;
    virtual HRESULT rename(const QString &NewName, HRESULT &RetValue) = 0;
    virtual HRESULT get_transfer(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_iD(qint32 &Value) = 0;
    // The transfer iterator of the item's style samples (nil while there are none).
    virtual HRESULT get_iterator(ComPtr<IUnknown> &Value) = 0;
};

class IMRSymbolTransfers : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRSymbolTransfers";

    virtual HRESULT get_Count(qint32 &Value) = 0;
    virtual HRESULT get_Item(const OleVariant &Index, ComPtr<IMRSymbolTransferItem> &Value) = 0;
    virtual HRESULT indexOfID(qint32 ID, ComPtr<IMRSymbolTransferItem> &RetValue) = 0;
    virtual HRESULT indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRSymbolTransferItem> &RetValue) = 0;
    virtual HRESULT get_defaultItem(ComPtr<IMRSymbolTransferItem> &Value) = 0;
    // The first protected transfer; nil when none is protected.
    virtual HRESULT get_standardItem(ComPtr<IMRSymbolTransferItem> &Value) = 0;
    // A new item over a symbol transfer of the caller under a name no transfer has (Flag is not used); nil when
    // the name is empty or used, or the object is no symbol transfer.
    virtual HRESULT addTransfer(qint32 Flag, const QString &Name, const QString &Descr, const ComPtr<IUnknown> &Transfer,
                                ComPtr<IMRSymbolTransferItem> &RetValue) = 0;
};

class IMRStyleTransfers : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRStyleTransfers";

    virtual HRESULT get_Count(qint32 &Value) = 0;
    virtual HRESULT get_Item(const OleVariant &Index, ComPtr<IMRStyleTransferItem> &Value) = 0;
    virtual HRESULT indexOfID(qint32 ID, ComPtr<IMRStyleTransferItem> &RetValue) = 0;
    virtual HRESULT indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRStyleTransferItem> &RetValue) = 0;
    virtual HRESULT get_defaultItem(ComPtr<IMRStyleTransferItem> &Value) = 0;
};

// The twin of a colour transfer item, nil for none (or without automation).
ComPtr<IMRColorTransferItem> ColorTransferItemTwin(const TColorTransferItem *Item);

// Sets the makers through which the transfer lists and their items make their twins.
void RegisterTransferTwins();

class TMRColorTransferItem : public TAutoObject, public IMRColorTransferItem, public TColorTransferItemTwin {
public:
    TMRColorTransferItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    TColorTransferItem *ColorTransferItem() override { return Item; }

    HRESULT get_Name(QString &Value) override;
    HRESULT get_Description(QString &Value) override;
    HRESULT put_Description(const QString &Value) override;
    HRESULT get_transfer(ComPtr<IUnknown> &Value) override;
    HRESULT rename(const QString &NewName, HRESULT &RetValue) override;
    HRESULT get_iD(qint32 &Value) override;
};

class TMRColorTransfers : public TAutoObject, public IMRColorTransfers, public TColorTransfersTwin {
public:
    TMRColorTransfers();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;

    HRESULT get_Count(qint32 &Value) override;
    HRESULT get_Item(const OleVariant &Index, ComPtr<IMRColorTransferItem> &Value) override;
    HRESULT indexOfID(qint32 ID, ComPtr<IMRColorTransferItem> &RetValue) override;
    HRESULT indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRColorTransferItem> &RetValue) override;
    HRESULT get_defaultItem(ComPtr<IMRColorTransferItem> &Value) override;
    HRESULT createTableTransfer(const QString &Name, const QString &Description, const OleVariant &Values,
                                const OleVariant &Descriptions, const OleVariant &Colors, qint32 DefColor,
                                ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue) override;
    HRESULT createRangeTransfer(const QString &Name, const QString &Description, const OleVariant &Values1,
                                const OleVariant &Values2, const OleVariant &Descriptions1,
                                const OleVariant &Descriptions2, const OleVariant &Colors, qint32 DefColor,
                                ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue) override;
    HRESULT indexOfName(const QString &Name, ComPtr<IMRColorTransferItem> &RetValue) override;

private:
    // Adds a made transfer under Name with the Type bits; RetValue 0 and the twin when the list took it.
    void AddCreated(const QString &Name, const QString &Description, const ComPtr<IColorTransferByVariant> &Made,
                    qint32 TypeBits, ComPtr<IMRColorTransferItem> &Transfer, HRESULT &RetValue);
};

// The members symbol and style transfer items share (I: the item's interface).
template<class I> class TSymbolOrStyleItemAuto : public TAutoObject, public I, public TTransferItemTwin {
public:
    HRESULT get_Name(QString &Value) override
    {
        return GetValue(Value, [&] { return Need(Item)->Name; });
    }
    HRESULT get_Description(QString &Value) override
    {
        return GetValue(Value, [&] { return Need(Item)->Description; });
    }
    HRESULT put_Description(const QString &Value) override
    {
        return Guard([&] { Need(Item)->SetDescription(Value); });
    }
    HRESULT rename(const QString &NewName, HRESULT &RetValue) override
    {
        RetValue = 1;
        return Guard([&] { RetValue = Need(Item)->Rename(NewName) ? 0 : 1; });
    }
    HRESULT get_transfer(ComPtr<IUnknown> &Value) override
    {
        return GetValue(Value, [&] { return ComPtr<IUnknown>(Need(Item)->Transfer); });
    }
    HRESULT get_iD(qint32 &Value) override
    {
        return GetValue(Value, [&] { return Need(Item)->ID; });
    }

protected:
    explicit TSymbolOrStyleItemAuto(TAutoObjectFactory &Factory)
        : TAutoObject(Factory, TSinkMode::Multi)
    {
    }
    // The iterator of one of the item's sample draws (nil without it).
    HRESULT DrawIterator(TSymbolTransferDrawPtr TSymbolTransfersItem::*Draw, ComPtr<IUnknown> &Value)
    {
        return GetValue(Value, [&] {
            const TSymbolTransferDraw *draw = (Need(Item)->*Draw).get();
            return draw && draw->Iterator ? ComPtr<IUnknown>(draw->Iterator) : ComPtr<IUnknown>();
        });
    }
};

class TMRSymbolTransferItem : public TSymbolOrStyleItemAuto<IMRSymbolTransferItem> {
public:
    TMRSymbolTransferItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    TSymbolTransfersItem *SymbolTransferItem() override { return Item; }

    HRESULT get_areasIterator(ComPtr<IUnknown> &Value) override;
    HRESULT get_linesIterator(ComPtr<IUnknown> &Value) override;
    HRESULT get_pointsIterator(ComPtr<IUnknown> &Value) override;
};

class TMRStyleTransferItem : public TSymbolOrStyleItemAuto<IMRStyleTransferItem> {
public:
    TMRStyleTransferItem();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;
    TSymbolTransfersItem *StyleTransferItem() override { return Item; }

    HRESULT get_iterator(ComPtr<IUnknown> &Value) override;
};

class TMRSymbolTransfers : public TAutoObject, public IMRSymbolTransfers, public TTransfersListTwin {
public:
    TMRSymbolTransfers();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;

    HRESULT get_Count(qint32 &Value) override;
    HRESULT get_Item(const OleVariant &Index, ComPtr<IMRSymbolTransferItem> &Value) override;
    HRESULT indexOfID(qint32 ID, ComPtr<IMRSymbolTransferItem> &RetValue) override;
    HRESULT indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRSymbolTransferItem> &RetValue) override;
    HRESULT get_defaultItem(ComPtr<IMRSymbolTransferItem> &Value) override;
    HRESULT get_standardItem(ComPtr<IMRSymbolTransferItem> &Value) override;
    HRESULT addTransfer(qint32 Flag, const QString &Name, const QString &Descr, const ComPtr<IUnknown> &Transfer,
                        ComPtr<IMRSymbolTransferItem> &RetValue) override;
};

class TMRStyleTransfers : public TAutoObject, public IMRStyleTransfers, public TTransfersListTwin {
public:
    TMRStyleTransfers();
    static TAutoObjectFactory &ClassFactory();
    const TDispatchBinding *DispatchBinding() const override;

    HRESULT get_Count(qint32 &Value) override;
    HRESULT get_Item(const OleVariant &Index, ComPtr<IMRStyleTransferItem> &Value) override;
    HRESULT indexOfID(qint32 ID, ComPtr<IMRStyleTransferItem> &RetValue) override;
    HRESULT indexOfTransfer(const ComPtr<IUnknown> &Transfer, ComPtr<IMRStyleTransferItem> &RetValue) override;
    HRESULT get_defaultItem(ComPtr<IMRStyleTransferItem> &Value) override;
};

// The windows of the library and transfer lists: one row per entry with its name, description, counts, file and a
// sample picture. A window is bound to its list once (it fills its rows from it) and is then told of every entry
// added, changed or removed.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"

#include <QImage>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class TImageList_;
class TSymbolLibsList;
class TStyleLibsList;
class TSymbolTransfersList;
class TSymbolTransfersItem;
class TSymbolTransferDraw;

// The common list window: a grid "lvItems" whose rows stand for the list's entries.
class TTransferListWindowF : public TFormEx {
    Q_OBJECT
public:
    TTransferListWindowF(QWidget *Owner, const QString &Name, const QString &CaptionKey, const QStringList &ColumnKeys,
                         const QString &ImageName);
    QTreeWidget *lvItems;
    ComPtr<IMRLanguageManager> LanguageManager;

    int RowCount() const;
    // The row of an entry; -1 when it has none.
    int RowOf(const void *Entry) const;
    QStringList RowTexts(int Row) const;
    // The window's icon from the image catalogue (nothing when the catalogue lacks the picture).
    virtual void ApplyImages(TImageList_ *Images);
    void RemoveRow(const void *Entry);
    virtual void ClearRows();

protected:
    void SetRow(const void *Entry, const QStringList &Texts, const TSymbolTransferDraw *Sample);
    QString Text(const QString &Key, const QString &Fallback) const;

private:
    QString FCaptionKey;
    QStringList FColumnKeys;
    QString FImageName;
    void ApplyTexts();
};

class TSymbolLibsF : public TTransferListWindowF {
    Q_OBJECT
public:
    explicit TSymbolLibsF(QWidget *Owner);
    TSymbolLibsList *List = nullptr;
    // Binds the window to the list and fills its rows.
    void Bind(TSymbolLibsList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager);
    void AddItem(const TObjectItem *Entry) { RefreshItem(Entry); }
    void RefreshItem(const TObjectItem *Entry);
    void RemoveItem(const TObjectItem *Entry) { RemoveRow(Entry); }
};

class TStyleLibsF : public TTransferListWindowF {
    Q_OBJECT
public:
    explicit TStyleLibsF(QWidget *Owner);
    TStyleLibsList *List = nullptr;
    void Bind(TStyleLibsList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager);
    void AddItem(const TObjectItem *Entry) { RefreshItem(Entry); }
    void RefreshItem(const TObjectItem *Entry);
    void RemoveItem(const TObjectItem *Entry) { RemoveRow(Entry); }
};

// The symbol (IsStyle false) and style transfer windows.
class TSymbolTransfersF : public TTransferListWindowF {
    Q_OBJECT
public:
    explicit TSymbolTransfersF(QWidget *Owner);
    TSymbolTransfersList *List = nullptr;
    void Bind(TSymbolTransfersList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager);
    void AddItem(const TSymbolTransfersItem *Item) { RefreshItem(Item); }
    void RefreshItem(const TSymbolTransfersItem *Item);
    void RemoveItem(const TSymbolTransfersItem *Item) { RemoveRow(Item); }

protected:
    TSymbolTransfersF(QWidget *Owner, const QString &Name, const QString &CaptionKey, const QStringList &ColumnKeys,
                      const QString &ImageName);
};

class TStyleTransfersF : public TSymbolTransfersF {
    Q_OBJECT
public:
    explicit TStyleTransfersF(QWidget *Owner);
};

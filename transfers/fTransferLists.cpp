#include "transfers/fTransferLists.h"

#include "foundation/uImages.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int EntryRole = Qt::UserRole + 1;

QString Count(const TSymbolTransferDraw *Draw)
{
    return QString::number(Draw ? Draw->GetCount() : 0);
}
} // namespace

TTransferListWindowF::TTransferListWindowF(QWidget *Owner, const QString &Name, const QString &CaptionKey,
                                           const QStringList &ColumnKeys, const QString &ImageName)
    : TFormEx(Owner), FCaptionKey(CaptionKey), FColumnKeys(ColumnKeys), FImageName(ImageName)
{
    setObjectName(Name);
    auto *layout = new QVBoxLayout(this);
    lvItems = new QTreeWidget(this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setRootIsDecorated(false);
    lvItems->setColumnCount(int(ColumnKeys.size()));
    lvItems->setIconSize(QSize(80, 24));
    layout->addWidget(lvItems);
    ApplyTexts();
}

QString TTransferListWindowF::Text(const QString &Key, const QString &Fallback) const
{
    if (LanguageManager) {
        const QString text = LanguageManager->getText(Key);
        if (!text.isEmpty())
            return text;
    }
    return Fallback;
}

void TTransferListWindowF::ApplyTexts()
{
    setWindowTitle(Text(FCaptionKey, FCaptionKey));
    QStringList headers;
    for (const QString &key : FColumnKeys)
        headers << Text(key, key);
    lvItems->setHeaderLabels(headers);
}

int TTransferListWindowF::RowCount() const
{
    return lvItems->topLevelItemCount();
}

int TTransferListWindowF::RowOf(const void *Entry) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (lvItems->topLevelItem(i)->data(0, EntryRole).value<quintptr>() == quintptr(Entry))
            return i;
    return -1;
}

QStringList TTransferListWindowF::RowTexts(int Row) const
{
    QStringList texts;
    if (Row < 0 || Row >= RowCount())
        return texts;
    const QTreeWidgetItem *row = lvItems->topLevelItem(Row);
    for (int c = 0; c < row->columnCount(); ++c)
        texts << row->text(c);
    return texts;
}

void TTransferListWindowF::ApplyImages(TImageList_ *Images)
{
    ApplyTexts();
    QIcon icon;
    if (Images && Images->GetIcon(FImageName, icon))
        setWindowIcon(icon);
}

void TTransferListWindowF::SetRow(const void *Entry, const QStringList &Texts, const TSymbolTransferDraw *Sample)
{
    const int at = RowOf(Entry);
    QTreeWidgetItem *row = at >= 0 ? lvItems->topLevelItem(at) : new QTreeWidgetItem(lvItems);
    row->setData(0, EntryRole, QVariant::fromValue(quintptr(Entry)));
    for (int c = 0; c < Texts.size(); ++c)
        row->setText(c, Texts.at(c));
    if (Sample && !Sample->Images.isEmpty())
        row->setIcon(0, QIcon(QPixmap::fromImage(Sample->Images.first())));
    else
        row->setIcon(0, QIcon());
}

void TTransferListWindowF::RemoveRow(const void *Entry)
{
    const int at = RowOf(Entry);
    if (at >= 0)
        delete lvItems->takeTopLevelItem(at);
}

void TTransferListWindowF::ClearRows()
{
    lvItems->clear();
}

// ---------------------------------------------------------------------------------------------------------------

TSymbolLibsF::TSymbolLibsF(QWidget *Owner)
    : TTransferListWindowF(Owner, QStringLiteral("SymbolLibsF"), QStringLiteral("caSymbolLibsWindow"),
                           {QStringLiteral("txName"), QStringLiteral("txDescription"), QStringLiteral("txPoints"),
                            QStringLiteral("txLines"), QStringLiteral("txAreas"), QStringLiteral("txFile")},
                           QStringLiteral("SymbolLibs"))
{
}

void TSymbolLibsF::Bind(TSymbolLibsList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager)
{
    List = AList;
    LanguageManager = ALanguageManager;
    ClearRows();
    ApplyImages(nullptr);
    for (int i = 0; List && i < List->Count(); ++i)
        RefreshItem(List->GetItem(i));
}

void TSymbolLibsF::RefreshItem(const TObjectItem *Entry)
{
    if (!Entry)
        return;
    const TSymbolTransferDraw *points = GetSymLibDraw(Entry, 1);
    const TSymbolTransferDraw *lines = GetSymLibDraw(Entry, 2);
    const TSymbolTransferDraw *areas = GetSymLibDraw(Entry, 3);
    const TSymbolTransferDraw *sample = points && points->GetCount() ? points : lines && lines->GetCount() ? lines : areas;
    SetRow(Entry, {Entry->Name, Entry->Description, Count(points), Count(lines), Count(areas), GetSymLibFileName(Entry)},
           sample);
}

TStyleLibsF::TStyleLibsF(QWidget *Owner)
    : TTransferListWindowF(Owner, QStringLiteral("StyleLibsF"), QStringLiteral("caStyleLibsWindow"),
                           {QStringLiteral("txName"), QStringLiteral("txDescription"), QStringLiteral("txStyles"),
                            QStringLiteral("txFile")},
                           QStringLiteral("StyleLibs"))
{
    lvItems->setIconSize(QSize(250, 75));
}

void TStyleLibsF::Bind(TStyleLibsList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager)
{
    List = AList;
    LanguageManager = ALanguageManager;
    ClearRows();
    ApplyImages(nullptr);
    for (int i = 0; List && i < List->Count(); ++i)
        RefreshItem(List->GetItem(i));
}

void TStyleLibsF::RefreshItem(const TObjectItem *Entry)
{
    if (!Entry)
        return;
    const TSymbolTransferDraw *draw = GetStyleLibDraw(Entry);
    SetRow(Entry, {Entry->Name, Entry->Description, Count(draw), GetStyleLibFileName(Entry)}, draw);
}

TSymbolTransfersF::TSymbolTransfersF(QWidget *Owner)
    : TSymbolTransfersF(Owner, QStringLiteral("SymbolTransfersF"), QStringLiteral("caSymbolTransfersWindow"),
                        {QStringLiteral("txName"), QStringLiteral("txDescription"), QStringLiteral("txKind"),
                         QStringLiteral("txPoints"), QStringLiteral("txLines"), QStringLiteral("txAreas"),
                         QStringLiteral("txFile")},
                        QStringLiteral("SymbolTransfers"))
{
}

TSymbolTransfersF::TSymbolTransfersF(QWidget *Owner, const QString &Name, const QString &CaptionKey,
                                     const QStringList &ColumnKeys, const QString &ImageName)
    : TTransferListWindowF(Owner, Name, CaptionKey, ColumnKeys, ImageName)
{
}

void TSymbolTransfersF::Bind(TSymbolTransfersList *AList, const ComPtr<IMRLanguageManager> &ALanguageManager)
{
    List = AList;
    LanguageManager = ALanguageManager;
    ClearRows();
    ApplyImages(nullptr);
    for (int i = 0; List && i < List->Count(); ++i)
        RefreshItem(List->GetItem(i));
}

void TSymbolTransfersF::RefreshItem(const TSymbolTransfersItem *Item)
{
    if (!Item)
        return;
    const QString key = Item->GetKindKey();
    const QString kind = key.isEmpty() ? QString() : Text(key, key);
    if (Item->IsStyle) {
        SetRow(Item, {Item->Name, Item->Description, kind, Count(Item->PointsDraw.get()), Item->Path},
               Item->PointsDraw.get());
        return;
    }
    const TSymbolTransferDraw *points = Item->PointsDraw.get();
    const TSymbolTransferDraw *sample = points && points->GetCount() ? points : Item->LinesDraw.get();
    SetRow(Item, {Item->Name, Item->Description, kind, Count(points), Count(Item->LinesDraw.get()),
                  Count(Item->AreasDraw.get()), Item->Path},
           sample);
}

TStyleTransfersF::TStyleTransfersF(QWidget *Owner)
    : TSymbolTransfersF(Owner, QStringLiteral("StyleTransfersF"), QStringLiteral("caStyleTransfersWindow"),
                        {QStringLiteral("txName"), QStringLiteral("txDescription"), QStringLiteral("txKind"),
                         QStringLiteral("txStyles"), QStringLiteral("txFile")},
                        QStringLiteral("StyleTransfers"))
{
    lvItems->setIconSize(QSize(230, 70));
}

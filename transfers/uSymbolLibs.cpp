#include "transfers/uSymbolLibs.h"

#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

// ---------------------------------------------------------------------------------------------------------------
// TSymbolTransferDraw

TSymbolTransferDraw::TSymbolTransferDraw(const ComPtr<IMRLanguageManager> &LanguageManager,
                                         const ComPtr<ISymbolTransfer> &Transfer, qint32 ImageHeight,
                                         qint32 ImageWidth)
    : LanguageManager(LanguageManager), Transfer(Transfer), FImageHeight(std::max(1, ImageHeight)),
      FImageWidth(std::max(1, ImageWidth))
{
    Items.AllowDuplicates = true;
    RegisterOutsideDrawServers();
    Painter = CoSymbolPaint::Create();
    Iterator = CoSymbolTransferIterator::Create();
    SetPaintSize1(600);
    SetPaintSize2(1000);
    FRelScale = -1;
    FScale = -1;
}

void TSymbolTransferDraw::SetPaintSize1(qint32 Value)
{
    if (Painter && Value != FRelScale)
        Painter->setRelTextScale(Value);
    FRelScale = Value;
}

void TSymbolTransferDraw::SetPaintSize2(qint32 Value)
{
    if (Painter && Value != FScale)
        Painter->setTextScale(Value);
    FScale = Value;
}

void TSymbolTransferDraw::Reset()
{
    Images.clear();
    Items.Clear();
    FNames.clear();
    Items.AllowDuplicates = true;
}

void TSymbolTransferDraw::BuildSymbols()
{
    Reset();
    if (!Painter || !Iterator || !Transfer)
        return;
    Painter->setBackColor(BackColor);
    OleCheck(Painter->setGeometryKind(GeometryKind));
    Painter->setColor(SymbolColor);
    Painter->setSampleForm(DrawOption);
    OleCheck(Painter->setTransfer(OleVariant(ComPtr<IDispatch>(Transfer))));
    Painter->setPainterOption(-1);
    QImage bitmap(FImageWidth, FImageHeight, QImage::Format_RGB32);
    const QColor back = ColorToQColor(BackColor);
    OleCheck(Iterator->setKind(GeometryKind));
    OleCheck(Iterator->attach(ComPtr<IUnknown>(Transfer)));
    const qint32 n = Iterator->count();
    for (qint32 i = 0; i < n; ++i) {
        bitmap.fill(back);
        TTransferItem item;
        QString name;
        try {
            OleCheck(Iterator->getItem(i, item));
            Painter->setValue(item.Value);
            if (item.Library) {
                OleCheck(item.Library->getSymbolName(GeometryKind, item.Symbol, name));
                if (LanguageManager && name.size() > 1 && name.startsWith(QLatin1Char('|')))
                    name = LanguageManager->getText(name.mid(1, name.size() - 2));
            }
        } catch (const std::exception &) {
            name.clear();
        }
        {
            QPainter canvas(&bitmap);
            try {
                Painter->paint(canvas, QRect(0, 0, FImageWidth, FImageHeight));
            } catch (const Exception &e) {
                canvas.end();
                MessageDlg(QStringLiteral("Init, paint symbol: ") + e.Message(), TMsgDlgType::mtError, mbOK);
            }
        }
        const int index = Items.Add(QString::number(i), QString(), item.Value);
        Items.GetItem(index)->Data = item.Value2;
        FNames << name;
        Images << bitmap.copy();
    }
}

void TSymbolTransferDraw::BuildStyles(qint32 Scale, qint32 RelScale)
{
    if (RelScale == FRelScale && Scale == FScale && RelScale >= 1 && Scale >= 1)
        return;
    Reset();
    if (!Painter || !Iterator || !Transfer)
        return;
    if (Scale < 0)
        SetPaintSize2(ProjectTextScale);
    else if (Scale > 0)
        SetPaintSize2(Scale);
    if (RelScale < 0)
        SetPaintSize1(ProjectTextRelScale);
    else if (RelScale > 0)
        SetPaintSize1(RelScale);
    Painter->setStyleOption(StyleOption);
    Painter->setBackColor(BackColor);
    OleCheck(Painter->setGeometryKind(GeometryKind));
    Painter->setColor(SymbolColor);
    Painter->setPainterOption(-1);
    Painter->setSampleForm(DrawOption);
    OleCheck(Painter->setTransfer(OleVariant(ComPtr<IDispatch>(Transfer))));
    Painter->setPaintMode(-1);
    Painter->setPointMode(-1);
    QImage bitmap(FImageWidth, FImageHeight, QImage::Format_RGB32);
    const QColor back = ColorToQColor(BackColor);
    OleCheck(Iterator->setKind(GeometryKind));
    OleCheck(Iterator->attach(ComPtr<IUnknown>(Transfer)));
    const qint32 n = Iterator->count();
    for (qint32 i = 0; i < n; ++i) {
        bitmap.fill(back);
        TTransferItem item;
        QString name;
        OleCheck(Iterator->getItem(i, item));
        if (FRelScale > 0 && FScale > 0) {
            Painter->setValue(item.Value);
            if (item.Library) {
                const qint32 number = Painter->resolvedNumber();
                OleCheck(item.Library->getSymbolName(1, number, name));
            }
            Painter->setSampleText(name.isEmpty() ? QStringLiteral("Text") : name);
            QPainter canvas(&bitmap);
            const int h = QFontMetrics(canvas.font()).height();
            Painter->paint(canvas, QRect(0, h, FImageWidth, FImageHeight - h));
            if (!name.isEmpty()) {
                QFont font(QStringLiteral("Tahoma"));
                font.setPointSize(8);
                canvas.setFont(font);
                canvas.setPen(Qt::black);
                canvas.drawText(QRect(3, 1, FImageWidth - 3, FImageHeight - 1),
                                int(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine), name);
            }
        }
        const int index = Items.Add(QString::number(i), QString(), item.Value);
        Items.GetItem(index)->Data = item.Value2;
        FNames << name;
        Images << bitmap.copy();
    }
}

OleVariant TSymbolTransferDraw::GetItemValue(int Index) const
{
    return Index >= 0 && Index < Items.Count() ? Items.GetItem(Index)->Obj : OleVariant();
}

QString TSymbolTransferDraw::GetItemSymbolName(int Index) const
{
    return Index >= 0 && Index < FNames.size() ? FNames.at(Index) : QString();
}

QString TSymbolTransferDraw::GetItemStyleName(int Index) const
{
    return GetItemSymbolName(Index);
}

qint32 TSymbolTransferDraw::GetValueType() const
{
    return Items.Count() > 0 ? Items.GetItem(0)->Obj.BaseType() : 0;
}

bool TSymbolTransferDraw::IsRange() const
{
    return Transfer && Transfer.query<IRangeSymbolTransferByVariant>();
}

void TSymbolTransferDraw::BuildSymbols(const std::shared_ptr<const TSymbolLibrary_> &Library,
                                       const ComPtr<ISymbolLibrary> &Object)
{
    Reset();
    RegisterOutsideDrawServers();
    ComPtr<ISymbolPaint> painter = CreateComObjectAs<ISymbolPaint>(PROGID_SYMBOLPAINT);
    if (Object)
        painter->setLibrary(LibraryVariant(Object.get()));
    painter->setGeometryKind(GeometryKind);
    painter->setColor(SymbolColor);
    painter->setBackColor(BackColor);
    painter->setSampleForm(DrawOption);
    Painter = painter;
    if (!Library)
        return;
    const TSymbolList_ *list = nullptr;
    switch (GeometryKind) {
    case 1: list = Library->Points.get(); break;
    case 2: list = Library->Lines.get(); break;
    case 3: list = Library->Areas.get(); break;
    default: return;
    }
    for (qint32 i = 0; i < list->Count(); ++i)
        Items.Add(QString::number(i), QString(), OleVariant(int(list->GetSymbol(i)->Id)));
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol libraries

TSymbolLibsItem::~TSymbolLibsItem() = default;

void TSymbolLibsItem::FreeDraws()
{
    PointsDraw.reset();
    LinesDraw.reset();
    AreasDraw.reset();
}

TSymbolTransferDraw *GetSymLibDraw(const TObjectItem *Entry, qint32 Kind)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    if (!item)
        return nullptr;
    switch (Kind) {
    case 1:
    case 4: return item->PointsDraw.get();
    case 2:
    case 5: return item->LinesDraw.get();
    case 3:
    case 6: return item->AreasDraw.get();
    default: return nullptr;
    }
}

QString GetSymLibFileName(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    return item ? item->FileName : QString();
}

ComPtr<ISymbolLibrary> GetSymLibLibrary(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TSymbolLibsItem *>(Entry);
    return item ? item->LibraryObject : ComPtr<ISymbolLibrary>();
}

bool GetSymLibSymbolRange(const TObjectItem *Entry, qint32 Kind, qint32 &First, qint32 &Last)
{
    const ComPtr<ISymbolLibrary> library = GetSymLibLibrary(Entry);
    if (!library)
        throw Exception(QStringLiteral("The entry holds no symbol library"));
    qint32 first = 0, last = -1;
    OleCheck(library->getSymbolRange(Kind, first, last));
    if (last < first)
        return false;
    First = first;
    Last = last;
    return true;
}

std::unique_ptr<TObjectItem> TSymbolLibsList::NewItem()
{
    return std::make_unique<TSymbolLibsItem>();
}

int TSymbolLibsList::Add(const QString &Name, const QString &Description, const ComPtr<ISymbolLibrary> &Library)
{
    const int index = TObjectList::Add(Name, Description, OleVariant(ComPtr<IDispatch>(Library)));
    if (index < 0)
        return index;
    TSymbolLibsItem *item = GetItem(index);
    // Entries added within the same tick would share their stamp; the settings find libraries by it.
    while (IndexOfID(item->ID) != index)
        ++item->ID;
    item->LibraryObject = Library;
    return index;
}

int TSymbolLibsList::AddSymbolLibrary(const QString &Name, const QString &Description, const QString &FileName,
                                      std::shared_ptr<const TSymbolLibrary_> Library, qint32 ID)
{
    const ComPtr<ISymbolLibrary> object = MakeLoadedSymbolLibrary(FileName, Library);
    const int index = Add(Name, Description, object);
    if (index < 0)
        return index;
    TSymbolLibsItem *item = GetItem(index);
    if (ID != 0)
        item->ID = ID;
    item->FileName = FileName;
    item->Library = Library;
    std::unique_ptr<TSymbolTransferDraw> *draws[3] = {&item->PointsDraw, &item->LinesDraw, &item->AreasDraw};
    for (qint32 kind = 1; kind <= 3; ++kind) {
        auto draw = std::make_unique<TSymbolTransferDraw>();
        draw->GeometryKind = kind;
        draw->BuildSymbols(Library, item->LibraryObject);
        *draws[kind - 1] = std::move(draw);
    }
    return index;
}

void TSymbolLibsList::Clear()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->FreeDraws();
    TObjectList::Clear();
}

int TSymbolLibsList::IndexOfFile(const QString &Path) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(GetItem(i)->FileName, Path) == 0)
            return i;
    return -1;
}

int TSymbolLibsList::IndexOfFileName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(QFileInfo(GetItem(i)->FileName).fileName(), Name) == 0)
            return i;
    const QRegularExpression mask(QRegularExpression::wildcardToRegularExpression(
                                      Name, QRegularExpression::UnanchoredWildcardConversion),
                                  QRegularExpression::CaseInsensitiveOption);
    if (!mask.isValid())
        return -1;
    const QRegularExpression anchored(QRegularExpression::anchoredPattern(mask.pattern()),
                                      QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < Count(); ++i)
        if (anchored.match(QFileInfo(GetItem(i)->FileName).fileName()).hasMatch())
            return i;
    return -1;
}

int TSymbolLibsList::IndexOfLibrary(const ISymbolLibrary *Library) const
{
    for (int i = 0; i < Count(); ++i)
        if (Library && GetItem(i)->LibraryObject.get() == Library)
            return i;
    return -1;
}

int TSymbolLibsList::IndexOfSymbol(qint32 Number, qint32 Kind) const
{
    for (int i = 0; i < Count(); ++i) {
        const TSymbolTransferDraw *draw = GetSymLibDraw(GetItem(i), Kind);
        if (draw && draw->Items.IndexOfObj(OleVariant(int(Number))) >= 0)
            return i;
    }
    return -1;
}

TSymbolTransferDraw *TSymbolLibsList::FindDrawBySymbol(qint32 Number, qint32 Kind) const
{
    const int index = IndexOfSymbol(Number, Kind);
    return index < 0 ? nullptr : GetSymLibDraw(GetItem(index), Kind);
}

TSymbolTransferDraw *TSymbolLibsList::GetLibraryDraw(qint32 Kind, const TSymbolLibrary_ *Library) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Library.get() == Library)
            return GetSymLibDraw(GetItem(i), Kind);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Text-style libraries

TStyleLibsItem::~TStyleLibsItem()
{
    try {
        Draw.reset();
    } catch (...) {
    }
}

void TStyleLibsItem::Changed(qint32 AFlags)
{
    if (Owner)
        Owner->ItemChanged(this, AFlags);
}

ComPtr<ITTFTextStyleLibrary> GetStyleLibLibrary(const TObjectItem *Entry)
{
    if (!Entry || !Entry->Obj.IsInterface())
        return {};
    return Entry->Obj.AsUnknown().query<ITTFTextStyleLibrary>();
}

QString GetStyleLibFileName(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TStyleLibsItem *>(Entry);
    return item ? item->FileName : QString();
}

TSymbolTransferDraw *GetStyleLibDraw(const TObjectItem *Entry)
{
    const auto *item = dynamic_cast<const TStyleLibsItem *>(Entry);
    return item ? item->Draw.get() : nullptr;
}

std::unique_ptr<TObjectItem> TStyleLibsList::NewItem()
{
    auto item = std::make_unique<TStyleLibsItem>();
    item->Owner = this;
    return item;
}

int TStyleLibsList::AddLibrary(const QString &Name, const QString &Description, const ComPtr<IDispatch> &Library)
{
    return TObjectList::Add(Name, Description, OleVariant(Library));
}

void TStyleLibsList::ItemChanged(TStyleLibsItem *Item, qint32 Flags)
{
    if (OnLibraryChanged)
        OnLibraryChanged(Item, Flags);
}

TStyleLibsItem *TStyleLibsList::ItemByFile(const QString &Path) const
{
    const int index = IndexOfFile(Path);
    return index < 0 ? nullptr : GetItem(index);
}

int TStyleLibsList::IndexOfFile(const QString &Path) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(GetItem(i)->FileName, Path) == 0)
            return i;
    return -1;
}

int TStyleLibsList::IndexOfLibrary(const IUnknown *Library) const
{
    if (!Library)
        return -1;
    for (int i = 0; i < Count(); ++i) {
        const OleVariant &obj = GetItem(i)->Obj;
        if (obj.IsInterface() && obj.AsUnknown().get() == Library)
            return i;
    }
    return -1;
}

int TStyleLibsList::IndexOfStyle(qint32 Number) const
{
    for (int i = 0; i < Count(); ++i) {
        const TSymbolTransferDraw *draw = GetItem(i)->Draw.get();
        if (draw && draw->Items.IndexOfObj(OleVariant(int(Number))) >= 0)
            return i;
    }
    return -1;
}

void TStyleLibsList::LibraryChanged(TStyleLibsItem *Item, qint32)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return;
    Item->Draw.reset();
    if (OnRebuildDraw)
        OnRebuildDraw(index);
}

void TStyleLibsList::Clear()
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Draw.reset();
    TObjectList::Clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Probes

bool IsStdSymbolTransfer(const ComPtr<IUnknown> &Transfer)
{
    return Transfer && Transfer.query<IStdSymbolTransfer>();
}

bool IsTableSymbolTransfer(const ComPtr<IUnknown> &Transfer)
{
    return Transfer && Transfer.query<ITableSymbolTransferByVariant>();
}

bool IsRangeSymbolTransfer(const ComPtr<IUnknown> &Transfer)
{
    return Transfer && Transfer.query<IRangeSymbolTransferByVariant>();
}

bool IsStdColorTransfer(const ComPtr<IUnknown> &Transfer)
{
    return Transfer && Transfer.query<IMirelColorTransfer>();
}

qint32 GetSymbolTransferValueType(const ComPtr<IUnknown> &Transfer)
{
    if (!Transfer)
        return 0;
    ComPtr<ISymbolTransferByVariant> t = Transfer.query<ITableSymbolTransferByVariant>();
    if (!t)
        t = Transfer.query<IRangeSymbolTransferByVariant>();
    if (!t)
        return 0;
    qint32 type = 0;
    for (qint32 kind = 1; kind <= 3 && type == 0; ++kind)
        OleCheck(t->getValueType(kind, type));
    return type;
}

ComPtr<ITransferItems> GetSymbolTransferKindItems(const ComPtr<IUnknown> &Transfer, qint32 Kind)
{
    const ComPtr<ISymbolTransfer> t = Transfer ? Transfer.query<ISymbolTransfer>() : ComPtr<ISymbolTransfer>();
    if (!t)
        return {};
    ComPtr<ITransferItems> items;
    OleCheck(t->items(NormalizeGeometryKind(Kind), items));
    return items;
}

bool SetSymbolTransferDefaultSymbol(const ComPtr<IUnknown> &Transfer, qint32 Kind, qint32 Number,
                                    const OleVariant &Library)
{
    const ComPtr<ISymbolTransfer> t = Transfer ? Transfer.query<ISymbolTransfer>() : ComPtr<ISymbolTransfer>();
    if (!t)
        return false;
    OleCheck(t->setDefaultSymbol(Kind, Number, Library));
    return true;
}

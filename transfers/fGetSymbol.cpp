/*
 * Runs a modal picker that turns a library index and a symbol position into a new pair chosen by
 * the user. Three pages, one per symbol kind, each hold a sample list and a number box that follow
 * each other: a list change goes through ListClick to the box, typed text through NumberChange to
 * the list. FSyncing is raised around changes made by the code, so that neither side answers the
 * other in a loop. Init has to run before the first selection, because the library box is filled
 * there.
 */
#include "transfers/fGetSymbol.h"

#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "transfers/fSymbolPreview.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {


constexpr int PickerRowHeight = 40;

} // namespace

TGetSymbolF::TGetSymbolF(QWidget *Owner) : TFormEx(Owner)
{
    setObjectName(QStringLiteral("GetSymbolF"));
    auto *layout = new QVBoxLayout(this);
    laLibs = NamedControl(new QLabel(QStringLiteral("Libraries"), this), "laLibs");
    cbLibs = NamedControl(new QComboBox(this), "cbLibs");
    laLibs->setBuddy(cbLibs);
    laSym = NamedControl(new QLabel(QStringLiteral("Symbols"), this), "laSym");
    nbSym = NamedControl(new QStackedWidget(this), "nbSym");
    layout->addWidget(laLibs);
    layout->addWidget(cbLibs);
    layout->addWidget(laSym);
    layout->addWidget(nbSym, 1);

    // The arrays run in parallel: entry i names and receives the controls of kind i + 1, so
    // "Lines" at index 1 is kind 2 on page 1. Select and FormCloseQuery rely on the same offset
    // between page and kind, so the order must stay the same everywhere.
    const char *pageNames[3] = {"Points", "Lines", "Areas"};
    const char *labelNames[3] = {"laSymP", "laSymL", "laSymA"};
    const char *listNames[3] = {"lbSymP", "lbSymL", "lbSymA"};
    const char *boxNames[3] = {"seSymP", "seSymL", "seSymA"};
    QLabel **labels[3] = {&laSymP, &laSymL, &laSymA};
    TSampleListWidget **lists[3] = {&lbSymP, &lbSymL, &lbSymA};
    TSpinEditEx **boxes[3] = {&seSymP, &seSymL, &seSymA};
    for (int i = 0; i < 3; ++i) {
        const qint32 kind = i + 1;
        auto *page = NamedControl(new QWidget(nbSym), pageNames[i]);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        *lists[i] = NamedControl(new TSampleListWidget(page, PickerRowHeight), listNames[i]);
        auto *numberRow = new QHBoxLayout;
        *labels[i] = NamedControl(new QLabel(QStringLiteral("Symbol number"), page), labelNames[i]);
        *boxes[i] = NamedControl(new TSpinEditEx(page), boxNames[i]);
        (*labels[i])->setBuddy(*boxes[i]);
        numberRow->addWidget(*labels[i]);
        numberRow->addWidget(*boxes[i], 1);
        pageLayout->addWidget(*lists[i], 1);
        pageLayout->addLayout(numberRow);
        nbSym->addWidget(page);
        TSampleListWidget *list = *lists[i];
        // The kind is captured by value, since the loop variable is gone by the time the list
        // paints.
        list->Delegate()->OnDrawItem = [this, kind](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
            DrawItem(kind, Canvas, Index, Rect, State);
        };
        // A click and a move of the selection by the keyboard alike.
        connect(list, &QListWidget::itemClicked, this, [this, kind] { ListClick(kind); });
        // A mouse click on another row reaches ListClick through both signals, a click on the row
        // already current through itemClicked alone. The guard is needed only here, because
        // filling a list or setting its row in code also emits currentRowChanged.
        connect(list, &QListWidget::currentRowChanged, this, [this, kind] {
            if (!FSyncing)
                ListClick(kind);
        });
        // Listening to the line edit makes the list follow each change of the text while the user
        // types.
        connect((*boxes[i])->lineEdit(), &QLineEdit::textChanged, this, [this, kind] {
            if (!FSyncing)
                NumberChange(kind);
        });
    }
    connect(lbSymP, &QListWidget::itemDoubleClicked, this, [this] { lbSymPDblClick(); });

    layout->addLayout(CreateButtonRow(this, btOK, btCancel, nullptr));
    resize(256, 401);

    // QComboBox emits activated for a user's choice only, so filling the box in Init or setting it
    // in Select does not run cbLibsChange.
    connect(cbLibs, &QComboBox::activated, this, [this] { cbLibsChange(); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    // The chosen library read again (the symbol editor saved it): the lists show its symbols as they are now.
    connect(&TSymbolDrawEvents::Instance(), &TSymbolDrawEvents::Rebuilt, this, [this](const TSymbolTransferDraw *Draw) {
        if (Draw && Application && (Draw == ChosenDraw(1) || Draw == ChosenDraw(2) || Draw == ChosenDraw(3)))
            FillSymbolLists();
    });
}

TGetSymbolF::~TGetSymbolF() = default;

QString TGetSymbolF::Text(const char *Key, const char *BuiltIn) const
{
    return TransfersText(Application, Key, BuiltIn);
}

void TGetSymbolF::Init(ITransfersApplication *AApplication)
{
    Application = AApplication;
    setWindowTitle(Text("caGetSymbolCaption", "Symbol"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    laLibs->setText(Text("caGetSymbolLibsList", "Libraries"));
    laSym->setText(Text("caGetSymbolSymList", "Symbols"));
    for (QLabel *label : {laSymP, laSymL, laSymA})
        label->setText(Text("caNSTISymbolID", "Symbol number"));
    // The library box and the lists change together here; the flag keeps the row signals from
    // reaching ListClick while they do not match yet.
    FSyncing = true;
    lbSymP->clear();
    FillLibraryBox(cbLibs, Application ? Application->SymbolLibs() : nullptr);
    FSyncing = false;
    LastLibrary = 0;
    FillSymbolLists();
}

TSymbolLibsItem *TGetSymbolF::ChosenEntry() const
{
    TSymbolLibsList *libs = Application ? Application->SymbolLibs() : nullptr;
    if (!libs || cbLibs->currentIndex() < 0)
        return nullptr;
    // The item's data, not its place in the box, is the index in the application's library list.
    // It is checked against the present count, so an index past the end of that list gives null.
    const int index = cbLibs->currentData().toInt();
    return index >= 0 && index < libs->Count() ? libs->GetItem(index) : nullptr;
}

TSymbolTransferDraw *TGetSymbolF::ChosenDraw(qint32 Kind) const
{
    return GetSymLibDraw(ChosenEntry(), Kind);
}

TSampleListWidget *TGetSymbolF::List(qint32 Kind) const
{
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return lbSymP;
    case 2: return lbSymL;
    case 3: return lbSymA;
    default: return nullptr;
    }
}

TSpinEditEx *TGetSymbolF::NumberBox(qint32 Kind) const
{
    switch (NormalizeGeometryKind(Kind)) {
    case 1: return seSymP;
    case 2: return seSymL;
    case 3: return seSymA;
    default: return nullptr;
    }
}

void TGetSymbolF::FillList(qint32 Kind)
{
    FillNumberedSampleList(List(Kind), ChosenDraw(Kind), Text("caNSTINoSymbols", "No symbols"));
}

void TGetSymbolF::FillSymbolLists()
{
    // The flag ends as false, not as it was on entry, so a caller that needs it raised afterwards
    // has to set it again, as Select does.
    FSyncing = true;
    for (qint32 kind = 1; kind <= 3; ++kind)
        FillList(kind);
    const TSymbolTransferDraw *points = ChosenDraw(1);
    seSymP->setEnabled(points && points->GetCount() > 0);
    FSyncing = false;
}

void TGetSymbolF::UpdateSymbolNumbers(const QSet<qint32> &Kinds)
{
    // The former value is restored at the end, so a caller that already holds the flag keeps it.
    const bool syncing = FSyncing;
    FSyncing = true;
    for (qint32 kind : Kinds) {
        TSpinEditEx *box = NumberBox(kind);
        if (!box)
            continue;
        const TSymbolTransferDraw *draw = ChosenDraw(kind);
        if (!draw || draw->GetCount() == 0) {
            box->setEnabled(false);
            box->setValue(0);
            continue;
        }
        box->setEnabled(true);
        // With no current line the box is left enabled and its value is not touched.
        if (const QListWidgetItem *item = List(kind)->currentItem())
            box->setValue(item->data(Qt::UserRole).toInt());
    }
    FSyncing = syncing;
}

bool TGetSymbolF::Select(qint32 Kind, qint32 &LibIndex, qint32 &SymbolPosition)
{
    nbSym->setCurrentIndex(Kind - 1);
    FSyncing = true;
    // The order matters: the library decides what the lists hold, and the refill moves the current
    // row to the first line, so the wanted row can be set only after it.
    SelectLibraryBoxItem(cbLibs, LibIndex);
    FSyncing = false;
    FillSymbolLists();
    FSyncing = true;
    TSampleListWidget *list = List(Kind);
    // With 5 lines, position 4 is taken and position 5 becomes -1, which means no current row.
    list->setCurrentRow(SymbolPosition >= 0 && SymbolPosition < list->count() ? SymbolPosition : -1);
    FSyncing = false;
    UpdateSymbolNumbers({Kind});
    // Recorded so that picking the same library again in the box does not refill the lists and
    // lose the current row.
    LastLibrary = cbLibs->currentIndex();
    // The caller's pair is written only below this point, which keeps it unchanged on Cancel.
    if (ShowModal(this) != mrOk)
        return false;
    LibIndex = cbLibs->currentData().toInt();
    SymbolPosition = list->currentRow();
    return true;
}

bool TGetSymbolF::SelectPointSymbol(qint32 &LibIndex, qint32 &SymbolPosition)
{
    return Select(1, LibIndex, SymbolPosition);
}

bool TGetSymbolF::SelectLineSymbol(qint32 &LibIndex, qint32 &SymbolPosition)
{
    return Select(2, LibIndex, SymbolPosition);
}

bool TGetSymbolF::SelectAreaSymbol(qint32 &LibIndex, qint32 &SymbolPosition)
{
    return Select(3, LibIndex, SymbolPosition);
}

void TGetSymbolF::PreviewPointSymbol()
{
    // Once the preview has been shown, the picker is made the active window again, but only while
    // it is itself visible.
    if (ShowDrawItemInPreview(Application, this, ChosenDraw(1), lbSymP->currentRow(), 1) && isVisible())
        activateWindow();
}

void TGetSymbolF::cbLibsChange()
{
    // The box also emits activated when the current entry is chosen again; without this test the
    // refill would move each list back to its first line.
    if (cbLibs->currentIndex() == LastLibrary)
        return;
    FillSymbolLists();
    UpdateSymbolNumbers({1, 2, 3});
    LastLibrary = cbLibs->currentIndex();
}

// Only a preview that is already open follows the selection; opening one takes a double click,
// which calls PreviewPointSymbol directly.
void TGetSymbolF::ListClick(qint32 Kind)
{
    UpdateSymbolNumbers({Kind});
    if (Kind == 1 && Application && Application->IsSymbolPreviewVisible())
        PreviewPointSymbol();
}

void TGetSymbolF::lbSymPClick()
{
    ListClick(1);
}

void TGetSymbolF::lbSymLClick()
{
    ListClick(2);
}

void TGetSymbolF::lbSymAClick()
{
    ListClick(3);
}

void TGetSymbolF::lbSymPDblClick()
{
    PreviewPointSymbol();
}

// Moves the list to the symbol whose number was typed. Text that gives no number leaves row at -1
// and so clears the current row, after which OK is refused until a symbol is chosen.
void TGetSymbolF::NumberChange(qint32 Kind)
{
    TSampleListWidget *list = List(Kind);
    qint32 number = 0;
    int row = -1;
    // Only a library's symbols are looked for: the one "no symbols" line carries no number.
    const TSymbolTransferDraw *draw = ChosenDraw(Kind);
    if (draw && draw->GetCount() > 0 && NumberBox(Kind)->TypedValue(number))
        row = RowOfNumber(list, number);
    // Without the flag the row change would run ListClick, which writes the number back into the
    // box under the user's typing.
    FSyncing = true;
    list->setCurrentRow(row);
    FSyncing = false;
    if (Kind == 1 && Application && Application->IsSymbolPreviewVisible())
        PreviewPointSymbol();
}

void TGetSymbolF::seSymPChange()
{
    NumberChange(1);
}

void TGetSymbolF::seSymLChange()
{
    NumberChange(2);
}

void TGetSymbolF::seSymAChange()
{
    NumberChange(3);
}

void TGetSymbolF::DrawItem(qint32 Kind, QPainter &Canvas, int Index, const QRect &Rect, qint32 State)
{
    const TSymbolTransferDraw *draw = ChosenDraw(Kind);
    TSampleListWidget *list = List(Kind);
    // The same condition that makes a list hold real symbols selects the sample drawing; otherwise
    // the single text line is painted centred below.
    if (draw && draw->GetCount() > 0) {
        DrawSymbolTransferItem(list, &Canvas, Index, Rect, State, draw, true, true);
        return;
    }
    Canvas.fillRect(Rect, ColorToQColor(clWindow));
    Canvas.setPen(ColorToQColor(clWindowText));
    const QListWidgetItem *item = list->item(Index);
    Canvas.drawText(Rect, int(Qt::AlignCenter | Qt::TextSingleLine), item ? item->text() : QString());
}

void TGetSymbolF::FormCloseQuery(bool &CanClose)
{
    const qint32 kind = nbSym->currentIndex() + 1;
    const TSymbolTransferDraw *draw = ChosenDraw(kind);
    // The row alone is not enough: a kind without symbols still has its one text line, which can
    // be current, so the draw's count is tested as well.
    CanClose = draw && draw->GetCount() > 0 && cbLibs->currentIndex() >= 0 && List(kind)->currentRow() >= 0;
    if (CanClose)
        return;
    Beep();
    MessageBox(this, Text("msNSTINoSelSymbol", "Choose a symbol."), QString(), MB_ICONERROR);
}

void TGetSymbolF::FormClose()
{
    if (Application)
        Application->CloseSymbolPreview();
}

void TGetSymbolF::hideEvent(QHideEvent *Event)
{
    FormClose();
    TFormEx::hideEvent(Event);
}

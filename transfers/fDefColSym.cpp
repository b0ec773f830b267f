/*
 * Runs one dialog for three tasks: choosing a colour, choosing a symbol and previewing the colours
 * of a transfer. Init must come first, since it binds the application and fills both drop-downs.
 * SelectColor, SelectSymbol and PreviewColors then check their index, set Mode, show a single
 * page, fill it, run the dialog modally and call Restore, so the same dialog can serve the next
 * call. Mode decides what FormCloseQuery demands before OK may close. FFilling marks changes made
 * by the code itself, so that the control handlers do not answer them.
 */
#include "transfers/fDefColSym.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uVariantTools.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"
#include "transfers/uSampleLists.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int SymbolRowHeight = 40;
// Joins the two values (and the two descriptions) of a range in one cell text.
const QChar RangeSeparator(1);

QLineEdit *ReadOnlyField(QWidget *Parent, const char *Name)
{
    auto *e = NamedControl(new QLineEdit(Parent), Name);
    e->setReadOnly(true);
    return e;
}

} // namespace

// Builds the controls, then the palette helper, then the connections, since each step uses what
// the one before it made. The lists stay empty until Init.
TDefColSymF::TDefColSymF(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("DefColSymF"));
    auto *layout = new QVBoxLayout(this);
    pcDefColSym = NamedControl(new QTabWidget(this), "pcDefColSym");
    layout->addWidget(pcDefColSym, 1);

    tsColors = NamedControl(new QWidget(pcDefColSym), "tsColors");
    {
        auto *grid = new QGridLayout(tsColors);
        laColTrfs = NamedControl(new QLabel(tsColors), "laColTrfs");
        cbColTrfs = NamedControl(new QComboBox(tsColors), "cbColTrfs");
        laColDef = NamedControl(new QLabel(tsColors), "laColDef");
        cbColDef = CreatePaletteTable(tsColors, "cbColDef");
        cbColDef->setMinimumSize(180, 130);
        // The tool buttons and the palette's context menu share these two actions, so enabling or
        // disabling an action covers both places.
        acAdd = new QAction(this);
        acAdd->setObjectName(QStringLiteral("acAdd"));
        acDel = new QAction(this);
        acDel->setObjectName(QStringLiteral("acDel"));
        btAdd = NamedControl(new QToolButton(tsColors), "btAdd");
        btAdd->setDefaultAction(acAdd);
        btDel = NamedControl(new QToolButton(tsColors), "btDel");
        btDel->setDefaultAction(acDel);
        auto *commands = new QHBoxLayout;
        commands->addWidget(btAdd);
        commands->addWidget(btDel);
        commands->addStretch(1);
        laColValue = NamedControl(new QLabel(tsColors), "laColValue");
        eColValue = ReadOnlyField(tsColors, "eColValue");
        eColValue2 = ReadOnlyField(tsColors, "eColValue2");
        laColDes = NamedControl(new QLabel(tsColors), "laColDes");
        eColDes = ReadOnlyField(tsColors, "eColDes");
        eColDes2 = ReadOnlyField(tsColors, "eColDes2");
        laRGB = NamedControl(new QLabel(QStringLiteral("RGB"), tsColors), "laRGB");
        eRGB = ReadOnlyField(tsColors, "eRGB");
        laColByMirel = NamedControl(new QLabel(tsColors), "laColByMirel");
        eColByMirel = ReadOnlyField(tsColors, "eColByMirel");
        laColTrfs->setBuddy(cbColTrfs);
        laColValue->setBuddy(eColValue);
        laColDes->setBuddy(eColDes);
        laRGB->setBuddy(eRGB);
        laColByMirel->setBuddy(eColByMirel);
        grid->addWidget(laColTrfs, 0, 0);
        grid->addWidget(cbColTrfs, 0, 1, 1, 2);
        grid->addWidget(laColDef, 1, 0, 1, 3);
        grid->addWidget(cbColDef, 2, 0, 1, 3);
        grid->addLayout(commands, 3, 0, 1, 3);
        grid->addWidget(laColValue, 4, 0);
        grid->addWidget(eColValue, 4, 1);
        grid->addWidget(eColValue2, 4, 2);
        grid->addWidget(laColDes, 5, 0);
        grid->addWidget(eColDes, 5, 1);
        grid->addWidget(eColDes2, 5, 2);
        grid->addWidget(laRGB, 6, 0);
        grid->addWidget(eRGB, 6, 1, 1, 2);
        grid->addWidget(laColByMirel, 7, 0);
        grid->addWidget(eColByMirel, 7, 1, 1, 2);
    }
    tsSymbols = NamedControl(new QWidget(pcDefColSym), "tsSymbols");
    {
        auto *grid = new QGridLayout(tsSymbols);
        laSymTrfs = NamedControl(new QLabel(tsSymbols), "laSymTrfs");
        cbSymTrfs = NamedControl(new QComboBox(tsSymbols), "cbSymTrfs");
        laSymDef = NamedControl(new QLabel(tsSymbols), "laSymDef");
        lbSymDef = NamedControl(new TSampleListWidget(tsSymbols, SymbolRowHeight), "lbSymDef");
        // The callback reads SymbolDraw when a row is painted, so FillSymbols can switch to
        // another transfer without setting a new callback.
        lbSymDef->Delegate()->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, qint32 State) {
            DrawSymbolTransferItem(lbSymDef, &Canvas, Index, Rect, State, SymbolDraw, true, true);
        };
        laSymbolID = NamedControl(new QLabel(tsSymbols), "laSymbolID");
        seID = NamedControl(new TSpinEditEx(tsSymbols), "seID");
        // Only the lower limit is fixed. FillSymbols sets the upper one from the chosen transfer.
        seID->setMinimum(0);
        laSymTrfs->setBuddy(cbSymTrfs);
        laSymDef->setBuddy(lbSymDef);
        laSymbolID->setBuddy(seID);
        grid->addWidget(laSymTrfs, 0, 0);
        grid->addWidget(cbSymTrfs, 0, 1);
        grid->addWidget(laSymDef, 1, 0, 1, 2);
        grid->addWidget(lbSymDef, 2, 0, 1, 2);
        grid->addWidget(laSymbolID, 3, 0);
        grid->addWidget(seID, 3, 1);
    }
    // The order matters: Localize and Restore address the colour page as tab 0 and the symbol page
    // as tab 1.
    pcDefColSym->addTab(tsColors, QString());
    pcDefColSym->addTab(tsSymbols, QString());
    layout->addLayout(CreateButtonRow(this, btOK, btCancel, &btHelp));
    // The cancel button of the preview closes with the OK result; the button row's own handler does the rest.
    disconnect(btCancel, &QPushButton::clicked, this, nullptr);
    // Mode is read at the click, not when the connection is made, so one handler serves all uses
    // of the dialog.
    connect(btCancel, &QPushButton::clicked, this,
            [this] { SetModalResult(this, Mode == mdPreview ? mrOk : mrCancel); });
    ConnectOKButton(this, btOK, [this](bool &CanClose) { FormCloseQuery(CanClose); });
    // A topic of 0, which also stands for a missing application, opens no help.
    connect(btHelp, &QPushButton::clicked, this, [this] {
        if (const qint32 topic = Application ? Application->CurrentActionHelpContext() : 0)
            ApplicationHelpContext(topic);
    });

    // The helper works on the table and the two actions, so they have to exist before it is made.
    Palette = std::make_unique<TColorPalette>(cbColDef, acAdd, acDel);
    Palette->OnSelect = [this](TColorItem *Item) { cbColDefChangeSelect(Item); };
    Palette->OnColorsChanged = [this] {
        // The user colours belong to the project: without the mark they would be lost without a question.
        if (Application)
            Application->MarkProjectModified();
    };
    // User colours can be deleted only while the standard transfer is shown.
    Palette->CanDelete = [this] { return StandardChosen(); };
    // Both shortcuts depend on the focus. Ctrl+N also works from the children of a widget that
    // holds the action, Delete only from that widget itself, so the key keeps its usual meaning in
    // text fields.
    acAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    acAdd->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acDel->setShortcut(QKeySequence(Qt::Key_Delete));
    acDel->setShortcutContext(Qt::WidgetShortcut);

    // A change by the user refills the page. While Init fills the drop-downs the flag holds this
    // back, because the first entry added to an empty QComboBox becomes the current one and sends
    // this signal.
    connect(cbColTrfs, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            FillColors();
    });
    connect(cbSymTrfs, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            FillSymbols();
    });
    // The row and the number field follow each other: a new row writes the number, and a typed
    // number moves the row. Each handler sets FFilling while it writes, otherwise the two would
    // call each other back.
    connect(lbSymDef, &QListWidget::currentRowChanged, this, [this] { lbSymDefClick(); });
    connect(seID->lineEdit(), &QLineEdit::textChanged, this, [this] { seIDChange(); });

    // The designed captions, which stay without a language manager.
    setWindowTitle(QStringLiteral("Default color and symbol"));
    pcDefColSym->setTabText(0, QStringLiteral("Color"));
    pcDefColSym->setTabText(1, QStringLiteral("Symbol"));
    laColTrfs->setText(QStringLiteral("Color transfers"));
    laColDef->setText(QStringLiteral("Colors"));
    laColValue->setText(QStringLiteral("Value"));
    laColDes->setText(QStringLiteral("Description"));
    laColByMirel->setText(QStringLiteral("Code"));
    laSymTrfs->setText(QStringLiteral("Symbol transfers"));
    laSymDef->setText(QStringLiteral("Symbols"));
    laSymbolID->setText(QStringLiteral("Symbol number"));
    acAdd->setText(QStringLiteral("Add"));
    acDel->setText(QStringLiteral("Delete"));
    SetCommandsVisible(false);
}

TDefColSymF::~TDefColSymF()
{
    // The table is a child widget, and Qt deletes children only after the dialog's members,
    // Palette among them, are gone. Without this reset a selection change during the teardown
    // could still run the callback.
    cbColDef->OnChangeSelect = nullptr;
}

// The built-in text is used only when there is no language manager; what a manager returns is
// taken as it is.
QString TDefColSymF::Text(const char *Key, const char *BuiltIn) const
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    return lm ? lm->getText(QLatin1String(Key)) : QString::fromLatin1(BuiltIn);
}

// Binds the dialog to an application and drops everything shown from an earlier one. A null
// application is ignored and the old binding stays. It can be called again to take over changed
// transfer lists.
void TDefColSymF::Init(IDefColSymApplication *AApplication)
{
    if (!AApplication)
        return;
    Application = AApplication;
    Palette->LanguageManager = Application->LanguageManager();
    FFilling = true;
    cbColTrfs->clear();
    cbSymTrfs->clear();
    lbSymDef->clear();
    // The pointer belongs to an item of the earlier list, so it must not outlive the binding.
    SymbolDraw = nullptr;
    Palette->Colors = nullptr;
    Palette->Clear();
    if (TSymbolTransfersList *symbols = Application->SymbolTransfers())
        for (int i = 0; i < symbols->Count(); ++i)
            cbSymTrfs->addItem(symbols->GetItem(i)->Name);
    // The position in the drop-down is later used as the index into the transfer list, so the
    // names have to be added in list order.
    if (TColorTransfersList *colors = Application->ColorTransfers()) {
        TStringList names;
        colors->FillStrings(names);
        for (int i = 0; i < names.Count(); ++i)
            cbColTrfs->addItem(names.Strings(i));
    }
    // Nothing is chosen until one of the three entry methods picks a transfer.
    cbColTrfs->setCurrentIndex(-1);
    cbSymTrfs->setCurrentIndex(-1);
    FFilling = false;
    pcDefColSym->setCurrentWidget(tsColors);
    SetCommandsVisible(false);
}

// Needs the application set by Init. Without a language manager the captions given by the
// constructor stay.
void TDefColSymF::Localize()
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    if (!lm)
        return;
    const auto t = [&lm](const char *Key) { return lm->getText(QLatin1String(Key)); };
    btOK->setText(t("btOK"));
    btCancel->setText(t("btCancel"));
    btHelp->setText(t("btHelp"));
    setWindowTitle(t("caDCSFCaption"));
    pcDefColSym->setTabText(1, t("caDCSFSymbol"));
    pcDefColSym->setTabText(0, t("caDCSFColor"));
    laSymTrfs->setText(t("caDCSFSymTrfs"));
    laColTrfs->setText(t("caDCSFColTrfs"));
    laSymDef->setText(t("caDCSFSymDef"));
    laColDef->setText(t("caDCSFColDef"));
    laColValue->setText(t("caDCSFColValue"));
    laColDes->setText(t("caDCSFColDescription"));
    laColByMirel->setText(t("caDCSFColByMirel"));
    laSymbolID->setText(t("caNSTISymbolID"));
    acAdd->setText(t("miAdd"));
    acAdd->setToolTip(t("shAdd"));
    acDel->setText(t("miDelete"));
    acDel->setToolTip(t("shDelete"));
}

// Taking the actions off the palette ends their shortcuts there too, which hiding the buttons
// alone would not do. With the actions attached, ActionsContextMenu builds the context menu from
// them.
void TDefColSymF::SetCommandsVisible(bool Visible)
{
    btAdd->setVisible(Visible);
    btDel->setVisible(Visible);
    for (QAction *a : {acAdd, acDel}) {
        cbColDef->removeAction(a);
        if (Visible)
            cbColDef->addAction(a);
    }
    cbColDef->setContextMenuPolicy(Visible ? Qt::ActionsContextMenu : Qt::NoContextMenu);
}

// The index is checked against the list as well, because the drop-down is a copy taken by Init and
// the list may have become shorter since.
bool TDefColSymF::StandardChosen() const
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    const int index = cbColTrfs->currentIndex();
    return list && index >= 0 && index < list->Count()
        && IsStdColorTransfer(ComPtr<IUnknown>(list->GetItem(index)->Transfer));
}

// Fills the palette for the chosen drop-down entry. The standard transfer is shown from the item's
// own colour list, which the user may extend. Any other transfer is read through an iterator into
// plain cells, with no colour list attached and the add and delete commands hidden. Without a
// valid choice the palette is emptied.
void TDefColSymF::FillColors()
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    const int index = cbColTrfs->currentIndex();
    if (!list || index < 0 || index >= list->Count()) {
        Palette->Colors = nullptr;
        Palette->Clear();
        SetCommandsVisible(false);
        return;
    }
    // The wait cursor is put back by PopCursor at the end. The early return above comes before
    // this line, so the two calls stay paired.
    Application->PushCursor(PaletteHourGlassCursor);
    TColorTransferItem *item = list->GetItem(index);
    const bool standard = StandardChosen();
    if (standard) {
        Palette->Fill(&item->Colors);
        eColValue2->hide();
        eColDes2->hide();
    } else {
        // With no list attached, cbColDefChangeSelect keeps the delete command disabled.
        Palette->Colors = nullptr;
        TColorItems *cells = cbColDef->Items();
        cells->BeginUpdate();
        cells->Clear();
        const ComPtr<IMRLanguageManager> lm = Application->LanguageManager();
        // These are the display texts for boolean values in the transfer.
        const QString yes = lm ? lm->getText(QStringLiteral("txTrue")) : QStringLiteral("True");
        const QString no = lm ? lm->getText(QStringLiteral("txFalse")) : QStringLiteral("False");
        try {
            const ComPtr<IColorTransferIterator> iterator = CoColorTransferIterator::Create();
            // A missing iterator is raised as an error so that it takes the same path as a failed
            // call: it is logged, and EndUpdate still runs.
            if (!iterator)
                throw EOleError(QStringLiteral("ColorTransferIterator - error: no server"), E_NOINTERFACE);
            // The iterator has to be attached to the transfer before its count and items are read.
            OleCheck(iterator->attach(ComPtr<IUnknown>(item->Transfer)));
            const qint32 count = iterator->count();
            for (qint32 i = 0; i < count; ++i) {
                TTransferItem entry;
                OleCheck(iterator->getItem(i, entry));
                QString caption = VariantToDisplayText(entry.Value, yes, no);
                QString description = entry.Description;
                const QString second = VariantToDisplayText(entry.Value2, yes, no);
                // A range has a second value, and both values travel in one caption. The range 10
                // to 20 becomes "10", the separator, "20". The description gets its separator even
                // if the second description is empty, so that cbColDefChangeSelect can split both
                // in the same way. A single value has no separator.
                if (!second.isEmpty()) {
                    caption += RangeSeparator + second;
                    description += RangeSeparator + entry.Description2;
                }
                if (TColorItem *cell = cells->AddColor(entry.Color, caption))
                    cell->UserStrProp = description;
            }
        } catch (const std::exception &e) {
            // The palette keeps the colours read so far.
            qDebug() << "TDefColSymF - colours of the transfer - error:" << e.what();
        }
        cells->EndUpdate();
        cbColDef->SetFirstRow(1);
        // The second fields are of use only for ranges, so they are hidden for a transfer marked
        // as a table.
        eColValue2->setVisible(!item->Table);
        eColDes2->setVisible(!item->Table);
    }
    SetCommandsVisible(standard);
    cbColDef->SetSelectedItem(nullptr);
    // The first colour is selected so that the fields below show something at once. An empty
    // palette has nothing to select, so the fields are cleared by a direct call.
    if (cbColDef->Items()->Count() > 0)
        Palette->SelectColor(cbColDef->Items()->GetItem(0)->Color(), false);
    else
        cbColDefChangeSelect(nullptr);
    Application->PopCursor();
}

// Shows the details of the selected cell. It is the palette's selection handler, and FillColors
// calls it with null to empty the fields.
void TDefColSymF::cbColDefChangeSelect(TColorItem *Item)
{
    // Delete needs an attached colour list and a selected user cell; the cells of other transfers
    // fulfil neither use nor the first condition.
    acDel->setEnabled(Palette->Colors && Palette->UserCellSelected());
    if (!Item) {
        for (QLineEdit *e : {eColValue, eColValue2, eColDes, eColDes2, eRGB, eColByMirel})
            e->clear();
        return;
    }
    const QString caption = Item->Caption();
    const QString description = Item->UserStrProp;
    // Takes apart what FillColors joined. For "10", separator, "20" the position is 2, so left(2)
    // gives "10" and mid(3) gives "20". A position of -1 means a single value, which goes whole
    // into the first field and leaves the second empty.
    const qsizetype v = caption.indexOf(RangeSeparator);
    const qsizetype d = description.indexOf(RangeSeparator);
    eColValue->setText(v < 0 ? caption : caption.left(v));
    eColValue2->setText(v < 0 ? QString() : caption.mid(v + 1));
    eColDes->setText(d < 0 ? description : description.left(d));
    eColDes2->setText(d < 0 ? QString() : description.mid(d + 1));
    eRGB->setText(ColorChannelsText(Item->Color()));
    // The code comes from the standard transfer, whichever transfer is shown, and the field stays
    // empty if that transfer is not available.
    const ComPtr<IMirelColorTransfer> standard =
        Application ? Application->StdColorTransfer().query<IMirelColorTransfer>() : nullptr;
    eColByMirel->setText(standard ? QString::number(standard->codeOfColor(Item->Color())) : QString());
}

// Rebuilds the symbol rows for the chosen transfer and for the geometry in Kind, which must be set
// before. FFilling is on throughout, so neither the row handler nor the number handler reacts to
// half filled controls.
void TDefColSymF::FillSymbols()
{
    FFilling = true;
    lbSymDef->clear();
    SymbolDraw = nullptr;
    TSymbolTransfersList *list = Application ? Application->SymbolTransfers() : nullptr;
    const int index = cbSymTrfs->currentIndex();
    bool standard = false;
    if (list && index >= 0 && index < list->Count()) {
        TSymbolTransfersItem *item = list->GetItem(index);
        // Kind 1 takes the points, 2 the lines and every other value the areas. The pointer is
        // borrowed from the list item and is valid only as long as that item keeps its drawing
        // object.
        SymbolDraw = Kind == 1 ? item->PointsDraw.get() : Kind == 2 ? item->LinesDraw.get() : item->AreasDraw.get();
        standard = IsStdSymbolTransfer(ComPtr<IUnknown>(item->Transfer));
    }
    const int rows = SymbolDraw ? SymbolDraw->GetCount() : 0;
    // A row holds just its number as text; the picture is painted by the draw callback from
    // SymbolDraw.
    for (int i = 0; i < rows; ++i)
        new QListWidgetItem(QString::number(i), lbSymDef);
    // Symbols can be entered by number only for the standard transfer. The handlers and
    // FormCloseQuery use the enabled state of the field as the test for this.
    seID->setEnabled(standard);
    laSymbolID->setEnabled(standard);
    if (rows > 0) {
        lbSymDef->setCurrentRow(0);
        if (standard) {
            // The maximum is set before the value, because a spin box cuts a value down to its
            // current limit. The last row must hold the highest number: with the numbers 1, 5 and
            // 9 the limit becomes 9 and the field starts at 1.
            seID->setMaximum(SymbolDraw->GetItemValue(rows - 1).AsInteger());
            seID->setValue(SymbolDraw->GetItemValue(0).AsInteger());
        }
    }
    FFilling = false;
}

// Carries the chosen row over to the number field. For other than standard transfers the field is
// disabled and stays as it is.
void TDefColSymF::lbSymDefClick()
{
    const int row = lbSymDef->currentRow();
    if (FFilling || !SymbolDraw || row < 0 || !seID->isEnabled())
        return;
    FFilling = true;
    seID->setValue(SymbolDraw->GetItemValue(row).AsInteger());
    FFilling = false;
}

// Carries a typed number over to the list. Text that is no number, or a number the transfer does
// not know, gives row -1, which leaves no current row, so FormCloseQuery refuses OK. With the
// numbers 1, 5 and 9, typing 5 moves to row 1.
void TDefColSymF::seIDChange()
{
    if (FFilling || !seID->isEnabled())
        return;
    qint32 number = 0;
    int row = -1;
    try {
        if (SymbolDraw && seID->TypedValue(number))
            row = SymbolDraw->IndexOfValue(number);
    } catch (const std::exception &e) {
        qDebug() << "TDefColSymF - symbol number - error:" << e.what();
    }
    FFilling = true;
    lbSymDef->setCurrentRow(row);
    FFilling = false;
}

// Tells the user why OK was not accepted. It returns nothing, so FormCloseQuery can report and
// leave in one statement with CanClose still false.
void TDefColSymF::Refuse(const char *Key, const char *BuiltIn)
{
    Beep();
    MessageBox(this, Text(Key, BuiltIn), QString(), MB_OK | MB_ICONERROR);
}

void TDefColSymF::FormCloseQuery(bool &CanClose)
{
    // Refusal is the starting state; only a run through all checks reaches the last line that
    // allows closing. A preview meets no check.
    CanClose = false;
    if (Mode == mdSymbol) {
        const int row = lbSymDef->currentRow();
        // A list widget can have a current row that is not selected, so both are tested.
        if (lbSymDef->count() == 0 || row < 0 || !lbSymDef->item(row)->isSelected())
            return Refuse("msNSTINoSelSymbol", "Choose a symbol.");
        qint32 number = 0;
        // For the standard transfer the typed number must also belong to a symbol. Otherwise the
        // field gets the focus with its text selected, so the next key replaces it.
        if (seID->isEnabled()
            && (!SymbolDraw || !seID->TypedValue(number) || SymbolDraw->IndexOfValue(number) < 0)) {
            seID->selectAll();
            seID->setFocus();
            return Refuse("msNSTINoSelSymbol", "Choose a symbol.");
        }
    }
    if (Mode == mdColor && !cbColDef->SelectedItem()) {
        pcDefColSym->setCurrentWidget(tsColors);
        return Refuse("msDCSFnoColSelected", "Choose a color.");
    }
    CanClose = true;
}

// Leaves just the given page visible, so the user can't switch to the page that the current task
// does not use. Restore shows both tabs again.
void TDefColSymF::ShowPage(QWidget *Page)
{
    pcDefColSym->setTabVisible(pcDefColSym->indexOf(tsColors), Page == tsColors);
    pcDefColSym->setTabVisible(pcDefColSym->indexOf(tsSymbols), Page == tsSymbols);
    pcDefColSym->setCurrentWidget(Page);
}

// Undoes what the three entry methods change for their task. Each of them must call it after the
// modal run, or the next use would start with locked drop-downs, a hidden OK button or the wrong
// checks.
void TDefColSymF::Restore()
{
    pcDefColSym->setTabVisible(0, true);
    pcDefColSym->setTabVisible(1, true);
    cbColTrfs->setEnabled(true);
    cbSymTrfs->setEnabled(true);
    btOK->setVisible(true);
    btCancel->setText(Text("btCancel", "Cancel"));
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    setWindowTitle(lm ? lm->getText(QStringLiteral("caDCSFCaption")) : QStringLiteral("Default color and symbol"));
    Mode = mdNone;
}

namespace {
// Chooses a drop-down entry and fills what it shows even when it was chosen already.
void ChooseEntry(QComboBox *Box, int Index, const std::function<void()> &Fill)
{
    // The blocker silences the drop-down until the function ends, so the page is filled exactly
    // once, by the call below, and not a second time by the change signal.
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
    Fill();
}
} // namespace

// Lets the user pick a colour of one given transfer. Chosen is written only after OK and keeps the
// caller's value otherwise. The index must fit both the list and the drop-down: if the list has
// grown to 5 items since Init added 4 names, index 4 is refused.
bool TDefColSymF::SelectColor(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen)
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    if (!list || ColorTransferIndex < 0 || ColorTransferIndex >= list->Count()
        || ColorTransferIndex >= cbColTrfs->count())
        return false;
    Mode = mdColor;
    ShowPage(tsColors);
    setWindowTitle(Text("caDCSFColor", "Select Color"));
    ChooseEntry(cbColTrfs, ColorTransferIndex, [this] { FillColors(); });
    // The caller has fixed the transfer, so the user may see its name but not change it.
    cbColTrfs->setEnabled(false);
    // The standard palette shows a colour it lacks in a cell of its own (not a user colour); another transfer
    // selects no cell then.
    Palette->SelectColor(TColor(Color), StandardChosen());
    const bool ok = ShowModal(this) == mrOk;
    if (ok && cbColDef->SelectedItem())
        Chosen = qint32(cbColDef->SelectedItem()->Color());
    Restore();
    return ok;
}

// Lets the user pick a symbol of one given transfer for a geometry that comes down to kind 1, 2 or
// 3; any other kind returns false without showing the dialog. Chosen receives the row in the list,
// not the symbol number shown in the number field, and only after OK.
bool TDefColSymF::SelectSymbol(qint32 SymbolTransferIndex, qint32 Position, qint32 &Chosen, qint32 Geometry)
{
    const qint32 kind = BaseGeometryKind(Geometry);
    TSymbolTransfersList *list = Application ? Application->SymbolTransfers() : nullptr;
    if (kind < 1 || kind > 3 || !list || SymbolTransferIndex < 0 || SymbolTransferIndex >= list->Count()
        || SymbolTransferIndex >= cbSymTrfs->count())
        return false;
    // This has to be set before FillSymbols runs, which picks the drawing object by it.
    Kind = kind;
    if (cbColTrfs->count() > 0 && cbSymTrfs->count() > 0) {
        // Both drop-downs go to their first entry without a signal, so neither page is filled for
        // a transfer that was not asked for.
        const QSignalBlocker blockColors(cbColTrfs), blockSymbols(cbSymTrfs);
        cbColTrfs->setCurrentIndex(0);
        cbSymTrfs->setCurrentIndex(0);
    }
    Mode = mdSymbol;
    ShowPage(tsSymbols);
    setWindowTitle(Text("caDCSFSymbol", "Select Symbol"));
    ChooseEntry(cbSymTrfs, SymbolTransferIndex, [this] { FillSymbols(); });
    cbSymTrfs->setEnabled(false);
    FFilling = true;
    // A position outside the list selects nothing. With 12 rows the positions 0 to 11 are valid,
    // and 12 or -1 gives no current row, so OK is refused until the user chooses one.
    lbSymDef->setCurrentRow(Position >= 0 && Position < lbSymDef->count() ? Position : -1);
    FFilling = false;
    const bool ok = ShowModal(this) == mrOk;
    if (ok)
        Chosen = lbSymDef->currentRow();
    Restore();
    return ok;
}

// Shows the colours of one transfer without returning a choice. An index that does not fit the
// list or the drop-down shows nothing.
void TDefColSymF::PreviewColors(qint32 ColorTransferIndex)
{
    TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
    if (!list || ColorTransferIndex < 0 || ColorTransferIndex >= list->Count()
        || ColorTransferIndex >= cbColTrfs->count())
        return;
    Mode = mdPreview;
    ShowPage(tsColors);
    setWindowTitle(Text("caDCSFColor", "Preview colors"));
    // Only the cancel button is left, captioned as a close button. Restore gives it back its
    // caption and shows OK again.
    btCancel->setText(Text("btClose", "Close"));
    btOK->setVisible(false);
    ChooseEntry(cbColTrfs, ColorTransferIndex, [this] { FillColors(); });
    cbColTrfs->setEnabled(false);
    ShowModal(this);
    Restore();
}

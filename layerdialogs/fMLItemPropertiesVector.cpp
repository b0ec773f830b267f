// The colour and symbol pages of vector layers, and the build, check and apply steps of all vector pages.
#include "layerdialogs/fMLItemProperties70.h"

#include "colour/uColorTransfers.h"
#include "datatree/uDataTree.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uMRFormixIntf.h"
#include "platform/uModalRunner.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <QDockWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

using namespace mlip;

// Creates the controls without any layer data; LoadColorPage fills them later. The pages of nbCol
// are addressed by position elsewhere: byVal is 0, byDB 1, byMirel 2 and byExpress 3.
// ShowColorMode switches by these numbers and ValidateVectorPages passes 3 for the expression
// page, so a page inserted in between would need both changed.
void TMLItemProperties70F::CreateColorPage()
{
    tsColor = AddPage("tsColor", hcMLIColor);
    tsColor->resize(385, 341);
    NewSection(tsColor, laColor, imColor, bColor, "laColor", "imColor", "bColor", "Colour", 4);
    SectionHeaders << qMakePair(laColor, bColor);
    rbCol1 = NewRadio(tsColor, "rbCol1", 24, 28);
    rbCol2 = NewRadio(tsColor, "rbCol2", 200, 28);
    rbCol3 = NewRadio(tsColor, "rbCol3", 24, 48);
    rbCol4 = NewRadio(tsColor, "rbCol4", 200, 48);
    laColTrfs = NewLabel(tsColor, "laColTrfs", "Colour transfer", 24, 76);
    cbColTrfs = NewCombo(tsColor, "cbColTrfs", 16, QRect(24, 92, 250, 22));
    tbColTrfNew = NewToolButton(tsColor, "tbColTrfNew", 278, 92);
    tbColTrfWiz = NewToolButton(tsColor, "tbColTrfWiz", 301, 92);
    tbColTrfEdit = NewToolButton(tsColor, "tbColTrfEdit", 324, 92);
    tbColTrfPrev = NewToolButton(tsColor, "tbColTrfPrev", 352, 92);
    nbCol = new QStackedWidget(tsColor);
    nbCol->setObjectName(QStringLiteral("nbCol"));
    nbCol->setGeometry(16, 122, 361, 60);
    QWidget *byVal = NewNotebookPage(nbCol, "byVal");
    laColVal = NewLabel(byVal, "laColVal", "Colour", 8, 6);
    btColVal = new TColorDownButton(byVal);
    btColVal->setObjectName(QStringLiteral("btColVal"));
    btColVal->setGeometry(144, 2, 75, 23);
    QWidget *byDB = NewNotebookPage(nbCol, "byDB");
    laColDb = NewLabel(byDB, "laColDb", "Column", 8, 6);
    cbColDB = NewCombo(byDB, "cbColDB", 16, QRect(144, 2, 209, 22));
    NewNotebookPage(nbCol, "byMirel");
    QWidget *byExpress = NewNotebookPage(nbCol, "byExpress");
    laColEx = NewLabel(byExpress, "laColEx", "Expression", 8, 6);
    eColEx = new QLineEdit(byExpress);
    eColEx->setObjectName(QStringLiteral("eColEx"));
    eColEx->setGeometry(8, 22, 320, 21);
    btColEx = new QPushButton(QStringLiteral("..."), byExpress);
    btColEx->setObjectName(QStringLiteral("btColEx"));
    btColEx->setGeometry(330, 22, 23, 21);
    cbColSym = new QCheckBox(tsColor);
    cbColSym->setObjectName(QStringLiteral("cbColSym"));
    cbColSym->setGeometry(24, 190, 340, 17);
    cbColOther = new QCheckBox(tsColor);
    cbColOther->setObjectName(QStringLiteral("cbColOther"));
    cbColOther->setGeometry(24, 210, 340, 17);

    // The radios are wired to clicked, which Qt does not emit for setChecked. LoadColorPage can
    // therefore set a radio without running these handlers, which would untick cbColSym.
    for (QRadioButton *r : {rbCol1, rbCol3, rbCol4})
        connect(r, &QRadioButton::clicked, this, [this] { rbCol1Click(); });
    connect(rbCol2, &QRadioButton::clicked, this, [this] { rbCol2Click(); });
}

// Mirrors the colour page: nbSym holds byVal, byDB, byMirel and byExp at positions 0 to 3, and
// ShowSymbolMode and the expression check rely on that order. The byMirel page stays empty because
// that source needs no further input.
void TMLItemProperties70F::CreateSymbolPage()
{
    tsSymbol = AddPage("tsSymbol", hcMLISymbol);
    tsSymbol->resize(385, 341);
    NewSection(tsSymbol, laSymbol, imSymbol, bSymbol, "laSymbol", "imSymbol", "bSymbol", "Symbol", 4);
    SectionHeaders << qMakePair(laSymbol, bSymbol);
    rbSym1 = NewRadio(tsSymbol, "rbSym1", 24, 28);
    rbSym2 = NewRadio(tsSymbol, "rbSym2", 200, 28);
    rbSym3 = NewRadio(tsSymbol, "rbSym3", 24, 48);
    rbSym4 = NewRadio(tsSymbol, "rbSym4", 200, 48);
    laSymTrfs = NewLabel(tsSymbol, "laSymTrfs", "Symbol transfer", 24, 76);
    cbSymTrfs = NewCombo(tsSymbol, "cbSymTrfs", 16, QRect(24, 92, 250, 22));
    tbSymTrfNew = NewToolButton(tsSymbol, "tbSymTrfNew", 278, 92);
    tbSymTrfWiz = NewToolButton(tsSymbol, "tbSymTrfWiz", 301, 92);
    tbSymTrfEdit = NewToolButton(tsSymbol, "tbSymTrfEdit", 324, 92);
    tbSymTrfPrev = NewToolButton(tsSymbol, "tbSymTrfPrev", 352, 92);
    nbSym = new QStackedWidget(tsSymbol);
    nbSym->setObjectName(QStringLiteral("nbSym"));
    nbSym->setGeometry(16, 122, 361, 90);
    QWidget *byVal = NewNotebookPage(nbSym, "byVal");
    laSymVal = NewLabel(byVal, "laSymVal", "Symbol", 8, 6);
    cbSymVal = NewCombo(byVal, "cbSymVal", 40, QRect(8, 22, 183, 46));
    tbPreview1 = NewToolButton(byVal, "tbPreview1", 194, 34);
    laSymNum = NewLabel(byVal, "laSymNum", "Number", 232, 6);
    seSymNum = new QSpinBox(byVal);
    seSymNum->setObjectName(QStringLiteral("seSymNum"));
    // With both limits at 0 the spin box can hold nothing but 0 until its range is widened.
    seSymNum->setRange(0, 0);
    seSymNum->setGeometry(232, 34, 101, 21);
    QWidget *byDB = NewNotebookPage(nbSym, "byDB");
    laSymDb = NewLabel(byDB, "laSymDb", "Column", 8, 6);
    cbSymDB = NewCombo(byDB, "cbSymDB", 16, QRect(144, 2, 209, 22));
    NewNotebookPage(nbSym, "byMirel");
    QWidget *byExp = NewNotebookPage(nbSym, "byExp");
    laSymEx = NewLabel(byExp, "laSymEx", "Expression", 8, 6);
    eSymEx = new QLineEdit(byExp);
    eSymEx->setObjectName(QStringLiteral("eSymEx"));
    eSymEx->setGeometry(8, 22, 320, 21);
    Button4 = new QPushButton(QStringLiteral("..."), byExp);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(330, 22, 23, 21);
    cbTranspSym = new QCheckBox(tsSymbol);
    cbTranspSym->setObjectName(QStringLiteral("cbTranspSym"));
    cbTranspSym->setGeometry(24, 220, 340, 17);
    cbSymOther = new QCheckBox(tsSymbol);
    cbSymOther->setObjectName(QStringLiteral("cbSymOther"));
    cbSymOther->setGeometry(24, 240, 340, 17);

    // All signals are connected after the controls are set up, so the range and geometry calls
    // above cannot reach the handlers. From here on, a programmatic index change in cbSymTrfs or
    // cbSymVal does run its handler unless signals are blocked.
    for (QRadioButton *r : {rbSym1, rbSym2, rbSym3, rbSym4})
        connect(r, &QRadioButton::clicked, this, [this] { rbSym1Click(); });
    connect(cbSymTrfs, &QComboBox::currentIndexChanged, this, [this] { cbSymTrfsChange(); });
    connect(cbSymVal, &QComboBox::currentIndexChanged, this, [this] { cbSymValChange(); });
    connect(seSymNum, &QSpinBox::valueChanged, this, [this] { seSymNumChange(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Building

TSymbolTransferDraw *TMLItemProperties70F::GeometryDraw(const TSymbolTransfersItem *Item) const
{
    // Returns null without a transfer item, so callers can pass the result of ChosenSymbolTransfer
    // straight in. The draw belongs to the layer's geometry subtype: the same transfer can hold
    // symbols for one geometry and none for another.
    return Item ? Item->GetDraw(GeometrySubtype()) : nullptr;
}

// Loads the entry into the pages in dependency order: column combos first, then the transfer, then
// the symbols of that transfer, and only then the stored source, which needs those lists to select
// from. The geometry subtype picks the icon and the extra page. Subtype 5, for example, gets the
// "_line" icon and BuildLinePage, while subtype 4 gets "_point" and BuildPointPage.
void TMLItemProperties70F::BuildVectorPages()
{
    ILayerDialogsHost *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    const qint32 subtype = GeometrySubtype();
    FillColumnCombos();

    QString symbolImage;
    if (subtype == 1 || subtype == 4)
        symbolImage = QStringLiteral("_point");
    else if (subtype == 2 || subtype == 5)
        symbolImage = QStringLiteral("_line");
    else if (subtype == 3 || subtype == 6)
        symbolImage = QStringLiteral("_area");
    // Reached for subtypes outside 1 to 6. ValidateVectorPages and ApplyVectorPages test the same
    // range, so for such a layer nothing on the colour and symbol pages is checked or written, and
    // only the transparency is applied. The three methods have to agree on this range.
    if (symbolImage.isEmpty()) {
        // A geometry without symbol lists: the options and transparency pages only.
        AddTransparencyNode(entry);
        return;
    }
    AddNode(nullptr, QStringLiteral("caMLIPDisplayVectorColor"), QStringLiteral("_color"), tsColor);
    SetPageIcon(imColor, QStringLiteral("_color"));
    AddNode(nullptr, QStringLiteral("caMLIPDisplayVectorSymbol"), symbolImage, tsSymbol);
    SetPageIcon(imSymbol, symbolImage);

    {
        // Signals are blocked so that selecting the transfer does not run cbSymTrfsChange halfway
        // through loading; FillSymbolValues is called explicitly below instead. A value that is
        // not an interface leaves the combo at -1, which the apply step reads as "keep the stored
        // transfer".
        const OleVariant symbolTransfer = Get(entry, "Transfer2");
        const QSignalBlocker block(cbSymTrfs);
        cbSymTrfs->setCurrentIndex(symbolTransfer.IsInterface()
                                       ? app->SymbolTransfers()->IndexOfTransfer(symbolTransfer.AsUnknown())
                                       : -1);
    }
    FillSymbolValues();
    LoadColorPage();
    TDataItem_ *dataItem = static_cast<TDataItem_ *>(MLItem->GetDataTreeItem());
    const bool native = dataItem && dataItem->SupportsDataColorSymbol();

    // The symbol source.
    ClearRadios({rbSym1, rbSym2, rbSym3, rbSym4});
    // A missing Mode2 reads as -1. A mode that matches no case leaves all four radios clear, and
    // ApplyVectorPages then writes neither Mode2 nor Value2, so the stored source survives unless
    // the user picks a radio.
    const qint32 symbolMode = GetInt(entry, "Mode2", -1);
    const OleVariant symbolValue = Get(entry, "Value2");
    TSymbolTransfersItem *symbolTransfer = ChosenSymbolTransfer(cbSymTrfs);
    switch (symbolMode) {
    case smConstant:
    case smConstantOther:
        rbSym1->setChecked(true);
        SelectSymbolComboValue(cbSymVal, symbolValue);
        break;
    case smColumn:
        // The data's own symbol is stored as an ordinary column source with the reserved name
        // "_SYMBOL", so it must be recognised here by name and by a standard transfer. With such a
        // transfer, "_symbol" checks rbSym3 because case is ignored, while "WIDTH" checks rbSym2
        // and selects that column.
        if (symbolTransfer && symbolTransfer->Standard && symbolValue.IsString()
            && QString::compare(symbolValue.AsString(), QStringLiteral("_SYMBOL"), Qt::CaseInsensitive) == 0) {
            rbSym3->setChecked(true);
        } else {
            rbSym2->setChecked(true);
            SelectColumn(cbSymDB, symbolValue.IsString() ? symbolValue.AsString() : QString());
        }
        break;
    case smColumnTransfer:
        rbSym2->setChecked(true);
        SelectColumn(cbSymDB, symbolValue.IsString() ? symbolValue.AsString() : QString());
        break;
    case smExpression:
    case smExpressionTransfer:
        rbSym4->setChecked(true);
        eSymEx->setText(EntryExpressionText(symbolValue));
        break;
    default:
        break;
    }
    // Disabling the radio does not uncheck it, so a layer already stored with this source still
    // shows it even when the data item does not support it.
    rbSym3->setEnabled(native);
    // Taken only after the transfer, radio, column and expression are in place, so it records
    // exactly what the user first sees. The raw mode is added by hand because ShownSymbolSource
    // does not fill it. ApplyVectorPages passes this record to KeptSourceMode together with the
    // state at that time.
    LoadedSymbolSource = ShownSymbolSource();
    LoadedSymbolSource.Mode = symbolMode;
    cbTranspSym->setChecked(GetBool(entry, "Transparent"));
    ShowSymbolMode();
    cbSymOther->setChecked(MLItem->ShowSymItem);
    // Called directly because Qt sends no index change when the selection above leaves the index
    // where it already was.
    cbSymValChange();

    if (subtype == 1 || subtype == 4)
        BuildPointPage();
    else if (subtype == 2 || subtype == 5)
        BuildLinePage();
    else
        BuildAreaPages();
    BuildSelectPage();
    AddTransparencyNode(entry);
}

// Reads Transfer1, Mode1 and Value1 in the same way as the symbol source. The transfer combo must
// be set first, because the smColumn case compares its index with the standard transfer to tell
// rbCol3 from rbCol2.
void TMLItemProperties70F::LoadColorPage()
{
    ILayerDialogsHost *app = App();
    const ComPtr<IViewEntry> entry = Entry();
    {
        const OleVariant colorTransfer = Get(entry, "Transfer1");
        const QSignalBlocker block(cbColTrfs);
        cbColTrfs->setCurrentIndex(colorTransfer.IsInterface()
                                       ? app->ColorTransfers()->IndexOfTransfer(colorTransfer.AsUnknown())
                                       : -1);
    }
    ClearRadios({rbCol1, rbCol2, rbCol3, rbCol4});
    const qint32 colorMode = GetInt(entry, "Mode1", -1);
    const OleVariant colorValue = Get(entry, "Value1");
    switch (colorMode) {
    case smConstant:
        rbCol1->setChecked(true);
        btColVal->SetColor(TColor(IntValue(colorValue)));
        break;
    case smColumn:
        // The test for a non-negative index matters when nothing is selected: the combo is then at
        // -1, and a project without a standard transfer may also report -1, so the two would
        // compare equal and a column named "_COLOR" would be taken for the data's own colour.
        if (cbColTrfs->currentIndex() == app->StdColorTransferIndex() && cbColTrfs->currentIndex() >= 0
            && colorValue.IsString()
            && QString::compare(colorValue.AsString(), QStringLiteral("_COLOR"), Qt::CaseInsensitive) == 0) {
            rbCol3->setChecked(true);
        } else {
            rbCol2->setChecked(true);
            SelectColumn(cbColDB, colorValue.IsString() ? colorValue.AsString() : QString());
        }
        break;
    case smColumnTransfer:
        rbCol2->setChecked(true);
        SelectColumn(cbColDB, colorValue.IsString() ? colorValue.AsString() : QString());
        break;
    case smExpression:
    case smExpressionTransfer:
        rbCol4->setChecked(true);
        eColEx->setText(EntryExpressionText(colorValue));
        break;
    default:
        break;
    }
    TDataItem_ *dataItem = static_cast<TDataItem_ *>(MLItem->GetDataTreeItem());
    const bool native = dataItem && dataItem->SupportsDataColorSymbol();
    rbCol3->setEnabled(native);
    cbColSym->setChecked(GetBool(entry, "ColorFromSymbol"));
    ShowColorMode();
    cbColOther->setChecked(MLItem->ShowColItem);
    // Like the symbol record, this must follow the loading of every control it reads. Mode is then
    // overwritten with the stored value, including -1 or an unknown one.
    LoadedColorSource = ShownColorSource();
    LoadedColorSource.Mode = colorMode;
}

// Captures the user's current choice for comparison with the loaded one. Text is filled only for
// the column and expression sources; a constant colour or the data's own colour gives an empty
// string. Mode is left to the caller, and Radio keeps its default when no button is checked.
TMLIPForm::TShownSource TMLItemProperties70F::ShownColorSource() const
{
    TShownSource s;
    for (const QRadioButton *r : {rbCol1, rbCol2, rbCol3, rbCol4})
        if (r->isChecked())
            s.Radio = r;
    s.Transfer = cbColTrfs->currentIndex();
    s.Text = rbCol2->isChecked() ? cbColDB->currentText() : rbCol4->isChecked() ? eColEx->text() : QString();
    return s;
}

// The symbol counterpart of ShownColorSource. A constant symbol is not part of the record, so
// changing cbSymVal alone does not make two records differ.
TMLIPForm::TShownSource TMLItemProperties70F::ShownSymbolSource() const
{
    TShownSource s;
    for (const QRadioButton *r : {rbSym1, rbSym2, rbSym3, rbSym4})
        if (r->isChecked())
            s.Radio = r;
    s.Transfer = cbSymTrfs->currentIndex();
    s.Text = rbSym2->isChecked() ? cbSymDB->currentText() : rbSym4->isChecked() ? eSymEx->text() : QString();
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Control states

void TMLItemProperties70F::ShowColorMode()
{
    // Derives the visible notebook page and the state of the transfer combo from the radios alone,
    // so it can be called after loading as well as after a click. With no radio checked it falls
    // back to page 0.
    ILayerDialogsHost *app = App();
    if (rbCol3->isChecked()) {
        nbCol->setCurrentIndex(2);
        // The data's own colour goes with the standard transfer, because LoadColorPage recognises
        // "_COLOR" only together with it. The index is checked against the combo first; if it is
        // out of range the present selection stays. The combo is then locked until another source
        // is chosen.
        if (app && app->StdColorTransferIndex() >= 0 && app->StdColorTransferIndex() < cbColTrfs->count())
            cbColTrfs->setCurrentIndex(app->StdColorTransferIndex());
        cbColTrfs->setEnabled(false);
    } else {
        nbCol->setCurrentIndex(rbCol2->isChecked() ? 1 : rbCol4->isChecked() ? 3 : 0);
        cbColTrfs->setEnabled(true);
    }
    // Hiding the box does not clear it: ApplyColorPage stores its state in ShowColItem whichever
    // source is chosen.
    cbColOther->setVisible(rbCol2->isChecked() || rbCol4->isChecked());
}

// An explicit choice of colour source ends taking the colour from the symbol, so the flag is
// dropped here. Loading calls ShowColorMode directly instead, otherwise a stored ColorFromSymbol
// would be lost as soon as the dialog opened.
void TMLItemProperties70F::rbCol1Click()
{
    ShowColorMode();
    cbColSym->setChecked(false);
}

void TMLItemProperties70F::rbCol2Click()
{
    ShowColorMode();
    cbColSym->setChecked(false);
}

// Unlike ShowColorMode, this neither selects nor locks the transfer combo for the data's own
// symbol. The user can therefore combine rbSym3 with a transfer that is not standard, and
// ValidateVectorPages has to refuse that combination.
void TMLItemProperties70F::ShowSymbolMode()
{
    nbSym->setCurrentIndex(rbSym2->isChecked() ? 1 : rbSym3->isChecked() ? 2 : rbSym4->isChecked() ? 3 : 0);
    cbSymOther->setVisible(rbSym2->isChecked() || rbSym4->isChecked());
}

// Rebuilds the symbol choice from the transfer now selected in the combo. It must run before a
// stored symbol is selected, since SelectSymbolComboValue works on the list filled here.
void TMLItemProperties70F::FillSymbolValues()
{
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbSymTrfs);
    FillSymbolChoice(transfer, GeometryDraw(transfer), tbSymTrfEdit, laSymNum, seSymNum, cbSymVal, true, false);
}

void TMLItemProperties70F::cbSymValChange()
{
    SymbolValuesChanged(cbSymVal, seSymNum);
}

void TMLItemProperties70F::seSymNumChange()
{
    SymbolNumberChanged(cbSymVal, seSymNum);
}

// ---------------------------------------------------------------------------------------------------------------
// Checking

bool TMLItemProperties70F::ValidateVectorPages()
{
    // The checks run in a fixed order and stop at the first one that fails, so the user sees one
    // message at a time. Nothing is written to the entry here.
    const qint32 subtype = GeometrySubtype();
    if (subtype < 1 || subtype > 6)
        return true;
    TSymbolTransfersItem *symbolTransfer = ChosenSymbolTransfer(cbSymTrfs);
    TSymbolTransferDraw *draw = GeometryDraw(symbolTransfer);
    const QString noSymbols = subtype == 1 || subtype == 4   ? QStringLiteral("msNoPointsInTransfer")
                              : subtype == 2 || subtype == 5 ? QStringLiteral("msNoLinesInTransfer")
                                                             : QStringLiteral("msNoAreasInTransfer");
    // A transfer missing from the project's lists keeps the entry's own transfer; its symbols are not checked.
    if (symbolTransfer && (!draw || draw->GetCount() == 0))
        return Refuse(Text(noSymbols), tsSymbol, cbSymTrfs);

    // RefuseUnknownExpression returns true when it has refused the text, so its result is turned
    // round here. Only the checked source is tested; a bad expression left behind an unchecked
    // radio does not block the dialog.
    if (rbCol4->isChecked() && RefuseUnknownExpression(eColEx, tsColor, nbCol, 3))
        return false;
    if (rbSym4->isChecked() && RefuseUnknownExpression(eSymEx, tsSymbol, nbSym, 3))
        return false;
    // Without a transfer in the combo there is no list to choose from, so an empty symbol choice
    // is accepted. ApplyVectorPages then leaves Value2 as stored.
    if (rbSym1->isChecked() && symbolTransfer && cbSymVal->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNotSelectedSymbol")), tsSymbol, cbSymVal);
    // A standard transfer takes only a column whose type code is 3. The index test lets an empty
    // column combo pass this check, so that it is caught further down with the message about the
    // missing column rather than the one about the transfer.
    if (rbSym2->isChecked() && symbolTransfer && symbolTransfer->Standard && cbSymDB->currentIndex() >= 0
        && ChosenColumnType(cbSymDB) != 3)
        return Refuse(Text(QStringLiteral("msMLIPNotValidSymTrf")), tsSymbol, cbSymTrfs);
    if (rbSym3->isChecked() && symbolTransfer && !symbolTransfer->Standard)
        return Refuse(Text(QStringLiteral("msMLIPNotStandardSymTrf")), tsSymbol, cbSymTrfs);
    // A column source needs a column: an empty column name would draw nothing.
    if (rbCol2->isChecked() && cbColDB->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsColor, cbColDB);
    if (rbSym2->isChecked() && cbSymDB->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsSymbol, cbSymDB);
    if ((subtype == 1 || subtype == 4) && !ValidatePointPage())
        return false;
    if ((subtype == 3 || subtype == 6) && !ValidateAreaPages())
        return false;
    // Runs for all six subtypes, line layers included, which have no page check of their own
    // above.
    if (cbKDGVisble->isChecked() && cbKDGList->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIKDGNotSelected")), tsKDG, cbKDGList, false);
    return true;
}

// Returns true when the text was refused and the user has been told, false when it may stay. Text
// that is not an expression reference is accepted without being parsed. A reference must name an
// expression of the project, so without a project every reference is refused.
bool TMLItemProperties70F::RefuseUnknownExpression(QLineEdit *Edit, QWidget *Page, QStackedWidget *Notebook,
                                                   int NotebookPage)
{
    ILayerDialogsHost *app = App();
    TExpressionList_ *expressions = app && app->GetProject() ? app->GetProject()->Expressions1() : nullptr;
    const QString text = Edit->text();
    if (!IsExpressionRef(text) || (expressions && expressions->IndexOfName(StripExpressionRef(text)) >= 0))
        return false;
    // The page and its notebook page are brought up first so that the field is visible when it
    // receives the focus after the message.
    ShowPage(Page);
    Notebook->setCurrentIndex(NotebookPage);
    MessageBox(this, FormatMessage(Text(QStringLiteral("msMLIUnknownExpression")), {StripExpressionRef(text)}),
               QString(), MB_ICONERROR);
    Edit->setFocus();
    Edit->selectAll();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Applying

void TMLItemProperties70F::ApplyVectorPages()
{
    // Writes the controls back in an order that matters: the transfer goes in before the mode is
    // chosen, because the mode depends on whether the transfer is standard. It expects
    // ValidateVectorPages to have passed, since the column names are written here without another
    // check.
    const ComPtr<IViewEntry> entry = Entry();
    const qint32 subtype = GeometrySubtype();
    if (subtype >= 1 && subtype <= 6) {
        // A transfer combo without a choice (the entry's transfer is not in the project's lists) keeps the entry's
        // transfer.
        TSymbolTransfersItem *symbolTransfer = ChosenSymbolTransfer(cbSymTrfs);
        ApplyColorPage();
        if (symbolTransfer && symbolTransfer->Transfer)
            Put(entry, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(symbolTransfer->Transfer)));
        // When the combo has no choice, the kind of transfer is read from the one still stored in
        // the entry. A constant symbol becomes smConstant with a standard transfer and
        // smConstantOther with any other, so a wrong answer here would store the wrong mode.
        const bool symbolStandard = symbolTransfer ? symbolTransfer->Standard
                                                   : IsStdSymbolTransfer(Get(entry, "Transfer2").AsUnknown());

        if (rbSym1->isChecked()) {
            PutInt(entry, "Mode2", symbolStandard ? smConstant : smConstantOther);
            // A symbol combo without a choice leaves the stored symbol as it is.
            if (cbSymVal->currentIndex() >= 0)
                Put(entry, "Value2", SymbolComboValue(cbSymVal));
        } else if (rbSym2->isChecked()) {
            // The loaded record still carries the stored mode, and the last argument is the mode
            // that follows from the transfer: smColumn for a standard one, smColumnTransfer
            // otherwise.
            PutInt(entry, "Mode2", KeptSourceMode(LoadedSymbolSource, ShownSymbolSource(),
                                                  symbolStandard ? smColumn : smColumnTransfer));
            Put(entry, "Value2", OleVariant(cbSymDB->currentText()));
        } else if (rbSym3->isChecked()) {
            // Writes the pair that BuildVectorPages recognises as rbSym3. That needs a standard
            // transfer too, which ValidateVectorPages has enforced for a transfer chosen in the
            // combo.
            PutInt(entry, "Mode2", smColumn);
            Put(entry, "Value2", OleVariant(QStringLiteral("_SYMBOL")));
        } else if (rbSym4->isChecked()) {
            PutInt(entry, "Mode2", KeptSourceMode(LoadedSymbolSource, ShownSymbolSource(),
                                                  symbolStandard ? smExpression : smExpressionTransfer));
            ApplyExpressionValue(entry, "Value2", eSymEx->text());
        }
        Put(entry, "Transparent", OleVariant(cbTranspSym->isChecked()));
        if (subtype == 1 || subtype == 4)
            ApplyPointPage();
        else if (subtype == 2 || subtype == 5)
            ApplyLinePage();
        else
            ApplyAreaPages();
        MLItem->ShowSymItem = cbSymOther->isChecked();
        ApplySelectPage();
    }
    // Stands outside the subtype test because every vector layer gets the transparency page, even
    // one without symbol lists.
    ApplyTransparencyPage();
}

// The colour half of the apply step, following the same order: transfer, then mode, then value.
// Protected plays the part here that Standard plays for symbols. With rbCol4 checked, a protected
// transfer proposes smExpression and any other smExpressionTransfer. If no radio is checked, Mode1
// and Value1 stay untouched.
void TMLItemProperties70F::ApplyColorPage()
{
    const ComPtr<IViewEntry> entry = Entry();
    // A transfer combo without a choice (the entry's transfer is not in the project's lists) keeps the entry's
    // transfer.
    TColorTransferItem *colorTransfer = ChosenColorTransfer(cbColTrfs);
    if (colorTransfer && colorTransfer->Transfer)
        Put(entry, "Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(colorTransfer->Transfer)));
    const bool colorProtected = colorTransfer ? colorTransfer->Protected
                                              : IsStdColorTransfer(Get(entry, "Transfer1").AsUnknown());
    if (rbCol1->isChecked()) {
        // A constant colour has a single mode whatever the transfer, unlike a constant symbol.
        // LoadColorPage turns the integer back into a TColor.
        PutInt(entry, "Mode1", smConstant);
        PutInt(entry, "Value1", qint32(btColVal->Color()));
    } else if (rbCol2->isChecked()) {
        PutInt(entry, "Mode1",
               KeptSourceMode(LoadedColorSource, ShownColorSource(), colorProtected ? smColumn : smColumnTransfer));
        Put(entry, "Value1", OleVariant(cbColDB->currentText()));
    } else if (rbCol3->isChecked()) {
        PutInt(entry, "Mode1", smColumn);
        Put(entry, "Value1", OleVariant(QStringLiteral("_COLOR")));
    } else if (rbCol4->isChecked()) {
        PutInt(entry, "Mode1", KeptSourceMode(LoadedColorSource, ShownColorSource(),
                                              colorProtected ? smExpression : smExpressionTransfer));
        ApplyExpressionValue(entry, "Value1", eColEx->text());
    }
    Put(entry, "ColorFromSymbol", OleVariant(cbColSym->isChecked()));
    MLItem->ShowColItem = cbColOther->isChecked();
}

// The selection entries are separate view entries and either may be null. Both get the same value
// as the main entry, so selected and unselected objects do not differ in transparency from the
// layer.
void TMLItemProperties70F::ApplyTransparencyPage()
{
    const qint32 transparency = tbTransparency->value();
    PutInt(Entry(), "Transparency", transparency);
    if (MLItem->SelectEntry)
        PutInt(MLItem->SelectEntry, "Transparency", transparency);
    if (MLItem->UnSelectEntry)
        PutInt(MLItem->UnSelectEntry, "Transparency", transparency);
}

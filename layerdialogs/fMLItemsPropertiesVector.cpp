// The colour, symbol and text-style pages of the dialog over several layers: where the colour, the symbol and the
// text style of the layers come from, merged over the layers and written back only where the user chose a source.
#include "layerdialogs/fMLItemsProperties.h"

#include "colour/uColorTransfers.h"
#include "datatree/uDataTree.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uMLIPTools.h"
#include "layerdialogs/uMLIPWidgets.h"
#include "legend/uMapLegend.h"
#include "outside/uMRFormixIntf.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

using namespace mlip;

namespace {

// A tool bar of four transfer buttons (New, Wizard, Edit, a separator, Preview).
QWidget *NewTransferBar(QWidget *Page, const char *Name, int X, int Y, QToolButton *&New, QToolButton *&Wizard,
                        QToolButton *&Edit, QToolButton *&Preview, const char *NewName, const char *WizardName,
                        const char *EditName, const char *PreviewName)
{
    auto *bar = new QWidget(Page);
    bar->setObjectName(QLatin1String(Name));
    bar->setGeometry(X, Y, 100, 22);
    // The buttons come back through the reference parameters, so the caller's members hold them
    // afterwards. They step by 23 pixels, except that the last one stands 29 after the third (46
    // to 75), which leaves 6 pixels extra for the separator.
    New = NewToolButton(bar, NewName, 0, 0);
    Wizard = NewToolButton(bar, WizardName, 23, 0);
    Edit = NewToolButton(bar, EditName, 46, 0);
    Preview = NewToolButton(bar, PreviewName, 75, 0);
    return bar;
}

QLineEdit *NewVectorEdit(QWidget *Parent, const char *Name, const QRect &Rect)
{
    auto *e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setGeometry(Rect);
    return e;
}

// Compares without regard to case. Reserved column names and expression texts both go through it,
// so a layer that stores "_color" still counts as "_COLOR".
bool SameText(const QString &A, const QString &B)
{
    return QString::compare(A, B, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TMLPrp_Vector::CreateColorPage()
{
    // The five radio buttons stand for the source of the colour: 1 keeps what each layer has, 2
    // takes the data's own colour, 3 a fixed colour, 4 an expression, 5 a column. BuildColorPage,
    // ShownColorSource and ApplyColorPage all rely on this numbering.
    tsColor = AddPage("tsColor", hcMLIPItemsColor);
    AddSection(tsColor, laColor, imColor, bColor, "laColor", "imColor", "bColor", 4);
    rbColor1 = NewRadio(tsColor, "rbColor1", 24, 28);
    rbColor2 = NewRadio(tsColor, "rbColor2", 190, 28);
    rbColor3 = NewRadio(tsColor, "rbColor3", 24, 48);
    rbColor4 = NewRadio(tsColor, "rbColor4", 190, 48);
    rbColor5 = NewRadio(tsColor, "rbColor5", 24, 68);
    // Off until BuildColorPage has found that the data of all chosen layers have colours of their
    // own.
    rbColor2->setEnabled(false);
    laColorTrf = NewLabel(tsColor, "laColorTrf", "Colour transfer", 24, 96);
    cbColorTrf = NewCombo(tsColor, "cbColorTrf", 16, QRect(24, 112, 232, 22));
    tbColor = NewTransferBar(tsColor, "tbColor", 260, 112, tbColTrfNew, tbColTrfWiz, tbColTrfEdit, tbColTrfPrev,
                             "tbColTrfNew", "tbColTrfWiz", "tbColTrfEdit", "tbColTrfPrev");
    // The order in which the pages are added is their index: pgNone 0, pgCol 1, pgQuery 2, pgDB 3.
    // ShowColorMode selects by these numbers, so a page inserted between them has to be matched
    // there.
    nbCol = NewNotebook(tsColor, "nbCol", QRect(16, 142, 350, 56));
    NewNotebookPage(nbCol, "pgNone");
    QWidget *pgCol = NewNotebookPage(nbCol, "pgCol");
    laColorVal = NewLabel(pgCol, "laColorVal", "Colour", 8, 6);
    btColorVal = NewColorButton(pgCol, "btColorVal", 144, 2);
    QWidget *pgQuery = NewNotebookPage(nbCol, "pgQuery");
    laColEx = NewLabel(pgQuery, "laColEx", "Expression", 8, 6);
    eColEx = NewVectorEdit(pgQuery, "eColEx", QRect(8, 22, 310, 21));
    btColEx = new QPushButton(QStringLiteral("..."), pgQuery);
    btColEx->setObjectName(QStringLiteral("btColEx"));
    btColEx->setGeometry(320, 22, 23, 21);
    QWidget *pgDB = NewNotebookPage(nbCol, "pgDB");
    laColDb = NewLabel(pgDB, "laColDb", "Column", 8, 6);
    eColDB = NewVectorEdit(pgDB, "eColDB", QRect(144, 2, 199, 21));
    cbColSym = NewCheck(tsColor, "cbColSym", 24, 206);
    // clicked comes only from the user, not from setChecked. BuildColorPage therefore calls
    // ShowColorMode itself after it has checked a button.
    for (QRadioButton *r : {rbColor1, rbColor2, rbColor3, rbColor4, rbColor5})
        connect(r, &QRadioButton::clicked, this, [this] { ShowColorMode(); });
}

void TMLPrp_Vector::CreateSymbolPage()
{
    // Same numbering as on the colour page: 1 keeps the layers' symbols, 2 takes the data's own, 3
    // a fixed symbol, 4 an expression, 5 a column. The notebook pages again follow the order none,
    // constant, expression, column, which ShowSymbolMode uses as indexes.
    tsSymbol = AddPage("tsSymbol", hcMLIPItemsSymbol);
    AddSection(tsSymbol, laSymbol, imSymbol, bSymbol, "laSymbol", "imSymbol", "bSymbol", 4);
    rbSymbol1 = NewRadio(tsSymbol, "rbSymbol1", 24, 28);
    rbSymbol2 = NewRadio(tsSymbol, "rbSymbol2", 190, 28);
    rbSymbol3 = NewRadio(tsSymbol, "rbSymbol3", 24, 48);
    rbSymbol4 = NewRadio(tsSymbol, "rbSymbol4", 190, 48);
    rbSymbol5 = NewRadio(tsSymbol, "rbSymbol5", 24, 68);
    rbSymbol2->setEnabled(false);
    laSymTrf = NewLabel(tsSymbol, "laSymTrf", "Symbol transfer", 24, 96);
    cbSymTrf = NewCombo(tsSymbol, "cbSymTrf", 16, QRect(24, 112, 232, 22));
    tbSym = NewTransferBar(tsSymbol, "tbSym", 260, 112, tbSymTrfNew, tbSymTrfWiz, tbSymTrfEdit, tbSymTrfPrev,
                           "tbSymTrfNew", "tbSymTrfWiz", "tbSymTrfEdit", "tbSymTrfPrev");
    nbSym = NewNotebook(tsSymbol, "nbSym", QRect(16, 142, 350, 80));
    NewNotebookPage(nbSym, "pgNone");
    QWidget *pgSym = NewNotebookPage(nbSym, "pgSym");
    laSym = NewLabel(pgSym, "laSym", "Symbol", 8, 6);
    cbSym = NewCombo(pgSym, "cbSym", 40, QRect(8, 22, 183, 46));
    TBXItem5 = NewToolButton(pgSym, "TBXItem5", 194, 34);
    laSymNum = NewLabel(pgSym, "laSymNum", "Number", 228, 6);
    seSymNum = new QSpinBox(pgSym);
    seSymNum->setObjectName(QStringLiteral("seSymNum"));
    // The range stays at 0 to 0 until ShowSymbolMode takes the real limits from the symbols of the
    // chosen transfer.
    seSymNum->setRange(0, 0);
    seSymNum->setGeometry(228, 34, 101, 21);
    QWidget *pgExp = NewNotebookPage(nbSym, "pgExp");
    laSymEx = NewLabel(pgExp, "laSymEx", "Expression", 8, 6);
    eSymEx = NewVectorEdit(pgExp, "eSymEx", QRect(8, 22, 310, 21));
    Button4 = new QPushButton(QStringLiteral("..."), pgExp);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(320, 22, 23, 21);
    QWidget *pgDB = NewNotebookPage(nbSym, "pgDB");
    laSymDb = NewLabel(pgDB, "laSymDb", "Column", 8, 6);
    eSymDB = NewVectorEdit(pgDB, "eSymDB", QRect(144, 2, 199, 21));
    cbTranspSym = NewCheck(tsSymbol, "cbTranspSym", 24, 230);
    for (QRadioButton *r : {rbSymbol1, rbSymbol2, rbSymbol3, rbSymbol4, rbSymbol5})
        connect(r, &QRadioButton::clicked, this, [this] {
            // The combo can stand at -1 when the layers share a transfer that the list does not
            // hold. A click on a source then picks the first transfer, and that change runs
            // cbSymTrfChange, so the symbol list is filled before ShowSymbolMode looks at it.
            if (cbSymTrf->currentIndex() < 0 && cbSymTrf->count() > 0)
                cbSymTrf->setCurrentIndex(0);
            ShowSymbolMode();
        });
    connect(cbSymTrf, &QComboBox::currentIndexChanged, this, [this] { cbSymTrfChange(); });
    connect(cbSym, &QComboBox::currentIndexChanged, this, [this] { cbSymChange(); });
    connect(seSymNum, &QSpinBox::valueChanged, this, [this] { seSymNumChange(); });
}

void TMLPrp_Vector::CreateStylePage()
{
    // Three sources here: 1 keeps the layers' styles, 2 takes the style from the data, 3 a fixed
    // style. There is no notebook; ShowStyleMode enables and disables the controls instead.
    tsStyle = AddPage("tsStyle", 0);
    AddSection(tsStyle, laStyle, imStyle, bStyle, "laStyle", "imStyle", "bStyle", 4);
    rbTStyle1 = NewRadio(tsStyle, "rbTStyle1", 24, 28);
    rbTStyle2 = NewRadio(tsStyle, "rbTStyle2", 24, 48);
    rbTStyle3 = NewRadio(tsStyle, "rbTStyle3", 24, 68);
    laStyleTrfs = NewLabel(tsStyle, "laStyleTrfs", "Style transfer", 24, 96);
    cbStyleTrfs = NewCombo(tsStyle, "cbStyleTrfs", 16, QRect(24, 112, 320, 22));
    laStyleVal = NewLabel(tsStyle, "laStyleVal", "Style", 24, 142);
    cbStyleVal = NewCombo(tsStyle, "cbStyleVal", 70, QRect(24, 158, 220, 76));
    cbStyleVal->setMaxVisibleItems(3);
    laStyleNum = NewLabel(tsStyle, "laStyleNum", "Number", 252, 142);
    seStyleNum = new QSpinBox(tsStyle);
    seStyleNum->setObjectName(QStringLiteral("seStyleNum"));
    seStyleNum->setRange(0, 0);
    seStyleNum->setGeometry(252, 158, 92, 21);
    cbTranspText = NewCheck(tsStyle, "cbTranspText", 24, 244);
    for (QRadioButton *r : {rbTStyle1, rbTStyle2, rbTStyle3})
        connect(r, &QRadioButton::clicked, this, [this] {
            // As on the symbol page, a click with no transfer chosen takes the first one, whose
            // change signal fills the style list before the mode is shown.
            if (cbStyleTrfs->currentIndex() < 0 && cbStyleTrfs->count() > 0)
                cbStyleTrfs->setCurrentIndex(0);
            ShowStyleMode();
        });
    connect(cbStyleTrfs, &QComboBox::currentIndexChanged, this, [this] { cbStyleTrfsChange(); });
    connect(cbStyleVal, &QComboBox::currentIndexChanged, this,
            [this] { StyleValueChanged(cbStyleVal, seStyleNum); });
    connect(seStyleNum, &QSpinBox::valueChanged, this, [this] { seStyleNumChange(); });
    cbStyleVal->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbSymValDrawItem(cbStyleVal, Canvas, Index, Rect, Selected);
    };
    cbStyleTrfs->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbStyleTrfsDrawItem(cbStyleTrfs, Canvas, Index, Rect, Selected);
    };
}

void TMLPrp_Vector::CreateMembers()
{
    // These tables are built from the widget members as they stand now, and the draw handlers
    // below are set directly on the combos. The pages that own the widgets must therefore be
    // created before this runs. SetVectorCaptions walks TransferMembers as well, so it has to come
    // later still.
    TransferMembers = {
        {cbColorTrf, tbColTrfNew, tbColTrfWiz, tbColTrfEdit, tbColTrfPrev, rbColor5, nullptr, rbColor4, eColEx, 0,
         false, [this] { ShowColorMode(); }, {}, eColDB},
        {cbSymTrf, tbSymTrfNew, tbSymTrfWiz, tbSymTrfEdit, tbSymTrfPrev, rbSymbol5, nullptr, rbSymbol4, eSymEx, -1,
         true, [this] { ShowSymbolMode(); },
         [this] {
             // The lists are filled before cbSymTrfChange, because that call reads the chosen
             // transfer from the combo and derives the symbol list from it.
             FillSymbolLists();
             cbSymTrfChange();
         },
         eSymDB},
    };
    ExpressionMembers = {{btColEx, eColEx}, {Button4, eSymEx}};
    SymbolPreviewMembers = {
        {cbSymValLin1, TBXItem1, true}, {cbSymValLin2, TBXItem2, true}, {cbEdgeSVal, TBXItem3, true},
        {cbAreaPS, TBXItem4, true},     {cbSym, TBXItem5, false},       {cbGSymbol, TBXItem6, true},
        {cbMS1S, TBXItem7, true},       {cbMS2S, TBXItem8, true},       {cbRasES, TBXItem9, true},
    };
    ColorButtonMembers = {
        {btColorVal, cbColorTrf}, {btSel, nullptr},     {btUnSel, nullptr}, {btColLin1Val, nullptr},
        {btColLin2Val, nullptr},  {btColLin3Val, nullptr}, {btEdgeC, nullptr}, {btAreaPC, nullptr},
        {btGColor, nullptr},      {btMS1C, nullptr},    {btMS2C, nullptr},  {btColorR, nullptr},
        {cbRasEC, nullptr},
    };
    ColorTransferCombos = {cbColorTrf};
    SymbolTransferCombos = {cbSymTrf};
    StyleTransferCombos = {cbStyleTrfs};
    ConnectMembers();
    // The selection looks' symbols draw like the other symbol lists.
    for (TOwnerDrawComboBox *combo : {cbSelSym, cbUnSelSym})
        combo->OnDrawItem = [this, combo](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            // The combo is captured by value: the loop variable is gone by the time the list is
            // painted, and each handler must draw for its own list.
            cbSymValDrawItem(combo, Canvas, Index, Rect, Selected);
        };
}

// ---------------------------------------------------------------------------------------------------------------
// Filling the lists

void TMLPrp_Vector::FillTransferLists()
{
    // Text layers have a style page where the others have a symbol page, so only one of the two
    // lists is needed. Both pages read and write the same entry properties, Transfer2, Mode2,
    // Value2 and Transparent, and must not both be applied to one layer.
    FillColorTransferCombos();
    if (Texts)
        FillStyleTransferCombos();
    else
        FillSymbolTransferCombos();
}

// ---------------------------------------------------------------------------------------------------------------
// Merging

bool TMLPrp_Vector::LayerExpressionText(const OleVariant &Value, QString &Text) const
{
    // Text is cleared first, so a caller never sees the text of an earlier layer when the value is
    // no expression handler. A result of true can still come with an empty text, which the callers
    // treat as no expression to show.
    Text.clear();
    if (!Value.IsInterface() || !Value.AsUnknown() || !Value.AsUnknown().query<IFormixHandler>())
        return false;
    Text = EntryExpressionText(Value);
    return true;
}

// Reads the mode and the value of each layer and merges them. Modes are merged directly.
// Expression values are objects, and two layers can hold different objects with the same
// expression, so these are compared by text. For texts "A+B" and "a+b" Expression stays "A+B" and
// Value keeps the first layer's object; a third expression layer with "C" clears Expression and
// fails Value.
void TMLPrp_Vector::MergeSource(const char *ModeName, const char *ValueName, TMergedValue &Mode,
                                TMergedValue &Value, QString &Expression) const
{
    bool first = true;
    for (TMapLegendItem_ *layer : Layers) {
        try {
            const OleVariant mode = Get(layer->MainEntry, ModeName);
            Mode.Add(mode);
            const OleVariant value = Get(layer->MainEntry, ValueName);
            // A mode that is no 32-bit integer becomes -1 here, so that the value is not taken for
            // an expression.
            const qint32 m = IsInt32(mode) ? mode.AsInteger() : -1;
            QString text;
            const bool handler = (m == smExpression || m == smExpressionTransfer) && LayerExpressionText(value, text);
            if (first) {
                first = false;
                // Only the first layer can start a comparison by text. If it holds no expression,
                // Expression stays empty and the values of all later layers go through Value.Add
                // below.
                Expression = handler ? text : QString();
                Value.Add(value);
                continue;
            }
            if (!Expression.isEmpty()) {
                // Expressions compare by their texts; a layer of another mode leaves them (the modes differ).
                if ((m == smExpression || m == smExpressionTransfer) && (!handler || !SameText(text, Expression))) {
                    Expression.clear();
                    Value.Fail();
                }
                continue;
            }
            Value.Add(value);
        } catch (const std::exception &e) {
            // A value that cannot be read keeps the layers' values.
            qDebug("TMLPrp_Vector.MergeSource - error: %s", qPrintable(ExceptionMessage(e)));
            // Also set when the first layer fails. Otherwise the next layer would count as the
            // first and put its own expression into the result, although one layer could not be
            // read.
            first = false;
            Mode.Fail();
            Value.Fail();
            Expression.clear();
        }
    }
}

// Returns null when the merged value is not an interface. The build methods pass that on to
// ShowCommonTransfer as "no shared transfer", which is a different case from a shared transfer
// that is missing from the list.
ComPtr<IUnknown> TMLPrp_Vector::MergeTransfer(const char *Name) const
{
    const OleVariant merged = Merge(Name);
    return merged.IsInterface() ? merged.AsUnknown() : ComPtr<IUnknown>();
}

namespace {

// Merges a boolean property of the main entries: 1, 0, or -1 when the layers differ (or a read failed).
qint32 MergeFlag(const QList<TMapLegendItem_ *> &Layers, const char *Name)
{
    // A failed read is added as -1 rather than skipped, so the remaining layers cannot make up a
    // clear yes or no by themselves. With one layer true and one unreadable the result is -1, not
    // 1.
    TMergedInt merged;
    for (TMapLegendItem_ *layer : Layers) {
        try {
            merged.Add(GetBool(layer->MainEntry, Name) ? 1 : 0);
        } catch (const std::exception &e) {
            qDebug("TMLPrp_Vector.MergeFlag %s - error: %s", Name, qPrintable(ExceptionMessage(e)));
            merged.Add(-1);
        }
    }
    return merged.Value();
}

// The layers' data all have their own colour and symbol columns.
bool DataColorsForAll(const QList<TMapLegendItem_ *> &Layers)
{
    // One layer without a data item, or with data that lack these columns, is enough for false. An
    // empty list gives false too, so the choice is not offered when there is nothing to apply it
    // to.
    for (TMapLegendItem_ *layer : Layers) {
        TDataItem_ *item = static_cast<TDataItem_ *>(layer->GetDataTreeItem());
        if (!item || !item->SupportsDataColorSymbol())
            return false;
    }
    return !Layers.isEmpty();
}

} // namespace

// Selects the transfer to show and returns true only if the layers' common transfer is in the
// list. Index 2 selects entry 2 and gives true. Index -1 with Shared false shows entry 0 of a
// filled list, with Shared true it shows none; both give false, and the callers then leave the
// source at "keep", except where the text style comes from the data.
bool TMLPrp_Vector::ShowCommonTransfer(QComboBox *Combo, int Index, bool Shared)
{
    // With the signals blocked the change handlers do not run. BuildSymbolPage and BuildStylePage
    // therefore call cbSymTrfChange and cbStyleTrfsChange themselves afterwards.
    const QSignalBlocker block(Combo);
    if (Index >= 0) {
        Combo->setCurrentIndex(Index);
        return true;
    }
    // No common transfer: the first one is shown and the layers keep theirs. A common transfer missing from the
    // lists (or an empty list) leaves none chosen, so that none is written.
    Combo->setCurrentIndex(Shared || Combo->count() == 0 ? -1 : 0);
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Colour page

void TMLPrp_Vector::BuildColorPage()
{
    // Works from the merged values to one radio button. The starting choice is rbColor1, and
    // another is taken only if the mode is common, the value is present and its type fits the
    // mode. Whatever is mixed or unexpected stays at "keep", so applying the page does not
    // overwrite a source it could not show.
    const ComPtr<IUnknown> transfer = MergeTransfer("Transfer1");
    TMergedValue mode, value;
    QString expression;
    MergeSource("Mode1", "Value1", mode, value, expression);
    const bool native = DataColorsForAll(Layers);
    rbColor2->setEnabled(native);
    ClearRadios({rbColor1, rbColor2, rbColor3, rbColor4, rbColor5});
    eColEx->clear();
    eColDB->clear();
    QRadioButton *chosen = rbColor1;
    const OleVariant v = value.Value();
    if (mode.IsInt() && !v.IsEmpty()) {
        switch (mode.Int()) {
        case smConstant:
            if (IsInt32(v)) {
                chosen = rbColor3;
                btColorVal->SetColor(TColor(v.AsInteger()));
            }
            break;
        case smColumn:
            // The reserved column name stands for the data's own colour. Any other name is an
            // ordinary column and goes to the edit field.
            if (v.IsString() && SameText(v.AsString(), QStringLiteral("_COLOR"))) {
                chosen = rbColor2;
            } else if (v.IsString()) {
                chosen = rbColor5;
                eColDB->setText(v.AsString());
            }
            break;
        // Both expression modes share one button, as both column modes do. The difference is not
        // visible on the page, so the exact mode is stored in PresetColorSource below.
        case smExpression:
        case smExpressionTransfer:
            if (!expression.isEmpty()) {
                chosen = rbColor4;
                eColEx->setText(expression);
            }
            break;
        case smColumnTransfer:
            if (v.IsString()) {
                chosen = rbColor5;
                eColDB->setText(v.AsString());
            }
            break;
        default:
            break;
        }
    }
    SetTriState(cbColSym, MergeFlag(Layers, "ColorFromSymbol"));
    // Comes after the switch because it can overrule it: without a common transfer in the list the
    // page falls back to "keep", even if all layers have the same mode and value.
    if (!ShowCommonTransfer(cbColorTrf,
                            transfer && Application ? Application->ColorTransfers()->IndexOfTransfer(transfer) : -1,
                            bool(transfer)))
        chosen = rbColor1;
    chosen->setChecked(true);
    ShowColorMode();
    // Taken only after the radio button, the transfer and the texts are set, since it records what
    // the page shows before the user touches it. The Mode is the merged one, or -1 if the layers
    // differ. ApplyColorPage hands this record to KeptSourceMode together with the state shown at
    // that time.
    PresetColorSource = ShownColorSource();
    PresetColorSource.Mode = mode.IsInt() ? mode.Int() : -1;
}

TMLIPForm::TShownSource TMLPrp_Vector::ShownColorSource() const
{
    // Collects what identifies the source: the checked button, the transfer index and the text of
    // the column or expression. For the other buttons the text stays empty, so leftovers in a
    // hidden field do not count as a change.
    TShownSource s;
    for (const QRadioButton *r : {rbColor1, rbColor2, rbColor3, rbColor4, rbColor5})
        if (r->isChecked())
            s.Radio = r;
    s.Transfer = cbColorTrf->currentIndex();
    s.Text = rbColor5->isChecked() ? eColDB->text() : rbColor4->isChecked() ? eColEx->text() : QString();
    return s;
}

TMLIPForm::TShownSource TMLPrp_Vector::ShownSymbolSource() const
{
    TShownSource s;
    for (const QRadioButton *r : {rbSymbol1, rbSymbol2, rbSymbol3, rbSymbol4, rbSymbol5})
        if (r->isChecked())
            s.Radio = r;
    s.Transfer = cbSymTrf->currentIndex();
    s.Text = rbSymbol5->isChecked() ? eSymDB->text() : rbSymbol4->isChecked() ? eSymEx->text() : QString();
    return s;
}

void TMLPrp_Vector::ShowColorMode()
{
    // The indexes follow the order of the pages in CreateColorPage. Sources 1 and 2 need no input
    // and show the empty page 0.
    nbCol->setCurrentIndex(rbColor3->isChecked() ? 1 : rbColor4->isChecked() ? 2 : rbColor5->isChecked() ? 3 : 0);
}

void TMLPrp_Vector::ApplyColorPage(TMapLegendItem_ *Layer)
{
    // Writes the page to one layer. With rbColor1 checked, the mode, value and transfer are left
    // alone, and only the check box can still change something.
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    TColorTransferItem *transfer = ChosenColorTransfer(cbColorTrf);
    // Decides between the direct and the transfer form of a mode. If no transfer is chosen in the
    // combo, the layer's own Transfer1 is asked, so the answer can differ from layer to layer. A
    // protected or standard transfer gives smColumn or smExpression, others smColumnTransfer or
    // smExpressionTransfer.
    const auto isProtected = [&] {
        return transfer ? transfer->Protected : IsStdColorTransfer(Get(entry, "Transfer1").AsUnknown());
    };
    if (rbColor2->isChecked()) {
        PutInt(entry, "Mode1", smColumn);
        Put(entry, "Value1", OleVariant(QStringLiteral("_COLOR")));
        Put(entry, "ColorFromSymbol", OleVariant(true));
    } else if (rbColor3->isChecked()) {
        PutInt(entry, "Mode1", smConstant);
        PutInt(entry, "Value1", qint32(btColorVal->Color()));
        Put(entry, "ColorFromSymbol", OleVariant(false));
    } else if (rbColor5->isChecked()) {
        PutInt(entry, "Mode1",
               KeptSourceMode(PresetColorSource, ShownColorSource(), isProtected() ? smColumn : smColumnTransfer));
        Put(entry, "Value1", OleVariant(eColDB->text()));
    } else if (rbColor4->isChecked()) {
        PutInt(entry, "Mode1", KeptSourceMode(PresetColorSource, ShownColorSource(),
                                              isProtected() ? smExpression : smExpressionTransfer));
        ApplyExpressionValue(Layer, entry, "Value1", eColEx->text());
    }
    if (!rbColor1->isChecked() && transfer && transfer->Transfer)
        Put(entry, "Transfer1", OleVariant::FromUnknown(ComPtr<IUnknown>(transfer->Transfer)));
    // Written last, so a definite check box decides over the ColorFromSymbol value that the
    // branches above have put. The partly checked state stands for differing layers and writes
    // nothing.
    if (cbColSym->checkState() != Qt::PartiallyChecked)
        Put(entry, "ColorFromSymbol", OleVariant(cbColSym->isChecked()));
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol page

void TMLPrp_Vector::BuildSymbolPage()
{
    // The order matters here: the transfer is selected first, cbSymTrfChange then fills cbSym from
    // it, and only after that can SymbolPosition find the layers' symbol in the list. On the
    // colour page the transfer can wait until the end, as no value list depends on it.
    const ComPtr<IUnknown> transfer = MergeTransfer("Transfer2");
    const bool common = ShowCommonTransfer(
        cbSymTrf, transfer && Application ? Application->SymbolTransfers()->IndexOfTransfer(transfer) : -1,
        bool(transfer));
    ClearRadios({rbSymbol1, rbSymbol2, rbSymbol3, rbSymbol4, rbSymbol5});
    cbSymTrfChange();
    TMergedValue mode, value;
    QString expression;
    MergeSource("Mode2", "Value2", mode, value, expression);
    rbSymbol2->setEnabled(DataColorsForAll(Layers));
    eSymEx->clear();
    eSymDB->clear();
    QRadioButton *chosen = rbSymbol1;
    const OleVariant v = value.Value();
    // Unlike on the colour page, the common transfer is required from the start, because a symbol
    // value is looked up in the list of that transfer.
    if (common && mode.IsInt() && !v.IsEmpty()) {
        switch (mode.Int()) {
        case smConstant:
            if (IsInt32(v)) {
                chosen = rbSymbol3;
                const int position = SymbolPosition(cbSym, v);
                if (position >= 0)
                    cbSym->setCurrentIndex(position);
            }
            break;
        case smColumn:
            if (v.IsString() && SameText(v.AsString(), QStringLiteral("_SYMBOL"))) {
                chosen = rbSymbol2;
            } else if (v.IsString()) {
                chosen = rbSymbol5;
                eSymDB->setText(v.AsString());
            }
            break;
        case smExpression:
        case smExpressionTransfer:
            if (!expression.isEmpty()) {
                chosen = rbSymbol4;
                eSymEx->setText(expression);
            }
            break;
        case smColumnTransfer:
            if (v.IsString()) {
                chosen = rbSymbol5;
                eSymDB->setText(v.AsString());
            }
            break;
        default:
            break;
        }
    }
    SetTriState(cbTranspSym, MergeFlag(Layers, "Transparent"));
    chosen->setChecked(true);
    ShowSymbolMode();
    // Recorded last, for the same reason as the colour source: it must match what the user sees
    // when the page opens.
    PresetSymbolSource = ShownSymbolSource();
    PresetSymbolSource.Mode = mode.IsInt() ? mode.Int() : -1;
}

void TMLPrp_Vector::ShowSymbolMode()
{
    nbSym->setCurrentIndex(rbSymbol3->isChecked()   ? 1
                           : rbSymbol4->isChecked() ? 2
                           : rbSymbol5->isChecked() ? 3
                                                    : 0);
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbSymTrf);
    // The number field is usable only for a fixed symbol from a standard transfer with a filled
    // list. In all other cases it is shown disabled and its range is left as it was.
    const bool numbered = transfer && transfer->Standard && rbSymbol3->isChecked() && cbSym->count() > 0;
    laSymNum->setEnabled(numbered);
    SetEditLook(seSymNum, numbered);
    TSymbolTransferDraw *draw = SymbolComboDraw(cbSym);
    if (numbered && draw) {
        // setRange can move the value into the new limits and setValue changes it, and either
        // would send valueChanged and so call seSymNumChange. The blocker keeps this update from
        // reaching back into the symbol list.
        const QSignalBlocker block(seSymNum);
        // The limits are the values of the first and the last item, so the list is taken to be in
        // ascending order. With items 3, 7 and 20 the range is 3 to 20, and with the second one
        // selected the field shows 7.
        seSymNum->setRange(IntValue(draw->GetItemValue(0)), IntValue(draw->GetItemValue(draw->GetCount() - 1)));
        if (cbSym->currentIndex() >= 0)
            seSymNum->setValue(IntValue(draw->GetItemValue(cbSym->currentIndex())));
    }
}

void TMLPrp_Vector::cbSymTrfChange()
{
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbSymTrf);
    // Without a transfer the draw object is null as well. The state of rbSymbol3 is passed along,
    // and BuildSymbolPage has cleared the radio buttons before it calls this, so during a build it
    // is false.
    FillSymbolChoice(transfer, transfer ? transfer->GetDraw(GeometryKind) : nullptr, tbSymTrfEdit, laSymNum, seSymNum,
                     cbSym, rbSymbol3->isChecked(), false);
    // Kind 3 is the areas. Their edge symbols and fill symbols come from the same transfer, from
    // its lines and its points, so these two lists have to follow each change of the transfer.
    if (GeometryKind == 3) {
        SetSymbolComboDraw(cbEdgeSVal, transfer ? transfer->LinesDraw.get() : nullptr);
        SetSymbolComboDraw(cbAreaPS, transfer ? transfer->PointsDraw.get() : nullptr);
    }
    // Must follow the filling, since it reads the count, the selection and the draw object of
    // cbSym.
    ShowSymbolMode();
}

void TMLPrp_Vector::cbSymChange()
{
    SymbolValuesChanged(cbSym, seSymNum);
}

void TMLPrp_Vector::seSymNumChange()
{
    SymbolNumberChanged(cbSym, seSymNum);
}

// Checks before anything is written and stops at the first refusal, naming the page and the
// control concerned. The first test applies for every source, including "keep": a chosen transfer
// must have symbols for this kind of geometry. With no transfer chosen, the tests on the transfer
// are passed over.
bool TMLPrp_Vector::ValidateSymbolPage()
{
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbSymTrf);
    TSymbolTransferDraw *draw = transfer ? transfer->GetDraw(GeometryKind) : nullptr;
    if (transfer && (!draw || draw->GetCount() == 0)) {
        const char *key = GeometryKind == 1 ? "msNoPointsInTransfer"
                          : GeometryKind == 2 ? "msNoLinesInTransfer"
                                              : "msNoAreasInTransfer";
        return Refuse(Text(QLatin1String(key)), tsSymbol, cbSymTrf);
    }
    if (rbSymbol3->isChecked() && cbSym->currentIndex() < 0)
        return Refuse(Text(QStringLiteral("msMLIPNotSelectedSymbol")), tsSymbol, cbSym);
    // Symbols taken from the data are accepted only together with a standard transfer.
    if (rbSymbol2->isChecked() && transfer && !transfer->Standard)
        return Refuse(Text(QStringLiteral("msMLIPNotStandardSymTrf")), tsSymbol, cbSymTrf);
    // A column source needs a column name: an empty one would draw nothing.
    if (rbColor5->isChecked() && eColDB->text().trimmed().isEmpty())
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsColor, eColDB);
    if (rbSymbol5->isChecked() && eSymDB->text().trimmed().isEmpty())
        return Refuse(Text(QStringLiteral("msMLIPNoColumnSelected")), tsSymbol, eSymDB);
    return true;
}

void TMLPrp_Vector::ApplySymbolPage(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbSymTrf);
    // Like isProtected on the colour page: the transfer in the combo decides, and without one the
    // layer's own Transfer2 does, layer by layer.
    const auto isStandard = [&] {
        return transfer ? transfer->Standard : IsStdSymbolTransfer(Get(entry, "Transfer2").AsUnknown());
    };
    if (rbSymbol2->isChecked()) {
        PutInt(entry, "Mode2", smColumn);
        Put(entry, "Value2", OleVariant(QStringLiteral("_SYMBOL")));
    } else if (rbSymbol3->isChecked()) {
        PutInt(entry, "Mode2", smConstant);
        // ValidateSymbolPage refuses a fixed symbol without a choice. If there is none here, the
        // mode is written and Value2 keeps its content.
        if (cbSym->currentIndex() >= 0)
            Put(entry, "Value2", SymbolComboValue(cbSym));
    } else if (rbSymbol5->isChecked()) {
        PutInt(entry, "Mode2",
               KeptSourceMode(PresetSymbolSource, ShownSymbolSource(), isStandard() ? smColumn : smColumnTransfer));
        Put(entry, "Value2", OleVariant(eSymDB->text()));
    } else if (rbSymbol4->isChecked()) {
        // As on the page of one layer: a standard transfer takes the expression's results directly.
        PutInt(entry, "Mode2", KeptSourceMode(PresetSymbolSource, ShownSymbolSource(),
                                              isStandard() ? smExpression : smExpressionTransfer));
        ApplyExpressionValue(Layer, entry, "Value2", eSymEx->text());
    }
    // The transfer goes along only with a chosen source. With "keep" the combo may show merely the
    // first entry of the list, which is not what the layers use.
    if (!rbSymbol1->isChecked() && transfer && transfer->Transfer)
        Put(entry, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(transfer->Transfer)));
    if (cbTranspSym->checkState() != Qt::PartiallyChecked)
        Put(entry, "Transparent", OleVariant(cbTranspSym->isChecked()));
}

// ---------------------------------------------------------------------------------------------------------------
// Text-style page

void TMLPrp_Vector::BuildStylePage()
{
    // The style transfer is read from Transfer2, where other layers keep their symbol transfer. As
    // on the symbol page, the transfer comes first and cbStyleTrfsChange fills the style list
    // before a style is looked up in it.
    const ComPtr<IUnknown> transfer = MergeTransfer("Transfer2");
    const bool common = ShowCommonTransfer(
        cbStyleTrfs, transfer && Application ? Application->StyleTransfers()->IndexOfTransfer(transfer) : -1,
        bool(transfer));
    ClearRadios({rbTStyle1, rbTStyle2, rbTStyle3});
    cbStyleTrfsChange();
    TMergedValue mode, value;
    QString expression;
    MergeSource("Mode2", "Value2", mode, value, expression);
    // Value6 tells whether the style comes from the data. 1 selects rbTStyle2 whatever the mode
    // and the transfer are, 0 lets mode and value decide, and -1, for differing or unreadable
    // layers, leaves the page at "keep".
    const qint32 fromData = MergeFlag(Layers, "Value6");
    QRadioButton *chosen = rbTStyle1;
    const OleVariant v = value.Value();
    if (fromData == 1) {
        chosen = rbTStyle2;
    } else if (common && fromData == 0 && mode.IsInt() && !v.IsEmpty()) {
        if (mode.Int() == smConstant && IsInt32(v)) {
            chosen = rbTStyle3;
            const int position = SymbolPosition(cbStyleVal, v);
            if (position >= 0)
                cbStyleVal->setCurrentIndex(position);
        } else if (mode.Int() == smColumn && v.IsString() && SameText(v.AsString(), QStringLiteral("_TXTSTYLE"))) {
            chosen = rbTStyle2;
        }
    }
    if (!common && chosen != rbTStyle2)
        chosen = rbTStyle1;
    SetTriState(cbTranspText, MergeFlag(Layers, "Transparent"));
    chosen->setChecked(true);
    ShowStyleMode();
}

void TMLPrp_Vector::ShowStyleMode()
{
    // The transfer can be chosen for both writing sources, the style itself only for a fixed one.
    // The number additionally needs a standard transfer.
    const bool transfers = rbTStyle2->isChecked() || rbTStyle3->isChecked();
    laStyleTrfs->setEnabled(transfers);
    cbStyleTrfs->setEnabled(transfers);
    laStyleVal->setEnabled(rbTStyle3->isChecked());
    cbStyleVal->setEnabled(rbTStyle3->isChecked());
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbStyleTrfs);
    const bool numbered = transfer && transfer->Standard && rbTStyle3->isChecked();
    laStyleNum->setEnabled(numbered);
    SetEditLook(seStyleNum, numbered);
    TSymbolTransferDraw *draw = SymbolComboDraw(cbStyleVal);
    // The draw object's own count is tested, since the limits below read item 0 and item
    // GetCount() - 1, which an empty list does not have.
    if (numbered && draw && draw->GetCount() > 0) {
        const QSignalBlocker block(seStyleNum);
        seStyleNum->setRange(IntValue(draw->GetItemValue(0)), IntValue(draw->GetItemValue(draw->GetCount() - 1)));
        if (cbStyleVal->currentIndex() >= 0)
            seStyleNum->setValue(IntValue(draw->GetItemValue(cbStyleVal->currentIndex())));
    }
}

void TMLPrp_Vector::cbStyleTrfsChange()
{
    FillStyleChoice(cbStyleTrfs, true, laStyleNum, seStyleNum, cbStyleVal);
    ShowStyleMode();
}

void TMLPrp_Vector::seStyleNumChange()
{
    // Moving the list would otherwise run StyleValueChanged, which works on this same number field
    // while the user is typing in it. A position of -1 leaves the list without a choice, and
    // ApplyStylePage then writes no Value2.
    const QSignalBlocker block(cbStyleVal);
    cbStyleVal->setCurrentIndex(SymbolPosition(cbStyleVal, OleVariant(qint32(seStyleNum->value()))));
}

void TMLPrp_Vector::ApplyStylePage(TMapLegendItem_ *Layer)
{
    const ComPtr<IViewEntry> entry = Layer->MainEntry;
    if (rbTStyle2->isChecked()) {
        TDataItem_ *item = static_cast<TDataItem_ *>(Layer->GetDataTreeItem());
        // Mirel blocks name their style column in Value2, other data get the constant 0. Value6 is
        // set to true in both cases, and since BuildStylePage looks at Value6 first, both come
        // back as rbTStyle2.
        if (item && item->IsMirelBlock()) {
            PutInt(entry, "Mode2", smColumn);
            Put(entry, "Value2", OleVariant(QStringLiteral("_TXTSTYLE")));
        } else {
            PutInt(entry, "Mode2", smConstant);
            PutInt(entry, "Value2", 0);
        }
        Put(entry, "Value6", OleVariant(true));
    } else if (rbTStyle3->isChecked()) {
        PutInt(entry, "Mode2", smConstant);
        // A style list without a choice writes no style.
        if (cbStyleVal->currentIndex() >= 0)
            Put(entry, "Value2", SymbolComboValue(cbStyleVal));
        // Has to be reset with a fixed style: a Value6 left at true would make BuildStylePage show
        // the style as coming from the data again.
        Put(entry, "Value6", OleVariant(false));
    }
    TSymbolTransfersItem *transfer = ChosenSymbolTransfer(cbStyleTrfs);
    if (!rbTStyle1->isChecked() && transfer && transfer->Transfer)
        Put(entry, "Transfer2", OleVariant::FromUnknown(ComPtr<IUnknown>(transfer->Transfer)));
    if (cbTranspText->checkState() != Qt::PartiallyChecked)
        Put(entry, "Transparent", OleVariant(cbTranspText->isChecked()));
}

// ---------------------------------------------------------------------------------------------------------------
// Captions

void TMLPrp_Vector::SetVectorCaptions()
{
    const auto set = [this](QWidget *W, const QString &Key) { SetCaption(W, Key); };
    set(laColor, QStringLiteral("caMLIPDisplayVectorColor"));
    for (QRadioButton *r : {rbColor1, rbSymbol1, rbTStyle1})
        set(r, QStringLiteral("caMLIPPreviousSet"));
    for (QRadioButton *r : {rbColor2, rbSymbol2, rbTStyle2})
        set(r, QStringLiteral("caMLIPSetByMirel"));
    // The leading ampersand makes the first letter of the caption its keyboard shortcut, which is
    // why these texts do not go through the set helper. The three buttons are on different pages,
    // so they can share the letter.
    for (QRadioButton *r : {rbColor3, rbSymbol3, rbTStyle3})
        r->setText(QLatin1Char('&') + Text(QStringLiteral("caMLIPDisplayColSymType0")));
    set(rbColor4, QStringLiteral("caMLIPDisplayColSymType8"));
    set(rbSymbol4, QStringLiteral("caMLIPDisplayColSymType8"));
    set(rbColor5, QStringLiteral("caMLIPDisplayColSymType2"));
    set(rbSymbol5, QStringLiteral("caMLIPDisplayColSymType2"));
    set(laColEx, QStringLiteral("caExsListExpression"));
    set(laSymEx, QStringLiteral("caExsListExpression"));
    set(laColDb, QStringLiteral("caMLIPDisplayVectorAttrib"));
    set(laSymDb, QStringLiteral("caMLIPDisplayVectorAttrib"));
    set(laColorTrf, QStringLiteral("caMLIPDisplayVectorColorTransfer"));
    set(laColorVal, QStringLiteral("caMLIPDisplayVectorColorSet"));
    set(cbColSym, Texts ? QStringLiteral("caMLIPUseColorFromStyleLib") : QStringLiteral("caMLIPUseColorFromSymLib"));
    // Needs the table that CreateMembers fills; with an empty table the transfer buttons would get
    // no tool tips from here.
    for (const TTransferMember &m : std::as_const(TransferMembers)) {
        m.New->setToolTip(Text(QStringLiteral("shMLIPNewTransfer")));
        m.Wizard->setToolTip(Text(QStringLiteral("shMLIPNewTransferW")));
        m.Edit->setToolTip(Text(QStringLiteral("shMLIPEditTransfer")));
        m.Preview->setToolTip(Text(QStringLiteral("shMLIPPreviewTransfer")));
    }
    set(laSymbol, QStringLiteral("caMLIPDisplayVectorSymbol"));
    set(laSymTrf, QStringLiteral("caMLIPDisplayVectorSymbolTransfer"));
    set(laSym, QStringLiteral("caMLIPDisplayVectorSymbolValue"));
    set(laSymNum, QStringLiteral("caNSTISymbolID"));
    set(cbTranspSym, QStringLiteral("caMLIPTransparentSymbol"));
    set(cbTranspText, QStringLiteral("caMLIPTransparentSymbol"));
    set(laStyle, QStringLiteral("caMLIPDisplayTextStyle"));
    set(laStyleTrfs, QStringLiteral("caMLIStyleTransfer"));
    set(laStyleVal, QStringLiteral("caMLIStyleValue"));
    set(laStyleNum, QStringLiteral("caMLIStyleNumber"));
    SetLooksCaptions();
}

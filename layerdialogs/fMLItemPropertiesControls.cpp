// The members of the control families on the pages of one layer (the families themselves are shared with the
// dialog of several layers), the filling of the combos and the column combos.
#include "layerdialogs/fMLItemProperties70.h"

#include "foundation/uDrawText.h"
#include "foundation/uMessagesList.h"
#include "layerdialogs/uLayerDialogsHost.h"
#include "layerdialogs/uLayerPageServices.h"
#include "layerdialogs/uMLIPTools.h"
#include "legend/uMapLegend.h"
#include "outside/uMRAdo.h"
#include "project/fExpressList.h"
#include "project/uExpressionList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolLibs.h"
#include "transfers/uSymbolTransfers.h"

#include <QApplication>
#include <QDockWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

using namespace mlip;

namespace {

// Column value types the column combos list.
constexpr qint32 ctInteger = 3, ctFloat = 5, ctText = 8, ctBoolean = 11;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The member tables

void TMLItemProperties70F::CreateMembers()
{
    // The rows copy the widget pointers as they stand now, so the pages and the controls of the
    // area looks must exist before this method runs. A row ties a transfer combo to its tool
    // buttons, its column and expression controls and two callbacks; an empty pair of braces
    // leaves a callback unset.
    TransferMembers = {
        {cbColTrfs, tbColTrfNew, tbColTrfWiz, tbColTrfEdit, tbColTrfPrev, rbCol2, cbColDB, rbCol4, eColEx, 0, false,
         [this] { ShowColorMode(); }, {}},
        {cbSymTrfs, tbSymTrfNew, tbSymTrfWiz, tbSymTrfEdit, tbSymTrfPrev, rbSym2, cbSymDB, rbSym4, eSymEx, -1, true,
         [this] { ShowSymbolMode(); }, [this] { FillSymbolValues(); }},
    };
    // Capturing the look by pointer is sound because the three looks are members of the dialog,
    // not locals of the loop. Each look adds one colour row and one symbol row.
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        TransferMembers.append({look->ColorTrfs, look->tbColNew, look->tbColWizard, look->tbColEdit, look->tbColPrev,
                                look->rbC2, look->ColorDB, look->rbC3, look->ColorEx, 0, false, {}, {}});
        TransferMembers.append({look->SymbolTrfs, look->tbSymNew, look->tbSymWizard, look->tbSymEdit,
                                look->tbSymPrev, look->rbS2, look->SymbolDB, look->rbS3, look->SymbolEx,
                                look->Geometry, true, [this, look] { ShowLookControls(*look); },
                                [this, look] { FillLookSymbolValues(*look, false); }});
    }
    // The description colour can come from a value or a column but not from an expression, so its
    // expression radio button and edit are null. Code that walks these rows has to expect that.
    TransferMembers.append({cbDescrColTrfs, tbDescrColTrfNew, tbDescrColTrfWiz, tbDescrColTrfEdit, tbDescrColTrfPrev,
                            rbDescrCol2, cbDescrColDb, nullptr, nullptr, 0, false, [this] { ShowDescrColorMode(); },
                            {}});
    ExpressionMembers = {
        {btColEx, eColEx},
        {Button4, eSymEx},
        {Button1, eDesText},
        {Button2, eDesText2},
        {Button3, eDesText3},
    };
    SymbolPreviewMembers = {
        {cbSymVal, tbPreview1, false},
        {cbSelSym, TBXItem1, true},
        {cbUnSelSym, TBXItem2, true},
        {cbSymValLin1, TBXItem3, true},
        {cbSymValLin2, TBXItem4, true},
        {cbMS1S, TBXItem7, true},
        {cbMS2S, TBXItem8, true},
        {cbGridS, TBXItem9, true},
        {cbRasES, TBXItem10, true},
    };
    ColorButtonMembers = {
        {btColVal, cbColTrfs},
        {btSel, nullptr},
        {btUnSel, nullptr},
        {btColLin1Val, nullptr},
        {btColLin2Val, nullptr},
        {btColLin3Val, nullptr},
        {btMS1C, nullptr},
        {btMS2C, nullptr},
        {btGridC, nullptr},
        {cbRasEC, nullptr},
        {btDescrColor, nullptr},
        {btColHalo, nullptr},
    };
    ColorTransferCombos = {cbColTrfs, cbDescrColTrfs};
    SymbolTransferCombos = {cbSymTrfs};
    StyleTransferCombos = {cbStyleTrfs, cbDStyleTrfs};
    ColumnCombos = {cbColDB, cbSymDB, cbStyleDB, cbDescrText, cbDescrText2, cbDescrText3, cbDStyleDB, cbDescrColDb};
    NumericColumnCombos = {cbAngle};
    // The controls of the three area looks join the same lists as those of the other pages, so a
    // loop over a list reaches both. ColumnCombos, for example, grows from eight combos to
    // fourteen here.
    for (TAreaLook *look : {&AreaEdge, &AreaPoint, &AreaVertex}) {
        ExpressionMembers << TExpressionMember{look->btColorEx, look->ColorEx}
                          << TExpressionMember{look->btSymbolEx, look->SymbolEx};
        SymbolPreviewMembers << TSymbolPreviewMember{look->SymbolValues, look->SymbolPreview, false};
        ColorButtonMembers << TColorButtonMember{look->btColor, look->ColorTrfs};
        ColorTransferCombos << look->ColorTrfs;
        SymbolTransferCombos << look->SymbolTrfs;
        ColumnCombos << look->ColorDB << look->SymbolDB;
    }

    // Connecting waits until the tables also hold the rows of the area looks.
    ConnectMembers();
    // The other style transfer combo, cbDStyleTrfs, gets its painter in CreateDescriptionPages.
    cbStyleTrfs->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        cbStyleTrfsDrawItem(cbStyleTrfs, Canvas, Index, Rect, Selected);
    };
    for (QComboBox *c : ColumnCombos + NumericColumnCombos) {
        // The cast is not checked at run time, so both column lists may hold only
        // TOwnerDrawComboBox objects; a plain QComboBox here would be undefined behaviour.
        auto *combo = static_cast<TOwnerDrawComboBox *>(c);
        // The handler keeps its own copy of the combo pointer, which lets one drawing method serve
        // the whole list.
        combo->OnDrawItem = [this, combo](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            cbColDBDrawItem(combo, Canvas, Index, Rect, Selected);
        };
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Transfer combos

void TMLItemProperties70F::FillCombos()
{
    ILayerDialogsHost *app = App();
    const qint32 kind = EntryKind();
    if (kind == VIEWKIND_VECTOR || kind == VIEWKIND_TEXT) {
        FillColorTransferCombos();
        FillSymbolTransferCombos();
        FillStyleTransferCombos();
    }
    // Without a host this is null, and the calls below then pass on a null drawer instead of
    // reading through the missing item.
    TSymbolTransfersItem *standard = app ? app->SymbolTransfers()->GetItem(app->StdSymbolTransferIndex()) : nullptr;
    // Other kinds count as subtype 0, which matches neither 2 nor 5, so the subtype is asked for
    // vector layers alone.
    const qint32 subtype = kind == VIEWKIND_VECTOR ? GeometrySubtype() : 0;
    if (subtype == 2 || subtype == 5) {
        SetSymbolComboDraw(cbSymValLin1, standard ? standard->PointsDraw.get() : nullptr);
        SetSymbolComboDraw(cbSymValLin2, standard ? standard->PointsDraw.get() : nullptr);
    }
    if (kind == VIEWKIND_MAPSHEET) {
        SetSymbolComboDraw(cbMS1S, standard ? standard->LinesDraw.get() : nullptr);
        SetSymbolComboDraw(cbMS2S, standard ? standard->LinesDraw.get() : nullptr);
    }
    if (kind == VIEWKIND_RASTER) {
        SetSymbolComboDraw(cbRasES, standard ? standard->LinesDraw.get() : nullptr);
        FillRasterDescrTransfers();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Transfer tool buttons

// ---------------------------------------------------------------------------------------------------------------
// Column combos

void TMLItemProperties70F::FillColumnCombos()
{
    const QList<QComboBox *> all = ColumnCombos + NumericColumnCombos;
    // The blockers live until the method returns, so clearing, filling and the final selection
    // send no change signals to the handlers of the dialog.
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QComboBox *combo : all) {
        blocks.push_back(std::make_unique<QSignalBlocker>(combo));
        combo->clear();
    }
    // A layer without a data entry, or whose entry has no feature table, leaves the combos empty.
    const ComPtr<ITSimpleFeatureTable> table =
        MLItem && MLItem->DataEntry ? MLItem->DataEntry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
    if (table && DataSet) {
        DataSet->open(table);
        const qint32 count = DataSet->fieldCount();
        for (qint32 i = 0; i < count; ++i) {
            const TDataField field = DataSet->field(i);
            const QString name = field.Name.trimmed();
            if (name.isEmpty())
                continue;
            // The code goes into the item data of the combos, where the drawing, ChosenColumnType
            // and the validation read it back. Columns with any other code are left out.
            const qint32 code = DBTypeToVarType(field.Type, field.Precision, field.Scale);
            if (code != ctInteger && code != ctFloat && code != ctText && code != ctBoolean)
                continue;
            // The combos hold names in upper case, and the apply code writes the combo text, so a
            // column chosen here is stored in upper case. An integer field " height " is listed as
            // HEIGHT with code 3.
            const QString upper = QLocale().toUpper(name);
            for (QComboBox *combo : std::as_const(ColumnCombos))
                combo->addItem(upper, code);
            // Angles need a number: a text column with code 8 is listed in ColumnCombos but not
            // here.
            if (code == ctInteger || code == ctFloat)
                for (QComboBox *combo : std::as_const(NumericColumnCombos))
                    combo->addItem(upper, code);
        }
        DataSet->close();
    }
    // The first column is preselected, so an index of -1 after filling means that there are no
    // columns to offer. A stored column has to be selected after this call.
    for (QComboBox *combo : all)
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Paints one row as the column name and the caption of its type. A negative index, as for a combo
// without a selection, gives two empty texts, and an unlisted code leaves just the type empty.
void TMLItemProperties70F::cbColDBDrawItem(QComboBox *Combo, QPainter &Canvas, int Index, const QRect &Rect,
                                           bool Selected)
{
    QString type;
    switch (Index >= 0 ? Combo->itemData(Index).toInt() : 0) {
    case ctInteger:
        type = Text(QStringLiteral("caNumberFieldType"));
        break;
    case ctFloat:
        type = Text(QStringLiteral("caFloatFieldType"));
        break;
    case ctText:
        type = Text(QStringLiteral("caStringFieldType"));
        break;
    case ctBoolean:
        type = Text(QStringLiteral("caBoolFieldType"));
        break;
    default:
        break;
    }
    DrawTwoColumns(Canvas, Rect, Selected, Index >= 0 ? Combo->itemText(Index) : QString(), type);
}

// Returns the type code that FillColumnCombos stored with the selected column, or 0 when none is
// selected; 0 is none of the listed types.
qint32 TMLItemProperties70F::ChosenColumnType(QComboBox *Combo) const
{
    return Combo->currentIndex() >= 0 ? Combo->currentData().toInt() : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Expression buttons

// ---------------------------------------------------------------------------------------------------------------
// Symbol combos

// ---------------------------------------------------------------------------------------------------------------
// Colour buttons


// The property panel: which object the grid shows, the way a typed value or a row's button reaches the handler of
// the shown object's level, the end of the in-place edit before every command, the two number checks and the
// pattern texts. The rows of symbols and cells are in fMainProps.cpp; the rows of point cells and layers are
// added by the parts that edit them.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "platform/uSysUtils.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Symbols.h"

#include <QLabel>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QTabBar>
#include <cmath>
#include <limits>

// Ends an open in-place edit and tells the caller whether it may go on. The result is true when no
// row is being edited or the text was accepted, and false when it was refused; the callers here
// then call ReselectRefusedRow and stop.
bool TMainF::EndPropEdit()
{
    if (!FPropEditor || FPropEditor->EditIndex() < 0)
        return true;
    // Cleared first, so a refusal left over from an earlier change cannot be taken for one of this
    // edit.
    FValueRejected = false;
    const bool applied = FPropEditor->EndEdit(true);
    // Two signs count as a refusal: a false from EndEdit, and the flag that RefuseValue raises.
    // The flag is reset so that it does not outlive this call.
    if (FValueRejected || !applied) {
        FValueRejected = false;
        return false;
    }
    return true;
}

void TMainF::ReselectRefusedRow()
{
    // Selecting the row loads its stored value; the text the user typed stays in the editor to be corrected.
    const int row = FPropEditor->ItemIndex();
    // Read before SelectItem, which replaces the editor's text. A row without an open editor gives
    // an empty text, which is then not written back.
    const QString typed = FPropEditor->EditIndex() == row && FPropEditor->Editor() ? FPropEditor->Editor()->Text()
                                                                                     : QString();
    const bool keep = FPropEditor->EditIndex() == row;
    FPropEditor->SelectItem(row);
    // Only a value row that was being edited gets its text back. The range tests must come before
    // GetItem, since the selected index may be negative or past the last row.
    if (keep && row >= 0 && row < FPropEditor->Items().Count() && FPropEditor->Items().GetItem(row)->Kind == pkValue)
        FPropEditor->SetEditText(typed, true, true);
}

// While FLockUpdate is set, only the object is remembered; the grid keeps its old rows until
// RebuildProperties runs.
void TMainF::ShowProperties(const TPropObject &Obj)
{
    FPropObject = Obj;
    if (FLockUpdate)
        return;
    RebuildProperties();
}

// Empties the grid and fills it for the level of the shown object. The row indexes that the value
// and button handlers compare with are recorded during this filling, so they hold only until the
// next rebuild. Without an object the grid stays empty, but the caption is still set.
void TMainF::RebuildProperties()
{
    UpdateActions(-1);
    FPropEditor->BeginUpdate();
    FPropEditor->Clear();
    if (TSymbolItem_ *symbol = FPropObject.Symbol())
        ShowSymbolProperties(symbol);
    else if (TSymbolCell_ *cell = FPropObject.Cell())
        ShowCellProperties(cell);
    else if (TSymbolLayer_ *layer = FPropObject.Layer())
        ShowLayerProperties(layer);
    paSelectedObject->setText(GetObjectCaption());
    FPropEditor->EndUpdate();
}

// Tests symbol, cell and layer in the same order as RebuildProperties, so Index is read by the
// handler of the level whose rows were built. NewText and Accept are references: a handler puts
// the formatted value in the first and clears the second through RefuseValue.
void TMainF::PropValueChange(QObject *Sender, int Index, const QString &OldText, QString &NewText, bool &Accept)
{
    (void)Sender;
    FValueRejected = false;
    if (TSymbolItem_ *symbol = FPropObject.Symbol())
        SymbolValueChange(symbol, Index, OldText, NewText, Accept);
    else if (TSymbolCell_ *cell = FPropObject.Cell())
        CellValueChange(cell, Index, OldText, NewText, Accept);
    else if (TSymbolLayer_ *layer = FPropObject.Layer())
        LayerValueChange(layer, Index, OldText, NewText, Accept);
}

// Symbols have no branch here, so a click while one is shown does nothing.
void TMainF::PropButtonClick(QObject *Sender, int Index)
{
    (void)Sender;
    if (TSymbolCell_ *cell = FPropObject.Cell())
        CellButtonClick(cell, Index);
    else if (TSymbolLayer_ *layer = FPropObject.Layer())
        LayerButtonClick(layer, Index);
}

// Whatever is not a line layer goes to the area rows under its base type; the value and button
// handlers below cast to TAreaLayer_ first.
void TMainF::ShowLayerProperties(TSymbolLayer_ *Layer)
{
    if (auto *line = dynamic_cast<TLineLayer_ *>(Layer))
        ShowLineLayerProperties(line);
    else
        ShowAreaLayerProperties(Layer);
}

// A layer that is neither line nor area is left unchanged, and Accept keeps the value it came in
// with.
void TMainF::LayerValueChange(TSymbolLayer_ *Layer, int Index, const QString &OldText, QString &NewText,
                              bool &Accept)
{
    if (auto *line = dynamic_cast<TLineLayer_ *>(Layer))
        LineLayerValueChange(line, Index, OldText, NewText, Accept);
    else if (auto *area = dynamic_cast<TAreaLayer_ *>(Layer))
        AreaLayerValueChange(area, Index, OldText, NewText, Accept);
}

void TMainF::LayerButtonClick(TSymbolLayer_ *Layer, int Index)
{
    if (auto *line = dynamic_cast<TLineLayer_ *>(Layer))
        LineLayerButtonClick(line, Index);
    else if (auto *area = dynamic_cast<TAreaLayer_ *>(Layer))
        AreaLayerButtonClick(area, Index);
}

// Only point cells react to a row button; for line and area cells the click has no effect.
void TMainF::CellButtonClick(TSymbolCell_ *Cell, int Index)
{
    if (auto *point = dynamic_cast<TPointCell_ *>(Cell))
        PointCellButtonClick(point, Index);
}


void TMainF::ShowValueError(const QString &Key, const QString &Text)
{
    MessageDlg(FormatMessage(PropText(FLanguage.get(), Key), {Text}), TMsgDlgType::mtError, mbOK);
}

// Records a refusal twice: Accept reports it to the caller of the value handler, FValueRejected
// reports it to EndPropEdit. It shows no message, so callers show theirs first.
void TMainF::RefuseValue(int Index, bool &Accept)
{
    Accept = false;
    FPropEditor->SelectItem(Index);
    // Raised last, so that a value change set off by selecting the row could not clear it again.
    FValueRejected = true;
}

// Value is written only on success, and the error message is shown here, so a caller only has to
// refuse the row. For example, 1e39 is a finite double but lies above the largest float, about
// 3.4e38, and is refused; so is -1e39, because the magnitude is compared.
bool TMainF::CheckNumber(const QString &Text, double &Value)
{
    // The model keeps its measures in single precision: a value beyond its range would be stored as infinity.
    double v = 0;
    if (FDataConvert && FDataConvert->TextToDouble(Text, v) == DC_OK && std::isfinite(v)
        && std::fabs(v) <= double(std::numeric_limits<float>::max())) {
        Value = v;
        return true;
    }
    ShowValueError(QStringLiteral("msBadNumberValue"), Text);
    return false;
}

// Asks the converter first and falls back on TextToInt, which a missing converter leads to as
// well. Value is written only on success; on failure the message has already been shown when false
// is returned.
bool TMainF::CheckInteger(const QString &Text, qint32 &Value)
{
    qint32 v = 0;
    if (FDataConvert && FDataConvert->TextToInteger(Text, v) == DC_OK) {
        Value = v;
        return true;
    }
    try {
        // A hexadecimal text beyond 32 bits is refused, never read as a cut-off value.
        const QString s = Text.trimmed();
        // The length of the hexadecimal prefix: 1 for # or $, 2 for 0x in either case, 0 for none.
        // A text without a prefix skips the digit count and goes straight to TextToInt.
        const int prefix = s.startsWith(QLatin1Char('#')) || s.startsWith(QLatin1Char('$')) ? 1
            : s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)                       ? 2
                                                                                           : 0;
        if (prefix > 0) {
            QString digits = s.mid(prefix);
            // Leading zeros do not count towards the width: $00000000FF shrinks to FF and passes,
            // while $1FFFFFFFF keeps nine digits and is refused. One digit is kept, so $0 remains
            // a number.
            while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
                digits.remove(0, 1);
            // Eight hexadecimal digits fill 32 bits. The exception lands in the catch below, so a
            // text that is too long gets the same message as an unreadable one.
            if (digits.size() > 8)
                throw EConvertError(Text);
        }
        Value = TextToInt(Text);
        return true;
    } catch (const Exception &) {
        ShowValueError(QStringLiteral("msBadIntegerValue"), Text);
        return false;
    }
}

namespace {

// Returns a pointer into the layer's own line element, not a copy, so it must not be kept beyond
// the layer or a change of its pattern. Null means that the layer's type has no dash pattern.
const std::vector<float> *DashValues(const TSymbolLayer_ *Layer)
{
    if (auto *l = dynamic_cast<const TCustomDashLineLayer_ *>(Layer))
        return &l->LineElement->Dash;
    if (auto *l = dynamic_cast<const TAreaDashLinesLayer_ *>(Layer))
        return &l->DashPen()->Dash;
    if (auto *l = dynamic_cast<const TCompoundDashLineLayer_ *>(Layer))
        return &l->LineElement->Dash;
    if (auto *l = dynamic_cast<const THatchDashLineLayer_ *>(Layer))
        return &l->LineElement->Dash;
    if (auto *l = dynamic_cast<const THatchDashCompoundLineLayer_ *>(Layer))
        return &l->LineElement->Dash;
    return nullptr;
}

// Works like DashValues for the compound pattern. TCompoundDashLineLayer_ and
// THatchDashCompoundLineLayer_ appear in both functions because they carry both patterns.
const std::vector<float> *CompoundValues(const TSymbolLayer_ *Layer)
{
    if (auto *l = dynamic_cast<const TCompoundSolidLineLayer_ *>(Layer))
        return &l->LineElement->Compound;
    if (auto *l = dynamic_cast<const TCompoundDashLineLayer_ *>(Layer))
        return &l->LineElement->Compound;
    if (auto *l = dynamic_cast<const THatchCompoundLineLayer_ *>(Layer))
        return &l->LineElement->Compound;
    if (auto *l = dynamic_cast<const THatchDashCompoundLineLayer_ *>(Layer))
        return &l->LineElement->Compound;
    return nullptr;
}

} // namespace

// A layer without a dash pattern gives an empty text, so callers need not test the layer's type
// first.
void TMainF::FormatDashPattern(const TSymbolLayer_ *Layer, QString &Text) const
{
    const std::vector<float> *values = DashValues(Layer);
    Text = values ? DashPatternText(*values) : QString();
}

void TMainF::FormatCompound(const TSymbolLayer_ *Layer, QString &Text) const
{
    const std::vector<float> *values = CompoundValues(Layer);
    Text = values ? CompoundPatternText(*values) : QString();
}

// Keeps the tree on its line while the grid holds a refused text, so the user can correct it
// before another object is shown.
void TMainF::TreeBeforeSetLine(TCustomUniTreeView *Sender, int Index, bool &Accept)
{
    (void)Sender, (void)Index;
    Accept = EndPropEdit();
    if (!Accept)
        ReselectRefusedRow();
}

// Returning true keeps QMainWindow from handling the tip itself, which would put the unprocessed
// text in the status bar.
bool TMainF::event(QEvent *Event)
{
    if (Event->type() == QEvent::StatusTip) {
        AppHint(static_cast<QStatusTipEvent *>(Event)->tip());
        return true;
    }
    return QMainWindow::event(Event);
}

// An empty hint, which Qt sends when the pointer leaves an item, clears the message.
void TMainF::AppHint(const QString &Hint)
{
    if (!Hint.isEmpty())
        sBar->showMessage(QStringLiteral("  ") + GetLongHint(Hint));
    else
        sBar->clearMessage();
}

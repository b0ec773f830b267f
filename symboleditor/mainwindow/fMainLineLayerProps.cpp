// The rows of the nine line-layer kinds: the common distance and segment-draw rows, the solid and hatched pens
// with their dash and stripe patterns, and the shapes placed along the line; their checks and their dialogs.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "platform/uModalRunner.h"
#include "symboleditor/dialogs/fGetColor.h"
#include "symboleditor/dialogs/fGetCompound.h"
#include "symboleditor/dialogs/fGetDashLine.h"
#include "symboleditor/dialogs/fGetHatch.h"
#include "symboleditor/dialogs/fGetLineCap.h"
#include "symboleditor/dialogs/fGetLineDashCap.h"
#include "symboleditor/dialogs/fGetLineJoin.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/fEditShape.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "symbolmodel/uSymRender.h"

#include <QLineEdit>
#include <optional>

namespace {

// Kind 513 is the one kind whose rows come from a shape; the eight kinds accepted by IsPenKind
// draw with a pen. The two sets do not overlap.
bool IsShapeKind(qint32 Kind) { return Kind == 513; }
// The pen kinds form two groups of four, 1 to 4 and 257 to 260, where the second group repeats the
// first with 256 added and a compound pattern on top. Kind 260, for example, is at once a hatch, a
// dash and a compound kind, while kind 1 is solid only.
bool IsPenKind(qint32 Kind) { return Kind == 1 || Kind == 2 || Kind == 3 || Kind == 4 || (Kind >= 257 && Kind <= 260); }
// Each pen kind is either solid or hatched, so IsSolidKind and IsHatchKind together must cover
// exactly what IsPenKind accepts. A new pen kind has to be entered in all the tests that fit it.
bool IsSolidKind(qint32 Kind) { return Kind == 1 || Kind == 2 || Kind == 257 || Kind == 258; }
bool IsHatchKind(qint32 Kind) { return Kind == 3 || Kind == 4 || Kind == 259 || Kind == 260; }
bool IsDashKind(qint32 Kind) { return Kind == 2 || Kind == 4 || Kind == 258 || Kind == 260; }
bool IsCompoundKind(qint32 Kind) { return Kind >= 257 && Kind <= 260; }

// The order of the keys is the choice index, so true is 0 and false is 1, the reverse of the
// stored flag. Code that shows or reads a flag has to turn it round.
const QStringList TrueFalseKeys = {QStringLiteral("txTrue"), QStringLiteral("txFalse")};
// The index in this list is the stored cap value itself, and the same holds for the join, position
// and break lists. Reordering the keys would change what gets stored.
const QStringList CapKeys = {QStringLiteral("caSymLibLinecap0"), QStringLiteral("caSymLibLinecap1"),
                             QStringLiteral("caSymLibLinecap2"), QStringLiteral("caSymLibLinecap3")};
const QStringList JoinKeys = {QStringLiteral("caSymLibLineJoin0"), QStringLiteral("caSymLibLineJoin1"),
                              QStringLiteral("caSymLibLineJoin2")};
// This list has no entry for the value 1, so the index is not the stored value: index 0 stands for
// 0, index 1 for 2 and index 2 for 3. Showing goes through DashCapToIndex, and storing maps the
// index back.
const QStringList DashCapKeys = {QStringLiteral("caSymLibLineDashcap0"), QStringLiteral("caSymLibLineDashcap2"),
                                 QStringLiteral("caSymLibLineDashcap3")};
const QStringList PositionKeys = {QStringLiteral("caSymLibShapePosition0"), QStringLiteral("caSymLibShapePosition1"),
                                  QStringLiteral("caSymLibShapePosition2"), QStringLiteral("caSymLibShapePosition3")};
const QStringList BreakKeys = {QStringLiteral("caSymLibShapeBreak0"), QStringLiteral("caSymLibShapeBreak1"),
                               QStringLiteral("caSymLibShapeBreak2"), QStringLiteral("caSymLibShapeBreak3")};

// The choice of a chosen text where the last choice takes every text equal to none of the others.
int ChoiceOrLast(IMRLanguageManager *Language, const QStringList &Keys, const QString &Text)
{
    // The last key is left out of the comparison because it is the fallback. With the four cap
    // keys only 0 to 2 can match, and a text equal to none of them gives 3.
    const int match = PropMatchChoice(Language, Keys.mid(0, Keys.size() - 1), Text);
    return match >= 0 ? match : int(Keys.size()) - 1;
}

// The pen's width, whichever family the pen is of.
float *PenWidth(TLineLayer_ *Layer)
{
    // The result points into the layer's own pen, so writing through it changes the layer. It is
    // null when the pen is of neither family.
    TSimpleLineElement_ *pen = Layer->GetPen();
    if (auto *solid = dynamic_cast<TSolidLineElement_ *>(pen))
        return &solid->Width;
    if (auto *hatch = dynamic_cast<THatchLineElement_ *>(pen))
        return &hatch->Width;
    return nullptr;
}

// Null for a hatched pen; the colour cases rely on their rows belonging to solid kinds only.
TSolidLineElement_ *SolidPen(TLineLayer_ *Layer) { return dynamic_cast<TSolidLineElement_ *>(Layer->GetPen()); }

THatchElement_ *PenHatch(TLineLayer_ *Layer)
{
    // The pen keeps ownership of the hatch, so the pointer is good only while that pen and its
    // hatch exist. A solid pen gives null.
    auto *pen = dynamic_cast<THatchLineElement_ *>(Layer->GetPen());
    return pen ? pen->Hatch.get() : nullptr;
}

// The dash part of a dashed pen: the values, the dash cap and the dash offset.
struct TDashPart {
    // A null Dash marks a pen without a dash part, and then the other two are null as well. All
    // three point into the pen and own nothing.
    TSingleArray_ *Dash = nullptr;
    qint32 *Cap = nullptr;
    float *Offset = nullptr;
};

TDashPart DashPart(TLineLayer_ *Layer)
{
    // The dashed pens are reached through three separate classes that carry the same three fields,
    // so each is tried in turn and reduced to the same set of pointers. Callers need not know
    // which class they have.
    TSimpleLineElement_ *pen = Layer->GetPen();
    if (auto *p = dynamic_cast<TCustomDashLineElement_ *>(pen))
        return {&p->Dash, &p->DashCap, &p->DashOffset};
    if (auto *p = dynamic_cast<THatchDashLineElement_ *>(pen))
        return {&p->Dash, &p->DashCap, &p->DashOffset};
    if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(pen))
        return {&p->Dash, &p->DashCap, &p->DashOffset};
    return {};
}

TSingleArray_ *CompoundPart(TLineLayer_ *Layer)
{
    // Four classes hold a compound pattern: solid and hatched, each with and without dashes. This
    // matches the four kinds 257 to 260, and every other pen gives null.
    TSimpleLineElement_ *pen = Layer->GetPen();
    if (auto *p = dynamic_cast<TCompoundLineElement_ *>(pen))
        return &p->Compound;
    if (auto *p = dynamic_cast<TCompoundDashLineElement_ *>(pen))
        return &p->Compound;
    if (auto *p = dynamic_cast<THatchCompoundLineElement_ *>(pen))
        return &p->Compound;
    if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(pen))
        return &p->Compound;
    return nullptr;
}

TShapeDef_ *LayerShape(TLineLayer_ *Layer)
{
    auto *shape = dynamic_cast<TShapeLineLayer_ *>(Layer);
    return shape ? shape->Shape.get() : nullptr;
}

qint32 LayerSizeType(const TSymbolLayer_ *Layer)
{
    // The size type belongs to the object two owners up. A layer that is not attached that far is
    // treated as measured in paper millimetres.
    return Layer->Owner && Layer->Owner->Owner ? Layer->Owner->Owner->SizeType : SIZE_TYPE_PAPER_MM;
}

// A role names what a row edits, independent of where the row stands in the list. A new row needs
// a role here, a case in RoleOfKind unless it is a shape row, an entry in LINE_ROLE_FIELDS and its
// handling in the change or button method.
enum TLineRole {
    lrNone,
    lrDistance,
    lrSegmentDraw,
    lrWidth,
    lrColor,
    lrColorEx,
    lrStartCap,
    lrEndCap,
    lrJoin,
    lrDashCap,
    lrDashOffset,
    lrDash,
    lrCompound,
    lrBcgColor,
    lrBcgColorEx,
    lrFrgColor,
    lrFrgColorEx,
    lrHatch,
    lrShapeWidth,
    lrShapeHeight,
    lrBaseX,
    lrBaseY,
    lrShapeOffset,
    lrShapeDistance,
    lrPosition,
    lrBreak,
    lrElements,
    lrAltDraw,
    lrAltColor,
    lrMinWidth,
    lrMinHeight
};

// Tells whether a layer of this kind shows the row at all. The answers have to agree with the
// conditions in ShowLineLayerProperties, or a visible row would be ignored when edited.
bool RoleOfKind(TLineRole Role, qint32 Kind)
{
    switch (Role) {
    case lrDistance:
        return IsPenKind(Kind) || IsShapeKind(Kind);
    case lrSegmentDraw:
    case lrWidth:
    case lrStartCap:
    case lrEndCap:
    case lrJoin:
        return IsPenKind(Kind);
    case lrColor:
    case lrColorEx:
        return IsSolidKind(Kind);
    case lrDashCap:
    case lrDashOffset:
    case lrDash:
        return IsDashKind(Kind);
    case lrCompound:
        return IsCompoundKind(Kind);
    case lrBcgColor:
    case lrBcgColorEx:
    case lrFrgColor:
    case lrFrgColorEx:
    case lrHatch:
        return IsHatchKind(Kind);
    case lrNone:
        return false;
    // Every role not listed above counts as a shape row. A new pen role that is forgotten here
    // would therefore be refused for pens and accepted for kind 513.
    default:
        return IsShapeKind(Kind);
    }
}

QString ElementCountText(IMRLanguageManager *Language, const TShapeDef_ *Shape)
{
    return PropText(Language, QStringLiteral("caSymLibShapeElementsCnt")) + QStringLiteral(": ")
        + PropNumberText(Shape->Elements->Count(), 10, 0);
}

} // namespace

// Adds the rows in display order and notes the number of each in its own field, which FindLineRole
// later uses to tell what was edited. Only the fields of rows shown for this kind are set, so the
// others may hold numbers from another layer.
void TMainF::ShowLineLayerProperties(TLineLayer_ *Layer)
{
    IMRLanguageManager *lm = FLanguage.get();
    TPropertyList &rows = FPropEditor->Items();
    const qint32 kind = Layer->Kind;
    auto value = [&](const char *Key, const QString &Value, bool Button = false, bool ReadOnly = false) {
        return rows.AddValueItem(PropText(lm, QLatin1String(Key)), Value, Button, ReadOnly, 0, -1);
    };
    // A stored value no choice names (a file made elsewhere) shows as its number with a warning word.
    auto choice = [&](const char *Key, const QStringList &Keys, qint32 Selected, bool Button = false,
                      std::optional<qint32> Stored = std::nullopt) {
        // PropChoicesWithIndex fills in the line to select, so it has to run before the row is
        // added. Selected is an index into the keys and Stored the raw value; they differ only for
        // the dash cap, where the other callers let Stored default to Selected.
        qint32 line = 0;
        const QString choices = PropChoicesWithIndex(lm, Keys, Selected, Stored.value_or(Selected), line);
        return rows.AddListItem(PropText(lm, QLatin1String(Key)), choices, line, Button, false, 0, -1);
    };
    auto number = [](double Value) { return PropNumberText(Value, 10, 3); };

    FLineDistanceRow = value("caGlyEditLineDistance", number(Layer->Distance));
    // Any nonzero SegmentDraw shows as choice 0, which is true. Shape layers have no such row.
    if (!IsShapeKind(kind))
        FLineSegmentDrawRow = choice("caSymLibLineSegmentDraw", TrueFalseKeys, Layer->SegmentDraw != 0 ? 0 : 1);

    if (IsPenKind(kind)) {
        TSimpleLineElement_ *pen = Layer->GetPen();
        if (float *width = PenWidth(Layer))
            FLineWidthRow = value("caSymLibWidth", number(*width));
        // Both the class of the pen and the kind are tested, since FindLineRole later goes by the
        // kind. A row shown for the class alone would find no role and could not be edited.
        if (TSolidLineElement_ *solid = SolidPen(Layer); solid && IsSolidKind(kind)) {
            FLineColorRow = AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibColor")), solid->Color);
            FLineColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(solid->ColorEx));
        }
        if (THatchElement_ *hatch = PenHatch(Layer); hatch && IsHatchKind(kind)) {
            FLineBcgColorRow =
                AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibBcgColor")), hatch->BcgColor);
            FLineBcgColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(hatch->BcgColorEx));
            FLineFrgColorRow =
                AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibFrgColor")), hatch->FrgColor);
            FLineFrgColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(hatch->FrgColorEx));
            // The preview is drawn from both colours and the style together, so a change to any of
            // the three calls for a new image through SetLayerRowHatch.
            const int image =
                AddHatchImage(hatch->BcgColor, hatch->FrgColor, hatch->GetHatch(), FPropEditor->Images());
            FLineHatchRow = rows.AddValueItem(PropText(lm, QStringLiteral("caSymLibHatch")),
                                              QString::number(hatch->GetHatch()), true, false, 0, image);
        }
        FLineStartCapRow = choice("caGlyEditLineStartCap", CapKeys, pen->LineStartCap, true);
        FLineEndCapRow = choice("caGlyEditLineEndCap", CapKeys, pen->LineEndCap, true);
        FLineJoinRow = choice("caGlyEditLineJoin", JoinKeys, pen->LineJoin, true);
        if (TDashPart dash = DashPart(Layer); dash.Dash && IsDashKind(kind)) {
            // The index selects the line in the list, while the raw value is passed beside it so
            // that a cap no key names can still be shown as its own number.
            FLineDashCapRow = choice("caGlyEditLineDashCap", DashCapKeys, DashCapToIndex(*dash.Cap), true, *dash.Cap);
            FLineDashOffsetRow = value("caSymLibDashOffset", PropNumberText(*dash.Offset, 15, 3));
            QString text;
            // The pattern is shown as read-only text and has a button: it cannot be typed, only
            // edited in the dialog. The compound row works the same way.
            FormatDashPattern(Layer, text);
            FLineDashRow = value("caSymLibEditDash", text, true, true);
        }
        if (CompoundPart(Layer) && IsCompoundKind(kind)) {
            QString text;
            FormatCompound(Layer, text);
            FLineCompoundRow = value("caSymLibEditCompound", text, true, true);
        }
    } else if (TShapeDef_ *shape = LayerShape(Layer)) {
        FLineShapeWidthRow = value("caSymLibShapeWidth", number(shape->Width));
        FLineShapeHeightRow = value("caSymLibShapeHeight", number(shape->Height));
        FLineBaseXRow = value("caSLPoEditBasePointH", number(shape->BaseX));
        FLineBaseYRow = value("caSLPoEditBasePointV", number(shape->BaseY));
        FLineShapeOffsetRow = value("caSymLibShapeOffset", number(shape->Offset));
        FLineShapeDistanceRow = value("caSymLibShapeDistance", number(shape->Distance));
        FLinePositionRow = choice("caSymLibShapePosition", PositionKeys, shape->Position, true);
        FLineBreakRow = choice("caSymLibShapeBreak", BreakKeys, shape->Break, true);
        FLineElementsRow = value("caSymLibShapeElements", ElementCountText(lm, shape), true, true);
        // AltDraw is turned round into an index, true being choice 0.
        FLineAltDrawRow = choice("caSymLibShapeAltDraw", TrueFalseKeys, shape->AltDraw ? 0 : 1);
        FLineAltColorRow =
            AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibShapeAltColor")), shape->AltColor);
        // The two minimum sizes are floats but are shown and entered as whole numbers, unlike the
        // sizes above.
        FLineMinWidthRow = value("caSymLibShapeMinWidth", PropNumberText(shape->MinWidth, 10, 0));
        FLineMinHeightRow = value("caSymLibShapeMinHeight", PropNumberText(shape->MinHeight, 10, 0));
    }
}

// The role of a row of the shown line layer; lrNone for a row the layer's kind does not show.
static TLineRole FindLineRole(const std::initializer_list<std::pair<int, TLineRole>> &Fields, qint32 Kind, int Index)
{
    // The row number alone does not decide, because a field may still hold a number from a layer
    // of another kind. If FLineColorRow and FLineBcgColorRow are both 3, kind 1 finds lrColor and
    // kind 3 finds lrBcgColor, as each role is refused for the other kind.
    for (const auto &[row, role] : Fields)
        if (row == Index && RoleOfKind(role, Kind))
            return role;
    return lrNone;
}

// Pairs each row field with its role. It is a macro because the braces must stand directly as the
// argument of FindLineRole inside a member function, so the fields are read with their current
// values on every call.
#define LINE_ROLE_FIELDS                                                                                              \
    {                                                                                                                 \
        {FLineDistanceRow, lrDistance}, {FLineSegmentDrawRow, lrSegmentDraw}, {FLineWidthRow, lrWidth},              \
            {FLineColorRow, lrColor}, {FLineColorExRow, lrColorEx}, {FLineStartCapRow, lrStartCap},                  \
            {FLineEndCapRow, lrEndCap}, {FLineJoinRow, lrJoin}, {FLineDashCapRow, lrDashCap},                        \
            {FLineDashOffsetRow, lrDashOffset}, {FLineDashRow, lrDash}, {FLineCompoundRow, lrCompound},              \
            {FLineBcgColorRow, lrBcgColor}, {FLineBcgColorExRow, lrBcgColorEx}, {FLineFrgColorRow, lrFrgColor},      \
            {FLineFrgColorExRow, lrFrgColorEx}, {FLineHatchRow, lrHatch}, {FLineShapeWidthRow, lrShapeWidth},        \
            {FLineShapeHeightRow, lrShapeHeight}, {FLineBaseXRow, lrBaseX}, {FLineBaseYRow, lrBaseY},                \
            {FLineShapeOffsetRow, lrShapeOffset}, {FLineShapeDistanceRow, lrShapeDistance},                          \
            {FLinePositionRow, lrPosition}, {FLineBreakRow, lrBreak}, {FLineElementsRow, lrElements},                \
            {FLineAltDrawRow, lrAltDraw}, {FLineAltColorRow, lrAltColor}, {FLineMinWidthRow, lrMinWidth},            \
        {                                                                                                             \
            FLineMinHeightRow, lrMinHeight                                                                            \
        }                                                                                                             \
    }

// Sets the text and the colour sample of a row together, so that they cannot drift apart. Row must
// be an existing row, since the item is used without a test.
void TMainF::SetLayerRowColor(int Row, quint32 Color)
{
    TPropertyItem *item = FPropEditor->Items().GetItem(Row);
    if (auto *row = dynamic_cast<TPropertyValueItem *>(item))
        row->SetValue(PropColorText(Color));
    item->ImageIndex = AddColorImage(Color, FPropEditor->Images());
}

void TMainF::SetLayerRowHatch(int Row, const THatchElement_ *Hatch)
{
    TPropertyItem *item = FPropEditor->Items().GetItem(Row);
    if (auto *row = dynamic_cast<TPropertyValueItem *>(item))
        row->SetValue(QString::number(Hatch->GetHatch()));
    // Reads both colours and the style from the hatch, so callers store their new values there
    // first.
    item->ImageIndex = AddHatchImage(Hatch->BcgColor, Hatch->FrgColor, Hatch->GetHatch(), FPropEditor->Images());
}

// A row that is not a value item is left as it is.
void TMainF::SetLayerRowText(int Row, const QString &Text)
{
    if (auto *row = dynamic_cast<TPropertyValueItem *>(FPropEditor->Items().GetItem(Row)))
        row->SetValue(Text);
}

void TMainF::LayerRowsUpdated()
{
    // Selects the current row again without moving the selection, then repaints. Callers change
    // the texts and images of the rows before this.
    FPropEditor->SelectItem(FPropEditor->ItemIndex());
    FPropEditor->Invalidate();
}

// The last step of every accepted change, run once the new value is in the layer. Line decides
// which layer list is repainted, the one for lines or the one for areas.
void TMainF::LayerChangeAccepted(bool Line)
{
    RefreshSelected(true);
    (Line ? tvLineL : tvAreaL)->viewport()->update();
    FModified = true;
}

// Takes the text entered in a row, checks it and stores it in the layer. A refused text returns
// early, before anything is stored or the document is marked as modified; an accepted one ends in
// LayerChangeAccepted. NewText also carries the result back: numbers and colours are rewritten in
// their normal form.
void TMainF::LineLayerValueChange(TLineLayer_ *Layer, int Index, const QString &OldText, QString &NewText,
                                  bool &Accept)
{
    (void)OldText;
    IMRLanguageManager *lm = FLanguage.get();
    const TLineRole role = FindLineRole(LINE_ROLE_FIELDS, Layer->Kind, Index);
    if (role == lrNone)
        return;
    // Some of these are null, depending on the kind. Each case below uses only those that fit its
    // role, which FindLineRole has already matched to the kind.
    TSimpleLineElement_ *pen = Layer->GetPen();
    TShapeDef_ *shape = LayerShape(Layer);
    THatchElement_ *hatch = PenHatch(Layer);
    const TDashPart dash = DashPart(Layer);

    // Typed numbers: the check, the lower limit and the stored text.
    double number = 0;
    qint32 integer = 0;
    // A null key refuses without a message from here; it is used where CheckNumber or CheckInteger
    // has turned the text down. The range checks pass a key.
    auto refuse = [&](const char *Key) {
        if (Key)
            ShowValueError(QLatin1String(Key), NewText);
        RefuseValue(Index, Accept);
    };
    // Only fills the local number, so the layer is untouched until the caller stores it. With
    // limit 1 a 0 passes and -0.5 is refused; with limit 2 the 0 is refused too.
    auto readNumber = [&](int Limit) { // Limit: 0 any, 1 not below 0, 2 above 0
        if (!CheckNumber(NewText, number)) {
            refuse(nullptr);
            return false;
        }
        if (Limit == 1 && number < 0) {
            refuse("msBadNonNegativeNumberValue");
            return false;
        }
        if (Limit == 2 && number <= 0) {
            refuse("msBadPlusNumberValue");
            return false;
        }
        // The text is rewritten only after all checks, so a message about a bad value still quotes
        // what was typed.
        NewText = PropNumberText(number, 15, 3);
        return true;
    };
    // Unlike readNumber this writes straight into the layer, through the reference, and updates
    // the row's colour sample as well.
    auto readColor = [&](quint32 &Color, int Row) {
        if (!CheckInteger(NewText, integer)) {
            refuse(nullptr);
            return false;
        }
        // The number is read as signed and stored as unsigned, so a negative entry wraps round: -1
        // becomes 4294967295, all bits set.
        Color = quint32(integer);
        NewText = PropColorText(Color);
        SetLayerRowColor(Row, Color);
        return true;
    };

    // The line of a stored value no choice names keeps that value.
    qint32 kept = 0;
    // True when the text is the line of an unnamed stored value, which is then left in kept. It
    // has to be asked before kept is read, as the conditions below do.
    auto keeps = [&](const QStringList &Keys) { return PropUnknownChoice(lm, Keys, NewText, kept); };

    switch (role) {
    case lrDistance:
        if (!readNumber(0))
            return;
        Layer->Distance = float(number);
        break;
    case lrSegmentDraw:
        // Only the text for true is compared; any other text stores 0.
        Layer->SegmentDraw = PropMatchChoice(lm, TrueFalseKeys.mid(0, 1), NewText) == 0 ? 1 : 0;
        break;
    case lrWidth:
        if (!readNumber(1))
            return;
        *PenWidth(Layer) = float(number);
        break;
    case lrColor:
        if (!readColor(SolidPen(Layer)->Color, Index))
            return;
        LayerRowsUpdated();
        break;
    case lrColorEx:
        SolidPen(Layer)->ColorEx = quint32(ColorFlagFromText(lm, NewText));
        break;
    case lrStartCap:
        // The unnamed value is tested first because ChoiceOrLast gives every unmatched text the
        // last choice. Without it, picking the line of a stored 7 would turn the cap into 3.
        pen->LineStartCap = keeps(CapKeys) ? kept : ChoiceOrLast(lm, CapKeys, NewText);
        break;
    case lrEndCap:
        pen->LineEndCap = keeps(CapKeys) ? kept : ChoiceOrLast(lm, CapKeys, NewText);
        break;
    case lrJoin:
        pen->LineJoin = keeps(JoinKeys) ? kept : ChoiceOrLast(lm, JoinKeys, NewText);
        break;
    case lrDashCap: {
        if (keeps(DashCapKeys)) {
            *dash.Cap = kept;
            break;
        }
        // Turns the index back into the stored value, 0 to 0, 1 to 2 and 2 to 3, since the list
        // skips 1.
        const int choice = ChoiceOrLast(lm, DashCapKeys, NewText);
        *dash.Cap = choice == 0 ? 0 : choice == 1 ? 2 : 3;
        break;
    }
    case lrDashOffset:
        if (!readNumber(0))
            return;
        *dash.Offset = float(number);
        break;
    case lrBcgColor:
    case lrFrgColor:
        if (!readColor(role == lrBcgColor ? hatch->BcgColor : hatch->FrgColor, Index))
            return;
        // The hatch row's preview contains this colour, so it is redrawn along with the colour's
        // own row.
        SetLayerRowHatch(FLineHatchRow, hatch);
        LayerRowsUpdated();
        break;
    case lrBcgColorEx:
        hatch->BcgColorEx = quint32(ColorFlagFromText(lm, NewText));
        break;
    case lrFrgColorEx:
        hatch->FrgColorEx = quint32(ColorFlagFromText(lm, NewText));
        break;
    case lrHatch:
        if (!CheckInteger(NewText, integer))
            return refuse(nullptr);
        // Styles run from 0 to 52 with both ends allowed; 53 is refused before it reaches the
        // hatch.
        if (integer < 0 || integer > 52)
            return refuse("msgGLRBadHatchValue");
        hatch->SetHatch(integer);
        NewText = QString::number(integer);
        SetLayerRowHatch(Index, hatch);
        LayerRowsUpdated();
        break;
    case lrShapeWidth:
    case lrShapeHeight:
        // Zero is a valid width or height, but a negative one is refused.
        if (!readNumber(1))
            return;
        (role == lrShapeWidth ? shape->Width : shape->Height) = float(number);
        break;
    case lrBaseX:
    case lrBaseY:
    case lrShapeOffset:
        // The base point and the offset may have either sign.
        if (!readNumber(0))
            return;
        (role == lrBaseX ? shape->BaseX : role == lrBaseY ? shape->BaseY : shape->Offset) = float(number);
        break;
    case lrShapeDistance:
        // The distance between shapes must be above 0, the strictest limit of the typed numbers
        // here.
        if (!readNumber(2))
            return;
        shape->Distance = float(number);
        break;
    case lrPosition: {
        // Every position text is compared: the drop-down list offers no other.
        const int choice = PropMatchChoice(lm, PositionKeys, NewText);
        shape->Position = keeps(PositionKeys) ? kept : choice >= 0 ? choice : 3;
        break;
    }
    case lrBreak:
        shape->Break = keeps(BreakKeys) ? kept : ChoiceOrLast(lm, BreakKeys, NewText);
        break;
    case lrAltDraw:
        shape->AltDraw = PropMatchChoice(lm, TrueFalseKeys.mid(0, 1), NewText) == 0;
        break;
    case lrAltColor:
        if (!readColor(shape->AltColor, Index))
            return;
        LayerRowsUpdated();
        break;
    case lrMinWidth:
    case lrMinHeight:
        if (!CheckInteger(NewText, integer))
            return refuse(nullptr);
        if (integer < 0)
            return refuse("msBadNonNegativeNumberValue");
        (role == lrMinWidth ? shape->MinWidth : shape->MinHeight) = float(integer);
        // Writes the whole number back in the same form in which ShowLineLayerProperties shows it.
        NewText = PropNumberText(integer, 10, 0);
        break;
    default: // the read-only pattern and element rows change through their buttons only
        return;
    }
    // Only cases that stored a value arrive here; refusals and rows without typed input have
    // returned.
    LayerChangeAccepted(true);
}

// Opens the dialog that belongs to the row. Apart from the shape editor, the dialogs work on local
// copies, so a cancelled dialog returns with the layer, the rows and the modified flag unchanged.
void TMainF::LineLayerButtonClick(TLineLayer_ *Layer, int Index)
{
    const TLineRole role = FindLineRole(LINE_ROLE_FIELDS, Layer->Kind, Index);
    // The position and break rows are shown with a button but have no dialog here; their values
    // change through the list and LineLayerValueChange.
    if (role == lrNone || role == lrPosition || role == lrBreak)
        return;
    IMRLanguageManager *lm = FLanguage.get();
    TSimpleLineElement_ *pen = Layer->GetPen();
    TShapeDef_ *shape = LayerShape(Layer);
    THatchElement_ *hatch = PenHatch(Layer);
    const TDashPart dash = DashPart(Layer);
    const qint32 sizeType = LayerSizeType(Layer);
    // Stays -1 for rows that offer no list of choices, so the selection at the end is skipped for
    // them.
    int dropDown = -1; // the choice the open drop-down shows afterwards

    switch (role) {
    case lrColor:
    case lrAltColor: {
        quint32 &target = role == lrColor ? SolidPen(Layer)->Color : shape->AltColor;
        // The dialog edits this copy in place; the layer takes it only when the dialog is
        // accepted.
        quint32 color = target;
        if (!EditARGBColor(this, color, lm, 0))
            return;
        target = color;
        SetLayerRowColor(Index, color);
        break;
    }
    case lrBcgColor:
    case lrFrgColor: {
        quint32 &target = role == lrBcgColor ? hatch->BcgColor : hatch->FrgColor;
        quint32 color = target;
        if (!EditARGBColor(this, color, lm, 0))
            return;
        target = color;
        SetLayerRowColor(Index, color);
        // Both the colour row and the hatch preview depend on this colour.
        SetLayerRowHatch(FLineHatchRow, hatch);
        break;
    }
    case lrHatch: {
        // One dialog edits both colours and the style, so after it three rows have to be brought
        // up to date.
        quint32 bcg = hatch->BcgColor, frg = hatch->FrgColor;
        qint32 style = hatch->GetHatch();
        if (!EditHatchStyle(this, bcg, frg, style, lm))
            return;
        hatch->FrgColor = frg;
        hatch->BcgColor = bcg;
        hatch->SetHatch(style);
        SetLayerRowColor(FLineBcgColorRow, bcg);
        SetLayerRowColor(FLineFrgColorRow, frg);
        // Comes after the three assignments, because the preview is built from the hatch itself
        // and not from the local copies.
        SetLayerRowHatch(Index, hatch);
        break;
    }
    case lrStartCap:
    case lrEndCap: {
        qint32 &target = role == lrStartCap ? pen->LineStartCap : pen->LineEndCap;
        qint32 cap = target;
        if (!EditLineCap(this, cap, lm))
            return;
        target = cap;
        // Values 0 to 3 are their own index. For any other value the list shows choice 2, while
        // the layer keeps what the dialog returned.
        dropDown = cap >= 0 && cap <= 3 ? cap : 2;
        break;
    }
    case lrJoin: {
        qint32 join = pen->LineJoin;
        if (!EditLineJoin(this, join, lm))
            return;
        pen->LineJoin = join;
        dropDown = join >= 0 && join <= 2 ? join : 2;
        break;
    }
    case lrDashCap: {
        qint32 cap = *dash.Cap;
        if (!EditLineDashCap(this, cap, lm))
            return;
        *dash.Cap = cap;
        // The cap value cannot serve as the index here, because the list has no line for 1.
        dropDown = DashCapToIndex(cap);
        break;
    }
    case lrDash: {
        // The whole pattern goes to the dialog and comes back whole, however long it is.
        float width = *PenWidth(Layer);
        QVector<float> values(dash.Dash->begin(), dash.Dash->end());
        if (!EditDashPattern(this, sizeType, width, values, lm))
            return;
        dash.Dash->assign(values.begin(), values.end());
        // The row text is formatted from the layer, so the new values must be stored before this.
        QString text;
        FormatDashPattern(Layer, text);
        SetLayerRowText(Index, text);
        break;
    }
    case lrCompound: {
        TSingleArray_ *compound = CompoundPart(Layer);
        float width = *PenWidth(Layer);
        QVector<float> values(compound->begin(), compound->end());
        // Size type 0 passes FZoom to the dialog and every other size type passes FScale; the
        // shape editor below is given the same choice.
        if (!EditCompoundPattern(this, width, values, sizeType, sizeType == 0 ? FZoom : FScale, FRelScale, lm))
            return;
        compound->assign(values.begin(), values.end());
        QString text;
        FormatCompound(Layer, text);
        SetLayerRowText(Index, text);
        break;
    }
    case lrElements: {
        // The editor gets the layer's own shape and not a copy, so there is nothing to write back
        // afterwards.
        if (!EditShapeDef(this, shape, sizeType, sizeType == 0 ? FZoom : FScale, FRelScale, lm, false))
            return;
        const QString text = ElementCountText(lm, shape);
        SetLayerRowText(Index, text);
        // The open edit field holds its own text and is updated in addition to the row.
        FPropEditor->SetEditText(text, true, true);
        RefreshSelected(true);
        // The shape editor may have changed the size, base point and other values of other rows.
        ShowProperties(TPropObject(static_cast<TSymbolLayer_ *>(Layer)));
        // This case repeats the steps of LayerChangeAccepted itself and returns, because
        // ShowProperties has just shown the layer afresh and the common ending for single rows is
        // not needed.
        tvLineL->viewport()->update();
        FModified = true;
        return;
    }
    default:
        return;
    }
    // The cases that changed a row in place end here; cancelled dialogs and rows without one have
    // returned before.
    LayerRowsUpdated();
    LayerChangeAccepted(true);
    // Set last, after LayerRowsUpdated has selected the row again, and only for the cap, join and
    // dash cap rows, so the open list agrees with the value chosen in the dialog.
    if (dropDown >= 0)
        FPropEditor->SetEditItemIndex(dropDown);
}

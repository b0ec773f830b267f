/*
 * Fills the property grid of the shape editor with rows for the shape or for one element, and
 * carries edits back into the model. The two Show methods build the rows and keep each editable
 * row's index in a field; the change and button handlers compare an incoming index with those
 * fields to find the value meant. FPropObject decides the target: the item list itself stands for
 * the whole shape, anything else is taken as one element item. Typed text passes a check before it
 * is stored, and a refusal is remembered in FValueRejected until EndPropEdit reports it.
 */
#include "symboleditor/shapeeditor/fEditShape.h"

#include "foundation/uConvertTools.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symboleditor/dialogs/fGetBorder.h"
#include "symboleditor/dialogs/fGetColor.h"
#include "symboleditor/dialogs/fGetFill.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymRender.h"

#include <cmath>
#include <limits>

namespace {

// Used when rows are built. Handlers that accept a typed number pass 15 instead of 10 to the same
// formatter when they echo it back.
QString Num(double Value)
{
    return PropNumberText(Value, 10, 3);
}
// The order matters: true is choice 0 and false is choice 1, which is why the rows pass their
// start index as "flag ? 0 : 1".
QString YesNo(IMRLanguageManager *L)
{
    return PropChoices(L, {QStringLiteral("txTrue"), QStringLiteral("txFalse")});
}
// Compares with the same translated word that YesNo offers, ignoring case. Text that differs from
// it counts as false, so there is no error path here.
bool IsTrueText(IMRLanguageManager *L, const QString &Text)
{
    return Text.compare(PropText(L, QStringLiteral("txTrue")), Qt::CaseInsensitive) == 0;
}
// Model fields are float while parsing yields double. A text such as 1e39 is a finite double but
// lies beyond the float maximum of about 3.4e38, so it must be stopped before the cast. NaN fails
// the comparison too.
bool FitsFloat(double Value)
{
    return std::fabs(Value) <= double(std::numeric_limits<float>::max());
}

// Position and break choices as the main window's line-layer rows offer them.
QStringList ShapePositionKeys()
{
    // The place in this list is the stored value: the third key is Position 2. ShapeValueChange
    // writes the matched index straight into the shape, so reordering the keys would change what
    // existing data means.
    return {QStringLiteral("caSymLibShapePosition0"), QStringLiteral("caSymLibShapePosition1"),
            QStringLiteral("caSymLibShapePosition2"), QStringLiteral("caSymLibShapePosition3")};
}
QStringList ShapeBreakKeys()
{
    // As with the positions, the index of a key is the number stored in Break.
    return {QStringLiteral("caSymLibShapeBreak0"), QStringLiteral("caSymLibShapeBreak1"),
            QStringLiteral("caSymLibShapeBreak2"), QStringLiteral("caSymLibShapeBreak3")};
}

// Gives null when there is no border, when its Kind is another one, or when the object's class
// doesn't agree with its Kind. Callers use the null to mean that there is no colour or width to
// show or change.
TBorderSolidLineDef_ *SolidBorder(TShapeElement_ *E)
{
    return E->Border && E->Border->Kind == BORDER_KIND_SOLIDLINE ? dynamic_cast<TBorderSolidLineDef_ *>(E->Border.get())
                                                                 : nullptr;
}
// The counterpart of SolidBorder for the fill, with the same null result for a missing or
// non-solid fill.
TFillSolidDef_ *SolidFill(TShapeElement_ *E)
{
    return E->Fill && E->Fill->Kind == FILL_KIND_SOLID ? dynamic_cast<TFillSolidDef_ *>(E->Fill.get()) : nullptr;
}

} // namespace

void TEditShapeF::ShowValueError(const QString &Key, const QString &Value)
{
    MessageBox(this, FormatMessage(Text(Key), {Value}), QString(), MB_ICONERROR | MB_OK);
}

// Marks an edit as refused in three places at once: Accept tells the grid, the selection goes to
// the offending row, and FValueRejected lets EndPropEdit tell its caller. The message to the user
// has to be shown before this by the check that failed.
void TEditShapeF::RefuseValue(int Index, bool &Accept)
{
    Accept = false;
    FPropEditor->SelectItem(Index);
    FValueRejected = true;
}

// Result is written only on success, so a caller's variable keeps its old value after a failure.
// The message box is shown here, and callers only need to follow a false result with RefuseValue.
// Without FDataConvert each text is refused.
bool TEditShapeF::CheckNumber(const QString &Value, double &Result)
{
    double v = 0;
    if (FDataConvert && FDataConvert->TextToDouble(Value, v) == DC_OK && std::isfinite(v) && FitsFloat(v)) {
        Result = v;
        return true;
    }
    ShowValueError(QStringLiteral("msBadNumberValue"), Value);
    return false;
}

// Tries the converter first and falls back to TextToInt, which lets colour texts with a
// hexadecimal prefix through. As in CheckNumber, a failure shows its own message and leaves Result
// alone.
bool TEditShapeF::CheckInteger(const QString &Value, qint32 &Result)
{
    qint32 v = 0;
    if (FDataConvert && FDataConvert->TextToInteger(Value, v) == DC_OK) {
        Result = v;
        return true;
    }
    try {
        // A hexadecimal text beyond 32 bits is refused, never read as a cut-off value.
        const QString s = Value.trimmed();
        // Number of characters to skip before the digits: 1 for # or $, 2 for 0x in either case, 0
        // for text without such a prefix, which then goes to TextToInt with no length check.
        const int prefix = s.startsWith(QLatin1Char('#')) || s.startsWith(QLatin1Char('$')) ? 1
            : s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)                        ? 2
                                                                                            : 0;
        if (prefix > 0) {
            QString digits = s.mid(prefix);
            // Leading zeros carry no value and must not count against the limit. 0x00FF00FF00
            // shrinks to FF00FF00, eight digits, and passes; 0x1FF00FF00 keeps nine and is
            // refused. One digit is always kept, so 0x0000 ends as 0.
            while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
                digits.remove(0, 1);
            // Eight hexadecimal digits fill 32 bits exactly. The throw lands in the handler below,
            // so this case ends in the same message as a text TextToInt can't read.
            if (digits.size() > 8) throw EConvertError(Value);
        }
        Result = TextToInt(Value);
        return true;
    } catch (const Exception &) {
        ShowValueError(QStringLiteral("msBadIntegerValue"), Value);
        return false;
    }
}

// Closes the current edit and tells the caller whether it may go on; false means a value was
// refused.
bool TEditShapeF::EndPropEdit()
{
    FPropEditor->EndEdit(true);
    // The flag has to be read after EndEdit, because committing the text can run PropValueChange,
    // which sets it. It is then cleared so that one refusal is reported once and doesn't block the
    // next call.
    const bool ok = !FValueRejected;
    FValueRejected = false;
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Rows

void TEditShapeF::ShowShapeProperties()
{
    // -1 is no index in the list, so the shape's own rows are shown with no element picked.
    Items()->Select(-1);
    TPropertyList &rows = FPropEditor->Items();
    IMRLanguageManager *L = FLanguage.get();
    TShapeDef_ *s = FShape.get();
    FShapeWidthRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeWidth")), Num(s->Width), false, false, 0, -1);
    FShapeHeightRow
        = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeHeight")), Num(s->Height), false, false, 0, -1);
    FBaseXRow = rows.AddValueItem(Text(QStringLiteral("caSLPoEditBasePointH")), Num(s->BaseX), false, false, 0, -1);
    FBaseYRow = rows.AddValueItem(Text(QStringLiteral("caSLPoEditBasePointV")), Num(s->BaseY), false, false, 0, -1);
    // A point shape has only size and base point rows. Offset, distance, position, break and the
    // alternative drawing settings are added for other shapes only.
    if (FPointShape) return;
    FOffsetRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeOffset")), Num(s->Offset), false, false, 0, -1);
    FDistanceRow
        = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeDistance")), Num(s->Distance), false, false, 0, -1);
    // A stored value no choice names (a file made elsewhere) shows as its number with a warning word and stays.
    qint32 line = 0;
    // The call also sets line to the row to preselect, so it has to run before AddListItem uses
    // it. The same variable is filled again for the break row.
    QString choices = PropChoicesWithValue(L, ShapePositionKeys(), s->Position, line);
    FPositionRow = rows.AddListItem(Text(QStringLiteral("caSymLibShapePosition")), choices, line, true, false, 0, -1);
    choices = PropChoicesWithValue(L, ShapeBreakKeys(), s->Break, line);
    FBreakRow = rows.AddListItem(Text(QStringLiteral("caSymLibShapeBreak")), choices, line, true, false, 0, -1);
    rows.AddHeader(Text(QStringLiteral("caSymLibShapeAltDraw")));
    FAltDrawRow = rows.AddListItem(Text(QStringLiteral("caSymLibShapeAltDraw")), YesNo(L), s->AltDraw ? 0 : 1, false,
                                   false, 0, -1);
    FAltColorRow = AddPropColorRow(*FPropEditor, Text(QStringLiteral("caSymLibShapeAltColor")), s->AltColor);
    FAltColorExRow = AddPropColorFlagRow(*FPropEditor, L, qint32(s->AltColorEx));
    // The minimum sizes are floats in the model but are shown with 0 as the last format argument,
    // matching ShapeValueChange, which accepts only whole numbers for them.
    FMinWidthRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeMinWidth")), PropNumberText(s->MinWidth, 10, 0),
                                     false, false, 0, -1);
    FMinHeightRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeMinHeight")),
                                      PropNumberText(s->MinHeight, 10, 0), false, false, 0, -1);
}

// Shared by rectangles, pictures, ellipses and arcs. Lines get no rotation row, and
// ElementValueChange excludes them from the angle branch as well.
void TEditShapeF::AddRotateRows(TEditShapeItem_ *Item)
{
    TPropertyList &rows = FPropEditor->Items();
    rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementRotate")));
    FRotateAngleRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeElementRotateAngle")),
                                        Num(Item->Element->RotateAngle), false, false, 0, -1);
}

// Builds the rows in a fixed sequence: border, fill, then the part that depends on the element's
// kind. Which rows appear depends on the current border and fill, so a change of either kind calls
// for a rebuild, as ElementButtonClick does after its dialogs.
void TEditShapeF::ShowElementProperties(TEditShapeItem_ *Item)
{
    const qint32 index = Items()->IndexOf(Item);
    // An item that is no longer in the list gets no rows.
    if (index < 0) return;
    // Selects only when this item isn't already the first selected one, so a selection that starts
    // with it is left as it stands.
    if (Items()->FirstSelected() != index || !Item->Selected) Items()->Select(index);
    TPropertyList &rows = FPropEditor->Items();
    IMRLanguageManager *L = FLanguage.get();
    TShapeElement_ *e = Item->Element;

    rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementBorder")));
    if (TBorderSolidLineDef_ *b = SolidBorder(e)) {
        // The kind rows show a name only. ElementValueChange has no branch for them; the kind
        // changes through the dialog that ElementButtonClick opens.
        FBorderKindRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeElementBorderKind")),
                                           Text(QStringLiteral("caSymLibLineType_Solid")), true, true, 0, -1);
        FBorderColorRow = AddPropColorRow(*FPropEditor, Text(QStringLiteral("caSymLibColor")), b->Color);
        FBorderColorExRow = AddPropColorFlagRow(*FPropEditor, L, qint32(b->ColorEx));
        FBorderWidthRow = rows.AddValueItem(Text(QStringLiteral("caSymLibWidth")), Num(b->Width), false, false, 0, -1);
    } else {
        FBorderKindRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeElementBorderKind")),
                                           Text(QStringLiteral("caSLPoEditNone")), true, true, 0, -1);
    }
    // An arc gets no fill rows, and the fill branches of ElementValueChange test for the same
    // kind.
    if (e->Kind != SHAPE_KIND_ARC) {
        rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementFill")));
        if (TFillSolidDef_ *f = SolidFill(e)) {
            FFillKindRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeElementFillKind")),
                                             Text(QStringLiteral("caSymLibAreaLayer_solid")), true, true, 0, -1);
            FFillColorRow = AddPropColorRow(*FPropEditor, Text(QStringLiteral("caSymLibColor")), f->Color);
            FFillColorExRow = AddPropColorFlagRow(*FPropEditor, L, qint32(f->ColorEx));
        } else {
            FFillKindRow = rows.AddValueItem(Text(QStringLiteral("caSymLibShapeElementFillKind")),
                                             Text(QStringLiteral("caSLPoEditNone")), true, true, 0, -1);
        }
    }

    auto value = [&](const char *Key, double V) {
        return rows.AddValueItem(Text(QLatin1String(Key)), Num(V), false, false, 0, -1);
    };
    // Kind alone chooses the unchecked casts below, so it must agree with the element's real
    // class.
    switch (e->Kind) {
    case SHAPE_KIND_LINE: {
        auto *line = static_cast<TShapeLineElement_ *>(e);
        rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementOtherPrps")));
        FLineClosedRow = rows.AddListItem(Text(QStringLiteral("caSymLibShapeElementLineClosed")), YesNo(L),
                                          line->Closed ? 0 : 1, false, false, 0, -1);
        break;
    }
    case SHAPE_KIND_RECT:
    case SHAPE_KIND_PICTURE: {
        // A picture is handled as a rectangle for its position and size and then gains one more
        // row for its image.
        auto *r = static_cast<TShapeRectElement_ *>(e);
        rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementLoc")));
        FRectXRow = value("caSymLibShapeElementMidX", r->X);
        FRectYRow = value("caSymLibShapeElementMidY", r->Y);
        FRectWidthRow = value("caSymLibShapeWidth", r->Width);
        FRectHeightRow = value("caSymLibShapeHeight", r->Height);
        if (e->Kind == SHAPE_KIND_PICTURE) {
            auto *p = static_cast<TShapePictureElement_ *>(e);
            rows.AddHeader(Text(PictureRowCaptionKey()));
            FPictureRow = AddPropPictureRow(*FPropEditor, L, p->ImageKind, p->Data->Length() > 0);
        }
        AddRotateRows(Item);
        break;
    }
    case SHAPE_KIND_ELLIPSE:
    case SHAPE_KIND_ARC: {
        auto *a = static_cast<TShapeSectorElement_ *>(e);
        rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementLoc")));
        FArcXRow = value("caSymLibShapeElementMidX", a->X);
        FArcYRow = value("caSymLibShapeElementMidY", a->Y);
        FArcWidthRow = value("caSymLibShapeWidth", a->Width);
        FArcHeightRow = value("caSymLibShapeHeight", a->Height);
        // Ellipses and arcs share position, size and both angles. Only an ellipse has the closed
        // setting; an arc gets just a header above its angles.
        if (e->Kind == SHAPE_KIND_ELLIPSE) {
            rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementEllipsePie")));
            FEllipseClosedRow
                = rows.AddListItem(Text(QStringLiteral("caSymLibShapeElementEllipseNotClosed")), YesNo(L),
                                   static_cast<TShapeEllipseElement_ *>(e)->Closed ? 0 : 1, false, false, 0, -1);
        } else {
            rows.AddHeader(Text(QStringLiteral("caSymLibShapeElementArcAngle")));
        }
        FStartAngleRow = value("caSymLibShapeElementEllipseStartAngle", a->StartAngle);
        FSweepAngleRow = value("caSymLibShapeElementEllipseSweepAngle", a->SweepAngle);
        AddRotateRows(Item);
        break;
    }
    default:
        break; // an element of an unknown kind keeps its values unedited
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Value changes

void TEditShapeF::PropValueChange(int Index, const QString &, QString &NewText, bool &Accept)
{
    // Each change starts clean, so a refusal of an earlier edit can't be mistaken for one of this
    // edit.
    FValueRejected = false;
    if (!FPropObject) return;
    // The list object serves as the marker for the shape as a whole. The other branch casts
    // without a check, so FPropObject may hold only the list, an element item or null.
    if (FPropObject == Items())
        ShapeValueChange(Index, NewText, Accept);
    else
        ElementValueChange(static_cast<TEditShapeItem_ *>(FPropObject), Index, NewText, Accept);
}

// Finds the field by row index, checks the text and stores it. NewText is also an output: on
// success it is replaced by the normalised number or colour text. A refused value leaves the model
// untouched.
void TEditShapeF::ShapeValueChange(int Index, QString &NewText, bool &Accept)
{
    TShapeDef_ *s = FShape.get();
    IMRLanguageManager *L = FLanguage.get();
    const QString typed = NewText;
    // The steps shared by the plain number rows: parse, range check, store, normalise the text. It
    // returns true only when the field was written, so callers can tie ShapeChanged to a real
    // change.
    auto number = [&](float &Field, int Check) {
        // Check: 0 none, 1 at least 0, 2 above 0.
        double v = 0;
        // RefuseValue returns nothing, so the comma expression runs it and then yields false as
        // the lambda's result.
        if (!CheckNumber(typed, v)) return RefuseValue(Index, Accept), false;
        // With Check 1, 0 passes and -0.5 is refused; with Check 2, 0 is refused as well. Width
        // and height use 1, the distance uses 2, and base point and offset take either sign.
        if ((Check == 1 && v < 0) || (Check == 2 && v <= 0)) {
            ShowValueError(QStringLiteral("msBadNonNegativeNumberValue"), typed);
            return RefuseValue(Index, Accept), false;
        }
        Field = float(v);
        NewText = PropNumberText(v, 15, 3);
        return true;
    };
    if (Index == FShapeWidthRow) {
        if (number(s->Width, 1)) ShapeChanged();
    } else if (Index == FShapeHeightRow) {
        if (number(s->Height, 1)) ShapeChanged();
    } else if (Index == FBaseXRow) {
        if (number(s->BaseX, 0)) ShapeChanged();
    } else if (Index == FBaseYRow) {
        if (number(s->BaseY, 0)) ShapeChanged();
    } else if (Index == FOffsetRow) {
        number(s->Offset, 0);
    } else if (Index == FDistanceRow) {
        if (number(s->Distance, 2)) ShapeChanged();
    } else if (Index == FPositionRow) {
        const int k = PropMatchChoice(L, ShapePositionKeys(), typed);
        // A negative match means the text names none of the choices. The stored value then stays,
        // which protects a number that the list showed only as an extra entry.
        if (k >= 0) s->Position = k;
    } else if (Index == FBreakRow) {
        const int k = PropMatchChoice(L, ShapeBreakKeys(), typed);
        if (k >= 0) s->Break = k;
    } else if (Index == FAltDrawRow) {
        s->AltDraw = IsTrueText(L, typed);
        ShapeChanged();
    } else if (Index == FAltColorRow) {
        qint32 v = 0;
        if (!CheckInteger(typed, v)) return RefuseValue(Index, Accept);
        // The cast keeps all 32 bits, so a colour that parses as a negative integer survives: -1
        // is stored as 0xFFFFFFFF.
        s->AltColor = quint32(v);
        NewText = PropColorText(s->AltColor);
        // Only the colour swatch is set on the row here; the text goes back to the grid through
        // NewText.
        if (TPropertyItem *row = FPropEditor->Items().GetItem(Index))
            row->ImageIndex = AddColorImage(s->AltColor, FPropEditor->Images());
        ShapeChanged();
    } else if (Index == FAltColorExRow) {
        s->AltColorEx = quint32(ColorFlagFromText(L, typed));
    } else if (Index == FMinWidthRow || Index == FMinHeightRow) {
        qint32 v = 0;
        if (!CheckInteger(typed, v)) return RefuseValue(Index, Accept);
        // The smallest value accepted is 1. Both rows share the checks, and the conditional below
        // picks the field to write.
        if (v <= 0) {
            ShowValueError(QStringLiteral("msBadNonNegativeNumberValue"), typed);
            return RefuseValue(Index, Accept);
        }
        (Index == FMinWidthRow ? s->MinWidth : s->MinHeight) = float(v);
        NewText = PropNumberText(v, 15, 0);
        ShapeChanged();
    }
}

// Tries the rows of the element's own kind first, then those common to several kinds. A kind
// branch returns once it has handled its row; an index it doesn't know falls through to the shared
// part, so a rectangle's border width is still found.
void TEditShapeF::ElementValueChange(TEditShapeItem_ *Item, int Index, QString &NewText, bool &Accept)
{
    TShapeElement_ *e = Item->Element;
    IMRLanguageManager *L = FLanguage.get();
    const QString typed = NewText;
    // Stores the number and then brings dependents up to date. The field must be written before
    // the handles and the element image are refreshed, or they would still work from the old
    // value. Angles are passed without NonNegative, so a negative start or sweep is accepted.
    auto number = [&](float &Field, bool NonNegative, bool ResetCentre) {
        double v = 0;
        if (!CheckNumber(typed, v)) return RefuseValue(Index, Accept), false;
        if (NonNegative && v < 0) {
            ShowValueError(QStringLiteral("msBadNonNegativeNumberValue"), typed);
            return RefuseValue(Index, Accept), false;
        }
        Field = float(v);
        // Asked for when position or size changes, but not for the start and sweep angles, which
        // leave X, Y, Width and Height as they are.
        if (ResetCentre) e->ResetRotationCenter();
        NewText = PropNumberText(v, 15, 3);
        Item->RefreshHandles();
        ShapeChanged();
        RedrawElementImage(Item);
        return true;
    };
    // Takes a pointer because the border or fill may not be solid. The text is checked in either
    // case, but with null nothing is stored or redrawn.
    auto colorRow = [&](quint32 *Field) {
        qint32 v = 0;
        if (!CheckInteger(typed, v)) return RefuseValue(Index, Accept);
        if (!Field) return;
        *Field = quint32(v);
        NewText = PropColorText(*Field);
        if (TPropertyItem *row = FPropEditor->Items().GetItem(Index))
            row->ImageIndex = AddColorImage(*Field, FPropEditor->Images());
        RedrawElementImage(Item);
        FPaper->update();
    };

    // The rows of the element's kind.
    if (e->Kind == SHAPE_KIND_RECT || e->Kind == SHAPE_KIND_PICTURE) {
        auto *r = static_cast<TShapeRectElement_ *>(e);
        // The cast to void drops the lambda's result, which lets the call and the return share one
        // statement in a void method.
        if (Index == FRectXRow) return void(number(r->X, false, true));
        if (Index == FRectYRow) return void(number(r->Y, false, true));
        if (Index == FRectWidthRow) return void(number(r->Width, true, true));
        if (Index == FRectHeightRow) return void(number(r->Height, true, true));
    } else if (e->Kind == SHAPE_KIND_ELLIPSE || e->Kind == SHAPE_KIND_ARC) {
        auto *a = static_cast<TShapeSectorElement_ *>(e);
        if (Index == FArcXRow) return void(number(a->X, false, true));
        if (Index == FArcYRow) return void(number(a->Y, false, true));
        if (Index == FArcWidthRow) return void(number(a->Width, true, true));
        if (Index == FArcHeightRow) return void(number(a->Height, true, true));
        if (Index == FStartAngleRow) return void(number(a->StartAngle, false, false));
        if (Index == FSweepAngleRow) return void(number(a->SweepAngle, false, false));
        if (e->Kind == SHAPE_KIND_ELLIPSE && Index == FEllipseClosedRow) {
            static_cast<TShapeEllipseElement_ *>(e)->Closed = IsTrueText(L, typed);
            RedrawElementImage(Item);
            return RepaintPaper();
        }
    } else if (e->Kind == SHAPE_KIND_LINE && Index == FLineClosedRow) {
        static_cast<TShapeLineElement_ *>(e)->Closed = IsTrueText(L, typed);
        RedrawElementImage(Item);
        return RepaintPaper();
    }

    // The rows of every kind.
    if (Index == FRotateAngleRow && e->Kind != SHAPE_KIND_LINE) {
        double v = 0;
        if (!CheckNumber(typed, v)) return RefuseValue(Index, Accept);
        e->ResetRotationCenter();
        e->RotateAngle = float(v);
        NewText = PropNumberText(v, 15, 3);
        Item->RefreshHandles();
        ShapeChanged();
        RedrawElementImage(Item);
    } else if (Index == FBorderWidthRow) {
        double v = 0;
        if (!CheckNumber(typed, v)) return RefuseValue(Index, Accept);
        if (v < 0) {
            ShowValueError(QStringLiteral("msBadNonNegativeNumberValue"), typed);
            return RefuseValue(Index, Accept);
        }
        // Without a solid border the number is still checked and normalised, but no width is
        // written.
        if (TBorderSolidLineDef_ *b = SolidBorder(e)) b->Width = float(v);
        NewText = PropNumberText(v, 15, 3);
        ShapeChanged();
        RedrawElementImage(Item);
    } else if (Index == FBorderColorRow && e->Border) {
        TBorderSolidLineDef_ *b = SolidBorder(e);
        colorRow(b ? &b->Color : nullptr);
    } else if (Index == FBorderColorExRow && e->Border) {
        if (TBorderSolidLineDef_ *b = SolidBorder(e)) b->ColorEx = quint32(ColorFlagFromText(L, typed));
    } else if (Index == FFillColorRow && e->Kind != SHAPE_KIND_ARC && e->Fill) {
        TFillSolidDef_ *f = SolidFill(e);
        colorRow(f ? &f->Color : nullptr);
    } else if (Index == FFillColorExRow && e->Kind != SHAPE_KIND_ARC && e->Fill) {
        if (TFillSolidDef_ *f = SolidFill(e)) f->ColorEx = quint32(ColorFlagFromText(L, typed));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Buttons

void TEditShapeF::PropButtonClick(int Index)
{
    // No object is shown, so no row index has a meaning.
    if (!FPropObject) return;
    if (FPropObject == Items())
        ShapeButtonClick(Index);
    else
        ElementButtonClick(static_cast<TEditShapeItem_ *>(FPropObject), Index);
}

void TEditShapeF::ShapeButtonClick(int Index)
{
    // The alternative colour is the only shape row with a button action.
    if (Index != FAltColorRow) return;
    quint32 color = FShape->AltColor;
    // The dialog works on a copy, so cancelling leaves the shape's colour unchanged.
    if (!EditARGBColor(this, color, FLanguage.get(), 0)) return;
    FShape->AltColor = color;
    if (TPropertyValueItem *row = FPropEditor->Items().GetValueItem(Index)) {
        row->ImageIndex = AddColorImage(color, FPropEditor->Images());
        // No text edit is being committed here, so there is no NewText to fill and the row's value
        // has to be set directly, together with its swatch.
        row->SetValue(PropColorText(color));
    }
    FPropEditor->SelectItem(FPropEditor->ItemIndex());
    FPropEditor->Invalidate();
    ShapeChanged();
}

void TEditShapeF::ElementButtonClick(TEditShapeItem_ *Item, int Index)
{
    TShapeElement_ *e = Item->Element;
    const float ppu = float(GetScreenPixelsPerUnit(FSizeType, FZoom, FRelScale));
    // Used after the border and fill dialogs. They can switch between solid and none, which adds
    // or removes the colour and width rows, so ShowProperties is called instead of patching a
    // single row.
    auto afterDialog = [&] {
        RedrawElementImage(Item);
        ShowProperties();
        FPaper->update();
    };
    // A new colour leaves the set of rows unchanged, so the row is updated in place. The field is
    // written only after the dialog is confirmed.
    auto colorButton = [&](quint32 &Field) {
        quint32 color = Field;
        if (!EditARGBColor(this, color, FLanguage.get(), 0)) return;
        Field = color;
        if (TPropertyValueItem *row = FPropEditor->Items().GetValueItem(Index)) {
            row->ImageIndex = AddColorImage(color, FPropEditor->Images());
            row->SetValue(PropColorText(color));
        }
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        FPropEditor->Invalidate();
        RedrawElementImage(Item);
        FPaper->update();
    };
    // The kind is tested along with the index because the cast below relies on it.
    if (Index == FPictureRow && e->Kind == SHAPE_KIND_PICTURE) {
        auto *p = static_cast<TShapePictureElement_ *>(e);
        if (!EditShapePicture(this, FLanguage.get(), p)) return;
        // The text is rebuilt from the image kind and from whether data is present, the same two
        // inputs used when the row was created.
        if (TPropertyValueItem *row = FPropEditor->Items().GetValueItem(Index))
            row->SetValue(PictureRowText(FLanguage.get(), p->ImageKind, p->Data->Length() > 0));
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        FPropEditor->Invalidate();
        RedrawElementImage(Item);
        ShapeChanged();
    } else if (Index == FBorderKindRow) {
        if (EditBorder(this, e, FLanguage.get(), ppu, FDataConvert.get())) afterDialog();
    } else if (Index == FFillKindRow) {
        if (EditFill(this, e, FLanguage.get(), ppu, FDataConvert.get())) afterDialog();
    } else if (Index == FBorderColorRow) {
        // The border is looked up at the moment of the click, and with none that is solid the
        // button does nothing.
        if (TBorderSolidLineDef_ *b = SolidBorder(e)) colorButton(b->Color);
    } else if (Index == FFillColorRow) {
        if (TFillSolidDef_ *f = SolidFill(e)) colorButton(f->Color);
    }
}

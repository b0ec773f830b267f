// The rows of the five area-layer kinds (solid, hatch, texture, solid and dashed parallel lines), their checks and
// their dialogs.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "symboleditor/dialogs/fGetColor.h"
#include "symboleditor/dialogs/fGetDashLine.h"
#include "symboleditor/dialogs/fGetHatch.h"
#include "symboleditor/dialogs/fGetLineDashCap.h"
#include "symboleditor/dialogs/fImage.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Lines.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "symbolmodel/uSymRender.h"

namespace {

// The position of a key in this list is the stored WrapMode value, so the order must not change.
// The fourth entry doubles as the fallback when a typed text matches none of the first three.
const QStringList WrapModeKeys = {QStringLiteral("caSymLibWrapMode0"), QStringLiteral("caSymLibWrapMode1"),
                                  QStringLiteral("caSymLibWrapMode2"), QStringLiteral("caSymLibWrapMode3")};
// Positions here differ from the stored cap values: positions 0, 1 and 2 stand for DashCap 0, 2
// and 3. Code that moves between list and model has to convert, with DashCapToIndex in one
// direction and the match chain in AreaLayerValueChange in the other.
const QStringList AreaDashCapKeys = {QStringLiteral("caSymLibLineDashcap0"), QStringLiteral("caSymLibLineDashcap2"),
                                     QStringLiteral("caSymLibLineDashcap3")};

// The colour of the first colour row of kinds 1, 2, 4 and 5.
quint32 *FirstColor(TSymbolLayer_ *Layer)
{
    // The result points into the layer itself, so callers both read and assign through it. It must
    // not be kept beyond the life of the layer or its hatch or pen.
    if (auto *l = dynamic_cast<TAreaSolidLayer_ *>(Layer))
        return &l->Color;
    if (auto *l = dynamic_cast<TAreaHatchLayer_ *>(Layer))
        return &l->Hatch->BcgColor;
    if (auto *l = dynamic_cast<TAreaLinesLayer_ *>(Layer))
        return &l->Pen->Color;
    // Texture layers end up here, which is why callers test the pointer before using it.
    return nullptr;
}

// The flag that belongs to the colour FirstColor finds. Both functions must test the same classes,
// or the colour row and its flag row would edit different elements.
quint32 *FirstColorEx(TSymbolLayer_ *Layer)
{
    if (auto *l = dynamic_cast<TAreaSolidLayer_ *>(Layer))
        return &l->ColorEx;
    if (auto *l = dynamic_cast<TAreaHatchLayer_ *>(Layer))
        return &l->Hatch->BcgColorEx;
    if (auto *l = dynamic_cast<TAreaLinesLayer_ *>(Layer))
        return &l->Pen->ColorEx;
    return nullptr;
}

// The size type sits two owners above the layer. A layer that is not yet attached at either step
// is measured in paper millimetres.
qint32 AreaSizeType(const TSymbolLayer_ *Layer)
{
    return Layer->Owner && Layer->Owner->Owner ? Layer->Owner->Owner->SizeType : SIZE_TYPE_PAPER_MM;
}

} // namespace

// Adds the rows for one layer and stores each row index in an FArea...Row field, which
// AreaLayerValueChange and AreaLayerButtonClick later compare with the index they receive. Only
// the fields of the current kind are assigned; the others keep their earlier content, so the
// handlers must test the kind together with the index.
void TMainF::ShowAreaLayerProperties(TSymbolLayer_ *Layer)
{
    IMRLanguageManager *lm = FLanguage.get();
    TPropertyList &rows = FPropEditor->Items();
    auto value = [&](const char *Key, const QString &Value, bool Button = false, bool ReadOnly = false) {
        return rows.AddValueItem(PropText(lm, QLatin1String(Key)), Value, Button, ReadOnly, 0, -1);
    };
    auto number = [](double Value) { return PropNumberText(Value, 15, 3); };

    // The static casts below rely on Kind agreeing with the real class of the layer. A new kind
    // needs its case here and matching branches in both handlers.
    switch (Layer->Kind) {
    case 1: {
        auto *l = static_cast<TAreaSolidLayer_ *>(Layer);
        FAreaColorRow = AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibColor")), l->Color);
        FAreaColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(l->ColorEx));
        break;
    }
    case 2: {
        THatchElement_ *hatch = static_cast<TAreaHatchLayer_ *>(Layer)->Hatch.get();
        FAreaColorRow = AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibBcgColor")), hatch->BcgColor);
        FAreaColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(hatch->BcgColorEx));
        FAreaFrgColorRow =
            AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibFrgColor")), hatch->FrgColor);
        FAreaFrgColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(hatch->FrgColorEx));
        // The preview is built from both colours and the hatch number, so a change to any of the
        // three has to be followed by SetLayerRowHatch on this row.
        const int image = AddHatchImage(hatch->BcgColor, hatch->FrgColor, hatch->GetHatch(), FPropEditor->Images());
        FAreaHatchRow = rows.AddValueItem(PropText(lm, QStringLiteral("caSymLibHatch")),
                                          QString::number(hatch->GetHatch()), true, false, 0, image);
        break;
    }
    case 3: {
        TTextureElement_ *texture = static_cast<TAreaTextureLayer_ *>(Layer)->Texture.get();
        FAreaTextureRow = AddPropPictureRow(*FPropEditor, lm, texture->Kind, !texture->Bytes().isEmpty());
        FAreaTextureWidthRow = value("caSymLibWidth", number(texture->SizeX));
        FAreaTextureHeightRow = value("caSymLibHeight", number(texture->SizeY));
        FAreaTextureAngleRow = value("caSymLibAngle", number(texture->Angle));
        // Receives the list position to select, which PropChoicesWithValue fills in. The stored
        // wrap mode can be passed unconverted because it equals its position.
        qint32 line = 0;
        const QString choices = PropChoicesWithValue(lm, WrapModeKeys, texture->WrapMode, line);
        FAreaWrapModeRow =
            rows.AddListItem(PropText(lm, QStringLiteral("caSymLibWrapMode")), choices, line, false, false, 0, -1);
        break;
    }
    case 4:
    case 5: {
        auto *l = static_cast<TAreaLinesLayer_ *>(Layer);
        FAreaColorRow = AddPropColorRow(*FPropEditor, PropText(lm, QStringLiteral("caSymLibColor")), l->Pen->Color);
        FAreaColorExRow = AddPropColorFlagRow(*FPropEditor, lm, qint32(l->Pen->ColorEx));
        FAreaWidthRow = value("caSymLibWidth", number(l->Pen->Width));
        FAreaDistanceRow = value("caSymLibDistance", number(l->Distance));
        FAreaOffsetRow = value("caSymLibOffset", number(l->Offset));
        FAreaAngleRow = value("caSymLibAngle", number(l->Angle));
        // Kind 5 shows all the rows of kind 4 and adds dash offset, cap and pattern below them.
        if (Layer->Kind == 5) {
            TCustomDashLineElement_ *pen = static_cast<TAreaDashLinesLayer_ *>(Layer)->DashPen();
            FAreaDashOffsetRow = value("caSymLibDashOffset", number(pen->DashOffset));
            qint32 line = 0;
            // The converted position and the raw cap are both passed, since the two differ: cap 2,
            // for example, belongs to position 1.
            const QString choices =
                PropChoicesWithIndex(lm, AreaDashCapKeys, DashCapToIndex(pen->DashCap), pen->DashCap, line);
            FAreaDashCapRow = rows.AddListItem(PropText(lm, QStringLiteral("caGlyEditLineDashCap")), choices, line,
                                               true, false, 0, -1);
            QString text;
            FormatDashPattern(Layer, text);
            // Read-only with a button: the pattern changes only through the dialog in
            // AreaLayerButtonClick, so AreaLayerValueChange has no branch for this row.
            FAreaDashRow = value("caSymLibEditDash", text, true, true);
        }
        break;
    }
    default: // a kind this editor does not know shows no rows
        break;
    }
}

// Finds the edited row by kind and index, parses NewText and writes the result to the layer.
// NewText works both ways: several branches replace it with the normalised text the row should
// show. Each refusal returns before the model is touched, so a bad entry leaves the layer as it
// was.
void TMainF::AreaLayerValueChange(TAreaLayer_ *Layer, int Index, const QString &OldText, QString &NewText,
                                  bool &Accept)
{
    (void)OldText;
    IMRLanguageManager *lm = FLanguage.get();
    const qint32 kind = Layer->Kind;
    const bool colored = kind == 1 || kind == 2 || kind == 4 || kind == 5;
    const bool lines = kind == 4 || kind == 5;
    auto *hatchLayer = dynamic_cast<TAreaHatchLayer_ *>(Layer);
    auto *textureLayer = dynamic_cast<TAreaTextureLayer_ *>(Layer);
    auto *linesLayer = dynamic_cast<TAreaLinesLayer_ *>(Layer);
    auto *dashLayer = dynamic_cast<TAreaDashLinesLayer_ *>(Layer);
    double number = 0;
    qint32 integer = 0;
    // With a null key no message is shown here and the value is only refused, as after a failed
    // CheckInteger or CheckNumber. Range errors pass the key of their own message.
    auto refuse = [&](const char *Key) {
        if (Key)
            ShowValueError(QLatin1String(Key), NewText);
        RefuseValue(Index, Accept);
    };
    // On failure the value has already been refused, so callers only need to return.
    auto readNumber = [&]() {
        if (CheckNumber(NewText, number))
            return true;
        refuse(nullptr);
        return false;
    };

    if (colored && Index == FAreaColorRow && FirstColor(Layer)) {
        if (!CheckInteger(NewText, integer))
            return refuse(nullptr);
        *FirstColor(Layer) = quint32(integer);
        // The signed number is reinterpreted as 32 unsigned bits, so an entry of -1 is stored as
        // FFFFFFFF. The row then shows the text made from that stored colour.
        NewText = PropColorText(quint32(integer));
        SetLayerRowColor(Index, quint32(integer));
        // For a hatch layer the first colour is the background of the preview, which must be
        // redrawn as well.
        if (hatchLayer)
            SetLayerRowHatch(FAreaHatchRow, hatchLayer->Hatch.get());
        LayerRowsUpdated();
    } else if (colored && Index == FAreaColorExRow && FirstColorEx(Layer)) {
        *FirstColorEx(Layer) = quint32(ColorFlagFromText(lm, NewText));
    } else if (kind == 2 && hatchLayer && Index == FAreaFrgColorExRow) {
        // The flag takes no part in the hatch preview, so no other row needs refreshing.
        hatchLayer->Hatch->FrgColorEx = quint32(ColorFlagFromText(lm, NewText));
    } else if (kind == 2 && hatchLayer && Index == FAreaFrgColorRow) {
        if (!CheckInteger(NewText, integer))
            return refuse(nullptr);
        hatchLayer->Hatch->FrgColor = quint32(integer);
        NewText = PropColorText(quint32(integer));
        SetLayerRowColor(Index, quint32(integer));
        SetLayerRowHatch(FAreaHatchRow, hatchLayer->Hatch.get());
        LayerRowsUpdated();
    } else if (kind == 2 && hatchLayer && Index == FAreaHatchRow) {
        if (!CheckInteger(NewText, integer))
            return refuse(nullptr);
        // Both ends are allowed: 0 and 52 are stored, -1 and 53 are refused with a message.
        if (integer < 0 || integer > 52)
            return refuse("msgGLRBadHatchValue");
        hatchLayer->Hatch->SetHatch(integer);
        NewText = QString::number(integer);
        SetLayerRowHatch(Index, hatchLayer->Hatch.get());
        LayerRowsUpdated();
    } else if (kind == 3 && textureLayer && (Index == FAreaTextureWidthRow || Index == FAreaTextureHeightRow)) {
        if (!readNumber())
            return;
        // Zero is refused too, unlike the line width further down, which may be 0.
        if (number <= 0)
            return refuse("msBadPlusNumberValue");
        (Index == FAreaTextureWidthRow ? textureLayer->Texture->SizeX : textureLayer->Texture->SizeY) = float(number);
        LayerRowsUpdated();
    } else if (kind == 3 && textureLayer && Index == FAreaTextureAngleRow) {
        if (!readNumber())
            return;
        textureLayer->Texture->Angle = float(number);
        LayerRowsUpdated();
    } else if (kind == 3 && textureLayer && Index == FAreaWrapModeRow) {
        // Only the first three texts are looked up. A number reported by PropUnknownChoice wins
        // and is stored unchanged; otherwise the match position is the mode, so the second text
        // gives 1, and no match gives 3.
        const int match = PropMatchChoice(lm, WrapModeKeys.mid(0, 3), NewText);
        qint32 kept = 0;
        textureLayer->Texture->WrapMode = PropUnknownChoice(lm, WrapModeKeys, NewText, kept) ? kept
                                          : match >= 0                                        ? match
                                                                                              : 3;
    } else if (lines && linesLayer && Index == FAreaWidthRow) {
        if (!readNumber())
            return;
        // A width of 0 is accepted; only negative values are refused.
        if (number < 0)
            return refuse("msBadNonNegativeNumberValue");
        linesLayer->Pen->Width = float(number);
        NewText = PropNumberText(number, 15, 3);
    } else if (lines && linesLayer && (Index == FAreaDistanceRow || Index == FAreaOffsetRow || Index == FAreaAngleRow)) {
        // Distance, offset and angle have no range check, so zero and negative numbers are stored
        // as typed. The conditional below selects the field itself, and the assignment goes
        // straight into it.
        if (!readNumber())
            return;
        (Index == FAreaDistanceRow ? linesLayer->Distance
         : Index == FAreaOffsetRow ? linesLayer->Offset
                                   : linesLayer->Angle) = float(number);
        NewText = PropNumberText(number, 15, 3);
    } else if (kind == 5 && dashLayer && Index == FAreaDashOffsetRow) {
        if (!readNumber())
            return;
        dashLayer->DashPen()->DashOffset = float(number);
        NewText = PropNumberText(number, 15, 3);
    } else if (kind == 5 && dashLayer && Index == FAreaDashCapRow) {
        // The position is translated back to a cap value: the first text gives 0, the second 2 and
        // anything else 3, unless PropUnknownChoice supplies a number to keep.
        const int match = PropMatchChoice(lm, AreaDashCapKeys.mid(0, 2), NewText);
        qint32 kept = 0;
        dashLayer->DashPen()->DashCap = PropUnknownChoice(lm, AreaDashCapKeys, NewText, kept) ? kept
                                        : match == 0                                          ? 0
                                        : match == 1                                          ? 2
                                                                                              : 3;
    } else {
        // The row belongs to no branch, so nothing was changed and no change is reported.
        return;
    }
    // Reached only after a branch has written to the layer; refused entries have returned earlier.
    LayerChangeAccepted(false);
}

// Opens the dialog for the row whose button was pressed. Except for the texture, dialogs work on
// local copies that are written back only when confirmed, so cancelling leaves the layer
// untouched. There is no NewText here, so changed rows are updated through the SetLayerRow
// functions.
void TMainF::AreaLayerButtonClick(TAreaLayer_ *Layer, int Index)
{
    IMRLanguageManager *lm = FLanguage.get();
    const qint32 kind = Layer->Kind;
    auto *hatchLayer = dynamic_cast<TAreaHatchLayer_ *>(Layer);
    auto *textureLayer = dynamic_cast<TAreaTextureLayer_ *>(Layer);
    auto *dashLayer = dynamic_cast<TAreaDashLinesLayer_ *>(Layer);
    // Stays -1 unless the dash cap branch sets a list position to select at the end.
    int dropDown = -1;

    if ((kind == 1 || kind == 2 || kind == 4 || kind == 5) && Index == FAreaColorRow && FirstColor(Layer)) {
        quint32 color = *FirstColor(Layer);
        if (!EditARGBColor(this, color, lm, 0))
            return;
        *FirstColor(Layer) = color;
        SetLayerRowColor(Index, color);
        if (hatchLayer)
            SetLayerRowHatch(FAreaHatchRow, hatchLayer->Hatch.get());
    } else if (kind == 2 && hatchLayer && Index == FAreaFrgColorRow) {
        quint32 color = hatchLayer->Hatch->FrgColor;
        if (!EditARGBColor(this, color, lm, 0))
            return;
        hatchLayer->Hatch->FrgColor = color;
        SetLayerRowColor(Index, color);
        SetLayerRowHatch(FAreaHatchRow, hatchLayer->Hatch.get());
    } else if (kind == 3 && textureLayer && Index == FAreaTextureRow) {
        // This dialog receives the layer's own texture element rather than a copy, so nothing is
        // copied back afterwards.
        TTextureElement_ *texture = textureLayer->Texture.get();
        if (!EditTextureImage(this, lm, texture))
            return;
        SetLayerRowText(Index, PictureRowText(lm, texture->Kind, !texture->Bytes().isEmpty()));
    } else if (kind == 2 && hatchLayer && Index == FAreaHatchRow) {
        THatchElement_ *hatch = hatchLayer->Hatch.get();
        // The dialog can change both colours and the style at once, so all three are copied out,
        // written back together and followed by a refresh of all three rows.
        quint32 bcg = hatch->BcgColor, frg = hatch->FrgColor;
        qint32 style = hatch->GetHatch();
        if (!EditHatchStyle(this, bcg, frg, style, lm))
            return;
        hatch->BcgColor = bcg;
        hatch->FrgColor = frg;
        hatch->SetHatch(style);
        SetLayerRowColor(FAreaColorRow, bcg);
        SetLayerRowColor(FAreaFrgColorRow, frg);
        SetLayerRowHatch(Index, hatch);
    } else if (kind == 5 && dashLayer && Index == FAreaDashCapRow) {
        qint32 cap = dashLayer->DashPen()->DashCap;
        if (!EditLineDashCap(this, cap, lm))
            return;
        dashLayer->DashPen()->DashCap = cap;
        // The list row needs a position, not the cap value: cap 3 is entry 2 of AreaDashCapKeys.
        dropDown = DashCapToIndex(cap);
    } else if (kind == 5 && dashLayer && Index == FAreaDashRow) {
        // The whole pattern goes to the dialog and comes back whole, however long it is.
        TCustomDashLineElement_ *pen = dashLayer->DashPen();
        float width = pen->Width;
        QVector<float> values(pen->Dash.begin(), pen->Dash.end());
        if (!EditDashPattern(this, AreaSizeType(Layer), width, values, lm))
            return;
        // The pen's dash array must be resized first, because std::copy writes into existing
        // elements and does not make room. Going from two values to six without this would write
        // past the end.
        pen->SetDashCount(qint32(values.size()));
        std::copy(values.begin(), values.end(), pen->Dash.begin());
        QString text;
        FormatDashPattern(Layer, text);
        SetLayerRowText(Index, text);
    } else {
        return;
    }
    LayerRowsUpdated();
    LayerChangeAccepted(false);
    // Done last, after the rows are updated and the change is reported. Position 0 is a valid
    // choice, so the test is for not negative rather than for non-zero.
    if (dropDown >= 0)
        FPropEditor->SetEditItemIndex(dropDown);
}

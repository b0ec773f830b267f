// The cell edit pages: filling them from the cell, the size type buttons and the scale range fields, the three
// previews and the repaint after a change; and the view values (zoom, scale, relative scale) of the edit tabs.
#include "symboleditor/mainwindow/fMain.h"

#include "foundation/UniList.h"
#include "foundation/uConvertTools.h"
#include "platform/uSysUtils.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Layers.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>

namespace {

constexpr qint32 MinZoom = 5, MaxZoom = 2000;
// The relative scale shares this range with the scale, because LimitView tells only the zoom
// apart.
constexpr qint32 MinScaleValue = 10, MaxScaleValue = 1000000;

// Says which view value a shared combo routine works on. SetViewScales takes the three values in
// the same order.
enum { vZoom = 0, vScale = 1, vRelScale = 2 };

// Brings a view value into its range. The parameter is 64 bits wide so that StepZoom can double a
// value before it is limited; the result fits 32 bits because both upper limits do. A zoom of 1500
// doubled arrives as 3000 and comes back as 2000.
qint32 LimitView(int Which, qint64 Value)
{
    const qint64 lo = Which == vZoom ? MinZoom : MinScaleValue;
    const qint64 hi = Which == vZoom ? MaxZoom : MaxScaleValue;
    return qint32(qBound(lo, Value, hi));
}

// A scale bound as the fields show it: a whole number with thousands separators.
QString ScaleFieldText(qint32 Value) { return PropNumberText(double(Value), 15, 0); }

// Dynamic property on each view combo that holds the last accepted text. ComboAcceptText reads it
// to put the box back after an entry that is no number.
const char *const PropAccepted = "acceptedText";

// Goes from a layer through its layer list to the cell. A missing layer or list gives null, so
// callers may pass the selected layer without testing it first.
TSymbolCell_ *LayerCell(const TSymbolLayer_ *Layer) { return Layer && Layer->Owner ? Layer->Owner->Owner : nullptr; }

// The view value that sizes a cell's drawing: the zoom for cells in millimetres on paper, else the scale.
qint32 TabScaleValue(const TEditTab_ *Tab, const TSymbolCell_ *Cell)
{
    return Cell->SizeType == SIZE_TYPE_PAPER_MM ? Tab->Zoom : Tab->Scale;
}

// Marks the cell's preview as out of date, and that of its symbol with it. A cell that has no
// owner yet marks just itself.
void InvalidateCell(TSymbolCell_ *Cell)
{
    Cell->PreviewInvalid = 1;
    if (Cell->Owner)
        Cell->Owner->PreviewInvalid = 1;
}

} // namespace

// Wires the widgets of the line, area and point cell pages, so they have to exist before the call.
// It should run once per set of widgets: a second run would connect the same signals again and
// each click would be handled twice.
void TMainF::ConnectCellPages()
{
    // pbPointCPaint, pbLineCPaint, pbAreaCPaint: the box is drawn afresh on every paint.
    const auto onPaint = [this](TPaintBox *Box, void (TMainF::*Paint)()) {
        // The flag tells the paint methods that they run inside a paint event. Without it they
        // would call update() on the box, which requests another paint, and the box would repaint
        // without end. If a paint method returns early, the picture left from the last successful
        // drawing is shown.
        Box->OnPaint = [this, Box, Paint](QPainter &Canvas) {
            FInPaint = true;
            (this->*Paint)();
            FInPaint = false;
            Canvas.drawImage(0, 0, Box->Picture);
        };
    };
    onPaint(pbPointC, &TMainF::PaintPointCell);
    onPaint(pbLineC, &TMainF::PaintLineCell);
    onPaint(pbAreaC, &TMainF::PaintAreaCell);
    for (QLineEdit *e : std::initializer_list<QLineEdit *>{eLMinScale, eLMaxScale, eAMinScale, eAMaxScale})
        e->installEventFilter(this);
    // The line buttons react to clicked, which a setChecked() from code does not emit.
    for (QRadioButton *b : std::initializer_list<QRadioButton *>{rbLSizeType0, rbLSizeType1, rbLSizeType2})
        connect(b, &QRadioButton::clicked, this, [this]() { Guarded([this]() { rbLSizeType0Click(); }); });
    // The area buttons react to toggled, which comes for the button going off as well as for the
    // one going on. The test of On keeps one choice from being handled twice. As setChecked()
    // emits toggled too, SetSizeTypeView blocks the signals while it checks a button.
    for (QRadioButton *b : std::initializer_list<QRadioButton *>{rbASizeType0, rbASizeType1, rbASizeType2})
        connect(b, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                Guarded([this]() { rbASizeType0Change(); });
        });
    tvLineL->OnDrawNode = [this](QWidget *, int Line, const QRect &Rect, int) { DrawLayerNode(true, Line, Rect); };
    tvAreaL->OnDrawNode = [this](QWidget *, int Line, const QRect &Rect, int) { DrawLayerNode(false, Line, Rect); };
    for (TUniTreeView *tree : std::initializer_list<TUniTreeView *>{tvLineL, tvAreaL}) {
        tree->SetShowLines(false);
        tree->SetShowRoot(false);
        tree->SetShowButtons(false);
        // Selecting a line of a layer list makes its layer the object in the property panel; with
        // no focused node the panel is emptied. The cast relies on the node data being a
        // TSymbolLayer_ pointer.
        tree->OnNodeSelect = [this](TCustomUniTreeView *Sender, TNodePoint *, bool &) {
            TNodePoint *node = Sender->GetFocusedNode();
            ShowProperties(node && node->Data ? TPropObject(static_cast<TSymbolLayer_ *>(node->Data)) : TPropObject());
        };
    }
    // hcLayerLSectionTrack, hcLayerASectionTrack: the columns follow the header.
    connect(hcLayerL, &QHeaderView::sectionResized, tvLineL, [this]() { tvLineL->viewport()->update(); });
    connect(hcLayerA, &QHeaderView::sectionResized, tvAreaL, [this]() { tvAreaL->viewport()->update(); });
    // The loops below run over these widths by number, so the line header needs at least four
    // sections and the area header at least five.
    static const int lineWidths[] = {110, 110, 80, 80};
    static const int areaWidths[] = {110, 110, 80, 80, 80};
    for (int i = 0; i < 4; ++i)
        hcLayerL->resizeSection(i, lineWidths[i]);
    for (int i = 0; i < 5; ++i)
        hcLayerA->resizeSection(i, areaWidths[i]);
}

void TMainF::ConnectZoomBoxes()
{
    const auto combo = [this](QComboBox *Box, int Which) {
        // Values typed by the user are not added to the drop-down list when Enter is pressed.
        Box->setInsertPolicy(QComboBox::NoInsert);
        // The initial text counts as accepted, so there is something to return to if the very
        // first entry is refused.
        Box->setProperty(PropAccepted, Box->currentText());
        connect(Box->lineEdit(), &QLineEdit::returnPressed, this,
                [this, Box, Which]() { Guarded([this, Box, Which]() { ComboAcceptText(Box, Which); }); });
        // A picked item; the combo also reports one when it loses the focus, for a text it completed to an item.
        connect(Box, &QComboBox::activated, this, [this, Box, Which](int Index) {
            if (Box->itemText(Index) == Box->currentText())
                Guarded([this, Box, Which]() { ComboItemClick(Box, Which); });
        });
    };
    combo(teZoom, vZoom);
    combo(teScale, vScale);
    combo(teRelScale, vRelScale);
}

// Handles Enter and Escape for the four scale range fields: Enter stores the typed bound, Escape
// brings the stored one back. Other keys and other watched objects go on to the base class.
bool TMainF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter || key == Qt::Key_Escape) {
            // The key handlers take plain character codes, 13 for either Enter key and 27 for
            // Escape.
            const int code = enter ? 13 : 27;
            bool handled = true;
            Guarded([&]() {
                // Peek: the fields watched exist only once the cell pages are made.
                if (Watched == eLMinScale.Peek())
                    eLMinScaleKeyDown(code);
                else if (Watched == eLMaxScale.Peek())
                    eLMaxScaleKeyDown(code);
                else if (Watched == eAMinScale.Peek())
                    eAMinScaleKeyDown(code);
                else if (Watched == eAMaxScale.Peek())
                    eAMaxScaleKeyDown(code);
                else
                    handled = false;
            });
            // Returning true ends the event here, so the field itself does not see the key.
            if (handled)
                return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------------------------
// View values

void TMainF::SetComboText(QComboBox *Combo, qint32 Value)
{
    const QString text = QString::number(Value);
    Combo->setEditText(text);
    // The text is recorded as accepted too. Otherwise a refused entry after a tab change would
    // bring back a value of the tab shown before.
    Combo->setProperty(PropAccepted, text);
}

namespace {

// The typed text as a 32-bit integer; false when it is none (a text beyond 32 bits included).
bool ViewTextToInteger(IDataConvertMR *Convert, const QString &Text, qint32 &Value)
{
    // With a converter its result code decides. Without one TextToInt does the work and reports
    // bad text by an exception, which is turned into false here. Value should be used only after a
    // true result.
    if (Convert)
        return Convert->TextToInteger(Text, Value) == DC_OK;
    try {
        Value = TextToInt(Text);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

} // namespace

// Handles Enter in a view combo. The accept method for Which parses and limits the text and
// applies the value; this method then settles what the box shows. Typing 3 as the zoom leaves 5 in
// the box, while typing abc brings back the last accepted text.
void TMainF::ComboAcceptText(QComboBox *Combo, int Which)
{
    QString text = Combo->currentText();
    bool accept = false;
    if (Which == vZoom)
        teZoomAcceptText(Combo, text, accept);
    else if (Which == vScale)
        teScaleAcceptText(Combo, text, accept);
    else
        teRelScaleAcceptText(Combo, text, accept);
    if (accept)
        Combo->setProperty(PropAccepted, text);
    // Runs for a refused text as well as for an accepted one, and therefore after the property has
    // been updated.
    Combo->setEditText(Combo->property(PropAccepted).toString());
}

// Applies the number shown in the box, for a picked item and for StepZoom, which writes the text
// first. The text itself stays as it is; just the value that is applied gets limited. A text that
// is no integer changes nothing.
void TMainF::ComboItemClick(QComboBox *Combo, int Which)
{
    qint32 value = 0;
    if (!ViewTextToInteger(FDataConvert.get(), Combo->currentText(), value))
        return;
    value = LimitView(Which, value);
    Combo->setProperty(PropAccepted, Combo->currentText());
    // The value goes into the position named by Which, and -1 in the other two leaves those view
    // values alone.
    SetViewScales(Which == vZoom ? value : -1, Which == vScale ? value : -1, Which == vRelScale ? value : -1);
}

namespace {

// Shared body of the three accept methods. On success NewText is rewritten to the limited value,
// so a scale typed as 4 comes back as 10, and the views are redrawn through SetViewScales. On
// failure NewText and the view values stay unchanged.
void AcceptViewText(TMainF &Form, int Which, QString &NewText, bool &Accept)
{
    qint32 value = 0;
    if (!ViewTextToInteger(Form.DataConvert(), NewText, value)) {
        Accept = false;
        return;
    }
    value = LimitView(Which, value);
    NewText = QString::number(value);
    Accept = true;
    Form.SetViewScales(Which == vZoom ? value : -1, Which == vScale ? value : -1, Which == vRelScale ? value : -1);
}

} // namespace

void TMainF::teZoomAcceptText(QObject *, QString &NewText, bool &Accept) { AcceptViewText(*this, vZoom, NewText, Accept); }
void TMainF::teScaleAcceptText(QObject *, QString &NewText, bool &Accept) { AcceptViewText(*this, vScale, NewText, Accept); }
void TMainF::teRelScaleAcceptText(QObject *, QString &NewText, bool &Accept)
{
    AcceptViewText(*this, vRelScale, NewText, Accept);
}
void TMainF::teZoomItemClick(QObject *) { ComboItemClick(teZoom, vZoom); }
void TMainF::teScaleItemClick(QObject *) { ComboItemClick(teScale, vScale); }
void TMainF::teRelScaleItemClick(QObject *) { ComboItemClick(teRelScale, vRelScale); }

// Stores new view values for the cell being edited and redraws its preview. The cell is the
// selected one or the owner of the selected layer. A negative argument means that this value is
// not to be changed. Nothing happens without a selection, without an edit tab for the cell, or
// once the form is closed.
void TMainF::SetViewScales(qint32 Zoom, qint32 Scale, qint32 RelScale)
{
    if (FPropObject.IsNull() || !FEditItems || FClosed)
        return;
    TSymbolCell_ *cell = FPropObject.Cell();
    if (!cell)
        cell = LayerCell(FPropObject.Layer());
    if (!cell)
        return;
    const int index = FEditItems->IndexOfCell(cell);
    if (index < 0)
        return;
    TEditTab_ *tab = FEditItems->GetItem(index);
    // The F fields describe the tab in front. A cell whose tab is not the current one must not
    // change them.
    if (tab->TabIndex != tsSymbols->currentIndex())
        return;
    // The tab keeps its own copy so that SetViewScalesOfTab can bring it back when the tab is
    // activated again; the form's copy serves the tab in front.
    if (Zoom > -1)
        tab->Zoom = FZoom = Zoom;
    if (Scale > -1)
        tab->Scale = FScale = Scale;
    if (RelScale > -1)
        tab->RelScale = FRelScale = RelScale;
    // With the cell selected, the preview and the layer images are renewed. With a layer selected,
    // the layer list is asked to repaint as well. A point cell appears just in the first case,
    // because the layer cases deal with line and area cells.
    if (FPropObject.Cell()) {
        if (dynamic_cast<TPointCell_ *>(cell)) {
            PaintPointCell();
        } else if (dynamic_cast<TLineCell_ *>(cell)) {
            PaintLineCell();
            UpdateLineLayerImages();
        } else if (dynamic_cast<TAreaCell_ *>(cell)) {
            PaintAreaCell();
            UpdateAreaLayerImages();
        }
    } else if (dynamic_cast<TLineCell_ *>(cell)) {
        PaintLineCell();
        UpdateLineLayerImages();
        tvLineL->viewport()->update();
    } else if (dynamic_cast<TAreaCell_ *>(cell)) {
        PaintAreaCell();
        UpdateAreaLayerImages();
        tvAreaL->viewport()->update();
    }
}

// Doubles or halves the view value that matters for the cell's size type. Zooming in doubles a
// zoom but halves a scale: zoom 100 becomes 200, scale 1000 becomes 500.
void TMainF::StepZoom(bool In)
{
    // A property edit in progress has to be accepted first. If it is refused, its row is selected
    // again and the view stays as it is.
    if (!EndPropEdit()) {
        ReselectRefusedRow();
        return;
    }
    TEditTab_ *tab = CurrentEditTab();
    if (!tab || !tab->Cell)
        return;
    const qint32 sizeType = tab->Cell->SizeType;
    if (sizeType == 1 || sizeType == 2) {
        const qint32 value = LimitView(vScale, In ? qint64(tab->Scale) / 2 : qint64(tab->Scale) * 2);
        // At a limit the step has no effect: scale 10 is halved to 5, limited back to 10, and
        // nothing is redrawn.
        if (value != tab->Scale) {
            // The text has to be set before the call, since teScaleItemClick takes the new value
            // from the box. The zoom branch works the same way.
            teScale->setEditText(QString::number(value));
            teScaleItemClick(teScale);
        }
    } else if (sizeType == 0) {
        const qint32 value = LimitView(vZoom, In ? qint64(tab->Zoom) * 2 : qint64(tab->Zoom) / 2);
        if (value != tab->Zoom) {
            teZoom->setEditText(QString::number(value));
            teZoomItemClick(teZoom);
        }
    }
}

void TMainF::acZoomInExecute() { StepZoom(true); }
void TMainF::acZoomOutExecute() { StepZoom(false); }

// ---------------------------------------------------------------------------------------------------------------
// Edited cells and filling the pages

TLineCell_ *TMainF::GetEditedLineCell() const
{
    // The cell is looked for from the nearest source outwards: the owner of the selected line
    // layer, then the selected cell, then the cell of the current tab. The result is null when
    // none of them is a line cell. The scale range fields need this because a layer is often
    // selected while they are edited.
    if (auto *layer = dynamic_cast<TLineLayer_ *>(FPropObject.Layer()))
        return dynamic_cast<TLineCell_ *>(LayerCell(layer));
    if (auto *cell = dynamic_cast<TLineCell_ *>(FPropObject.Cell()))
        return cell;
    const TEditTab_ *tab = CurrentEditTab();
    return tab ? dynamic_cast<TLineCell_ *>(tab->Cell) : nullptr;
}

TAreaCell_ *TMainF::GetEditedAreaCell() const
{
    // Same search order as for line cells, with area classes; null when no area cell is found.
    if (auto *layer = dynamic_cast<TAreaLayer_ *>(FPropObject.Layer()))
        return dynamic_cast<TAreaCell_ *>(LayerCell(layer));
    if (auto *cell = dynamic_cast<TAreaCell_ *>(FPropObject.Cell()))
        return cell;
    const TEditTab_ *tab = CurrentEditTab();
    return tab ? dynamic_cast<TAreaCell_ *>(tab->Cell) : nullptr;
}

// Fills the line or area page from the selected cell: size type, layer list, scale range and
// preview. It does nothing if the selected object is not a cell of the asked kind or has no
// layered edit tab.
void TMainF::ShowLayeredCellTab(bool Line)
{
    TSymbolCell_ *cell = FPropObject.Cell();
    if (!cell || (Line ? !dynamic_cast<TLineCell_ *>(cell) : !dynamic_cast<TAreaCell_ *>(cell)))
        return;
    const int index = FEditItems->IndexOfCell(cell);
    if (index < 0)
        return;
    auto *tab = dynamic_cast<TLayerEditTab_ *>(FEditItems->GetItem(index));
    if (!tab)
        return;
    SetSizeTypeView(Line, cell->SizeType);
    TUniTreeView *tree = Line ? tvLineL : tvAreaL;
    TSymbolLayers_ *layers = Line ? static_cast<TSymbolLayers_ *>(static_cast<TLineCell_ *>(cell)->Layers.get())
                                  : static_cast<TAreaCell_ *>(cell)->Layers.get();
    tree->BeginUpdate();
    tree->Root()->Clear();
    // The layers are added from last to first, so the layer with the highest index is the top
    // line. With three layers the lines show the indexes 2, 1, 0.
    for (qint32 i = layers->Count() - 1; i >= 0; --i)
        AddLayerNode(layers->GetLayer(i), tab, Line);
    tree->EndUpdate();
    // Going to a node can make that layer the selected object. The code after this therefore uses
    // the local cell, and PaintLayeredCell finds the cell from a layer too.
    if (tree->Root()->Count() > 0)
        tree->GoToNode(tree->Root()->GetVisibleNode(0));
    (Line ? eLMinScale : eAMinScale)->setText(ScaleFieldText(cell->MinScale));
    (Line ? eLMaxScale : eAMaxScale)->setText(ScaleFieldText(cell->MaxScale));
    PaintLayeredCell(Line);
}

void TMainF::ShowLineCellTab() { ShowLayeredCellTab(true); }
void TMainF::ShowAreaCellTab() { ShowLayeredCellTab(false); }

void TMainF::ShowPointCellTab()
{
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell || FEditItems->IndexOfCell(cell) < 0)
        return;
    // The point page has no size type buttons: only the view items follow the size type.
    SetSizeTypeView(true, cell->SizeType, false);
    PaintPointCell();
}

// Shows the view items that suit a size type and, if asked, checks the matching button. A size
// type outside 0 to 2 leaves everything as it is.
void TMainF::SetSizeTypeView(bool Line, qint32 SizeType, bool Buttons)
{
    if (SizeType < 0 || SizeType > 2)
        return;
    // FZoomItems: teZoom, laZoom, tbScale, teScale, laRelScale, teRelScale.
    MakeZoomBoxes();
    // Type 0 is sized by the zoom, type 1 by the scale, and type 2 by the scale together with the
    // relative scale.
    const bool zoom = SizeType == 0, scale = SizeType >= 1, rel = SizeType == 2;
    // The entries follow the order of FZoomItems; the two must be changed together.
    const bool shown[] = {zoom, zoom, scale, scale, rel, rel};
    for (int i = 0; i < FZoomItems.size() && i < 6; ++i)
        FZoomItems.at(i)->setVisible(shown[i]);
    if (!Buttons)
        return;
    QRadioButton *buttons[] = {Line ? rbLSizeType0 : rbASizeType0, Line ? rbLSizeType1 : rbASizeType1,
                               Line ? rbLSizeType2 : rbASizeType2};
    // Blocked signals keep this check from counting as a choice of the user, which would run
    // SizeTypeChosen and mark the library as modified. The button that goes off may still report
    // toggled, but the connection ignores that.
    const bool blocked = buttons[SizeType]->blockSignals(true);
    buttons[SizeType]->setChecked(true);
    buttons[SizeType]->blockSignals(blocked);
}

void TMainF::SetLineSizeTypeView(qint32 SizeType) { SetSizeTypeView(true, SizeType); }
void TMainF::SetAreaSizeTypeView(qint32 SizeType) { SetSizeTypeView(false, SizeType); }

// ---------------------------------------------------------------------------------------------------------------
// Size type buttons

void TMainF::SizeTypeChosen(bool Line)
{
    // The size type belongs to the cell, so when a layer is selected its owner is used. A selected
    // object of the other kind gives no cell, and the choice is dropped.
    TSymbolCell_ *cell = FPropObject.Cell();
    if (Line ? !dynamic_cast<TLineCell_ *>(cell) : !dynamic_cast<TAreaCell_ *>(cell))
        cell = nullptr;
    if (!cell) {
        TSymbolLayer_ *layer = FPropObject.Layer();
        if (Line ? dynamic_cast<TLineLayer_ *>(layer) != nullptr : dynamic_cast<TAreaLayer_ *>(layer) != nullptr)
            cell = LayerCell(layer);
    }
    const TEditTab_ *tab = CurrentEditTab();
    if (!cell || !tab)
        return;
    QRadioButton *buttons[] = {Line ? rbLSizeType0 : rbASizeType0, Line ? rbLSizeType1 : rbASizeType1,
                               Line ? rbLSizeType2 : rbASizeType2};
    int chosen = -1;
    for (int i = 0; i < 3; ++i)
        if (buttons[i]->isChecked())
            chosen = i;
    if (chosen < 0)
        return;
    // Has to be set before SetViewScales, because the repaint started there picks zoom or scale by
    // the cell's size type.
    cell->SizeType = chosen;
    // The tab's own values are passed back to it. They do not change; the call is made for the
    // redraw under the new size type.
    if (chosen == 0)
        SetViewScales(tab->Zoom, -1, -1);
    else if (chosen == 1)
        SetViewScales(-1, tab->Scale, -1);
    else
        SetViewScales(-1, tab->Scale, tab->RelScale);
    // SetViewScales can return before painting, for instance when the cell's tab is not in front,
    // so the previews are marked here in any case.
    InvalidateCell(cell);
    SetSizeTypeView(Line, chosen);
    FModified = true;
}

void TMainF::rbLSizeType0Click() { SizeTypeChosen(true); }
void TMainF::rbASizeType0Change() { SizeTypeChosen(false); }

// ---------------------------------------------------------------------------------------------------------------
// Scale range fields

bool TMainF::ApplyScaleField(QLineEdit *Field, TSymbolCell_ *Cell, bool Max, bool Apply)
{
    // Shared by the four range fields. The result is true when a bound was stored. It is false
    // after Escape, without a cell, and for a refused text.
    if (!Cell)
        return false;
    // A reference, so the assignment further down writes straight into the cell.
    qint32 &bound = Max ? Cell->MaxScale : Cell->MinScale;
    if (!Apply) {
        Field->setText(ScaleFieldText(bound));
        return false;
    }
    const QString text = Field->text();
    qint32 value = 0;
    // A refused text stays in the field, selected and focused, so that the user can type over it.
    if (!CheckInteger(text, value)) {
        Field->selectAll();
        Field->setFocus();
        return false;
    }
    // Zero is allowed as a bound. A negative number is refused with a message that quotes the
    // typed text.
    if (value < 0) {
        MessageDlg(FormatMessage(Text(QStringLiteral("msBadNonNegativeNumberValue")), {text}), TMsgDlgType::mtError,
                   mbOK);
        Field->selectAll();
        Field->setFocus();
        return false;
    }
    bound = value;
    // Writes the number back in display form, which may differ from what was typed.
    Field->setText(ScaleFieldText(value));
    FModified = true;
    return true;
}

bool TMainF::ApplyAreaMinScale(bool Apply) { return ApplyScaleField(eAMinScale, GetEditedAreaCell(), false, Apply); }
bool TMainF::ApplyAreaMaxScale(bool Apply) { return ApplyScaleField(eAMaxScale, GetEditedAreaCell(), true, Apply); }
bool TMainF::ApplyLineMinScale(bool Apply) { return ApplyScaleField(eLMinScale, GetEditedLineCell(), false, Apply); }
bool TMainF::ApplyLineMaxScale(bool Apply) { return ApplyScaleField(eLMaxScale, GetEditedLineCell(), true, Apply); }

void TMainF::eLMinScaleKeyDown(int Key)
{
    if (Key == 13 || Key == 27)
        ApplyLineMinScale(Key == 13);
}
void TMainF::eLMaxScaleKeyDown(int Key)
{
    if (Key == 13 || Key == 27)
        ApplyLineMaxScale(Key == 13);
}
void TMainF::eAMinScaleKeyDown(int Key)
{
    if (Key == 13 || Key == 27)
        ApplyAreaMinScale(Key == 13);
}
void TMainF::eAMaxScaleKeyDown(int Key)
{
    if (Key == 13 || Key == 27)
        ApplyAreaMaxScale(Key == 13);
}

// Stores both range fields of the current tab. acCellCloseEditExecute keeps the tab open when this
// returns false.
bool TMainF::ApplyCellScales()
{
    if (!EndPropEdit()) {
        ReselectRefusedRow();
        return false;
    }
    const TEditTab_ *tab = CurrentEditTab();
    // The second field is tried only if the first was accepted, so the focus stays on the first
    // refused field. A minimum that was accepted remains stored even if the maximum is then
    // refused.
    if (dynamic_cast<const TLineEditTab_ *>(tab))
        return ApplyLineMinScale(true) && ApplyLineMaxScale(true);
    if (dynamic_cast<const TAreaEditTab_ *>(tab))
        return ApplyAreaMinScale(true) && ApplyAreaMaxScale(true);
    // Reached for point tabs, which have no range fields here, and when no edit tab is current.
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Previews

void TMainF::PaintPointCell()
{
    auto *cell = dynamic_cast<TPointCell_ *>(FPropObject.Cell());
    if (!cell)
        return;
    const int index = FEditItems->IndexOfCell(cell);
    if (index < 0)
        return;
    // At least one pixel each way, since QPainter cannot work on an empty image while the box has
    // no size yet.
    QImage image(pbPointC->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Dark));
    // Has to come before the drawing, so that the preview is not taken from an earlier state of
    // the cell.
    InvalidateCell(cell);
    {
        // The inner block ends the painter before the image is handed to the box.
        QPainter canvas(&image);
        DrawPointCellPreview(*cell, canvas, image.width() / 2, image.height() / 2,
                             TabScaleValue(FEditItems->GetItem(index), cell), FRelScale, true,
                             palette().color(QPalette::Base).rgba());
    }
    pbPointC->Picture = image;
    // Inside a paint event the caller draws the picture itself, and asking for an update would
    // start another paint.
    if (!FInPaint)
        pbPointC->update();
}

void TMainF::PaintLayeredCell(bool Line)
{
    TSymbolCell_ *cell = FPropObject.Cell();
    if (!cell)
        cell = LayerCell(FPropObject.Layer());
    // A missing cell ends here too, as a dynamic_cast of null gives null. The static_casts further
    // down rely on this test.
    if (Line ? !dynamic_cast<TLineCell_ *>(cell) : !dynamic_cast<TAreaCell_ *>(cell))
        return;
    const int index = FEditItems->IndexOfCell(cell);
    if (index < 0)
        return;
    TPaintBox *box = Line ? pbLineC : pbAreaC;
    QImage image(box->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    InvalidateCell(cell);
    const qint32 scale = TabScaleValue(FEditItems->GetItem(index), cell);
    {
        QPainter canvas(&image);
        // The line runs at half height with 15 pixels free at each end: in a box of 300 by 80 it
        // goes from 15, 40 to 285, 40. For an area box of 200 by 100 the numbers passed are 5, 5,
        // 190 and 90.
        if (Line)
            DrawLineCellPreview(*static_cast<TLineCell_ *>(cell), canvas, 15, image.height() / 2, image.width() - 15,
                                image.height() / 2, scale, FRelScale);
        else
            DrawAreaCellPreview(*static_cast<TAreaCell_ *>(cell), canvas, 5, 5, image.width() - 10,
                                image.height() - 10, scale, FRelScale);
    }
    box->Picture = image;
    if (!FInPaint)
        box->update();
}

void TMainF::PaintLineCell() { PaintLayeredCell(true); }
void TMainF::PaintAreaCell() { PaintLayeredCell(false); }

// ---------------------------------------------------------------------------------------------------------------
// Repaint after a change

void TMainF::RefreshSelected(bool Invalidate)
{
    // Redraws whatever shows the selected object after it has changed. Invalidate says whether its
    // preview has to be made anew; the default and draft commands pass false and ask for a
    // repaint.
    if (FPropObject.IsNull())
        return;
    if (TSymbolItem_ *symbol = FPropObject.Symbol()) {
        if (Invalidate)
            symbol->PreviewInvalid = 1;
        // The kind of the symbol is not looked up; the three lists are simply repainted together.
        for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
            tree->viewport()->update();
        return;
    }
    if (TSymbolCell_ *cell = FPropObject.Cell()) {
        if (Invalidate)
            InvalidateCell(cell);
        const int index = FEditItems->IndexOfCell(cell);
        // A cell may have an edit tab that is not in front, and then its page is left alone.
        const bool shown = index >= 0 && FEditItems->GetItem(index)->TabIndex == tsSymbols->currentIndex();
        if (dynamic_cast<TPointCell_ *>(cell)) {
            // Goes through the whole page rather than the preview alone, because the size type may
            // have changed and the view items must follow it.
            if (shown)
                ShowPointCellTab();
            else
                tvPoints->viewport()->update();
        } else if (dynamic_cast<TLineCell_ *>(cell)) {
            tvLines->viewport()->update();
            if (shown)
                PaintLineCell();
        } else if (dynamic_cast<TAreaCell_ *>(cell)) {
            tvAreas->viewport()->update();
            if (shown)
                PaintAreaCell();
        }
        return;
    }
    if (TSymbolLayer_ *layer = FPropObject.Layer()) {
        TSymbolCell_ *cell = LayerCell(layer);
        if (Invalidate && cell)
            InvalidateCell(cell);
        if (dynamic_cast<TLineLayer_ *>(layer)) {
            UpdateLineLayerImage();
            // No test for the current tab is needed: the paint method returns by itself when the
            // layer's cell has no edit tab.
            PaintLineCell();
            tvLineL->viewport()->update();
        } else {
            UpdateAreaLayerImage();
            PaintAreaCell();
            tvAreaL->viewport()->update();
        }
    }
}

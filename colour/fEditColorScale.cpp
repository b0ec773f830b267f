/*
 * Runs the modal editing of a colour scale: stops are added, dragged, recoloured, moved and
 * deleted on the drawing control's own scale, and Apply carries the result to the caller's scale
 * after OK. The control's selected marker is the state the handlers share: SelectItem loads the
 * buttons, spin box and position field from its stop, and the edit handlers write back to that
 * same stop. The combo box lists the markers by pointer in position order, so each handler that
 * adds, removes or moves a stop must keep it in step.
 */
#include "colour/fEditColorScale.h"

#include "colour/fGetColorScaleItem.h"
#include "colour/uColorListTools.h"
#include "colour/uColorLists.h"
#include "colour/uColorScaleDraw.h"
#include "foundation/ButtonsEx.h"
#include "foundation/UpDown.h"
#include "foundation/uOwnerDraw.h"
#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The scale control gets this width less both margins: 440 - 2 * 8 = 424 pixels.
constexpr int DialogWidth = 440;
constexpr int Margin = 8;
constexpr int ScaleHeight = 80;
constexpr int ItemHeight = 18;

// Positions are whole hundredths of a percent, so 3337 is shown as 33.37% and 10000 as 100.00%.
// Dividing by 100.0 rather than 100 keeps the two decimals.
QString PositionText(int Position) { return FormatFloat(QStringLiteral("#,##0.00"), Position / 100.0) + QLatin1Char('%'); }

// The entries store the marker as void *, and it must be read back as exactly that type. Index -1,
// a combo box without a selection, gives null, which the callers treat as no marker. The combo box
// does not own the markers.
TColorDrawItem *MarkerOf(const QComboBox *Box, int Index)
{
    return Index < 0 ? nullptr : static_cast<TColorDrawItem *>(Box->itemData(Index).value<void *>());
}

} // namespace

// Builds the controls, loads the scale and connects the events, in that order. Lists, Scale and
// LanguageManager are kept as plain pointers, so they must outlive the dialog.
TEditColorScaleF::TEditColorScaleF(QWidget *Owner, TColorScale_ *AScale, TColorLists_ *ALists,
                                   IMRLanguageManager *ALanguageManager, bool ANewForm)
    : QDialog(Owner)
    , Lists(ALists)
    , Scale(AScale)
    , LanguageManager(ALanguageManager)
    , NewForm(ANewForm)
{
    setObjectName(QStringLiteral("EditColorScaleF"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    // The window follows the layout's size hint, so it shrinks by itself when the name panel is
    // hidden below.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    pnName = new QWidget(this);
    pnName->setObjectName(QStringLiteral("pnName"));
    {
        auto *grid = new QGridLayout(pnName);
        grid->setContentsMargins(0, 0, 0, 0);
        laName = new QLabel(pnName);
        laName->setObjectName(QStringLiteral("laName"));
        eName = new QLineEdit(pnName);
        eName->setObjectName(QStringLiteral("eName"));
        laName->setBuddy(eName);
        laDescription = new QLabel(pnName);
        laDescription->setObjectName(QStringLiteral("laDescription"));
        eDescription = new QLineEdit(pnName);
        eDescription->setObjectName(QStringLiteral("eDescription"));
        laDescription->setBuddy(eDescription);
        grid->addWidget(laName, 0, 0);
        grid->addWidget(eName, 0, 1);
        grid->addWidget(laDescription, 1, 0);
        grid->addWidget(eDescription, 1, 1);
    }
    layout->addWidget(pnName);

    ColorScaleDraw = new TColorScaleDraw(this);
    ColorScaleDraw->setFixedSize(DialogWidth - 2 * Margin, ScaleHeight);
    layout->addWidget(ColorScaleDraw);
    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel);

    auto *lower = new QHBoxLayout;
    auto *grid = new QGridLayout;
    laItems = new QLabel(this);
    laItems->setObjectName(QStringLiteral("laItems"));
    cbItems = new TOwnerDrawComboBox(this, ItemHeight);
    cbItems->setObjectName(QStringLiteral("cbItems"));
    cbItems->setMinimumWidth(180);
    laItems->setBuddy(cbItems);
    laLeftColor = new QLabel(this);
    laLeftColor->setObjectName(QStringLiteral("laLeftColor"));
    btLeftColor = new TColorButton(this);
    btLeftColor->setObjectName(QStringLiteral("btLeftColor"));
    laRightColor = new QLabel(this);
    laRightColor->setObjectName(QStringLiteral("laRightColor"));
    btRightColor = new TColorButton(this);
    btRightColor->setObjectName(QStringLiteral("btRightColor"));
    laPosition = new QLabel(this);
    laPosition->setObjectName(QStringLiteral("laPosition"));
    ePosition = new QLineEdit(this);
    ePosition->setObjectName(QStringLiteral("ePosition"));
    ePosition->setReadOnly(true);
    udPosition = new TUpDown(this);
    udPosition->setObjectName(QStringLiteral("udPosition"));
    // The spin box counts in tenths of a percent, a tenth of the stop's own resolution: 1 to 999
    // stands for positions 10 to 9990, which leaves out both ends of the scale.
    udPosition->setRange(1, 999);
    grid->addWidget(laItems, 0, 0);
    grid->addWidget(cbItems, 0, 1, 1, 2);
    grid->addWidget(laLeftColor, 1, 0);
    grid->addWidget(btLeftColor, 1, 1, 1, 2);
    grid->addWidget(laRightColor, 2, 0);
    grid->addWidget(btRightColor, 2, 1, 1, 2);
    grid->addWidget(laPosition, 3, 0);
    grid->addWidget(ePosition, 3, 1);
    grid->addWidget(udPosition, 3, 2);
    lower->addLayout(grid, 1);
    lower->addLayout(CreateDialogButtons(this, btOK, btCancel, btHelp));
    layout->addLayout(lower);
    setTabOrder(ColorScaleDraw, cbItems);

    // Nothing is selected at opening, so the stop's controls start in the state that SelectItem
    // gives them for a null marker.
    for (QWidget *w : {static_cast<QWidget *>(ePosition), static_cast<QWidget *>(udPosition),
                       static_cast<QWidget *>(laPosition), static_cast<QWidget *>(btLeftColor),
                       static_cast<QWidget *>(laLeftColor), static_cast<QWidget *>(btRightColor),
                       static_cast<QWidget *>(laRightColor)})
        w->setEnabled(false);
    btLeftColor->SetColor(clBtnFace);
    btRightColor->SetColor(clBtnFace);

    // Opening: captions, the texts, the control at its final size, the copy of the scale, the stop list, and only
    // then the handlers of the control's events.
    SetCaptions();
    eName->setText(Scale->Name());
    eDescription->setText(Scale->Description());
    // The hidden edits still hold the texts loaded above, and Apply reads them in either mode.
    if (!NewForm)
        pnName->setVisible(false);
    ColorScaleDraw->Resize();
    ColorScaleDraw->Scale()->Assign(*Scale);
    BuildItems();
    // No handler was set while the scale was copied, so the list has been filled by BuildItems
    // alone. From here on AddItem and DeletingItem patch it one marker at a time.
    ColorScaleDraw->OnAddItem = [this](QObject *, TColorDrawItem *Marker) { AddItem(Marker); };
    ColorScaleDraw->OnDeletingItem = [this](QObject *, TColorDrawItem *Marker) { DeletingItem(Marker); };
    ColorScaleDraw->OnItemsMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y,
                                              bool Double) { ItemsMouseDown(Button, X, Y, Double); };
    ColorScaleDraw->OnSelectItem = [this](QObject *, TColorDrawItem *Marker) { SelectItem(Marker); };
    ColorScaleDraw->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers) { KeyDown(Key); };
    ColorScaleDraw->OnItemMoving = [this](QObject *, TColorDrawItem *, int Position) { ItemMoving(Position); };
    ColorScaleDraw->OnItemMoved = [this](QObject *, TColorDrawItem *, int) { ItemMoved(); };

    cbItems->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        DrawItem(Canvas, Index, Rect, Selected);
    };
    // The activated signal comes only from a choice by the user. Setting the current index in code
    // therefore does not run back into the marker selection.
    connect(cbItems, &QComboBox::activated, this, [this] { cbItemsChange(); });
    btLeftColor->OnClick = [this](QObject *) { btLeftColorClick(); };
    btRightColor->OnClick = [this](QObject *) { btRightColorClick(); };
    // The spin box reports only its new value, so the direction comes from comparing it with
    // FUpDownValue: 333 to 334 gives 1, 333 to 332 gives -1. The preview must run first, because
    // it starts from the position the stop has before udPositionClick moves it. Code that sets the
    // spin box with its signals blocked has to update FUpDownValue itself, or the next direction
    // could be wrong.
    connect(udPosition, &QSpinBox::valueChanged, this, [this](int Value) {
        const int direction = Value > FUpDownValue ? 1 : -1;
        FUpDownValue = Value;
        udPositionChanging(direction);
        udPositionClick();
    });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
}

void TEditColorScaleF::SetCaptions()
{
    IMRLanguageManager *lm = LanguageManager;
    setWindowTitle(ColorListText(lm, QStringLiteral("caEditCSCaption"), QStringLiteral("Color scale")));
    btOK->setText(ColorListText(lm, QStringLiteral("btOK"), QStringLiteral("OK")));
    btCancel->setText(ColorListText(lm, QStringLiteral("btCancel"), QStringLiteral("Cancel")));
    btHelp->setText(ColorListText(lm, QStringLiteral("btHelp"), QStringLiteral("Help")));
    laPosition->setText(ColorListText(lm, QStringLiteral("caEditCSPosition"), QStringLiteral("Position:")));
    laLeftColor->setText(ColorListText(lm, QStringLiteral("caEditCSLeftColor"), QStringLiteral("Left color:")));
    laRightColor->setText(ColorListText(lm, QStringLiteral("caEditCSRightColor"), QStringLiteral("Right color:")));
    laItems->setText(ColorListText(lm, QStringLiteral("caEditCSItems"), QStringLiteral("Items:")));
    laName->setText(ColorListText(lm, QStringLiteral("caName"), QStringLiteral("Name:")));
    laDescription->setText(ColorListText(lm, QStringLiteral("cacaDescription"), QStringLiteral("Description:")));
}

// Must run while the form is alive, since it reads the edits and the control's scale. For an
// existing scale the name panel was hidden, so the name and description go back as they were
// loaded.
void TEditColorScaleF::Apply()
{
    Scale->SetName(eName->text());
    Scale->SetDescription(eDescription->text());
    Scale->Assign(*ColorScaleDraw->Scale());
}

// ---------------------------------------------------------------------------------------------------------------
// The stop list: one entry per marker in position order.

void TEditColorScaleF::BuildItems()
{
    const QSignalBlocker block(cbItems);
    cbItems->clear();
    TColorDrawItems *markers = ColorScaleDraw->Markers();
    for (int i = 0; i < markers->Count(); ++i) {
        TColorDrawItem *m = markers->GetItem(i);
        cbItems->addItem(PositionText(m->Stop()->Position()), QVariant::fromValue<void *>(m));
    }
    // The rebuild loses the selection, so a caller with a selected marker has to follow with
    // SelectItemEntry, as udPositionClick and ItemMoved do.
    cbItems->setCurrentIndex(-1);
}

// Shows the entry of Marker as current by comparing pointers, not positions. A null marker, or one
// that is not in the list, clears the selection.
void TEditColorScaleF::SelectItemEntry(TColorDrawItem *Marker)
{
    const QSignalBlocker block(cbItems);
    int at = -1;
    for (int i = 0; i < cbItems->count(); ++i)
        if (MarkerOf(cbItems, i) == Marker)
            at = i;
    cbItems->setCurrentIndex(Marker ? at : -1);
    // The current entry may keep its index while its stop has changed, so a repaint is asked for
    // in any case.
    cbItems->update();
}

void TEditColorScaleF::DrawItem(QPainter &Canvas, int Index, const QRect &Rect, bool Selected)
{
    // Comes before the check for a marker, so that a line without one is prepared as well.
    PrepareColorLine(Canvas, Rect, Selected);
    TColorDrawItem *marker = MarkerOf(cbItems, Index);
    if (!marker)
        return;
    const TColorItem_ *stop = marker->Stop();
    // The pen as PrepareColorLine left it is kept for the position text, whatever the swatches do
    // to the canvas in between.
    const QPen pen = Canvas.pen();
    const int rh = Rect.height();
    const int x = Rect.left() + 2, y = Rect.top() + 2, h = rh - 4;
    // A break shows its two colours side by side. With a row height of 18 the swatches are 16
    // pixels wide and start 15 apart, so they share one pixel column. A change gets a single
    // swatch of 2 * 18 - 3 = 33 pixels.
    if (const auto *b = dynamic_cast<const TColorBreak_ *>(stop)) {
        DrawColorSwatch(Canvas, QRect(x, y, rh - 2, h), b->LeftColor());
        DrawColorSwatch(Canvas, QRect(x + rh - 3, y, rh - 2, h), b->RightColor());
    } else if (const auto *c = dynamic_cast<const TColorChange_ *>(stop)) {
        DrawColorSwatch(Canvas, QRect(x, y, 2 * rh - 3, h), c->Color());
    }
    Canvas.setPen(pen);
    // The text box starts at three row heights, 54 pixels in an 18 pixel row, clear of the
    // swatches. Right alignment in a box of fixed width lines up the percent signs of all rows.
    const QRect box(Rect.left() + 3 * rh, Rect.top(), Canvas.fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM")),
                    rh);
    Canvas.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, PositionText(stop->Position()));
}

// Inserts the entry of a new marker behind the last one with a lower position. With entries at 0,
// 2500 and 10000, a stop at 5000 leaves the loop with index 2 and lands before 10000. The other
// entries are not touched, so they must still point to live markers.
void TEditColorScaleF::AddItem(TColorDrawItem *Marker)
{
    const qint32 position = Marker->Stop()->Position();
    int at = 0;
    for (int i = 0; i < cbItems->count(); ++i)
        if (MarkerOf(cbItems, i)->Stop()->Position() < position)
            at = i + 1;
    const QSignalBlocker block(cbItems);
    cbItems->insertItem(at, PositionText(position), QVariant::fromValue<void *>(Marker));
}

// The entry has to go together with its marker, as a pointer left in the list would later be read
// by DrawItem and AddItem. The loop runs backwards so that a removal does not shift the entries
// still to be visited.
void TEditColorScaleF::DeletingItem(TColorDrawItem *Marker)
{
    const QSignalBlocker block(cbItems);
    for (int i = cbItems->count() - 1; i >= 0; --i)
        if (MarkerOf(cbItems, i) == Marker)
            cbItems->removeItem(i);
}

// ---------------------------------------------------------------------------------------------------------------
// The selected stop

void TEditColorScaleF::ShowPosition(int Position) { ePosition->setText(PositionText(Position)); }

// Brings all controls of the lower part in line with Marker, null meaning no selection. A fixed
// stop can be recoloured but not moved, and the right colour belongs to breaks only; a change
// shows its one colour on the left button.
void TEditColorScaleF::SelectItem(TColorDrawItem *Marker)
{
    TColorItem_ *stop = Marker ? Marker->Stop() : nullptr;
    const bool inner = stop && !stop->Fixed();
    const auto *brk = dynamic_cast<const TColorBreak_ *>(stop);
    ePosition->setEnabled(inner);
    udPosition->setEnabled(inner);
    laPosition->setEnabled(inner);
    btLeftColor->setEnabled(stop != nullptr);
    laLeftColor->setEnabled(stop != nullptr);
    btRightColor->setEnabled(brk != nullptr);
    laRightColor->setEnabled(brk != nullptr);
    // Lifts the marker above its sibling widgets, so that one lying close by does not cover it.
    if (Marker)
        Marker->raise();
    if (const auto *c = dynamic_cast<const TColorChange_ *>(stop))
        btLeftColor->SetColor(c->Color());
    else if (brk)
        btLeftColor->SetColor(brk->LeftColor());
    else
        btLeftColor->SetColor(clBtnFace);
    btRightColor->SetColor(brk ? brk->RightColor() : clBtnFace);
    if (stop) {
        // Without the blocker, showing a stop would move it: 3337 / 10 gives 333, and the handler
        // would then set the position to 3330.
        const QSignalBlocker block(udPosition);
        udPosition->setValue(stop->Position() / 10);
        // Read back from the control and not calculated, because the range may have changed the
        // value: a stop at 0 gives 0, which the spin box turns into 1.
        FUpDownValue = udPosition->value();
        ShowPosition(stop->Position());
    }
    SelectItemEntry(Marker);
}

void TEditColorScaleF::cbItemsChange() { ColorScaleDraw->Markers()->Select(MarkerOf(cbItems, cbItems->currentIndex())); }

void TEditColorScaleF::KeyDown(int &Key)
{
    if (Key != Qt::Key_Delete)
        return;
    // The key is cleared before the checks, so Delete is used up even when there is no marker or
    // the stop is fixed.
    Key = 0;
    TColorDrawItem *marker = ColorScaleDraw->Markers()->Selected();
    if (!marker || marker->Stop()->Fixed())
        return;
    TColorScale_ *scale = ColorScaleDraw->Scale();
    // Only the scale is changed here; the list entry is left to DeletingItem.
    scale->Delete(scale->IndexOf(marker->Stop()));
}

// Adds a stop at the clicked point on a right click or a left double click. X serves directly as
// an index into the scale's colours, hence the check against Count. A point whose position already
// has a stop is ignored.
void TEditColorScaleF::ItemsMouseDown(Qt::MouseButton Button, int X, int Y, bool Double)
{
    if (!(Button == Qt::RightButton || (Button == Qt::LeftButton && Double)))
        return;
    TColorScale_ *scale = ColorScaleDraw->Scale();
    if (X < 0 || X >= scale->Count())
        return;
    const qint32 position = scale->IndexToPosition(X);
    if (scale->IndexOfPosition(position) >= 0)
        return;
    const QPoint at = ColorScaleDraw->mapToGlobal(QPoint(X, Y));
    const int kind = PickColorScaleItemKindByDialog(this, at.x(), at.y(), LanguageManager);
    if (kind < 0)
        return;
    // The new stop starts with the colour the scale already has there, so it has to be read before
    // the stop is added.
    const TColor colour = scale->GetColor(X);
    int index;
    if (kind == 0) {
        index = scale->AddColorChange(position, colour);
    } else {
        // At the last index there is no next colour: the break takes the same colour on both sides.
        const TColor right = X + 1 < scale->Count() ? scale->GetColor(X + 1) : colour;
        index = scale->AddColorBreak(position, colour, right);
    }
    // A negative index means that no stop was added, so there is no marker to select.
    if (index < 0)
        return;
    TColorDrawItems *markers = ColorScaleDraw->Markers();
    // The new marker is found through its stop and selected first, because btLeftColorClick works
    // on the selected marker. Cancelling that colour dialog keeps the new stop with its starting
    // colour.
    markers->Select(markers->GetItem(markers->IndexOfStop(scale->GetItem(index))));
    btLeftColorClick();
}

// Recolours the selected stop: the only colour of a change or the left one of a break. The dialog
// starts from the button's colour, which SelectItem took from the stop.
void TEditColorScaleF::btLeftColorClick()
{
    TColorDrawItem *marker = ColorScaleDraw->Markers()->Selected();
    if (!marker)
        return;
    TColorDialogCall call;
    call.Color = btLeftColor->Color();
    if (!ExecuteColorDialog(call))
        return;
    if (auto *c = dynamic_cast<TColorChange_ *>(marker->Stop()))
        c->SetColor(call.Color);
    else if (auto *b = dynamic_cast<TColorBreak_ *>(marker->Stop()))
        b->SetLeftColor(call.Color);
    btLeftColor->SetColor(call.Color);
    cbItems->update();
    // The rows paint their swatches from the stops, so the drop-down view needs a repaint too,
    // besides the closed box.
    if (cbItems->view())
        cbItems->view()->viewport()->update();
}

void TEditColorScaleF::btRightColorClick()
{
    TColorDrawItem *marker = ColorScaleDraw->Markers()->Selected();
    auto *b = marker ? dynamic_cast<TColorBreak_ *>(marker->Stop()) : nullptr;
    if (!b)
        return;
    TColorDialogCall call;
    call.Color = btRightColor->Color();
    if (!ExecuteColorDialog(call))
        return;
    b->SetRightColor(call.Color);
    btRightColor->SetColor(call.Color);
    cbItems->update();
    if (cbItems->view())
        cbItems->view()->viewport()->update();
}

// ---------------------------------------------------------------------------------------------------------------
// Position

void TEditColorScaleF::udPositionChanging(int Direction)
{
    TColorDrawItem *marker = ColorScaleDraw->Markers()->Selected();
    if (!marker || marker->Stop()->Fixed())
        return;
    const int position = marker->Stop()->Position();
    // A drag can end between two spin steps, so the first preview after it shows the true position
    // once and uses up the flag.
    if (FSkipPositionPreview) {
        FSkipPositionPreview = false;
        ShowPosition(position);
    } else {
        ShowPosition(position + 10 * Direction);
    }
}

// Moves the stop to the spin box's value, 334 becoming 3340 or 33.40%, and replaces the preview
// with the position the stop then has.
void TEditColorScaleF::udPositionClick()
{
    TColorDrawItem *marker = ColorScaleDraw->Markers()->Selected();
    if (!marker || marker->Stop()->Fixed())
        return;
    marker->Stop()->SetPosition(udPosition->value() * 10);
    // The field shows where the stop is: the scale refuses a used position, and then the stop stays.
    ShowPosition(marker->Stop()->Position());
    // The move may have changed the order of the stops, so the list is rebuilt before the marker's
    // entry is looked up.
    BuildItems();
    SelectItemEntry(marker);
}

// During a drag only the position field follows; the list and the spin box catch up in ItemMoved.
void TEditColorScaleF::ItemMoving(int Position) { ShowPosition(Position); }

void TEditColorScaleF::ItemMoved()
{
    BuildItems();
    TColorDrawItem *marker = ColorScaleDraw->Markers()->Selected();
    if (marker) {
        // Blocked so that a dragged position such as 3337 is not rounded down to the spin box's
        // 3330.
        const QSignalBlocker block(udPosition);
        udPosition->setValue(marker->Stop()->Position() / 10);
        FUpDownValue = udPosition->value();
        ShowPosition(marker->Stop()->Position());
    }
    SelectItemEntry(marker);
    FSkipPositionPreview = true;
}

// A refused name returns before the modal result is set, so the dialog stays open for another try.
// An existing scale skips the check, which could otherwise find its own name in Lists.
void TEditColorScaleF::btOKClick()
{
    if (NewForm && !CheckColorListName(this, eName, Lists, LanguageManager, QStringLiteral("msEditCSNoName"),
                                       QStringLiteral("msEditCSDuplicateName")))
        return;
    SetModalResult(this, mrOk);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
// Any result but mrOk leaves Scale untouched, since the form has changed only its own copy.
bool EditScale(QWidget *Owner, TColorScale_ &Scale, TColorLists_ *Lists, IMRLanguageManager *LanguageManager,
               bool NewForm)
{
    TEditColorScaleF form(Owner, &Scale, Lists, LanguageManager, NewForm);
    if (ShowModal(&form) != mrOk)
        return false;
    form.Apply();
    return true;
}
} // namespace

bool NewColorScaleByDialog(QWidget *Owner, TColorScale_ &Scale, TColorLists_ *Lists,
                           IMRLanguageManager *LanguageManager)
{
    return EditScale(Owner, Scale, Lists, LanguageManager, true);
}

bool EditColorScaleByDialog(QWidget *Owner, TColorScale_ &Scale, TColorLists_ *Lists,
                            IMRLanguageManager *LanguageManager)
{
    return EditScale(Owner, Scale, Lists, LanguageManager, false);
}

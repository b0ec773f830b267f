/*
 * Edits the stripes of a compound line as pairs of fractions of the pen width, held in a list that
 * carries the selection as a flag on the stripe. EditCompoundPattern loads the caller's array into
 * the form's own list, runs the form modally and writes the array back on OK. Mouse positions on
 * the bar become fractions, which the list uses to find, select or move stripes; painting turns
 * the fractions back into pixels. The gap and neighbour calculations rely on the stripes standing
 * in ascending order, since nothing here sorts them. A change to the selection or to a gap has to
 * be followed by UpdateActions, which sets the state of the editing actions.
 */
#include "symboleditor/dialogs/fGetCompound.h"

#include "foundation/uSysColors.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "symboleditor/dialogs/PanelDC.h"
#include "symboleditor/dialogs/fGetInterval.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// How close, as a fraction of the width, a position must be to count as on an edge. On a panel 440
// pixels high the bar spans 400 pixels, so 0.005 is 2 pixels.
constexpr double kEdgeNear = 0.005;
// Dragging keeps a stripe wider than this and further than this from its neighbours; the bounds
// for typed values leave the same distance.
constexpr double kMinStep = 0.01;
// Three times kMinStep: a new stripe takes the middle third of a gap, so it and the space on each
// side of it come out at about 0.01 or more.
constexpr double kMinGap = 0.03;
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TCompoundList_

void TCompoundList_::AddItem(float Start, float End)
{
    FItems.push_back({Start, End, false});
}

TCompoundItem_ &TCompoundList_::GetItem(int i)
{
    // at() throws std::out_of_range on a bad index; -1 becomes a huge size_t and throws as well.
    // The reference is valid until a stripe is inserted or deleted.
    return FItems.at(size_t(i));
}

const TCompoundItem_ &TCompoundList_::GetItem(int i) const
{
    return FItems.at(size_t(i));
}

void TCompoundList_::Delete(int i)
{
    // Covers the Delete action running with nothing selected, when SelectedIndex hands over -1.
    if (i < 0 || i >= Count())
        return;
    // Deleting another stripe keeps the selection, because the flag moves along with its item.
    if (FItems[size_t(i)].Selected)
        Select(-1);
    FItems.erase(FItems.begin() + i);
}

int TCompoundList_::SelectedIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Selected)
            return i;
    return -1;
}

// Keeps at most one stripe selected. An index that matches no stripe, such as -1, clears the
// selection.
void TCompoundList_::Select(int i)
{
    for (int k = 0; k < Count(); ++k)
        FItems[size_t(k)].Selected = k == i;
}

int TCompoundList_::IndexAt(double v) const
{
    // Both ends count as inside, so where two stripes touch, the one with the lower index is
    // found.
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Start <= v && v <= FItems[size_t(i)].End)
            return i;
    return -1;
}

bool TCompoundList_::IsNearEdge(double v) const
{
    for (const TCompoundItem_ &it : FItems)
        if (std::fabs(it.Start - v) < kEdgeNear || std::fabs(it.End - v) < kEdgeNear)
            return true;
    return false;
}

// Goes through the stripes in order and tests the start, then the end of each. With stripe 0
// ending at 0.400 and stripe 1 starting at 0.404, v = 0.402 gives the end of stripe 0. Index and
// IsStart are left untouched when nothing is near.
bool TCompoundList_::FindEdge(double v, int &Index, bool &IsStart) const
{
    for (int i = 0; i < Count(); ++i) {
        if (std::fabs(FItems[size_t(i)].Start - v) < kEdgeNear) {
            Index = i;
            IsStart = true;
            return true;
        }
        if (std::fabs(FItems[size_t(i)].End - v) < kEdgeNear) {
            Index = i;
            IsStart = false;
            return true;
        }
    }
    return false;
}

bool TCompoundList_::MoveEdge(int i, bool IsStart, double v)
{
    if (i < 0 || i >= Count())
        return false;
    v = qBound(0.0, v, 1.0);
    TCompoundItem_ &it = FItems[size_t(i)];
    bool allowed;
    // The outer side of the first and the last stripe has no neighbour, so those edges may reach 0
    // and 1.
    if (IsStart)
        allowed = v < it.End - kMinStep && (i == 0 || v > FItems[size_t(i - 1)].End + kMinStep);
    else
        allowed = v > it.Start + kMinStep && (i == Count() - 1 || v < FItems[size_t(i + 1)].Start - kMinStep);
    float &edge = IsStart ? it.Start : it.End;
    // Edges are stored as float, so v is compared after the same rounding; an unchanged edge then
    // reports false and saves a repaint.
    if (!allowed || edge == float(v))
        return false;
    edge = float(v);
    return true;
}

// Does not check i: the caller must pass the index of an existing stripe, as with GapAfter.
double TCompoundList_::GapBefore(int i) const
{
    return i == 0 ? FItems[size_t(i)].Start : double(FItems[size_t(i)].Start) - FItems[size_t(i - 1)].End;
}

double TCompoundList_::GapAfter(int i) const
{
    return i == Count() - 1 ? 1.0 - FItems[size_t(i)].End : double(FItems[size_t(i + 1)].Start) - FItems[size_t(i)].End;
}

int TCompoundList_::InsertBefore(int i)
{
    if (i < 0 || i >= Count())
        return -1;
    const double gap = GapBefore(i);
    if (gap <= kMinGap)
        return -1;
    const double start = FItems[size_t(i)].Start;
    // The new stripe takes index i and the old one moves to i + 1. With a start of 0.5 and a gap
    // of 0.3 it runs from 0.3 to 0.4.
    FItems.insert(FItems.begin() + i, {float(start - 2 * gap / 3), float(start - gap / 3), false});
    return i;
}

int TCompoundList_::InsertAfter(int i)
{
    if (i < 0 || i >= Count())
        return -1;
    const double gap = GapAfter(i);
    if (gap <= kMinGap)
        return -1;
    const double end = FItems[size_t(i)].End;
    FItems.insert(FItems.begin() + i + 1, {float(end + gap / 3), float(end + 2 * gap / 3), false});
    return i + 1;
}

// Leaves kMinStep to each neighbour: with the previous stripe ending at 0.3 and the next starting
// at 0.8, the bounds are 0.31 and 0.79. A side without a neighbour is open to 0 or 1.
void TCompoundList_::GetEditBounds(int i, float &Min, float &Max) const
{
    Min = i <= 0 ? 0.0f : float(double(FItems[size_t(i - 1)].End) + kMinStep);
    Max = i >= Count() - 1 ? 1.0f : float(double(FItems[size_t(i + 1)].Start) - kMinStep);
}

void TCompoundList_::LoadValues(const QVector<float> &Values)
{
    FItems.clear();
    // Testing k + 1 keeps the read of the second value inside the array; five values give two
    // stripes. The values are taken as they are, without sorting or clamping.
    for (qsizetype k = 0; k + 1 < Values.size(); k += 2)
        AddItem(Values.at(k), Values.at(k + 1));
}

QVector<float> TCompoundList_::Values() const
{
    QVector<float> v;
    for (const TCompoundItem_ &it : FItems)
        v << it.Start << it.End;
    return v;
}

// ---------------------------------------------------------------------------------------------------------------

int CompoundToPixel(double v, int H)
{
    // With H = 440, v = 0.25 lands on pixel 0.25 * 400 + 20 = 120.
    return int(std::lround((H - 40) * v + 20));
}

// Inverse of CompoundToPixel. The result is not clamped: with H = 440, y = 0 gives -0.05, which
// MoveEdge later limits to 0. A panel of 40 pixels or less has no bar, and returning 0 avoids
// dividing by zero.
double CompoundFromPixel(int y, int H)
{
    return H > 40 ? (y - 20) / double(H - 40) : 0.0;
}

QString CompoundEdgeText(double v, bool PerCent, float Width, qint32 SizeType)
{
    if (PerCent)
        return NumberText(v * 100) + QStringLiteral(" %");
    return NumberText(v * double(Width)) + (SizeType == 0 ? QStringLiteral(" mm") : QStringLiteral(" m"));
}

// ---------------------------------------------------------------------------------------------------------------
// TGetCompoundF

TGetCompoundF::TGetCompoundF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetCompoundF"));
    setWindowTitle(QStringLiteral("Compound Line"));
    setFixedWidth(420);
    setMinimumHeight(480);
    resize(420, 480);

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    rbPerCent = new QRadioButton(QStringLiteral("Per cent"), Panel4);
    rbPerCent->setObjectName(QStringLiteral("rbPerCent"));
    rbPerCent->setChecked(true);
    rbSize = new QRadioButton(QStringLiteral("Size"), Panel4);
    rbSize->setObjectName(QStringLiteral("rbSize"));
    auto *units = new QHBoxLayout(Panel4);
    units->addWidget(rbPerCent);
    units->addWidget(rbSize);
    units->addStretch(1);
    pbLine = new TPanelDC(this);
    pbLine->setObjectName(QStringLiteral("pbLine"));
    pbLine->setFrameStyle(QFrame::NoFrame);
    pbLine->OnPaint = [this](QObject *) { PaintLine(*pbLine->Canvas()); };
    pbLine->OnMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int Y) {
        if (Button == Qt::LeftButton)
            pbLineMouseDown(Y);
    };
    pbLine->OnMouseMove = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int Y) {
        pbLineMouseMove(Y);
    };
    // Any button's release ends a drag, although just the left one starts it.
    pbLine->OnMouseUp = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { pbLineMouseUp(); };

    auto *actionsBox = new QVBoxLayout;
    // Creates an action together with a tool button that shows it. The button follows its default
    // action's text and enabled state, so ApplyLanguage and UpdateActions deal with the actions
    // alone. They start disabled because no stripe is selected yet.
    auto addAction = [this, actionsBox](const char *Name, const char *Text) {
        auto *a = new QAction(QString::fromLatin1(Text), this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setEnabled(false);
        auto *b = new QToolButton(this);
        b->setObjectName(a->objectName());
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        actionsBox->addWidget(b);
        return a;
    };
    acInsertB = addAction("acInsertB", "Insert before");
    acInserA = addAction("acInserA", "Insert after");
    acEdit = addAction("acEdit", "Edit...");
    acDelete = addAction("acDelete", "Delete");
    actionsBox->addStretch(1);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    im2 = new QSizeGrip(this);
    im2->setObjectName(QStringLiteral("im2"));

    auto *left = new QVBoxLayout;
    left->addWidget(Panel4);
    left->addWidget(pbLine, 1);
    auto *upper = new QHBoxLayout;
    upper->addSpacing(8);
    upper->addLayout(left, 1);
    upper->addLayout(actionsBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    buttons->addWidget(im2, 0, Qt::AlignBottom | Qt::AlignRight);
    auto *main = new QVBoxLayout(this);
    main->addLayout(upper, 1);
    main->addLayout(buttons);

    // The stripes are stored as fractions whatever the unit, so switching it just needs the labels
    // redrawn.
    connect(rbPerCent, &QRadioButton::clicked, this, [this] { pbLine->update(); });
    connect(rbSize, &QRadioButton::clicked, this, [this] { pbLine->update(); });
    connect(acInsertB, &QAction::triggered, this, [this] { Insert(true); });
    connect(acInserA, &QAction::triggered, this, [this] { Insert(false); });
    connect(acEdit, &QAction::triggered, this, [this] { acEditExecute(); });
    connect(acDelete, &QAction::triggered, this, [this] {
        FItems.Delete(FItems.SelectedIndex());
        UpdateActions();
        pbLine->update();
    });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });

    try {
        FDataConvert = CoDataConvertMR::Create();
    } catch (const Exception &) {
        FDataConvert = nullptr; // typed numbers are then read by the converter's own rules
    }
}

void TGetCompoundF::ApplyLanguage()
{
    // Without a language manager the English captions set in the constructor stay.
    if (!FLanguage)
        return;
    ApplyCaption(FLanguage, this, QStringLiteral("caGlyEditGetCompoundCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, btHelp, QStringLiteral("btHelp"));
    ApplyText(FLanguage, rbPerCent, QStringLiteral("caGlyEditGetCompoundPercent"));
    ApplyText(FLanguage, rbSize, QStringLiteral("caGlyEditGetCompoundSize"));
    ApplyText(FLanguage, acInsertB, QStringLiteral("caGlyEditGetCompoundInsertB"));
    ApplyText(FLanguage, acInserA, QStringLiteral("caGlyEditGetCompoundInsertA"));
    ApplyText(FLanguage, acDelete, QStringLiteral("caGlyEditGetCompoundDelete"));
    ApplyText(FLanguage, acEdit, QStringLiteral("caGlyEditGetCompoundEdit"));
}

void TGetCompoundF::UpdateActions()
{
    const int i = FItems.SelectedIndex();
    if (i < 0) {
        for (QAction *a : {acInsertB, acInserA, acDelete, acEdit})
            a->setEnabled(false);
        return;
    }
    acInsertB->setEnabled(FItems.GapBefore(i) >= kMinGap);
    // 0.97 is 1 minus the minimum gap of 0.03, so it has to change together with kMinGap.
    if (i == FItems.Count() - 1)
        acInserA->setEnabled(FItems.GetItem(i).End <= 0.97f);
    else
        acInserA->setEnabled(FItems.GapAfter(i) >= kMinGap);
    acDelete->setEnabled(true);
    acEdit->setEnabled(true);
}

void TGetCompoundF::Insert(bool Before)
{
    const int i = FItems.SelectedIndex();
    if (i < 0)
        return;
    const int k = Before ? FItems.InsertBefore(i) : FItems.InsertAfter(i);
    if (k < 0)
        return;
    // After an insertion before it, the old stripe still carries the selection flag at i + 1.
    // Selecting k moves the flag to the new stripe, so the next Edit or Delete acts on that one.
    FItems.Select(k);
    pbLine->update();
    UpdateActions();
}

void TGetCompoundF::acEditExecute()
{
    const int i = FItems.SelectedIndex();
    if (i < 0)
        return;
    float minV = 0, maxV = 1;
    FItems.GetEditBounds(i, minV, maxV);
    // The interval dialog works on copies, so the stripe stays as it was unless the dialog is
    // confirmed.
    float start = FItems.GetItem(i).Start, end = FItems.GetItem(i).End;
    if (!EditInterval(this, start, end, minV, maxV, FWidth, rbPerCent->isChecked(), FDataConvert.get(), FLanguage))
        return;
    FItems.GetItem(i).Start = start;
    FItems.GetItem(i).End = end;
    pbLine->update();
    UpdateActions();
}

void TGetCompoundF::pbLineMouseDown(int Y)
{
    // A second press during a drag must not replace the edge being dragged.
    if (FDragging)
        return;
    const double v = CompoundFromPixel(Y, pbLine->ClientHeight());
    int index = -1;
    bool isStart = false;
    if (FItems.IsNearEdge(v) && FItems.FindEdge(v, index, isStart)) {
        FDragIndex = index;
        FDragStart = isStart;
        FDragging = true;
    }
    // A press in a gap keeps the current selection. Just outside a stripe's edge it can therefore
    // start a drag without selecting that stripe.
    const int i = FItems.IndexAt(v);
    if (i >= 0) {
        FItems.Select(i);
        pbLine->update();
    }
    UpdateActions();
}

void TGetCompoundF::pbLineMouseMove(int Y)
{
    const double v = CompoundFromPixel(Y, pbLine->ClientHeight());
    if (!FDragging) {
        pbLine->setCursor(FItems.IsNearEdge(v) ? Qt::SplitVCursor : Qt::ArrowCursor);
        return;
    }
    if (FItems.MoveEdge(FDragIndex, FDragStart, v))
        pbLine->update();
}

void TGetCompoundF::pbLineMouseUp()
{
    if (!FDragging)
        return;
    FDragging = false;
    pbLine->setCursor(Qt::ArrowCursor);
    // The drag may have widened or narrowed the gaps beside the selected stripe, so whether a
    // stripe can be inserted is worked out again here, not on each mouse move.
    UpdateActions();
}

void TGetCompoundF::PaintLine(QPainter &Canvas)
{
    const int W = pbLine->ClientWidth(), H = pbLine->ClientHeight();
    // Width of the label column on either side of the bar, measured from a long sample text so
    // that it follows the font.
    const int LW = Canvas.fontMetrics().horizontalAdvance(QStringLiteral("1000,00 %")) + 15;
    const QColor face = ColorToQColor(clBtnFace), dark = ColorToQColor(cl3DDkShadow);
    Canvas.fillRect(QRect(0, 0, W, H), face);
    Canvas.fillRect(QRect(QPoint(LW, CompoundToPixel(0, H)), QPoint(W - LW - 6, CompoundToPixel(1, H) - 1)),
                    ColorToQColor(clWindow));
    const int TH = Canvas.fontMetrics().height();
    const bool perCent = rbPerCent->isChecked();
    for (int k = 0; k < FItems.Count(); ++k) {
        const TCompoundItem_ &it = FItems.GetItem(k);
        const int y1 = CompoundToPixel(it.Start, H), y2 = CompoundToPixel(it.End, H);
        // A QRect built from two points includes both corners, so y2 - 1 keeps the stripe off the
        // row where a touching neighbour begins.
        Canvas.fillRect(QRect(QPoint(LW, y1), QPoint(W - LW - 6, y2 - 1)),
                        it.Selected ? ColorToQColor(clHighlight) : dark);
        Canvas.setPen(dark);
        Canvas.drawLine(0, y1, LW - 5, y1);
        Canvas.setBrush(face);
        Canvas.setPen(ColorToQColor(clWindowText));
        const QRect startRect(QPoint(0, y1 - TH / 2), QPoint(LW - 6, y1 + TH / 2 - 1));
        // Clears the label's background first, so a label that overlaps one of an earlier stripe
        // stays readable.
        Canvas.fillRect(startRect, face);
        DrawTextLeft(Canvas, startRect, CompoundEdgeText(it.Start, perCent, FWidth, FSizeType), QStringLiteral("..."));
        Canvas.setPen(dark);
        Canvas.drawLine(W - LW, y2, W - 5, y2);
        Canvas.setPen(ColorToQColor(clWindowText));
        // End labels go to the right and start labels to the left, so the two labels of a narrow
        // stripe cannot cover each other.
        const QRect endRect(QPoint(W - LW, y2 - TH / 2), QPoint(W - 6, y2 + TH / 2 - 1));
        Canvas.fillRect(endRect, face);
        DrawTextRight(Canvas, endRect, CompoundEdgeText(it.End, perCent, FWidth, FSizeType), QStringLiteral("..."));
    }
}

bool EditCompoundPattern(QWidget *Owner, float &Width, QVector<float> &Values, qint32 SizeType, qint32 Zoom,
                         qint32 RelScale, IMRLanguageManager *Language)
{
    Q_UNUSED(Zoom);
    Q_UNUSED(RelScale);
    TGetCompoundF form(Owner);
    // Has to be set before ApplyLanguage, which returns at once without it.
    form.FLanguage = Language;
    form.FSizeType = SizeType;
    form.FWidth = Width;
    form.ApplyLanguage();
    form.FItems.LoadValues(Values);
    if (ShowModal(&form) != mrOk)
        return false;
    // Reached on OK alone; a cancelled dialog leaves the caller's array as it was. An unpaired
    // last value is gone from here on: five values come back as four.
    Values = form.FItems.Values();
    return true;
}

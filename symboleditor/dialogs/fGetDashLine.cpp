/*
 * Edits a dash pattern as an ordered list of dash and space pairs, next to a scaled, scrollable
 * preview. EditDashPattern loads the caller's values into FPairs, derives the zoom from the pen
 * width, fills the list and runs the dialog; the values go back only on OK. The list row number is
 * also the index into FPairs, so a change to one must be matched in the other. Typed lengths pass
 * through Commit; adding, deleting and moving pairs end in AfterAction, which brings buttons,
 * edits and scroll range back in line with the selection.
 */
#include "symboleditor/dialogs/fGetDashLine.h"

#include "foundation/uSysColors.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// TDashList_

int TDashList_::AddPair(float Dash, float Space)
{
    FPairs.push_back({Dash, Space});
    return Count() - 1;
}

// An index out of range throws std::out_of_range here and in the two setters, whereas Delete and
// Move ignore one, so callers test Selected() first.
TDashPair TDashList_::GetPair(int i) const
{
    return FPairs.at(size_t(i));
}

void TDashList_::SetDash(int i, float Value)
{
    FPairs.at(size_t(i)).Dash = Value;
}

void TDashList_::SetSpace(int i, float Value)
{
    FPairs.at(size_t(i)).Space = Value;
}

void TDashList_::Delete(int i)
{
    if (i >= 0 && i < Count())
        FPairs.erase(FPairs.begin() + i);
}

// To is the index the pair has after the move, not a gap between the old positions. With A B C D,
// Move(0, 2) erases A, leaving B C D, then inserts at 2 and gives B C A D. To can equal the
// shortened size, which inserts at the end.
void TDashList_::Move(int From, int To)
{
    if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To)
        return;
    const TDashPair p = FPairs.at(size_t(From));
    FPairs.erase(FPairs.begin() + From);
    FPairs.insert(FPairs.begin() + To, p);
}

// Sums in double, since two lengths near the limit that Commit accepts would overflow a float.
double TDashList_::GetLength() const
{
    double sum = 0;
    for (const TDashPair &p : FPairs)
        sum += double(p.Dash) + double(p.Space);
    return sum;
}

// With the pairs (3, 1) and (2, 2) the extents are [0, 4] and [4, 8]: position 4 gives 0, 5 gives
// 1, and 9 or a negative position gives -1.
int TDashList_::IndexAt(double Position) const
{
    double s = 0;
    for (int i = 0; i < Count(); ++i) {
        const double e = s + double(FPairs[size_t(i)].Dash) + double(FPairs[size_t(i)].Space);
        if (s <= Position && Position <= e)
            return i;
        s = e;
    }
    return -1;
}

void TDashList_::LoadValues(const QVector<float> &Values)
{
    FPairs.clear();
    QVector<float> v = Values;
    // The three values 5, 2, 1 become 5, 2, 1, 5, 2, 1 and so the pairs (5, 2), (1, 5), (2, 1).
    // Dashes and spaces swap roles in the second round, which is why one padding value would not
    // do.
    if (v.size() % 2 == 1)
        v += Values;
    for (qsizetype i = 0; i + 1 < v.size(); i += 2)
        AddPair(v.at(i), v.at(i + 1));
}

// Flattens the pairs in order, so the result has an even count: a pattern loaded with three values
// comes back with six.
QVector<float> TDashList_::Values() const
{
    QVector<float> v;
    v.reserve(qsizetype(FPairs.size() * 2));
    for (const TDashPair &p : FPairs)
        v << p.Dash << p.Space;
    return v;
}

// ---------------------------------------------------------------------------------------------------------------
// TGetDashLineF

namespace {
const QColor kSkyBlue(166, 202, 240);
const QColor kDark(20, 20, 20);

QLabel *NewLabel(QWidget *Parent, const char *Name, const char *Text)
{
    auto *l = new QLabel(QString::fromLatin1(Text), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}
} // namespace

// Builds all widgets with English texts and wires them up. The pairs, width and language are set
// afterwards by EditDashPattern, so nothing here may depend on them.
TGetDashLineF::TGetDashLineF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("GetDashLineF"));
    setWindowTitle(QStringLiteral("Dash Pattern"));
    laSelPair = NewLabel(this, "laSelPair", "Selected pair");
    laBlack = NewLabel(this, "laBlack", "Dash:");
    laWhite = NewLabel(this, "laWhite", "Space:");
    laList = NewLabel(this, "laList", "Pairs");
    laEdit = NewLabel(this, "laEdit", "Preview");
    eBlack = new QLineEdit(QStringLiteral("0"), this);
    eBlack->setObjectName(QStringLiteral("eBlack"));
    eWhite = new QLineEdit(QStringLiteral("0"), this);
    eWhite->setObjectName(QStringLiteral("eWhite"));
    // No pair is selected yet; UpdateEdits enables these together once one is.
    for (QWidget *w : std::initializer_list<QWidget *>{laBlack, laWhite, eBlack, eWhite})
        w->setEnabled(false);
    // The filter is what gives the two edits their Enter, Escape and focus-out handling.
    eBlack->installEventFilter(this);
    eWhite->installEventFilter(this);

    TBXToolbar1 = new QToolBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    auto addAction = [this](const char *Name, const char *Text, const char *Hint) {
        auto *a = new QAction(QString::fromLatin1(Text), this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setToolTip(QString::fromLatin1(Hint));
        TBXToolbar1->addAction(a);
        if (QWidget *b = TBXToolbar1->widgetForAction(a))
            b->setObjectName(a->objectName());
        return a;
    };
    acNew = addAction("acNew", "New", "New pair");
    acDel = addAction("acDel", "Delete", "Delete pair");
    TBXToolbar1->addSeparator();
    acBF = addAction("acBF", "To Front", "To the beginning");
    acMU = addAction("acMU", "Up", "Move up");
    acMD = addAction("acMD", "Down", "Move down");
    acSB = addAction("acSB", "To Back", "To the end");
    for (QAction *a : {acDel, acBF, acMU, acMD, acSB})
        a->setEnabled(false);

    lbList = new QListWidget(this);
    lbList->setObjectName(QStringLiteral("lbList"));
    auto *delegate = new TOwnerDrawDelegate(lbList, 24);
    // The rows are painted from FPairs by index. The text stored in an item is not what the user
    // sees.
    delegate->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        lbListDrawItem(Canvas, Index, Rect, Selected);
    };
    lbList->setItemDelegate(delegate);
    lbList->setUniformItemSizes(true);

    imPreview = new TPaintBox(this);
    imPreview->setObjectName(QStringLiteral("imPreview"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(9);
    imPreview->setFont(f);
    // The fixed height is the visible span that UpdateScroll compares the pattern with, and the
    // fixed width is what BarLeft divides up.
    imPreview->setFixedSize(160, 320);
    imPreview->OnPaint = [this](QPainter &Canvas) { imPreviewPaint(Canvas); };
    imPreview->OnMouseDown = [this](QMouseEvent *Event) {
        if (Event->button() == Qt::LeftButton)
            imPreviewMouseDown(Event->position().toPoint().x(), Event->position().toPoint().y());
    };
    // The scroll bar is a child of the preview and covers its right edge, so the painting has to
    // keep clear of that strip.
    sbLine = new QScrollBar(Qt::Vertical, imPreview);
    sbLine->setObjectName(QStringLiteral("sbLine"));
    sbLine->setGeometry(imPreview->width() - sbLine->sizeHint().width(), 0, sbLine->sizeHint().width(),
                        imPreview->height());

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    // Push buttons in a dialog are auto-default in Qt; with that off, no button is picked out as
    // the one for Enter to press.
    for (QPushButton *b : {btOK, btCancel, btHelp}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *left = new QGridLayout;
    left->addWidget(laSelPair, 0, 0, 1, 2);
    left->addWidget(laBlack, 1, 0);
    left->addWidget(eBlack, 1, 1);
    left->addWidget(laWhite, 2, 0);
    left->addWidget(eWhite, 2, 1);
    left->addWidget(laList, 3, 0, 1, 2);
    left->addWidget(TBXToolbar1, 4, 0, 1, 2);
    left->addWidget(lbList, 5, 0, 1, 2);
    auto *right = new QVBoxLayout;
    right->addWidget(laEdit);
    right->addWidget(imPreview);
    auto *upper = new QHBoxLayout;
    upper->addLayout(left);
    upper->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    auto *main = new QVBoxLayout(this);
    main->addLayout(upper);
    main->addLayout(buttons);
    // The window follows its size hint and cannot be resized by the user, so it adapts when
    // translated captions are longer or shorter.
    main->setSizeConstraint(QLayout::SetFixedSize);

    connect(acNew, &QAction::triggered, this, [this] { acNewExecute(); });
    connect(acDel, &QAction::triggered, this, [this] { acDelExecute(); });
    connect(acBF, &QAction::triggered, this, [this] { MoveSelected(0); });
    // The targets need no check here. Up on the first row asks for -1, which MoveSelected rejects,
    // and it also returns when no row is selected.
    connect(acMU, &QAction::triggered, this, [this] { MoveSelected(Selected() - 1); });
    connect(acMD, &QAction::triggered, this, [this] { MoveSelected(Selected() + 1); });
    connect(acSB, &QAction::triggered, this, [this] { MoveSelected(FPairs.Count() - 1); });
    // Both signals are needed: a click on the row that is already current does not emit
    // currentRowChanged, yet it can change whether that row is selected.
    connect(lbList, &QListWidget::itemClicked, this, [this] { AfterAction(); });
    connect(lbList, &QListWidget::currentRowChanged, this, [this] { AfterAction(); });
    connect(sbLine, &QScrollBar::valueChanged, this, [this] { UpdateScroll(); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        // A length still being typed is committed first; a refused one keeps the dialog open.
        if (focusWidget() == eBlack && !CommitDash(true))
            return;
        if (focusWidget() == eWhite && !CommitSpace(true))
            return;
        SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });

    try {
        FDataConvert = CoDataConvertMR::Create();
    } catch (const Exception &) {
        FDataConvert = nullptr; // typed numbers are then read by the converter's own rules
    }
}

// Without a language manager the English texts from the constructor stay.
void TGetDashLineF::ApplyLanguage()
{
    if (!FLanguage)
        return;
    ApplyCaption(FLanguage, this, QStringLiteral("caGlyEditGetDashCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, btHelp, QStringLiteral("btHelp"));
    ApplyText(FLanguage, laSelPair, QStringLiteral("caGlyEditGetDashSelPair"));
    ApplyText(FLanguage, laBlack, QStringLiteral("caGlyEditGetDashLine"));
    ApplyText(FLanguage, laWhite, QStringLiteral("caGlyEditGetDashSpace"));
    ApplyText(FLanguage, laList, QStringLiteral("caGlyEditGetDashList"));
    ApplyText(FLanguage, laEdit, QStringLiteral("caGlyEditGetDashEdit"));
    const struct {
        QAction *Action;
        const char *Caption, *Hint;
    } actions[] = {{acNew, "caGlyEditGetDashNew", "shGlyEditGetDashNew"},
                   {acDel, "caGlyEditGetDashDel", "shGlyEditGetDashDel"},
                   {acBF, "caGlyEditToFront", "shGlyEditToFront"},
                   {acMU, "caGlyEditMoveUp", "shGlyEditMoveUp"},
                   {acMD, "caGlyEditMoveDown", "shGlyEditMoveDown"},
                   {acSB, "caGlyEditToBack", "shGlyEditToBack"}};
    for (const auto &a : actions) {
        a.Action->setText(FLanguage->getText(QString::fromLatin1(a.Caption)));
        a.Action->setToolTip(FLanguage->getText(QString::fromLatin1(a.Hint)));
    }
}

// Scales the preview so that one pen width takes 15 pixels. A width of 0.5 gives 30 pixels a unit,
// so a dash of 2 is drawn 60 pixels long. A zero or negative width falls back to 15 pixels a unit.
// This must run before FillList, whose scroll range depends on the zoom.
void TGetDashLineF::InitZoom()
{
    FZoom = FWidth > 0 ? 15.0f / FWidth : 15.0f;
    if (!std::isfinite(FZoom) || FZoom <= 0)
        FZoom = 15; // a width so small that its reciprocal overflows
}

void TGetDashLineF::FillList()
{
    lbList->clear();
    // The item text is only a placeholder. It is not renumbered after a move or a deletion,
    // because the row position alone links an item to its pair.
    for (int i = 0; i < FPairs.Count(); ++i)
        lbList->addItem(QString::number(i));
    if (FPairs.Count() > 0)
        Select(0);
    // Select blocks the list's signals, so the dependent controls are refreshed by hand. This also
    // covers an empty pattern, where only New ends up enabled.
    UpdateScroll();
    UpdateEdits();
    UpdateActions();
}

// A row counts only if it is both current and highlighted, as a list can keep a current row that
// is no longer selected. The range check covers moments when the list and FPairs differ in length.
// -1 means no selection.
int TGetDashLineF::Selected() const
{
    const int i = lbList->currentRow();
    return i >= 0 && i < FPairs.Count() && lbList->currentItem() && lbList->currentItem()->isSelected() ? i : -1;
}

// Changes the selection without triggering AfterAction through the list's signals, so each caller
// refreshes the controls itself once its own update is complete. A negative index clears the
// selection.
void TGetDashLineF::Select(int Index)
{
    const QSignalBlocker block(lbList);
    if (Index < 0) {
        lbList->setCurrentRow(-1);
        lbList->clearSelection();
    } else {
        lbList->setCurrentRow(Index);
    }
    lbList->viewport()->update();
}

void TGetDashLineF::UpdateActions()
{
    const int i = Selected(), n = FPairs.Count();
    acNew->setEnabled(true);
    // The last remaining pair cannot be deleted, so deleting never empties a pattern. acDelExecute
    // applies the same rule.
    acDel->setEnabled(i >= 0 && n > 1);
    acBF->setEnabled(i >= 1);
    acMU->setEnabled(i >= 1);
    acMD->setEnabled(i >= 0 && i < n - 1);
    acSB->setEnabled(i >= 0 && i < n - 1);
}

void TGetDashLineF::UpdateEdits()
{
    const int i = Selected();
    const bool on = i >= 0;
    for (QWidget *w : std::initializer_list<QWidget *>{laBlack, eBlack, laWhite, eWhite})
        w->setEnabled(on);
    // With no selection the edits keep their old text but are disabled, and Commit then ignores
    // them.
    if (!on)
        return;
    // This replaces whatever the edits hold, so typed text that should count has to be committed
    // before the selection changes.
    const TDashPair p = FPairs.GetPair(i);
    eBlack->setText(NumberText(p.Dash));
    eWhite->setText(NumberText(p.Space));
}

void TGetDashLineF::UpdateScroll()
{
    // The excess is the part of the pattern that does not fit, in pixels. A length of 12 at 30
    // pixels a unit is 360 pixels; less the preview height of 320 this leaves a scroll range of 0
    // to 40. A pattern that fits gives 0 and hides the bar.
    int excess = int(std::lround(FPairs.GetLength() * FZoom - imPreview->height()));
    if (excess < 0)
        excess = 0;
    sbLine->setVisible(excess > 0);
    {
        // Lowering the maximum can pull the current value down and emit valueChanged, which would
        // call this method again. The repaint below picks up the changed value anyway.
        const QSignalBlocker block(sbLine);
        sbLine->setMaximum(excess);
        sbLine->setPageStep(imPreview->height());
    }
    imPreview->update();
}

// Moves a length between an edit and the selected pair. With Apply false the stored length is put
// back into the edit; with Apply true the text is checked and stored. False is returned only for
// refused text, and callers then stop what they were doing. With nothing selected there is nothing
// to store, which counts as success.
bool TGetDashLineF::Commit(QLineEdit *Edit, bool IsDash, bool Apply)
{
    const int i = Selected();
    if (i < 0)
        return true;
    const TDashPair p = FPairs.GetPair(i);
    if (!Apply) {
        Edit->setText(NumberText(IsDash ? p.Dash : p.Space));
        return true;
    }
    double v = 0;
    // A length must be above zero. The upper bound lies just below the largest float, about
    // 3.4e38, so the casts below cannot overflow.
    if (!TextToNumber(FDataConvert.get(), Edit->text(), v) || v <= 0 || v > 3.0e38) {
        // The pair keeps its old length; the refused text is selected and focused so that typing
        // replaces it.
        Edit->selectAll();
        Edit->setFocus();
        Beep(0);
        return false;
    }
    if (IsDash)
        FPairs.SetDash(i, float(v));
    else
        FPairs.SetSpace(i, float(v));
    // The text is written again from the float, so the edit shows the value as stored rather than
    // as typed.
    Edit->setText(NumberText(float(v)));
    UpdateScroll();
    lbList->viewport()->update();
    return true;
}

bool TGetDashLineF::CommitDash(bool Apply)
{
    return Commit(eBlack, true, Apply);
}

bool TGetDashLineF::CommitSpace(bool Apply)
{
    return Commit(eWhite, false, Apply);
}

// Escape restores the stored length and Enter stores the typed one. Both keys are consumed here,
// so they reach neither the edit nor the dialog.
bool TGetDashLineF::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == eBlack || Watched == eWhite) {
        const bool dash = Watched == eBlack;
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Escape) {
                dash ? CommitDash(false) : CommitSpace(false);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                dash ? CommitDash(true) : CommitSpace(true);
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            // Leaving the edit stores its text as Enter does. The event is still passed on below,
            // because the line edit has its own work to do when it loses focus.
            dash ? CommitDash(true) : CommitSpace(true);
        }
    }
    return TFormEx::eventFilter(Watched, Event);
}

void TGetDashLineF::keyPressEvent(QKeyEvent *Event)
{
    // Neither button is the default or the cancel button: Enter and Escape do not close the dialog.
    if (Event->key() == Qt::Key_Escape || Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Event->accept();
        return;
    }
    TFormEx::keyPressEvent(Event);
}

// Brings every control that depends on the selection or the pairs up to date. It serves the list's
// signals as well as the actions, which change the selection with signals blocked.
void TGetDashLineF::AfterAction()
{
    UpdateActions();
    UpdateEdits();
    UpdateScroll();
}

void TGetDashLineF::acNewExecute()
{
    // The new pair goes to the end with dash and space both one pen width long, 15 pixels each in
    // the preview for a positive width. It is added to FPairs before its row, so the row has a
    // pair to draw.
    const int i = FPairs.AddPair(FWidth, FWidth);
    lbList->addItem(QString::number(i));
    Select(i);
    AfterAction();
}

void TGetDashLineF::acDelExecute()
{
    const int i = Selected(), n = FPairs.Count();
    if (i < 0 || n < 2)
        return;
    {
        // Taking a row out moves the current row while FPairs still holds the deleted pair;
        // blocked signals keep AfterAction from running in that state. takeItem hands over
        // ownership, hence the delete.
        const QSignalBlocker block(lbList);
        delete lbList->takeItem(i);
    }
    FPairs.Delete(i);
    // The selection stays at the same position, now the following pair, or steps back at the end.
    // Of three pairs, deleting row 0 selects row 0 and deleting row 2 selects row 1.
    Select(i == n - 1 ? n - 2 : i);
    AfterAction();
}

void TGetDashLineF::MoveSelected(int To)
{
    const int i = Selected(), n = FPairs.Count();
    if (i < 0 || To < 0 || To >= n || To == i)
        return;
    FPairs.Move(i, To);
    {
        // The row is taken out and inserted again in the same way as TDashList_::Move does with
        // the pair, so both end at To. The signals stay blocked while the list is one row short.
        const QSignalBlocker block(lbList);
        QListWidgetItem *item = lbList->takeItem(i);
        lbList->insertItem(To, item);
    }
    Select(To);
    AfterAction();
}

int TGetDashLineF::BarLeft() const
{
    // From the right edge this leaves room for the scroll bar, a gap of 10 and the bar's own 15
    // pixels. With a scroll bar 17 wide the result is 160 - 15 - 17 - 10 = 118. The size hint is
    // used even while the scroll bar is hidden, so the pattern does not jump sideways when it
    // appears.
    return imPreview->width() - 15 - sbLine->sizeHint().width() - 10;
}

void TGetDashLineF::imPreviewMouseDown(int X, int Y)
{
    // Pending text belongs to the pair selected now, so it is stored before the click selects
    // another. If it is refused, the selection stays.
    if (focusWidget() == eBlack && !CommitDash(true))
        return;
    if (focusWidget() == eWhite && !CommitSpace(true))
        return;
    const int x0 = BarLeft();
    if (X < x0 || X > x0 + 15)
        return;
    // Reverses the mapping used for painting: at 30 pixels a unit and scrolled by 40, a click at Y
    // = 50 is position (50 + 40) / 30 = 3. A click beyond the end of the pattern finds no pair and
    // clears the selection.
    const double position = (Y + sbLine->value()) / double(FZoom);
    Select(FPairs.IndexAt(position));
    UpdateScroll();
    UpdateActions();
    UpdateEdits();
}

void TGetDashLineF::lbListDrawItem(QPainter &Canvas, int Index, const QRect &Rect, bool Selected)
{
    if (Index < 0 || Index >= FPairs.Count())
        return;
    // R and B lie one past the last pixel, unlike QRect's own right() and bottom(), which is why
    // the rectangles below subtract from them.
    const int L = Rect.left(), T = Rect.top(), R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();
    const QColor back = Selected ? kSkyBlue : ColorToQColor(clWindow);
    Canvas.fillRect(Rect, back);
    Canvas.setPen(ColorToQColor(clWindowText));
    Canvas.setBrush(back);
    const TDashPair p = FPairs.GetPair(Index);
    // Splits the row into a dash column and a space column. For L = 0 and R = 200, mid is 197 / 2
    // - 3 = 95, so the dash gets pixels 3 to 94 and the space 101 to 193.
    const int mid = (R - (L + 3)) / 2 - 3;
    DrawTextRight(Canvas, QRect(QPoint(L + 3, T), QPoint(mid - 1, B - 1)), NumberText(p.Dash), QStringLiteral("..."));
    DrawTextRight(Canvas, QRect(QPoint(mid + 6, T), QPoint(R - 7, B - 1)), NumberText(p.Space), QStringLiteral("..."));
    if (Selected) {
        Canvas.setPen(QPen(ColorToQColor(clHighlight), 2));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(QRect(QPoint(L + 1, T + 1), QPoint(R - 1, B - 2)));
    } else {
        Canvas.setPen(QPen(ColorToQColor(cl3DLight), 1));
        Canvas.drawLine(L, B - 1, R, B - 1);
    }
}

void TGetDashLineF::imPreviewPaint(QPainter &Canvas)
{
    const int W = imPreview->width(), H = imPreview->height();
    const int p = sbLine->value();
    // Turns a pattern length into a y pixel of the scrolled preview: at 30 pixels a unit and
    // scrolled by 40, length 3 lands at 90 - 40 = 50. imPreviewMouseDown must stay its inverse.
    const auto P = [this, p](double x) { return int(std::lround(x * FZoom)) - p; };
    const int TH = Canvas.fontMetrics().height();
    const QColor face = ColorToQColor(clBtnFace);
    Canvas.fillRect(QRect(0, 0, W, H), face);
    const int X0 = BarLeft();
    const QPen outline(kDark);
    Canvas.setPen(outline);
    Canvas.setBrush(Qt::white);
    const double total = FPairs.GetLength();
    Canvas.drawRect(QRect(QPoint(X0, 0), QPoint(X0 + 15, int(std::lround(total * FZoom - p)))));
    const int sel = Selected();
    // Writes a position beside its tick. The first label goes below the tick, as there is no room
    // above the top of the pattern; the others go above. Each clears its own background, so in a
    // tight pattern a later label covers an earlier one instead of mixing with it.
    const auto label = [&](double s, int y, bool below) {
        Canvas.setPen(ColorToQColor(clWindowText));
        const QRect r = below ? QRect(QPoint(5, y), QPoint(X0 - 9, y + TH + 2))
                              : QRect(QPoint(5, y - TH - 3), QPoint(X0 - 9, y - 1));
        Canvas.fillRect(r, face);
        Canvas.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, NumberText(s));
    };
    const auto tick = [&](int y) {
        Canvas.setPen(outline);
        Canvas.drawLine(5, y, X0 - 5, y);
    };
    // s runs along the pattern and is labelled at the start of each dash and each space. The pairs
    // (3, 1) and (2, 2) give the labels 0, 3, 4 and 7, and the total 8 is added after the loop.
    double s = 0;
    for (int k = 0; k < FPairs.Count(); ++k) {
        const TDashPair pair = FPairs.GetPair(k);
        Canvas.setPen(outline);
        Canvas.setBrush(k == sel ? ColorToQColor(clHighlight) : kDark);
        Canvas.drawRect(QRect(QPoint(X0, P(s)), QPoint(X0 + 15, P(s + pair.Dash))));
        tick(P(s));
        label(s, P(s), k == 0);
        s += pair.Dash;
        Canvas.setPen(outline);
        Canvas.setBrush(k == sel ? kSkyBlue : QColor(Qt::white));
        Canvas.drawRect(QRect(QPoint(X0, P(s)), QPoint(X0 + 15, P(s + pair.Space))));
        tick(P(s));
        label(s, P(s), false);
        s += pair.Space;
    }
    if (FPairs.Count() > 0) {
        // One pixel up keeps the end tick visible: scrolled fully down, a long pattern ends at y =
        // 320, just outside a preview whose last row is 319.
        const int y = P(total) - 1;
        tick(y);
        Canvas.setPen(ColorToQColor(clWindowText));
        Canvas.drawText(QRect(QPoint(5, y - TH - 4), QPoint(X0 - 9, y - 1)),
                        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, NumberText(total));
    }
}

bool EditDashPattern(QWidget *Owner, qint32 SizeType, float &Width, QVector<float> &Values,
                     IMRLanguageManager *Language)
{
    Q_UNUSED(SizeType);
    TGetDashLineF form(Owner);
    // The pairs and the width have to be in place before InitZoom and FillList, which compute the
    // scroll range and the first selection from them.
    form.FPairs.LoadValues(Values);
    form.FLanguage = Language;
    form.ApplyLanguage();
    form.FWidth = Width;
    form.InitZoom();
    form.FillList();
    if (ShowModal(&form) != mrOk)
        return false;
    // Reached only on OK; any other result leaves the caller's pattern untouched. A pattern with
    // an odd count is returned doubled even if nothing was edited.
    Values = form.FPairs.Values();
    return true;
}

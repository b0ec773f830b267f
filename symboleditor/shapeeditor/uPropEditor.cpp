/*
 * Draws a two-column grid of captions and values and lets the user edit one value at a time in a
 * widget laid over its row. The rows live in an owning list that reports each added row to the
 * grid and counts removals in a generation number. Pixel arithmetic sits in a metrics struct
 * rebuilt from the grid's current state, so that painting, hit testing and editor placement agree.
 * The editor passes its keys, clicks and wheel turns back through callbacks. SelectItem opens an
 * edit and EndEdit closes it, asking OnValueChange before a changed value is stored.
 */
#include "symboleditor/shapeeditor/uPropEditor.h"

#include "foundation/uPaintTools.h"
#include "foundation/uStringList.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Rows

void TPropertyValueItem::SetValue(const QString &Text)
{
    // OnChange runs after the write, also when the text is the same as before. Code that assigns
    // Value directly, as AddValueItem and EndEdit do, does not fire it.
    Value = Text;
    if (OnChange) OnChange(this);
}

QString TPropertyListItem::GetValueText() const
{
    // An index outside the choices, such as -1 for no choice, reads as an empty text and not as an
    // error.
    return ItemIndex >= 0 && ItemIndex < Choices.size() ? Choices.at(ItemIndex) : QString();
}

QStringList SplitChoices(const QString &Text)
{
    if (Text.isEmpty()) return {};
    // The pair comes before the single characters, so that "\r\n" counts as one break and not as
    // two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = Text.split(lineBreak);
    // A final line break ends the last choice and does not start another: "a\nb\n" splits into a,
    // b and an empty string, which is dropped. Empty lines in the middle stay, because ItemIndex
    // counts them.
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TPropertyList::~TPropertyList()
{
    Clear();
}

TPropertyItem *TPropertyList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

TPropertyValueItem *TPropertyList::GetValueItem(int Index) const
{
    // The cast gives null for a row of another kind; a bad index is still reported by GetItem.
    return dynamic_cast<TPropertyValueItem *>(GetItem(Index));
}

TPropertyListItem *TPropertyList::GetListItem(int Index) const
{
    return dynamic_cast<TPropertyListItem *>(GetItem(Index));
}

int TPropertyList::IndexOf(const TPropertyItem *Item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item) return int(i);
    return -1;
}

// Takes ownership of the row and returns its index. The fields have to be filled in beforehand,
// because OnAdd runs before Add returns and the grid refreshes its view from there.
int TPropertyList::Add(std::unique_ptr<TPropertyItem> Item)
{
    // The plain pointer is taken first, since Item is empty once it has been moved into the
    // vector.
    TPropertyItem *item = Item.get();
    item->Owner = this;
    FItems.push_back(std::move(Item));
    const int index = Count() - 1;
    if (OnAdd) OnAdd(item, index);
    return index;
}

int TPropertyList::AddHeader(const QString &Caption)
{
    auto item = std::make_unique<THeaderProperty>();
    item->Caption = Caption;
    return Add(std::move(item));
}

int TPropertyList::AddValueItem(const QString &Caption, const QString &Value, bool HasButton, bool ReadOnly,
                                qint32 Indent, qint32 ImageIndex)
{
    auto item = std::make_unique<TPropertyValueItem>();
    item->Caption = Caption;
    item->Value = Value;
    item->HasButton = HasButton;
    item->ReadOnly = ReadOnly;
    item->Indent = Indent;
    item->ImageIndex = ImageIndex;
    return Add(std::move(item));
}

int TPropertyList::AddListItem(const QString &Caption, const QString &Choices, qint32 Selected, bool HasButton,
                               bool ReadOnly, qint32 Indent, qint32 ImageIndex)
{
    auto item = std::make_unique<TPropertyListItem>();
    item->Caption = Caption;
    item->Choices = SplitChoices(Choices);
    item->ItemIndex = Selected;
    item->HasButton = HasButton;
    item->ReadOnly = ReadOnly;
    item->Indent = Indent;
    item->ImageIndex = ImageIndex;
    return Add(std::move(item));
}

void TPropertyList::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    // EndEdit compares this counter before and after a handler call to learn whether rows were
    // removed meanwhile. Add leaves it alone, because appending shifts no existing index.
    ++FGeneration;
    FItems.erase(FItems.begin() + Index);
}

void TPropertyList::Clear()
{
    ++FGeneration;
    // Rows go one by one from the end, so that the list stays consistent while a row is freed.
    while (!FItems.empty())
        FItems.pop_back();
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry

int RoundHalfEven(double Value)
{
    // A tie goes to the even neighbour: 2.5 has floor 2, which is even, and gives 2; 3.5 has floor
    // 3 and gives 4. With floor this holds below zero too: -1.5 gives -2.
    double whole = std::floor(Value);
    const double fraction = Value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return int(whole);
}

int PropGridWheelRows(int Delta)
{
    // One wheel notch is 120 units. Turning away from the user gives a positive delta and must
    // lower the first row, hence the sign: 120 gives -1 and -240 gives 2. Half a notch, 60, rounds
    // to 0 and does not scroll.
    return -RoundHalfEven(Delta / 120.0);
}

namespace {
// The rectangle from (Left, Top) to (Right, Bottom), the right and lower edges outside, as the drawing routines
// of the platform take them; null when it holds no pixel.
QRect Span(int Left, int Top, int Right, int Bottom)
{
    if (Right <= Left || Bottom <= Top) return QRect();
    return QRect(Left, Top, Right - Left, Bottom - Top);
}
} // namespace

int TPropGridMetrics::VisibleRowCount() const
{
    // Counts whole rows: a height of 210 with rows of 20 gives 10, and the remaining 10 pixels
    // count for nothing.
    return RowHeight > 0 ? Height / RowHeight : 0;
}

int TPropGridMetrics::DividerX() const
{
    // The ratio applies to the width without the gutter, but the result is an x from the left edge
    // of the grid: width 300, gutter 20 and ratio 0.5 give 140. SplitRatioFor uses the same span,
    // so the two are inverse to each other.
    return RoundHalfEven((Width - GutterWidth) * SplitRatio);
}

int TPropGridMetrics::ValueWidth() const
{
    int width = Width - DividerX();
    // Width covers the whole grid including the scroll bar, so the bar's share is taken off here
    // when there are more rows than fit.
    if (VisibleRowCount() < Count) width -= ScrollBarWidth;
    return width;
}

int TPropGridMetrics::CaptionX(int Indent) const
{
    return GutterWidth + 16 * Indent;
}

int TPropGridMetrics::RowAt(int Y) const
{
    if (Count <= 0 || RowHeight <= 0) return -1;
    // Y counts from the top of the view, so the first shown row is added: with rows of 20 and
    // FirstRow 5, a Y of 45 gives 2 + 5 = 7. Space below the last row gives -1.
    const int row = Y / RowHeight + FirstRow;
    return row >= 0 && row < Count ? row : -1;
}

bool TPropGridMetrics::IsRowVisible(int Row) const
{
    return Row >= 0 && Row < Count && Row >= FirstRow && Row < FirstRow + VisibleRowCount();
}

int TPropGridMetrics::ScrollMax() const
{
    return std::max(0, Count - VisibleRowCount());
}

int TPropGridMetrics::ClampFirstRow(int Row) const
{
    // The outer max handles a list shorter than the view, where Count - VisibleRowCount() is
    // negative and the first row must be 0.
    return std::max(0, std::min(Row, Count - VisibleRowCount()));
}

// Pulls the first row up when a taller view would leave empty space below the last row. An empty
// list gives -1, which ItemAdded turns back into 0 when a row arrives.
int TPropGridMetrics::FirstRowAfterResize() const
{
    if (Count <= 0) return -1;
    if (Count <= VisibleRowCount()) return 0;
    int first = std::max(FirstRow, 0);
    // Height left for the last row and anything below it. With 20 rows of 20 pixels, a height of
    // 200 and first row 15, the four rows before the last take 80 and leave 120.
    const int space = Height - (Count - first - 1) * RowHeight;
    if (RowHeight > 0 && space > RowHeight) {
        // One row height of that space belongs to the last row itself. In the example 120 / 20 - 1
        // = 5, so the first row goes from 15 to 10 and rows 10 to 19 fill the view.
        const int up = space / RowHeight - 1;
        if (up > 0) first -= up;
    }
    return first;
}

// Scrolls as little as possible: a row above the view becomes the first one, a row below it the
// last one.
int TPropGridMetrics::FirstRowShowing(int Row) const
{
    if (Row < 0 || Row >= Count || IsRowVisible(Row)) return FirstRow;
    if (Row < FirstRow) return Row;
    const int visible = VisibleRowCount();
    // With 10 visible rows, row 12 gives 12 - 10 + 1 = 3, so that rows 3 to 12 are shown. A view
    // lower than one row puts the wanted row at the top.
    return visible > 0 ? Row - visible + 1 : Row;
}

int TPropGridMetrics::PaintedRowCount() const
{
    if (Count <= 0 || FirstRow < 0 || FirstRow >= Count || RowHeight <= 0) return 0;
    // The first row is painted even when the view is too low for it; each further one has to fit
    // completely. A height of 50 with rows of 20 gives 2, since a third would need 60.
    int painted = 1;
    while (FirstRow + painted < Count && (painted + 1) * RowHeight <= Height)
        ++painted;
    return painted;
}

QRect TPropGridMetrics::EditorRect(int Row, bool HasButton) const
{
    // The editor starts two pixels right of the divider, which leaves the line free, so its width
    // shrinks by the same two. A button takes a square of RowHeight off the right end.
    int width = ValueWidth() - 2;
    if (HasButton) width -= RowHeight;
    return QRect(DividerX() + 2, (Row - FirstRow) * RowHeight, std::max(width, 0), RowHeight);
}

QRect TPropGridMetrics::ButtonRect(int Row) const
{
    // Asks for the editor as it is with a button, so the square begins exactly where the editor
    // ends: width 300 and divider 140 without a scroll bar give an editor from 142 to 280 and a
    // button from 280 to 300.
    const QRect editor = EditorRect(Row, true);
    return QRect(editor.left() + editor.width(), editor.top(), RowHeight, RowHeight);
}

bool TPropGridMetrics::NearDivider(int X) const
{
    // Accepts the divider's own column and one pixel on each side, so the thin line can be
    // grabbed.
    return std::abs(X - DividerX()) < 2;
}

// Turns a mouse position into a split ratio. Ratio is written only on success, so the caller keeps
// its old value when the position is refused.
bool TPropGridMetrics::SplitRatioFor(int X, double &Ratio) const
{
    const int span = Width - GutterWidth;
    if (span <= 0) return false;
    const double ratio = double(X) / span;
    // The divider is worked out from the new ratio just as DividerX will do it, so the limits are
    // checked against the place where it is drawn.
    const int divider = RoundHalfEven(span * ratio);
    // Both columns keep a minimum width. With width 300 and gutter 20 the divider has to lie
    // between 41 and 259.
    if (divider <= GutterWidth + 20 || divider >= Width - GutterWidth - 20) return false;
    Ratio = ratio;
    return true;
}

// Works out the rectangles of one row. Line counts from the top of the view and not from the start
// of the list. Parts that do not apply, such as the value cell of a header, are not set here.
TPropRowPaint TPropGridMetrics::RowPaint(int Line, int Indent, bool Header, const QSize &Image) const
{
    TPropRowPaint r;
    const int y0 = Line * RowHeight;
    const int y1 = y0 + RowHeight;
    const int W = Width;
    const int G = GutterWidth;
    const int cx = CaptionX(Indent);
    r.Top = y0;
    r.Bottom = y1;
    r.CaptionX = cx;
    if (Header) {
        // A header fills its cell from y0, so it covers the bottom line of the row above; other
        // rows start at y0 + 1 and leave that line standing.
        r.CaptionCell = Span(G, y0, W, y1);
        r.CaptionText = Span(G + 4, y0, W, y1);
    } else {
        const int dx = DividerX();
        // The indent fill starts one pixel inside the gutter and ends one below the row, which
        // keeps the lines out of the indented strip. paintEvent redraws the gutter's edge
        // afterwards for this reason.
        if (Indent > 0) r.IndentFill = Span(G - 1, y0, cx, y1 + 1);
        r.CaptionCell = Span(cx, y0 + 1, dx, y1);
        r.CaptionText = Span(cx + 4, y0 + 1, dx, y1);
        r.ValueCell = Span(dx, y0 + 1, W, y1);
        int textX = dx + 4;
        if (Image.isValid() && !Image.isEmpty()) {
            // The image is centred in height: a row of 20 and an image of 16 put it (20 - 16) / 2
            // = 2 pixels below the cell's top. The text then moves right by the image width plus
            // 4.
            r.ImageAt = QPoint(textX, y0 + 1 + (RowHeight - Image.height()) / 2);
            textX += Image.width() + 4;
        }
        r.ValueText = Span(textX, y0 + 1, W, y1);
        r.DividerLine = Span(dx, y0, dx + 1, y1);
    }
    // The line lies at y1, the first pixel row of the next line. Rows therefore have to be painted
    // from top to bottom, so that a selected row can draw its upper line over this one.
    r.BottomLine = Span(G, y1, W, y1 + 1);
    r.SelectedTop = Span(cx, y0, W, y0 + 1);
    r.SelectedBottom = Span(cx, y1, W, y1 + 1);
    r.MarkerRect = Span(16 * Indent, y0 + 1, 16 * Indent + G - 2, y1);
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// The in-place editor

TComboBoxEx::TComboBoxEx(QWidget *Parent)
    : QWidget(Parent)
{
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("EditorEdit"));
    FEdit->setFrame(false);
    FCombo = new QComboBox(this);
    FCombo->setObjectName(QStringLiteral("EditorCombo"));
    FCombo->setFrame(false);
    FCombo->setEditable(false);
    FCombo->hide();
    FEdit->installEventFilter(this);
    FCombo->installEventFilter(this);
    // Focus given to the wrapper goes on to the inner widget in use; SetStyle moves the proxy
    // along with the style.
    setFocusProxy(FEdit);
}

// Has to be called before SetText or SetItemIndex, because both act according to the style in
// force. An open list is closed first, as the combo box is about to be hidden.
void TComboBoxEx::SetStyle(TComboStyle Value)
{
    if (Value == csSimple && FCombo->view() && FCombo->view()->isVisible()) FCombo->hidePopup();
    FStyle = Value;
    FEdit->setVisible(Value == csSimple);
    FCombo->setVisible(Value == csDropDownList);
    setFocusProxy(Value == csSimple ? static_cast<QWidget *>(FEdit) : FCombo);
}

QString TComboBoxEx::Text() const
{
    if (FStyle == csSimple) return FEdit->text();
    return FCombo->currentIndex() >= 0 ? FCombo->currentText() : QString();
}

void TComboBoxEx::SetText(const QString &Value)
{
    // In list style a text that matches no choice exactly, case included, makes findText return -1
    // and so clears the choice.
    if (FStyle == csSimple)
        FEdit->setText(Value);
    else
        FCombo->setCurrentIndex(FCombo->findText(Value, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

QStringList TComboBoxEx::Items() const
{
    QStringList items;
    for (int i = 0; i < FCombo->count(); ++i)
        items << FCombo->itemText(i);
    return items;
}

void TComboBoxEx::SetItems(const QStringList &Value)
{
    FCombo->clear();
    // Filling an empty combo box makes Qt choose the first item, so the stored choice has to be
    // set afterwards with SetItemIndex, as SelectItem does.
    FCombo->addItems(Value);
}

int TComboBoxEx::ItemIndex() const
{
    return FStyle == csDropDownList ? FCombo->currentIndex() : -1;
}

void TComboBoxEx::SetItemIndex(int Value)
{
    if (FStyle != csDropDownList) return;
    FCombo->setCurrentIndex(Value >= 0 && Value < FCombo->count() ? Value : -1);
}

void TComboBoxEx::SelectAll()
{
    if (FStyle == csSimple) FEdit->selectAll();
}

QString TComboBoxEx::SelectedText() const
{
    return FStyle == csSimple ? FEdit->selectedText() : Text();
}

void TComboBoxEx::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    // The combo box has no read-only mode of its own; eventFilter holds back its mouse presses by
    // looking at FReadOnly.
    FEdit->setReadOnly(Value);
}

bool TComboBoxEx::DroppedDown() const
{
    return FCombo->view() && FCombo->view()->isVisible();
}

void TComboBoxEx::SetFocus()
{
    if (FStyle == csSimple)
        FEdit->setFocus(Qt::OtherFocusReason);
    else
        FCombo->setFocus(Qt::OtherFocusReason);
}

bool TComboBoxEx::EditorHasFocus() const
{
    return FEdit->hasFocus() || FCombo->hasFocus();
}

void TComboBoxEx::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // Both inner widgets get the full size, including the hidden one, so a change of style needs
    // no new layout.
    FEdit->setGeometry(rect());
    FCombo->setGeometry(rect());
}

// Offers a key press to the grid in two steps, first as a key code and then as a character. A
// handler takes the key by setting the code to 0 or the character to null. The result true keeps
// the event from the inner widget.
bool TComboBoxEx::KeyPressed(QKeyEvent *Event)
{
    const int key = Event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false; // focus moves on as in any other control
    const Qt::KeyboardModifiers shift = Event->modifiers();
    if (FStyle == csDropDownList && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (DroppedDown() || (shift & Qt::AltModifier)) return false; // the list moves, opens or closes itself
        int k = key;
        if (OnArrowKey) OnArrowKey(this, k, shift);
        // Swallowed whatever the handler did, because the combo box would otherwise change its
        // choice while the grid moves to another row.
        return true;
    }
    bool swallowed = false;
    int k = key;
    if (OnKeyDown) OnKeyDown(this, k, shift);
    if (k == 0) swallowed = true;
    // The character of the key, if it gives one.
    QChar c;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        c = QLatin1Char('\r');
    else if (key == Qt::Key_Escape)
        c = QChar(27);
    else if (!Event->text().isEmpty())
        c = Event->text().at(0);
    // The character is offered even when the key code was taken. Return relies on this:
    // EditorKeyDown sets it to 0, and the '\r' still reaches EditorKeyPress, which fires the
    // button of a read-only row.
    if (!c.isNull()) {
        if (OnKeyPress) OnKeyPress(this, c);
        if (c.isNull()) swallowed = true;
    }
    return swallowed;
}

bool TComboBoxEx::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched != FEdit && Watched != FCombo) return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::KeyPress:
        return KeyPressed(static_cast<QKeyEvent *>(Event));
    case QEvent::MouseButtonDblClick:
        if (OnDblClick) OnDblClick(this);
        return Watched == FCombo && FReadOnly;
    case QEvent::MouseButtonPress:
        return Watched == FCombo && FReadOnly; // a read-only choice does not open its list
    case QEvent::Wheel: {
        const int rows = PropGridWheelRows(static_cast<QWheelEvent *>(Event)->angleDelta().y());
        if (OnWheel) OnWheel(this, rows);
        // Swallowed so that the wheel scrolls the grid and does not change the choice in the combo
        // box.
        return true;
    }
    default:
        return QWidget::eventFilter(Watched, Event);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The grid

TPropertyEditor::TPropertyEditor(QWidget *Owner)
    : QAbstractScrollArea(Owner)
    , FImages(16, 16)
{
    // Keeps UpdateView, resizeEvent and paintEvent from working on a half-built grid until the
    // constructor ends.
    FUpdating = true;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would arrive only with a button held, and the cursor could not
    // change over the divider.
    viewport()->setMouseTracking(true);

    // These three fonts start as copies of the widget's font. Captions of unselected rows are
    // drawn with the current font() instead.
    FHeaderFont.Font = font();
    FHeaderFont.Font.setBold(true);
    FHeaderFont.Color = clHighlight;
    FSelectedFont.Font = font();
    FSelectedFont.Color = clWindowText;
    FValueFont.Font = font();
    FValueFont.Color = clHotLight;

    FItems.OnAdd = [this](TPropertyItem *Item, int Index) { ItemAdded(Item, Index); };
    FImages.OnChange = [this]() {
        if (!FUpdating) viewport()->update();
    };

    FEditor = new TComboBoxEx(viewport());
    FEditor->setObjectName(QStringLiteral("Editor"));
    FEditor->SetStyle(csSimple);
    FEditor->resize(100, FRowHeight);
    FEditor->hide();
    FEditor->OnArrowKey = [this](QObject *Sender, int &Key, Qt::KeyboardModifiers Shift) {
        Guarded([&]() { EditorKeyDown(Sender, Key, Shift); });
    };
    // In text style the arrow keys arrive through OnKeyDown and in list style through OnArrowKey;
    // one handler serves both, so rows change the same way.
    FEditor->OnKeyDown = FEditor->OnArrowKey;
    FEditor->OnKeyPress = [this](QObject *Sender, QChar &Key) { Guarded([&]() { EditorKeyPress(Sender, Key); }); };
    FEditor->OnDblClick = [this](QObject *Sender) { Guarded([&]() { EditorDblClick(Sender); }); };
    FEditor->OnWheel = [this](QObject *Sender, int Rows) { Guarded([&]() { EditorWheel(Sender, Rows); }); };

    FButton = new QToolButton(viewport());
    FButton->setObjectName(QStringLiteral("Button"));
    FButton->setText(QStringLiteral("..."));
    FButton->setFocusPolicy(Qt::NoFocus); // the editor keeps the focus
    FButton->resize(FRowHeight, FRowHeight);
    FButton->hide();
    connect(FButton, &QToolButton::clicked, this, [this]() { Guarded([this]() { ButtonClick(); }); });

    verticalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int Value) { ScrollBarMoved(Value); });
    FUpdating = false;
}

TPropertyEditor::~TPropertyEditor()
{
    FUpdating = true;
    // The editor and the button call back into the grid: they go before the grid's members.
    delete FEditor;
    FEditor = nullptr;
    delete FButton;
    FButton = nullptr;
    // Both callbacks capture this grid, so they are cut before the list and the images are
    // destroyed.
    FItems.OnAdd = nullptr;
    FImages.OnChange = nullptr;
}

// Takes a snapshot of the current state. A copy held across a change of FFirstRow or of the rows
// is out of date, which is why the methods here ask for a new one each time.
TPropGridMetrics TPropertyEditor::Metrics() const
{
    TPropGridMetrics m;
    m.Width = width();
    m.Height = height();
    m.GutterWidth = FGutterWidth;
    m.RowHeight = FRowHeight;
    m.SplitRatio = FSplitRatio;
    m.Count = FItems.Count();
    m.FirstRow = FFirstRow;
    m.ScrollBarWidth = SystemScrollBarWidth();
    return m;
}

// Runs a handler and shows its exception in a message box, because Qt does not support exceptions
// that travel out through its event loop.
void TPropertyEditor::Guarded(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    } catch (const std::exception &e) {
        MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
    }
}

// Unlike GetItem this gives null for a bad index, so a stale or empty selection can be tested
// without raising an error.
TPropertyItem *TPropertyEditor::RowOrNull(int Index) const
{
    return Index >= 0 && Index < FItems.Count() ? FItems.GetItem(Index) : nullptr;
}

void TPropertyEditor::BeginUpdate()
{
    // A flag and not a counter: with nested pairs the first EndUpdate already turns drawing back
    // on.
    FUpdating = true;
}

void TPropertyEditor::EndUpdate()
{
    FUpdating = false;
    UpdateView();
}

void TPropertyEditor::UpdateView()
{
    if (FUpdating) return;
    const TPropGridMetrics m = Metrics();
    // Rows may have been removed since the last scroll, so the first row is brought back into
    // range before the scroll bar and the editor are placed by it.
    if (m.Count > 0 && (FFirstRow < 0 || FFirstRow > m.ScrollMax())) FFirstRow = m.ClampFirstRow(FFirstRow);
    UpdateScrollRange();
    PlaceEditor(FEditIndex);
    viewport()->update();
}

void TPropertyEditor::UpdateScrollRange()
{
    const TPropGridMetrics m = Metrics();
    QScrollBar *bar = verticalScrollBar();
    // Changing the range or the value emits valueChanged; the flag makes ScrollBarMoved ignore it,
    // so that this code does not scroll the grid a second time.
    FSettingScrollBar = true;
    bar->setRange(0, m.ScrollMax());
    bar->setPageStep(std::max(1, m.VisibleRowCount()));
    bar->setValue(std::max(FFirstRow, 0));
    FSettingScrollBar = false;
}

void TPropertyEditor::Invalidate()
{
    viewport()->update();
}

// Drops an open edit without committing it. The editor is closed before the rows are freed.
// FItemIndex keeps its number, so after a refill the row at the same place is drawn as selected.
void TPropertyEditor::Clear()
{
    if (FEditor->DroppedDown()) FEditor->Combo()->hidePopup();
    FEditor->hide();
    FButton->hide();
    FEditIndex = -1;
    FItems.Clear();
    FImages.Clear();
    UpdateView();
}

void TPropertyEditor::ItemAdded(TPropertyItem *Item, int Index)
{
    // The first row is -1 after a resize of the empty grid, and PaintedRowCount would then paint
    // nothing.
    if (FFirstRow < 0) FFirstRow = 0;
    UpdateView();
}

// Selects a row and, unless it is a header, opens the editor on it with the stored value. It does
// not commit: what was typed in an open edit is overwritten, so MoveTo calls EndEdit first.
void TPropertyEditor::SelectItem(int Index)
{
    TPropertyItem *item = RowOrNull(Index);
    if (!item) return;
    setFocus(Qt::OtherFocusReason);
    FItemIndex = Index;
    if (item->Kind == pkValue || item->Kind == pkList) {
        FEditIndex = Index;
        PlaceEditor(Index);
        FEditor->SetReadOnly(item->ReadOnly);
        if (item->Kind == pkValue) {
            // The style is set before the contents, because SetText and SetItemIndex go to the
            // inner widget of the current style. Emptying the items drops the choices of an
            // earlier list row.
            FEditor->SetStyle(csSimple);
            FEditor->SetItems({});
            FEditor->SetText(item->GetValueText());
        } else {
            FEditor->SetStyle(csDropDownList);
            FEditor->SetItems(static_cast<TPropertyListItem *>(item)->Choices);
            FEditor->SetItemIndex(static_cast<TPropertyListItem *>(item)->ItemIndex);
        }
        FEditor->SelectAll();
        FEditor->show();
        FEditor->raise();
        FEditor->SetFocus();
        // Tells an EndEdit that is still waiting for its handler that the typed value has been
        // replaced by the stored one.
        FEditorReloaded = true;
    }
    FButton->setVisible(item->HasButton);
    if (item->HasButton) FButton->raise();
    viewport()->update();
}

// Closes the edit, storing the value first if Apply is set. Returns false only when the handler
// refuses the value; the callers then stay on the row. Closing when nothing is open returns true.
bool TPropertyEditor::EndEdit(bool Apply)
{
    if (FCommitting) Apply = false; // a handler ending the edit itself: the commit in progress decides
    if (Apply) {
        if (TPropertyItem *item = RowOrNull(FEditIndex)) {
            const int index = FEditIndex;
            // What was typed is copied before the handler runs, since the handler may load other
            // contents into the editor.
            const QString typedText = FEditor->Text();
            const int typedIndex = FEditor->ItemIndex();
            bool changed = false;
            if (item->Kind == pkValue) {
                const auto *row = static_cast<TPropertyValueItem *>(item);
                // Without CaseSensitive, changing "Red" to "red" is no change: the handler is not
                // asked and the row keeps "Red".
                changed = row->CaseSensitive ? AnsiCompareStr(row->Value, typedText) != 0
                                             : AnsiCompareText(row->Value, typedText) != 0;
            } else if (item->Kind == pkList) {
                changed = typedIndex != static_cast<TPropertyListItem *>(item)->ItemIndex;
            }
            if (changed) {
                const quint64 generation = FItems.Generation();
                QString newText = typedText;
                if (OnValueChange) {
                    bool accept = true;
                    FCommitting = true;
                    // Cleared just before the call, so that true afterwards means the handler
                    // itself opened a row through SelectItem.
                    FEditorReloaded = false;
                    try {
                        OnValueChange(this, index, item->GetValueText(), newText, accept);
                    } catch (...) {
                        // Left set, the flag would turn every later commit into a cancel. The
                        // exception goes on with the row unchanged and the edit still open.
                        FCommitting = false;
                        throw;
                    }
                    FCommitting = false;
                    if (!accept) {
                        // The editor stays on the row with what was typed, also when the handler opened the
                        // row again (which loads the stored value).
                        if (FEditIndex == index && FEditorReloaded && FItems.Generation() == generation) {
                            // Puts the typed value back only if the handler reloaded this same
                            // row. SetEditText and SetEditItemIndex clear FEditorReloaded, so
                            // contents the handler chose on purpose are kept.
                            if (item->Kind == pkValue)
                                FEditor->SetText(typedText);
                            else
                                FEditor->SetItemIndex(typedIndex);
                        }
                        // The index is -1 when the handler closed the edit itself; in that case
                        // nothing is shown again.
                        if (FEditIndex >= 0) {
                            FEditor->show();
                            FEditor->SetFocus();
                            FEditor->SelectAll();
                        }
                        return false;
                    }
                }
                // Rows the handler replaced (it refilled the grid) are not written: they show the model already.
                if (FItems.Generation() == generation) {
                    if (TPropertyItem *row = RowOrNull(index)) {
                        // A text row takes newText, which the handler may have altered; a list row
                        // takes the index picked in the editor, and an altered text has no effect
                        // on it. Value is assigned directly, so OnChange does not fire.
                        if (row->Kind == pkValue)
                            static_cast<TPropertyValueItem *>(row)->Value = newText;
                        else if (row->Kind == pkList)
                            static_cast<TPropertyListItem *>(row)->ItemIndex = typedIndex;
                    }
                }
                viewport()->update();
            }
        }
    }
    if (FEditor->DroppedDown()) FEditor->Combo()->hidePopup();
    FEditor->hide();
    FButton->hide();
    // The grid takes the focus so that Up and Down go on working through keyPressEvent while no
    // editor is open.
    setFocus(Qt::OtherFocusReason);
    FEditIndex = -1;
    return true;
}

// Changes what the editor shows and leaves the row's value alone; the text is stored when the edit
// is committed.
void TPropertyEditor::SetEditText(const QString &Text, bool SelectAll, bool Focus)
{
    try {
        FEditor->SetText(Text);
        if (SelectAll) FEditor->SelectAll();
        if (Focus) FEditor->SetFocus();
    } catch (...) {
        // The editor that refuses the text keeps what it shows; the row's value is unchanged, so there is nothing to
        // report.
    }
    // Marks the contents as set on purpose, so a refusing EndEdit does not replace them with the
    // typed text.
    FEditorReloaded = false;
}

// Unlike SetEditText this writes the row as well, without asking OnValueChange.
void TPropertyEditor::SetEditItemIndex(int Index)
{
    try {
        FEditor->SetItemIndex(Index);
        // The index is read back from the editor, so a number outside the choices is stored as -1.
        if (TPropertyItem *row = RowOrNull(FEditIndex); row && row->Kind == pkList)
            static_cast<TPropertyListItem *>(row)->ItemIndex = FEditor->ItemIndex();
    } catch (...) {
        // The editor that refuses the choice keeps what it shows; the row's value is unchanged, so there is nothing
        // to report.
    }
    FEditorReloaded = false;
    viewport()->update();
}

void TPropertyEditor::SetItemIndex(int Value)
{
    // Moves just the highlight; the editor is neither opened, moved nor committed.
    FItemIndex = Value;
    viewport()->update();
}

int TPropertyEditor::RowAt(int Y) const
{
    return Metrics().RowAt(Y);
}

int TPropertyEditor::VisibleRowCount() const
{
    return Metrics().VisibleRowCount();
}

bool TPropertyEditor::IsRowVisible(int Index) const
{
    return Metrics().IsRowVisible(Index);
}

// Takes the row as given; ScrollBy and MakeVisible work out a valid one beforehand. The bar
// follows under the flag, so that ScrollBarMoved does not answer.
void TPropertyEditor::SetFirstRow(int Row)
{
    FFirstRow = Row;
    FSettingScrollBar = true;
    verticalScrollBar()->setValue(std::max(Row, 0));
    FSettingScrollBar = false;
    PlaceEditor(FEditIndex);
    viewport()->update();
}

void TPropertyEditor::ScrollBy(int Delta)
{
    const TPropGridMetrics m = Metrics();
    if (m.Count <= 0) return;
    const int row = m.ClampFirstRow(FFirstRow + Delta);
    if (row != FFirstRow) SetFirstRow(row);
}

void TPropertyEditor::MakeVisible(int Index)
{
    const TPropGridMetrics m = Metrics();
    if (Index < 0 || Index >= m.Count || m.IsRowVisible(Index)) return;
    SetFirstRow(m.FirstRowShowing(Index));
}

void TPropertyEditor::ScrollBarMoved(int Value)
{
    if (FSettingScrollBar) return;
    const TPropGridMetrics m = Metrics();
    if (m.Count <= 0) return;
    const int row = m.ClampFirstRow(Value);
    if (row != FFirstRow) {
        FFirstRow = row;
        PlaceEditor(FEditIndex);
        viewport()->update();
    }
    // If the wanted position was out of range, the bar is set back to the row really shown.
    if (row != Value) {
        FSettingScrollBar = true;
        verticalScrollBar()->setValue(row);
        FSettingScrollBar = false;
    }
}

// Keeps the editor and the button on their row without showing or hiding them. A row scrolled out
// above gets a negative y: row 3 with first row 5 and rows of 20 lies at -40, outside the
// viewport.
void TPropertyEditor::PlaceEditor(int Row)
{
    TPropertyItem *item = RowOrNull(Row);
    if (!item) return;
    const TPropGridMetrics m = Metrics();
    FEditor->setGeometry(m.EditorRect(Row, item->HasButton));
    if (item->HasButton) FButton->setGeometry(m.ButtonRect(Row));
}

void TPropertyEditor::SetSplitPos(int X)
{
    double ratio = FSplitRatio;
    // A refused position leaves the ratio as it was, so a dragged divider stops near its limit.
    if (!Metrics().SplitRatioFor(X, ratio)) return;
    FSplitRatio = ratio;
    PlaceEditor(FEditIndex);
    viewport()->update();
}

void TPropertyEditor::SetSplitRatio(double Value)
{
    FSplitRatio = Value;
    UpdateView();
}

void TPropertyEditor::SetGutterWidth(int Value)
{
    FGutterWidth = Value;
    UpdateView();
}

void TPropertyEditor::SetRowHeight(int Value)
{
    // At least 1, because the row height is used as a divisor. The button stays as wide as a row
    // is high.
    FRowHeight = std::max(1, Value);
    FButton->resize(FRowHeight, FRowHeight);
    UpdateView();
}

void TPropertyEditor::SetCaptionColor(TColor Value)
{
    FCaptionColor = Value;
    // Colours change no geometry, so a repaint is enough here; the setters for sizes go through
    // UpdateView.
    Invalidate();
}
void TPropertyEditor::SetHeaderColor(TColor Value)
{
    FHeaderColor = Value;
    Invalidate();
}
void TPropertyEditor::SetGutterColor(TColor Value)
{
    FGutterColor = Value;
    Invalidate();
}
void TPropertyEditor::SetLineColor(TColor Value)
{
    FLineColor = Value;
    Invalidate();
}
void TPropertyEditor::SetSelectedColor(TColor Value)
{
    FSelectedColor = Value;
    Invalidate();
}
void TPropertyEditor::SetDividerColor(TColor Value)
{
    FDividerColor = Value;
    Invalidate();
}
void TPropertyEditor::SetValueColor(TColor Value)
{
    FValueColor = Value;
    Invalidate();
}

// Commits the open edit and goes to another row. A refused value stops the move. On a header no
// editor opens, the grid keeps the focus from EndEdit, and keyPressEvent handles the next arrow
// key.
void TPropertyEditor::MoveTo(int From, int To)
{
    if (!EndEdit(true)) return;
    FItemIndex = To;
    // Scrolls first, so that SelectItem opens the editor at the row's final place.
    MakeVisible(To);
    viewport()->update();
    SelectItem(To);
}

// Setting Key to 0 tells the editor that the key is used up. It also happens at the first and last
// row, where an arrow key moves nothing.
void TPropertyEditor::EditorKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    // Copied now, because EndEdit sets FEditIndex to -1 and the row has to be opened again
    // afterwards.
    const int E = FEditIndex;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Key = 0;
        if (EndEdit(true)) SelectItem(E); // the same row again, with the stored value
        return;
    case Qt::Key_Escape:
        Key = 0;
        EndEdit(false);
        SelectItem(E);
        return;
    case Qt::Key_Up:
        Key = 0;
        if (E > 0) MoveTo(E, E - 1);
        return;
    case Qt::Key_Down:
        Key = 0;
        if (E >= 0 && E < FItems.Count() - 1) MoveTo(E, E + 1);
        return;
    default:
        // On a read-only row the remaining keys are taken as well, so they do not reach the text
        // field or the combo box.
        if (TPropertyItem *row = RowOrNull(FItemIndex); row && row->ReadOnly) Key = 0;
    }
}

void TPropertyEditor::EditorKeyPress(QObject *Sender, QChar &Key)
{
    TPropertyItem *row = RowOrNull(FItemIndex);
    // Characters for a writable row pass untouched to the inner widget.
    if (!row || !row->ReadOnly) return;
    const bool enter = Key == QLatin1Char('\r');
    Key = QChar();
    if (enter && row->HasButton) FireButtonClick();
}

void TPropertyEditor::EditorDblClick(QObject *Sender)
{
    TPropertyItem *row = RowOrNull(FEditIndex);
    if (row && row->ReadOnly && row->HasButton) FireButtonClick();
}

void TPropertyEditor::EditorWheel(QObject *Sender, int Rows)
{
    ScrollBy(Rows);
}

void TPropertyEditor::ButtonClick()
{
    FireButtonClick();
}

void TPropertyEditor::FireButtonClick()
{
    // Reports the row under edit. Typed text is not committed first, so the row still holds its
    // old value while the handler runs.
    if (OnButtonClick) OnButtonClick(this, FEditIndex);
}

// Handles the arrows while the grid itself has the focus, as on a header row; with an editor open
// EditorKeyDown does this.
void TPropertyEditor::keyPressEvent(QKeyEvent *Event)
{
    const int I = FItemIndex;
    switch (Event->key()) {
    case Qt::Key_Up:
        if (I > 0) Guarded([&]() { MoveTo(I, I - 1); });
        Event->accept();
        return;
    case Qt::Key_Down:
        // With no selection, -1, Down goes to row 0 if there is one.
        if (I < FItems.Count() - 1) Guarded([&]() { MoveTo(I, I + 1); });
        Event->accept();
        return;
    default:
        Event->ignore();
    }
}

void TPropertyEditor::mousePressEvent(QMouseEvent *Event)
{
    // This takes the focus from an open editor, also when a divider drag begins; mouseReleaseEvent
    // gives it back.
    setFocus(Qt::MouseFocusReason);
    if (Event->button() != Qt::LeftButton) return;
    const QPoint pos = Event->position().toPoint();
    const TPropGridMetrics m = Metrics();
    // The divider is tested before the rows, since every point on it also lies at the height of
    // some row or below them.
    if (m.NearDivider(pos.x())) {
        FSplitting = true;
        return;
    }
    const int row = m.RowAt(pos.y());
    if (row < 0) return;
    Guarded([&]() {
        // Going to another row commits the open edit first; if the value is refused, the selection
        // stays where it is.
        if (FEditIndex >= 0 && FEditIndex != row && !EndEdit(true)) return;
        FItemIndex = row;
        SelectItem(row);
        viewport()->update();
    });
}

void TPropertyEditor::mouseMoveEvent(QMouseEvent *Event)
{
    const int x = int(Event->position().x());
    if (FSplitting) {
        SetSplitPos(x);
        return;
    }
    if (Metrics().NearDivider(x))
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
}

void TPropertyEditor::mouseReleaseEvent(QMouseEvent *Event)
{
    FSplitting = false;
    viewport()->unsetCursor();
    if (FEditIndex >= 0 && FEditor->isVisible()) FEditor->SetFocus();
}

void TPropertyEditor::wheelEvent(QWheelEvent *Event)
{
    ScrollBy(PropGridWheelRows(Event->angleDelta().y()));
    Event->accept();
}

void TPropertyEditor::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // Comes before the scroll range and the editor, because both are worked out from the first
    // row.
    FFirstRow = Metrics().FirstRowAfterResize();
    if (!FUpdating) UpdateScrollRange();
    PlaceEditor(FEditIndex);
    viewport()->update();
}

void TPropertyEditor::paintEvent(QPaintEvent *Event)
{
    if (FUpdating) return;
    QPainter p(viewport());
    const TPropGridMetrics m = Metrics();
    const int W = m.Width;
    const int H = m.Height;
    const int G = m.GutterWidth;
    // The whole area is filled first, so the part below the last painted row shows the caption
    // colour and the gutter.
    p.fillRect(Span(G, 0, W, H), ColorToQColor(FCaptionColor));
    p.fillRect(Span(0, 0, G, H), ColorToQColor(FGutterColor));

    const int painted = m.PaintedRowCount();
    const int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    for (int line = 0; line < painted; ++line) {
        const int index = m.FirstRow + line;
        // PaintedRowCount keeps first row plus line below Count, so GetItem finds a row here.
        const TPropertyItem *item = FItems.GetItem(index);
        const bool selected = index == FItemIndex;
        // An image number outside the list counts as no image; RowPaint then gets an invalid size
        // and starts the text right at the cell's margin.
        const bool hasImage = item->Kind != pkHeader && item->ImageIndex >= 0 && item->ImageIndex < FImages.Count();
        const TPropRowPaint r
            = m.RowPaint(line, item->Indent, item->Kind == pkHeader, hasImage ? FImages.Size() : QSize());
        if (item->Kind == pkHeader) {
            p.fillRect(r.CaptionCell, ColorToQColor(FHeaderColor));
            p.setFont(FHeaderFont.Font);
            p.setPen(ColorToQColor(FHeaderFont.Color));
            p.drawText(r.CaptionText, textFlags, item->Caption);
        } else {
            if (!r.IndentFill.isNull()) p.fillRect(r.IndentFill, ColorToQColor(FGutterColor));
            p.fillRect(r.CaptionCell, ColorToQColor(selected ? FSelectedColor : FCaptionColor));
            if (selected) {
                p.setFont(FSelectedFont.Font);
                p.setPen(ColorToQColor(FSelectedFont.Color));
            } else {
                p.setFont(font());
                p.setPen(ColorToQColor(clWindowText));
            }
            p.drawText(r.CaptionText, textFlags, item->Caption);
            p.fillRect(r.ValueCell, ColorToQColor(FValueColor));
            if (hasImage) p.drawPixmap(r.ImageAt, FImages.Pixmap(item->ImageIndex));
            p.setFont(FValueFont.Font);
            p.setPen(ColorToQColor(FValueFont.Color));
            p.drawText(r.ValueText, textFlags, item->GetValueText());
            p.fillRect(r.DividerLine, ColorToQColor(FDividerColor));
        }
        if (!selected) {
            p.fillRect(r.BottomLine, ColorToQColor(FLineColor));
        } else {
            // The selected row has a line above and below in its own colour in place of the usual
            // bottom line. The upper one covers the line of the row before it.
            p.fillRect(r.SelectedTop, ColorToQColor(FSelectedColor));
            p.fillRect(r.SelectedBottom, ColorToQColor(FSelectedColor));
            QFont marker = FSelectedFont.Font;
            marker.setBold(true);
            // A font set in pixels reports a point size of -1, so the marker is enlarged in
            // whichever unit the font uses. 10 points give 12.5, which rounds to the even 12.
            if (marker.pointSizeF() > 0)
                marker.setPointSize(std::max(1, RoundHalfEven(marker.pointSizeF() * 1.25)));
            else if (marker.pixelSize() > 0)
                marker.setPixelSize(std::max(1, RoundHalfEven(marker.pixelSize() * 1.25)));
            p.setFont(marker);
            p.setPen(ColorToQColor(FSelectedFont.Color));
            p.drawText(r.MarkerRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("\u00BB"));
        }
    }
    // Drawn last, because the fill of indented rows starts on this same column and would cover the
    // line.
    p.fillRect(Span(G - 1, 0, G, H), ColorToQColor(FDividerColor));
}

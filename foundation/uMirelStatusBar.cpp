/*
 * Draws and drives a status bar: fixed panels for the current layout, then registered extra
 * panels, then a message panel at the end. Extra panels are also kept in a list of their own, from
 * which the layout methods write them back into the bar, so list and bar have to change together.
 * Commands arrive as variants, are checked for their types and end in methods that can also be
 * called directly. A progress run borrows an extra panel, painted through the same callback as the
 * memory load in panel 0, until it is stopped.
 */
#include "foundation/uMirelStatusBar.h"

#include "foundation/uImages.h"
#include "platform/uMessageBus.h"
#include "platform/uSysUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <cmath>

namespace {
const QString InvalidateMessageName = QStringLiteral("Mirel2001_InvalidateStatusBar");

bool IsIntegerVariant(const OleVariant &V)
{
    return V.VType() == varInteger || V.VType() == varLongWord;
}

bool IsIntegerArray(const OleVariant &V)
{
    return V.IsArray() && (V.ElementType() == varInteger || V.ElementType() == varLongWord);
}

bool IsStringArray(const OleVariant &V)
{
    return V.IsArray() && V.ElementType() == varOleStr;
}

bool IsNumberVariant(const OleVariant &V)
{
    return IsIntegerVariant(V) || V.VType() == varSingle || V.VType() == varDouble;
}

// An unsigned value keeps its bits, so 4294967295 becomes -1 and is caught by the later checks for
// negative numbers.
qint32 IntegerOf(const OleVariant &V)
{
    return V.VType() == varLongWord ? qint32(V.AsLongWord()) : V.AsInteger();
}

// The array's own bounds are used, both inclusive, so it need not start at 0; a high bound below
// the low one gives an empty list.
QList<qint32> IntegersOf(const OleVariant &V)
{
    QList<qint32> out;
    for (qint32 i = V.LowBound(); i <= V.HighBound(); ++i)
        out << IntegerOf(V.GetElement(i));
    return out;
}

QStringList StringsOf(const OleVariant &V)
{
    QStringList out;
    for (qint32 i = V.LowBound(); i <= V.HighBound(); ++i)
        out << V.GetElement(i).AsString();
    return out;
}

Qt::Alignment PanelAlignmentFlags(int Alignment)
{
    switch (Alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Plain rules

QString ProgressText(double Value)
{
    // The format pads to two places, so 5 first gives " 5%"; trimming leaves "5%".
    return QString::asprintf("%2.0f%%", Value).trimmed();
}

// Below the limit the red grows with the load; from the limit on it is clRed. With a limit of 80
// the scale has 800 steps, and a load of 40 is step 400: 251 x 400 / 799 gives red 126.
TColor MemoryLoadColor(double Load, double Limit)
{
    if (Load >= Limit)
        return clRed;
    // A scale of round(Limit x 10) colours from black to the red 251.
    const qint64 count = qint64(std::llround(Limit * 10));
    // A scale of one step would divide by zero below.
    if (count <= 1)
        return clBlack;
    qint64 index = qint64(std::llround(Load * 10));
    // Rounding can reach one step past the end: with a limit of 80, a load of 79.96 rounds to 800
    // while the last step is 799. Negative loads become step 0.
    index = qBound<qint64>(0, index, count - 1);
    const int red = int(std::lround(251.0 * double(index) / double(count - 1)));
    return RGB(red, 0, 0);
}

// Two decimals give the format "#,##0.00"; zero or a negative number of decimals gives whole
// numbers.
QString FormatStatusNumber(double Value, int Decimals)
{
    QString format = QStringLiteral("#,##0");
    if (Decimals > 0)
        format += QLatin1Char('.') + QString(Decimals, QLatin1Char('0'));
    return FormatFloat(format, Value);
}

// Adds up the widths until X is reached. With widths 50 and 100, X = 50 still belongs to panel 0
// and 51 to panel 1. Anything further right counts as the last panel, which PanelRect stretches to
// the end of the bar.
int PanelAtX(const QList<int> &Widths, int X)
{
    if (Widths.isEmpty() || X < 0)
        return -1;
    int right = 0;
    for (int i = 0; i < Widths.size(); ++i) {
        right += Widths.at(i);
        if (X <= right)
            return i;
    }
    return int(Widths.size()) - 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The panels control

TStatusPanelBar::TStatusPanelBar(QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("StatusPanels"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRect TStatusPanelBar::PanelRect(int Index) const
{
    if (!ValidPanel(Index))
        return QRect();
    int left = 0;
    for (int i = 0; i < Index; ++i)
        left += Panels.at(i).Width;
    int width = Panels.at(Index).Width;
    // The last panel fills the space left over but does not shrink below its own width when the
    // bar is too narrow.
    if (Index == Panels.size() - 1)
        width = qMax(width, this->width() - left);
    return QRect(left, 0, width, height());
}

QSize TStatusPanelBar::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 6);
}

void TStatusPanelBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.window());
    // The simple text covers the whole bar; the panels keep their contents and appear again when
    // the flag is cleared.
    if (SimplePanel) {
        painter.setPen(pal.windowText().color());
        painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         SimpleText);
        return;
    }
    for (int i = 0; i < Panels.size(); ++i) {
        const QRect r = PanelRect(i);
        // Panels are laid out from left to right, so once one starts beyond the right edge the
        // following ones are out of view too.
        if (r.left() >= width())
            break;
        // The saved state confines the clip, pen and font of one panel to that panel. The dividing
        // line is drawn after the restore, outside the clip.
        painter.save();
        painter.setClipRect(r);
        if (Panels.at(i).Style == TStatusPanelStyle::psOwnerDraw && OnDrawPanel) {
            OnDrawPanel(painter, i, r);
        } else {
            painter.setPen(pal.windowText().color());
            // The four pixels are the margins of two on each side of the text rectangle below.
            const QString text = fontMetrics().elidedText(Panels.at(i).Text, Qt::ElideRight, r.width() - 4);
            painter.drawText(r.adjusted(2, 0, -2, 0), PanelAlignmentFlags(Panels.at(i).Alignment), text);
        }
        painter.restore();
        if (i < Panels.size() - 1) {
            painter.setPen(pal.mid().color());
            painter.drawLine(r.right(), r.top() + 2, r.right(), r.bottom() - 2);
        }
    }
}

void TStatusPanelBar::mouseDoubleClickEvent(QMouseEvent *Event)
{
    // While the simple text is shown no panel is visible, so a double click has no panel to
    // report.
    if (Event->button() == Qt::LeftButton && !SimplePanel && OnPanelDblClick) {
        QList<int> widths;
        for (const TStatusPanel &p : Panels)
            widths << p.Width;
        const int index = PanelAtX(widths, int(Event->position().x()));
        if (index >= 0)
            OnPanelDblClick(index);
    }
    QWidget::mouseDoubleClickEvent(Event);
}

// ---------------------------------------------------------------------------------------------------------------
// Application defaults

HWND IStatusBarApplication::ApplicationHandle()
{
    // The leading colons pick the global function; without them the method would call itself.
    return ::ApplicationHandle();
}

void IStatusBarApplication::ProcessMessages()
{
    // Pending events are handled inside this call, so other handlers can run before the caller
    // goes on.
    QCoreApplication::processEvents();
}

// The list owns the panel. The returned pointer stays valid while further panels are added,
// because only the owning pointers move, and ends when the panel is deleted.
TMirelPanel_ *TMirelPanels_::Add()
{
    FItems.push_back(std::make_unique<TMirelPanel_>());
    return FItems.back().get();
}

void TMirelPanels_::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

// ---------------------------------------------------------------------------------------------------------------
// The status bar

TMirelStatusBar_::TMirelStatusBar_(IStatusBarApplication *Application, QStatusBar *StatusBar)
    : StatusBar(StatusBar)
    , Application(Application)
{
    // Without a status bar the panels control has no parent, and the destructor below is what
    // frees it.
    Bar = new TStatusPanelBar(StatusBar);
    Bar->Panels.append(TStatusPanel()); // the form's one panel of width 50
    if (StatusBar)
        StatusBar->addWidget(Bar, 1);
    // Both callbacks hold this object, so the destructor has to detach them. The double click is
    // passed on with the status bar as sender, or with the panels control when there is none.
    Bar->OnDrawPanel = [this](QPainter &Painter, int Index, const QRect &Rect) { DrawPanel(Painter, Index, Rect); };
    Bar->OnPanelDblClick = [this](int Index) {
        if (OnPanelDblClick)
            OnPanelDblClick(this->StatusBar ? static_cast<QObject *>(this->StatusBar.data()) : Bar.data(), Index);
    };
}

TMirelStatusBar_::~TMirelStatusBar_()
{
    // The button is a child of the panels control and goes first, while its parent still exists.
    delete CancelButton.data();
    if (Bar) {
        Bar->OnDrawPanel = nullptr;
        Bar->OnPanelDblClick = nullptr;
        delete Bar.data();
    }
    ExtraPanels.Clear();
}

// The width of an M in the bar's font is the unit for the fixed panels, so they grow with the
// font.
int TMirelStatusBar_::MWidth() const
{
    const QFont font = Bar ? Bar->font() : QApplication::font();
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('M'));
}

int TMirelStatusBar_::PanelCount() const
{
    return Bar ? Bar->PanelCount() : 0;
}

// Like the readers below, gives a neutral answer (empty text, width 0, alignment 0, not
// owner-drawn) when the control is gone or the index is invalid.
QString TMirelStatusBar_::PanelText(int Index) const
{
    return Bar && Bar->ValidPanel(Index) ? Bar->Panels.at(Index).Text : QString();
}

int TMirelStatusBar_::PanelWidth(int Index) const
{
    return Bar && Bar->ValidPanel(Index) ? Bar->Panels.at(Index).Width : 0;
}

int TMirelStatusBar_::PanelAlignment(int Index) const
{
    return Bar && Bar->ValidPanel(Index) ? Bar->Panels.at(Index).Alignment : 0;
}

bool TMirelStatusBar_::PanelOwnerDrawn(int Index) const
{
    return Bar && Bar->ValidPanel(Index) && Bar->Panels.at(Index).Style == TStatusPanelStyle::psOwnerDraw;
}

// Counts from the end, because the number of fixed panels in front differs by layout while the
// message panel is always the last. With seven panels and two extras, extra 0 is 7 - 2 - 1 + 0 =
// 4, extra 1 is 5 and the message is 6. Bar and list have to agree in number for this to hold.
int TMirelStatusBar_::ExtraPanelIndex(int Index) const
{
    return PanelCount() - ExtraPanels.Count() - 1 + Index;
}

void TMirelStatusBar_::Changed()
{
    if (Bar)
        Bar->update();
}

// Panels are added and removed at the end only, so those that remain keep their text and width; a
// layout has to overwrite what it does not want to keep.
void TMirelStatusBar_::SetPanelCount(int Count)
{
    if (!Bar)
        return;
    Count = qMax(0, Count);
    while (Bar->Panels.size() > Count)
        Bar->Panels.removeLast();
    while (Bar->Panels.size() < Count)
        Bar->Panels.append(TStatusPanel());
    // Panel 0 shows the memory load, which DrawPanel paints in its own colour.
    if (!Bar->Panels.isEmpty())
        Bar->Panels[0].Style = TStatusPanelStyle::psOwnerDraw;
    Changed();
}

void TMirelStatusBar_::SetPanelText(int Index, const QString &Text)
{
    // The same text again draws nothing anew (the idle passes set the memory load after every event).
    if (!Bar || !Bar->ValidPanel(Index) || Bar->Panels[Index].Text == Text)
        return;
    Bar->Panels[Index].Text = Text;
    Changed();
}

// Puts the stored status message back, since a change in the number of panels can make a different
// panel the last one.
void TMirelStatusBar_::RestoreLastPanel()
{
    if (!Bar || Bar->Panels.isEmpty())
        return;
    TStatusPanel &last = Bar->Panels.last();
    last.Alignment = 0;
    last.Text = QLatin1Char(' ') + StatusMessage;
    Changed();
}

// Four fixed panels, the extras and the message panel make the count. The number is set first,
// because the extras are placed by counting back from the end. With an M of 10 pixels the fixed
// widths are 50, 210, 90 and 210.
void TMirelStatusBar_::SetMapWindowLayout()
{
    LayoutMode = 0;
    SetPanelCount(ExtraPanels.Count() + 5);
    const int m = MWidth();
    const int widths[] = {5, 21, 9, 21};
    const int alignments[] = {2, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        TStatusPanel &p = Bar->Panels[i];
        p.Width = widths[i] * m;
        p.Alignment = alignments[i];
        p.Text.clear();
    }
    ApplyRegisteredPanels();
    RestoreLastPanel();
}

// The same order as for the map layout, with two fixed panels: memory load and database text.
void TMirelStatusBar_::SetDBWindowLayout()
{
    LayoutMode = 1;
    SetPanelCount(ExtraPanels.Count() + 3);
    const int m = MWidth();
    Bar->Panels[0].Width = 5 * m;
    Bar->Panels[0].Alignment = 2;
    Bar->Panels[0].Text.clear();
    Bar->Panels[1].Width = 35 * m;
    Bar->Panels[1].Alignment = 0;
    Bar->Panels[1].Text.clear();
    ApplyRegisteredPanels();
    RestoreLastPanel();
}

// One fixed panel remains in front of the extras. It keeps the width and text it had, as nothing
// here resets them.
void TMirelStatusBar_::SetNoWindowLayout()
{
    LayoutMode = 2;
    SetPanelCount(ExtraPanels.Count() + 2);
    ApplyRegisteredPanels();
    RestoreLastPanel();
}

void TMirelStatusBar_::Clear()
{
    // Progress ends before the extras are cleared, because it refers to one of them by index.
    StopProgress();
    ExtraPanels.Clear();
    SetPanelCount(0);
    PostInvalidate();
}

void TMirelStatusBar_::ShowCoordinates(int Decimals, double First, double Second)
{
    ShowCoordinatesText(FormatStatusNumber(First, Decimals), FormatStatusNumber(Second, Decimals));
}

void TMirelStatusBar_::ShowCoordinatesText(const QString &First, const QString &Second)
{
    // Panel 1 holds the database text in layout 1, so coordinates are written only in the map
    // layout.
    if (LayoutMode == 0 && PanelCount() >= 1)
        SetPanelText(1, QLatin1Char(' ') + First + QStringLiteral(" : ") + Second);
}

void TMirelStatusBar_::ShowScale(double Scale)
{
    if (LayoutMode == 0 && PanelCount() > 1) {
        const QString text = QStringLiteral("1:") + FormatStatusNumber(Scale, 0);
        SetPanelText(2, text);
        // A small scale's number is longer than the panel's nine M widths: the panel grows to show it whole (and
        // back to its own width for a shorter one), as a cut scale tells the user nothing.
        Bar->Panels[2].Width = qMax(9 * MWidth(), Bar->fontMetrics().horizontalAdvance(text) + 8);
        PostInvalidate();
    }
}

void TMirelStatusBar_::SetMapInfoText(const QString &Text)
{
    if (LayoutMode == 0 && PanelCount() > 2) {
        SetPanelText(3, Text);
        PostInvalidate();
    }
}

void TMirelStatusBar_::SetDBInfoText(const QString &Text)
{
    if (LayoutMode == 1 && PanelCount() >= 1) {
        SetPanelText(1, QLatin1Char(' ') + Text);
        PostInvalidate();
    }
}

void TMirelStatusBar_::SetMemoryLoad(int Decimals, double Load, double Limit)
{
    // An idle pass sets the load after every event: the same load again writes and draws nothing.
    if (Load == MemoryLoad && Limit == MemoryLimit && Decimals == MemoryDecimals && PanelText(0) == MemoryText)
        return;
    // The colour of the load follows the limit: a change of colour draws anew even when the text stays.
    if (MemoryLoadColor(Load, Limit) != MemoryLoadColor(MemoryLoad, MemoryLimit))
        Changed();
    MemoryLoad = Load;
    MemoryLimit = Limit;
    MemoryDecimals = Decimals;
    MemoryText = QLatin1Char(' ') + FormatStatusNumber(Load, Decimals) + QLatin1Char('%');
    SetPanelText(0, MemoryText);
}

// The message is stored besides being shown, so RestoreLastPanel can bring it back after a layout
// change. A text given to SetLastPanelText directly is gone at that point.
void TMirelStatusBar_::SetStatusMessage(const QString &Text)
{
    StatusMessage = Text;
    SetLastPanelText(Text);
}

void TMirelStatusBar_::SetLastPanelText(const QString &Text)
{
    SetPanelText(PanelCount() - 1, QLatin1Char(' ') + Text);
    PostInvalidate();
}

QString TMirelStatusBar_::GetLastPanelText() const
{
    // Takes off the blank that SetLastPanelText puts in front, along with any other blanks at
    // either end.
    return PanelText(PanelCount() - 1).trimmed();
}

// Lays one text over the whole bar. The panels can still be changed underneath and show their
// current state after ClearStatusText.
void TMirelStatusBar_::ShowStatusText(const QString &Text)
{
    if (Bar) {
        Bar->SimplePanel = true;
        Bar->SimpleText = QLatin1Char(' ') + Text;
        Changed();
    }
    PostInvalidate();
}

void TMirelStatusBar_::ShowHintText(const QString &Text)
{
    ShowStatusText(Text);
}

void TMirelStatusBar_::ClearStatusText()
{
    if (Bar) {
        Bar->SimplePanel = false;
        Bar->SimpleText.clear();
        Changed();
    }
    PostInvalidate();
}

void TMirelStatusBar_::ClearHintText()
{
    ClearStatusText();
}

bool TMirelStatusBar_::SimplePanel() const
{
    return Bar && Bar->SimplePanel;
}

QString TMirelStatusBar_::SimpleText() const
{
    return Bar ? Bar->SimpleText : QString();
}

void TMirelStatusBar_::PostInvalidate()
{
    // Without an application object the message goes to the global application handle.
    const HWND target = Application ? Application->ApplicationHandle() : ApplicationHandle();
    PostMessage(target, RegisterWindowMessage(InvalidateMessageName), 0, 0);
}

void TMirelStatusBar_::Repaint()
{
    if (Bar)
        Bar->repaint();
}

// ---------------------------------------------------------------------------------------------------------------
// Extra panels

void TMirelStatusBar_::AddExtraPanel(int Width, const QString &Text, int Alignment)
{
    if (Bar) {
        TStatusPanel p;
        p.Width = Width;
        p.Text = QLatin1Char(' ') + Text;
        p.Alignment = Alignment;
        // Inserted in front of the message panel, which stays last. With five panels the new one
        // gets index 4, the place ExtraPanelIndex gives once the list below has grown by one too.
        Bar->Panels.insert(qMax(0, int(Bar->Panels.size()) - 1), p);
        Changed();
    }
    TMirelPanel_ *panel = ExtraPanels.Add();
    panel->Width = Width;
    panel->Text = Text;
    panel->Alignment = Alignment;
}

// Copies the registered panels into the bar, overwriting what stood at their places. The leading
// blank is added only to the copy, so the registered text stays as it was given.
void TMirelStatusBar_::ApplyRegisteredPanels()
{
    if (Bar) {
        for (int i = 0; i < ExtraPanels.Count(); ++i) {
            const int index = ExtraPanelIndex(i);
            if (!Bar->ValidPanel(index))
                continue;
            const TMirelPanel_ *extra = ExtraPanels.GetItem(i);
            TStatusPanel &p = Bar->Panels[index];
            p.Alignment = extra->Alignment;
            p.Text = QLatin1Char(' ') + extra->Text;
            p.Width = extra->Width;
        }
        // The progress panel may have moved within the bar: a single extra is panel 4 in the map
        // layout but panel 2 in the database layout. The owner-drawn style therefore has to be
        // handed out anew.
        if (ProgressRunning()) {
            const int progress = ExtraPanelIndex(ProgressPanel);
            for (int i = 0; i < Bar->Panels.size(); ++i)
                Bar->Panels[i].Style = i == progress ? TStatusPanelStyle::psOwnerDraw : TStatusPanelStyle::psText;
        }
        Changed();
    }
    PostInvalidate();
}

// ---------------------------------------------------------------------------------------------------------------
// Progress

int TMirelStatusBar_::ProgressBitmapWidth() const
{
    const int index = ExtraPanelIndex(ProgressPanel);
    if (!ProgressRunning() || !Bar || !Bar->ValidPanel(index))
        return 0;
    int width = Bar->PanelRect(index).width();
    // The cancel button covers the right end of the panel; three pixels stay free between it and
    // the progress.
    if (CancelButton)
        width -= CancelButton->width() + 3;
    return qMax(0, width);
}

// Param1 is the index of an extra panel, not of a bar panel, and Param2 the starting value. Values
// of other types start nothing, and a second start is ignored while a progress is running.
void TMirelStatusBar_::StartProgress(const OleVariant &Param1, const OleVariant &Param2, bool WithCancel)
{
    if (ProgressRunning())
        return;
    if (IsIntegerVariant(Param1) && IsNumberVariant(Param2) && IntegerOf(Param1) >= 0) {
        ProgressPanel = IntegerOf(Param1);
        const int index = ExtraPanelIndex(ProgressPanel);
        if (Bar && Bar->ValidPanel(index)) {
            const QRect panelRect = Bar->PanelRect(index);
            if (WithCancel) {
                // Clears a cancel request left from an earlier operation, which would otherwise
                // look like a cancel of this one.
                if (Application)
                    if (const ComPtr<IMirelKernel> kernel = Application->Kernel())
                        kernel->setCancelRequest(0);
                auto *button = new QPushButton(Bar);
                button->setObjectName(QStringLiteral("btProgressCancel"));
                const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
                button->setText(QLatin1Char('&') + (lm ? lm->getText(QStringLiteral("btCancel")) : QStringLiteral("Cancel")));
                if (TImageList_ *images = Application ? Application->ImageList() : nullptr) {
                    QIcon icon;
                    if (images->GetIcon(QStringLiteral("_stop"), icon))
                        button->setIcon(icon);
                }
                const int width = button->sizeHint().width();
                button->setGeometry(panelRect.left() + Bar->Panels.at(index).Width - width, 0, width, Bar->height());
                // The button is also the context of the connection, so the link to this object
                // ends with the button.
                QObject::connect(button, &QPushButton::clicked, button, [this] { CancelClick(); });
                for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Return),
                                                QKeySequence(Qt::Key_Enter)}) {
                    auto *shortcut = new QShortcut(key, button);
                    // The keys work wherever the focus is in the window, even after it has left
                    // the button. As children of the button the shortcuts disappear with it.
                    shortcut->setContext(Qt::WindowShortcut);
                    QObject::connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
                }
                button->show();
                button->setFocus();
                CancelButton = button;
            }
            // Created after the button has been stored, because ProgressBitmapWidth subtracts the
            // button's width. A size of at least one pixel keeps the image valid for painting.
            ProgressBitmap = QImage(qMax(1, ProgressBitmapWidth()), qMax(1, Bar->height()), QImage::Format_ARGB32);
            ProgressBitmap.fill(Bar->palette().window().color());
            ProgressValue = Param2.AsDouble();
            Bar->Panels[index].Style = TStatusPanelStyle::psOwnerDraw;
            Bar->repaint();
        }
    }
    PostInvalidate();
}

void TMirelStatusBar_::SetProgress(const OleVariant &Param1, bool Process)
{
    if (!ProgressRunning() || !IsNumberVariant(Param1))
        return;
    const double value = Param1.AsDouble();
    // An unchanged value returns before the events are processed too, so only a real step gives
    // them a chance to run.
    if (value == ProgressValue)
        return;
    ProgressValue = value;
    Changed();
    PostInvalidate();
    // Lets the bar repaint and a click on the cancel button arrive during a long operation.
    // Handlers run here may even stop the progress, so nothing of its state is used afterwards.
    if (Process && Application)
        Application->ProcessMessages();
}

// May be called without a running progress, as Clear and sbcReset do. The owner-drawn style is
// taken from every panel, panel 0 included.
void TMirelStatusBar_::StopProgress()
{
    if (Bar)
        for (TStatusPanel &p : Bar->Panels)
            p.Style = TStatusPanelStyle::psText;
    ProgressPanel = -1;
    ProgressValue = 0;
    ProgressBitmap = QImage();
    if (CancelButton)
        delete CancelButton.data();
    Changed();
}

// Only logs the click and sets the kernel's cancel request. The progress stays on display until
// StopProgress is called.
void TMirelStatusBar_::CancelClick()
{
    if (!Application)
        return;
    Application->WriteLog(64, 0, QStringLiteral("Cancel on progressbar"), QStringLiteral("IMirel32"), 6, 0);
    if (const ComPtr<IMirelKernel> kernel = Application->Kernel())
        kernel->setCancelRequest(1);
}

void TMirelStatusBar_::DrawPanel(QPainter &Painter, int Index, const QRect &Rect)
{
    const QPalette pal = Bar ? Bar->palette() : QApplication::palette();
    const QFont font = Bar ? Bar->font() : QApplication::font();
    // Panel 0 is the memory load; another owner-drawn panel is taken for the progress.
    if (Index != 0) {
        // The progress.
        const QString text = ProgressText(ProgressValue);
        int width = Rect.width();
        if (CancelButton)
            width -= CancelButton->width() + 3;
        width = qMax(1, width);
        const int height = qMax(1, Rect.height());
        // The panel or the bar may have been resized since the last drawing, so the image follows
        // the current size.
        if (ProgressBitmap.size() != QSize(width, height))
            ProgressBitmap = QImage(width, height, QImage::Format_ARGB32);
        QPainter bitmap(&ProgressBitmap);
        bitmap.setFont(font);
        const QRect whole(0, 0, width, height);
        bitmap.fillRect(whole, pal.window());
        bitmap.setPen(pal.windowText().color());
        // The text is drawn twice at the same place, first in normal colours and then in highlight
        // colours clipped to the finished part, so its colour changes exactly at the edge of the
        // bar.
        bitmap.drawText(whole, Qt::AlignCenter, text);
        // The finished part in pixels: a width of 200 at 25 percent gives 50. Above 100 percent
        // the clip covers the whole image, and a negative value gives none of it.
        const int done = int(std::lround(double(width) / 100.0 * ProgressValue));
        bitmap.setClipRect(QRect(0, 0, qMax(0, done), height));
        bitmap.fillRect(whole, pal.color(QPalette::Active, QPalette::Highlight));
        bitmap.setPen(pal.color(QPalette::Active, QPalette::HighlightedText));
        bitmap.drawText(whole, Qt::AlignCenter, text);
        bitmap.end();
        Painter.drawImage(Rect.topLeft(), ProgressBitmap);
        return;
    }
    // The memory load.
    Painter.fillRect(Rect, pal.window());
    Painter.setFont(font);
    Painter.setPen(ColorToQColor(MemoryLoadColor(MemoryLoad, MemoryLimit)));
    const QString text = Bar && Bar->ValidPanel(0) ? Bar->Panels.at(0).Text : QString();
    Painter.drawText(Rect, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void TMirelStatusBar_::ExecuteCommand(const OleVariant &Command, const OleVariant &Param1, const OleVariant &Param2)
{
    // The command number has to be a signed integer; an unsigned one is ignored, unlike in the
    // parameters.
    if (Command.VType() != varInteger)
        return;
    try {
        DoCommand(Command.AsInteger(), Param1, Param2);
    } catch (...) {
        // The kernel's commands never fail loudly: a command that fails changes nothing and the caller is not told.
    }
}

void TMirelStatusBar_::DoCommand(qint32 Command, const OleVariant &Param1, const OleVariant &Param2)
{
    switch (Command) {
    case sbcReset: {
        // This turns panel 0 into a text panel as well; SetPanelCount below makes it owner-drawn
        // again.
        StopProgress();
        ExtraPanels.Clear();
        const int counts[] = {5, 3, 1};
        SetPanelCount(LayoutMode >= 0 && LayoutMode <= 2 ? counts[LayoutMode] : 1);
        RestoreLastPanel();
        break;
    }
    // Takes one width with one text, an array of widths with an array of texts, or an array of
    // widths with 0 for panels without text.
    case sbcAddPanels:
        if (IsIntegerVariant(Param1) && Param2.IsString()) {
            AddExtraPanel(IntegerOf(Param1), Param2.AsString(), 0);
        } else if (IsIntegerArray(Param1) && IsStringArray(Param2)) {
            const QList<qint32> widths = IntegersOf(Param1);
            const QStringList texts = StringsOf(Param2);
            // The texts decide how many panels are added: a text without a width gets 50, and
            // widths beyond the last text are ignored.
            for (int i = 0; i < texts.size(); ++i)
                AddExtraPanel(i < widths.size() ? widths.at(i) : 50, texts.at(i), 0);
        } else if (IsIntegerArray(Param1) && IsIntegerVariant(Param2) && IntegerOf(Param2) == 0) {
            for (const qint32 width : IntegersOf(Param1))
                AddExtraPanel(width, QString(), 0);
        }
        break;
    case sbcSetTexts: {
        if (!IsIntegerArray(Param1))
            break;
        const QList<qint32> widths = IntegersOf(Param1);
        if (IsStringArray(Param2)) {
            const QStringList texts = StringsOf(Param2);
            // Entries beyond the registered panels are ignored; this command adds none. A width of
            // 0 or less keeps the panel's present width.
            for (int i = 0; i < texts.size() && i < ExtraPanels.Count(); ++i) {
                ExtraPanels.GetItem(i)->Text = texts.at(i);
                if (i < widths.size() && widths.at(i) > 0)
                    ExtraPanels.GetItem(i)->Width = widths.at(i);
            }
        } else if (IsIntegerVariant(Param2) && IntegerOf(Param2) == 0) {
            for (int i = 0; i < widths.size() && i < ExtraPanels.Count(); ++i)
                if (widths.at(i) > 0)
                    ExtraPanels.GetItem(i)->Width = widths.at(i);
        } else {
            break;
        }
        ApplyRegisteredPanels();
        break;
    }
    case sbcSetAlignments:
        if (IsIntegerArray(Param1)) {
            const QList<qint32> alignments = IntegersOf(Param1);
            for (int i = 0; i < alignments.size() && i < ExtraPanels.Count(); ++i)
                if (alignments.at(i) >= 0 && alignments.at(i) <= 2)
                    ExtraPanels.GetItem(i)->Alignment = alignments.at(i);
        }
        break;
    case sbcSetProperty: {
        if (!IsIntegerVariant(Param1))
            break;
        // The upper 16 bits are the extra panel and the lower 16 the property (0 text, 1 width, 2
        // alignment). So 131073, which is 2 x 65536 + 1, means the width of extra panel 2.
        const quint32 code = quint32(IntegerOf(Param1));
        const int index = int(code >> 16);
        const int property = int(code & 0xFFFF);
        if (index < 0 || index >= ExtraPanels.Count())
            break;
        TMirelPanel_ *panel = ExtraPanels.GetItem(index);
        if (property == 0 && Param2.IsString())
            panel->Text = Param2.AsString();
        else if (property == 1 && IsIntegerVariant(Param2))
            panel->Width = IntegerOf(Param2);
        else if (property == 2 && IsIntegerVariant(Param2))
            panel->Alignment = IntegerOf(Param2) == 1 ? 1 : IntegerOf(Param2) == 2 ? 2 : 0;
        else
            break;
        ApplyRegisteredPanels();
        break;
    }
    case sbcDeletePanel: {
        if (!IsIntegerVariant(Param1))
            break;
        const int index = IntegerOf(Param1);
        if (index < 0 || index >= ExtraPanels.Count())
            break;
        // The progress refers to its panel by index, so it has to follow the deletion. Running in
        // extra 2, it becomes 1 when extra 0 is deleted, and it ends when extra 2 itself goes.
        if (ProgressRunning()) {
            if (index == ProgressPanel)
                StopProgress();
            else if (index < ProgressPanel)
                --ProgressPanel;
        }
        // The place in the bar has to be worked out while list and bar still agree. With seven
        // panels and two extras, extra 0 is at 4; after the list had shrunk, the same sum would
        // give 5.
        const int status = ExtraPanelIndex(index);
        if (Bar && Bar->ValidPanel(status))
            Bar->Panels.removeAt(status);
        ExtraPanels.Delete(index);
        RestoreLastPanel();
        ApplyRegisteredPanels();
        break;
    }
    case sbcStartProgress: StartProgress(Param1, Param2, false); break;
    case sbcStartProgressCancel: StartProgress(Param1, Param2, true); break;
    case sbcSetProgress: SetProgress(Param1, true); break;
    case sbcSetProgressQuietly: SetProgress(Param1, false); break;
    case sbcStopProgress: StopProgress(); break;
    case sbcRepaint: Repaint(); break;
    default: break;
    }
}

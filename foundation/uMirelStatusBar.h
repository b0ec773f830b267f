// The status bar of mirel32's main window. Its panels depend on the kind of the active window (map window,
// attribute-table window, none): fixed panels first, then the extra panels that outside servers register at run
// time, then a free text panel at the right end. Panel 0 shows the memory load in a colour that turns red at a
// limit; a progress bar with an optional Cancel button can be drawn into one extra panel; a one-line simple mode
// covers all panels with one message. The kernel drives the extra panels and the progress with numbered commands
// (ExecuteCommand); the program's own code calls the named operations. Every visible change also posts the
// registered message "Mirel2001_InvalidateStatusBar" to the application window, whose handler repaints the bar, so
// a change made inside a long operation shows as soon as messages are processed.
//
// The bar is a QStatusBar; TMirelStatusBar_ puts a TStatusPanelBar (the panels, painted here) into it.
#pragma once

#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uOleVariant.h"
#include "platform/uTypes.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QStatusBar;
class TImageList_;

// ---------------------------------------------------------------------------------------------------------------
// The panels control.

enum class TStatusPanelStyle { psText, psOwnerDraw };

struct TStatusPanel {
    int Width = 50;
    QString Text;
    int Alignment = 0; // 0 left, 1 right, 2 centre
    TStatusPanelStyle Style = TStatusPanelStyle::psText;
};

// A row of panels of given widths (the last one reaches to the right edge), each showing its text or drawn by
// OnDrawPanel; in simple mode one text covers them all.
class TStatusPanelBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanelBar(QWidget *Parent = nullptr);

    QList<TStatusPanel> Panels;
    bool SimplePanel = false;
    QString SimpleText;
    std::function<void(QPainter &Painter, int Index, const QRect &Rect)> OnDrawPanel;
    std::function<void(int Index)> OnPanelDblClick;

    int PanelCount() const { return int(Panels.size()); }
    bool ValidPanel(int Index) const { return Index >= 0 && Index < Panels.size(); }
    // The panel's rectangle: left is the sum of the widths before it.
    QRect PanelRect(int Index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
};

// The panel under a position, counting widths from the left; a position on a border belongs to the panel on its
// left, and the last panel reaches to the right end. -1 before the first panel or without panels.
int PanelAtX(const QList<int> &Widths, int X);

// ---------------------------------------------------------------------------------------------------------------
// Plain rules of the bar.

// The progress text: the value as a whole percentage ("46%" for 45.6).
QString ProgressText(double Value);
// The colour of the memory-load text: pure red at or above the limit; below it a scale of round(Limit x 10)
// colours from black to the red 251, taken at round(Load x 10).
TColor MemoryLoadColor(double Load, double Limit);
// A number with thousands separators and Decimals decimals (the run time's separators).
QString FormatStatusNumber(double Value, int Decimals);

// ---------------------------------------------------------------------------------------------------------------
// What the status bar needs of the application object (every member has a harmless default).
class IStatusBarApplication {
public:
    virtual ~IStatusBarApplication() = default;
    virtual ComPtr<IMirelKernel> Kernel() { return {}; }
    virtual ComPtr<IMRLanguageManager> LanguageManager() { return {}; }
    // The image catalogue (the Cancel button's picture "_stop"); nil when there is none.
    virtual TImageList_ *ImageList() { return nullptr; }
    // The application window that gets "Mirel2001_InvalidateStatusBar".
    virtual HWND ApplicationHandle();
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber)
    {
    }
    // Lets the application process its pending messages.
    virtual void ProcessMessages();
};

// One extra panel registered by an outside server.
class TMirelPanel_ {
public:
    qint32 Alignment = 0; // 0 left, 1 right, 2 centre
    QString Text;         // shown with one leading blank
    qint32 Width = 50;
};

class TMirelPanels_ {
public:
    int Count() const { return int(FItems.size()); }
    TMirelPanel_ *GetItem(int Index) const { return FItems.at(size_t(Index)).get(); }
    TMirelPanel_ *Add();
    void Delete(int Index);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TMirelPanel_>> FItems;
};

// The status-bar commands of the kernel.
enum : qint32 {
    sbcReset = 0,
    sbcAddPanels = 1,
    sbcSetTexts = 2,
    sbcSetAlignments = 3,
    sbcSetProperty = 4,
    sbcDeletePanel = 5,
    sbcStartProgress = 6,
    sbcSetProgress = 7,
    sbcStopProgress = 8,
    sbcStartProgressCancel = 9,
    sbcRepaint = 10,
    sbcSetProgressQuietly = 11,
};

class TMirelStatusBar_ {
public:
    // Takes over the bar: the panels control goes into it.
    TMirelStatusBar_(IStatusBarApplication *Application, QStatusBar *StatusBar);
    ~TMirelStatusBar_();
    TMirelStatusBar_(const TMirelStatusBar_ &) = delete;
    TMirelStatusBar_ &operator=(const TMirelStatusBar_ &) = delete;

    QPointer<QStatusBar> StatusBar;
    QPointer<TStatusPanelBar> Bar; // objectName "StatusPanels"
    IStatusBarApplication *Application;
    qint32 LayoutMode = 0;  // 0 map window, 1 attribute-table window, 2 none
    TMirelPanels_ ExtraPanels;
    QString StatusMessage;  // the text of the last panel, restored after every layout change
    double MemoryLoad = 0;
    double MemoryLimit = 0;
    qint32 MemoryDecimals = -1; // of the text last written into the first panel
    QString MemoryText;
    qint32 ProgressPanel = -1; // the extra panel that shows the progress; -1 when none runs
    double ProgressValue = 0;
    QImage ProgressBitmap;
    QPointer<QPushButton> CancelButton; // objectName "btProgressCancel"
    std::function<void(QObject *Sender, int Index)> OnPanelDblClick;

    int PanelCount() const;
    QString PanelText(int Index) const;
    int PanelWidth(int Index) const;
    int PanelAlignment(int Index) const;
    bool PanelOwnerDrawn(int Index) const;
    // The status panel of extra panel Index.
    int ExtraPanelIndex(int Index) const;

    void SetMapWindowLayout();
    void SetDBWindowLayout();
    void SetNoWindowLayout();
    // No panels, no extra panels, no progress (the project closed).
    void Clear();

    void ShowCoordinates(int Decimals, double First, double Second);
    void ShowCoordinatesText(const QString &First, const QString &Second);
    void ShowScale(double Scale);
    void SetMapInfoText(const QString &Text);
    void SetDBInfoText(const QString &Text);
    void SetMemoryLoad(int Decimals, double Load, double Limit);
    void SetStatusMessage(const QString &Text);
    void SetLastPanelText(const QString &Text);
    QString GetLastPanelText() const;
    void ShowStatusText(const QString &Text);
    void ShowHintText(const QString &Text);
    void ClearStatusText();
    void ClearHintText();
    bool SimplePanel() const;
    QString SimpleText() const;
    void PostInvalidate();
    // Paints the bar now.
    void Repaint();

    // The kernel's command protocol (see the command numbers above); anything that does not fit does nothing.
    void ExecuteCommand(const OleVariant &Command, const OleVariant &Param1, const OleVariant &Param2);

    // A running progress (commands 6 and 9 started one, 8 ends it).
    bool ProgressRunning() const { return ProgressPanel != -1; }
    // The width the progress picture gets (the panel less the Cancel button and 3 pixels when there is one).
    int ProgressBitmapWidth() const;

    // Drawing of one owner-drawn panel (the bar calls it; tests call it on their own painter).
    void DrawPanel(QPainter &Painter, int Index, const QRect &Rect);

private:
    int MWidth() const;
    void SetPanelCount(int Count);
    void SetPanelText(int Index, const QString &Text);
    void RestoreLastPanel();
    void AddExtraPanel(int Width, const QString &Text, int Alignment);
    void ApplyRegisteredPanels();
    void StartProgress(const OleVariant &Param1, const OleVariant &Param2, bool WithCancel);
    void SetProgress(const OleVariant &Param1, bool Process);
    void StopProgress();
    void CancelClick();
    void Changed();
    void DoCommand(qint32 Command, const OleVariant &Param1, const OleVariant &Param2);
};

// The map windows and the attribute-table windows of the project: MDI children of the main form, each wrapped by
// its internal window object (a TWindow_, listed in the application's Windows) and kept by its collection.
#pragma once

#include "app/uWindows.h"
#include "mapwindows/uMirOcxCtr.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class TMirel32_;
class TMapWindows_;
class TDBWindows_;
class TMapLegend_;

// The form of a map window: the map control fills it.
class TMapWindowF : public QWidget, public TFormEvents {
    Q_OBJECT
public:
    explicit TMapWindowF(QWidget *Owner = nullptr);
    TMirOcxCtr *MapOcx = nullptr; // the map control

protected:
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
};

class TMapWindow_ : public TWindow_ {
    Q_OBJECT
public:
    TMapWindow_(TMapWindows_ *Collection, qint32 Number);
    ~TMapWindow_() override;

    TMapWindows_ *Collection = nullptr;
    qint32 Number = 0;
    TMapWindowF *MapForm() const { return static_cast<TMapWindowF *>(Form.data()); }
    TMirOcxCtr *MapOcx() const { return MapForm() ? MapForm()->MapOcx : nullptr; }
    // The window's legend.
    std::unique_ptr<TMapLegend_> Legend;
    // The coordinate system of the window.
    qint32 CoordSysId = 0;

    // Linked windows: the master this window is a child of (nil for none) and the children linked to it, in order.
    TMapWindow_ *MasterWindow = nullptr;
    QList<TMapWindow_ *> LinkedWindows;
    // Group number; 0 or less means no group.
    qint32 GroupNumber = 0;

    // Links the window as the last child of Master (nil: unlinks it). Refused (false) for the window itself and
    // for a master that would close a cycle; otherwise marks the project modified.
    bool SetParentWindow(TMapWindow_ *Master);
    // Drops the window's own links in both directions (a closing window).
    void ClearLinks();

    // The form caption and the window's entry in the application's window list.
    void DoSetCaption(const QString &Text) override;
    void SetCurrentCS(qint32 Id) { CoordSysId = Id; }
    // Redraws the map.
    void Refresh();
    // The caption, background, coordinate system and relative scale through their dialog; marks the project
    // modified after OK.
    void SetPropertiesByDialog();
    // The layers the preview draws, through their dialog; marks the project modified after OK.
    void SetLayersInPreviewWindow();
    // Drawing and its abort request (AbortDrawing); the legend's full-screen layout.
    bool Drawing = false;
    bool AbortDrawRequested = false;
    void LegendFullScreen(qint32 Flags);
};

// The zoom window of the map-window collection (created on first use): the kernel's zoom events reach it.
class TZoomWindow_ {
public:
    explicit TZoomWindow_(TMapWindows_ *Collection)
        : Collection(Collection)
    {
    }
    TMapWindows_ *Collection = nullptr;
    bool Shown = false;
    // The kernel's zoom events (a1, a2 and a3 of kernel event 2), in order.
    struct TZoomEvent {
        qint32 A1 = 0, A2 = 0;
        OleVariant A3;
    };
    QList<TZoomEvent> Events;
    void KernelEvent(qint32 A1, qint32 A2, const OleVariant &A3) { Events.append({A1, A2, A3}); }
    // Marks the window shown and tells the kernel so.
    void ShowModal();
    // Hides and closes the window.
    void Close();
};

class TMapWindows_ {
public:
    explicit TMapWindows_(TMirel32_ *Application);
    ~TMapWindows_();
    TMapWindows_(const TMapWindows_ &) = delete;
    TMapWindows_ &operator=(const TMapWindows_ &) = delete;

    TMirel32_ *Application = nullptr;

    int Count() const { return int(FItems.size()); }
    TMapWindow_ *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    // A new map window (Number 0 takes the next free number) in the main form's MDI area, listed in the
    // windows-menu list; the kernel hears "onCreateMapWindow". Nil when there is no main form.
    TMapWindow_ *Add(qint32 Number);
    TMapWindow_ *FindByForm(const QWidget *Form) const;
    int IndexOf(const TMapWindow_ *Window) const;
    void CloseAll();
    // The map window the user picks, starting at Current; nil when cancelled or when there is none.
    TMapWindow_ *GetMapWindowByDialog(TMapWindow_ *Current);
    // The zoom window, created on first use; nil-safe queries and its destruction.
    TZoomWindow_ *ZoomWindow();
    bool HasZoomWindow() const { return FZoomWindow != nullptr; }
    TZoomWindow_ *ExistingZoomWindow() const { return FZoomWindow.get(); }
    void DestroyZoomWindow();
    // Redraws the map window with that number (false when there is none).
    bool RefreshByID(qint32 Number);
    // Redraws the overview of every map window whose overview holds no valid extent yet.
    void UpdateInvalidPreviews();
    // The images of the per-kind visibility actions for an image name ("imageVisibleLine" ...).
    void UpdateVisibilityImages(const QString &ImageName);
    QStringList VisibilityImageUpdates;
    void SetUseZoomWindow(bool Value) { UseZoomWindow = Value; }
    bool UseZoomWindow = false;

    // ---- showing opened data, aborting drawing
    // Shows newly opened data: each item becomes a layer of the active map window (a new map window when there
    // is none), which is redrawn. Mode as the caller passes it (2 in the active window, negative the caller's
    // flags); the calls are kept in OpenDataActions. 0, or 1 when there is nothing to show.
    qint32 ActionAfterOpenData(qint32 Mode, const QList<class TDataItem_ *> &Items, bool Flag1, bool Flag2);
    struct TOpenDataAction {
        qint32 Mode = 0;
        int Count = 0;
    };
    QList<TOpenDataAction> OpenDataActions;
    // Sets the abort flag, lets pending events run, asks every drawing window to abort, clears the flag.
    void AbortDrawing();
    bool Aborting = false;

private:
    std::vector<std::unique_ptr<TMapWindow_>> FItems;
    std::unique_ptr<TZoomWindow_> FZoomWindow;
    void Removed(TMapWindow_ *Window);
    friend class TMapWindow_;
};

// The form of an attribute-table window.
class TDBWindowF : public QWidget, public TFormEvents {
    Q_OBJECT
public:
    explicit TDBWindowF(QWidget *Owner = nullptr);

protected:
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
};

class TDBWindow_ : public TWindow_ {
    Q_OBJECT
public:
    TDBWindow_(TDBWindows_ *Collection, TDBWindowF *Form);
    TDBWindows_ *Collection = nullptr;
    void DoSetCaption(const QString &Text) override;
};

class TDBWindows_ {
public:
    explicit TDBWindows_(TMirel32_ *Application);
    ~TDBWindows_();
    TDBWindows_(const TDBWindows_ &) = delete;
    TDBWindows_ &operator=(const TDBWindows_ &) = delete;

    TMirel32_ *Application = nullptr;

    int Count() const { return int(FItems.size()); }
    TDBWindow_ *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    // An attribute-table window over a new form in the main form's MDI area (nil without a main form).
    TDBWindow_ *Add(const QString &Caption);
    // An attribute-table window on a recordset (the kernel's event 16).
    TDBWindow_ *AddByRecordset(const QString &Caption, const OleVariant &Recordset, const OleVariant &Third);
    TDBWindow_ *FindByForm(const QWidget *Form) const;
    void CloseAll();

private:
    std::vector<std::unique_ptr<TDBWindow_>> FItems;
};

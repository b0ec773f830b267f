// The forms of the attribute-table windows: TDBWindowF (the grid Grid over the bottom panel Panel1, which holds the
// record navigator DBNavigator in Panel3 and the record counts in Panel2) and TDBWindowChildF, which adds the
// relation combo box ComboBox above the grid. The form raises the grid's events through its own slots and reports
// activation, the close query, the close and its destruction to the window object that installed the handlers.
#pragma once

#include "mapwindows/uWindows.h"
#include "outside/uMRActiveDBGrid.h"

#include <QLabel>
#include <QWidget>
#include <functional>

class TDBWindowF : public QWidget, public TFormEvents {
    Q_OBJECT
public:
    explicit TDBWindowF(QWidget *Owner = nullptr);
    ~TDBWindowF() override;

    // ---- published controls
    QWidget *Panel1 = nullptr;
    QWidget *Panel3 = nullptr;
    QLabel *Panel2 = nullptr;
    TMRActiveDBNavigator *DBNavigator = nullptr;
    TMRActiveDBGrid *Grid = nullptr;

    // The grid's events, raised with the grid.
    using TGridEvent = std::function<void(TMRActiveDBGrid *Grid)>;
    TGridEvent OnEndEditMode, OnPostEdit, OnStartDrawObjects, OnStartEditMode, OnChangeRecsCounts;

    // The form's own events (the window object installs them).
    std::function<void(QObject *Sender)> OnActivate, OnDeactivate, OnClose, OnDestroy;
    std::function<void(QObject *Sender, bool &CanClose)> OnCloseQuery;

    // Hooks the grid's events to the form's slots.
    void FormCreate();
    // Hands the kernel object to the grid and the navigator.
    void AttachKernel(const ComPtr<IMirelKernel> &Kernel);
    // The active state of the form (its sub-window active in the MDI area, or the form itself active).
    bool IsActive() const;
    void SetActiveState(bool Active);
    bool Destroying() const { return FDestroying; }
    // 1 marks the window for activation after a project load.
    qint32 Tag = 0;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    // The layout of the client area: the controls above the grid (none here), the grid, the bottom panel.
    class QVBoxLayout *FLayout = nullptr;

private:
    bool FDestroying = false;
    bool FActive = false;
};

class TDBWindowChildF : public TDBWindowF {
    Q_OBJECT
public:
    explicit TDBWindowChildF(QWidget *Owner = nullptr);
    TMRComboBoxX *ComboBox = nullptr;
    // Bit 0 hides the combo box and lets the grid fill the form from its upper edge.
    void ApplyFlags(qint32 Flags);
};

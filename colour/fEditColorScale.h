// The colour-scale editor: the scale control with its draggable stops, the list of stops, the stop's colours and
// its position. It edits a copy (the control's own scale) and writes back to the edited scale only on OK.
#pragma once

#include <QDialog>

class IMRLanguageManager;
class QFrame;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class TColorButton;
class TColorDrawItem;
class TColorLists_;
class TColorScale_;
class TColorScaleDraw;
class TOwnerDrawComboBox;
class TUpDown;

class TEditColorScaleF : public QDialog {
    Q_OBJECT
public:
    // NewForm: the name can be typed and is checked; otherwise the name panel is hidden.
    TEditColorScaleF(QWidget *Owner, TColorScale_ *Scale, TColorLists_ *Lists, IMRLanguageManager *LanguageManager,
                     bool NewForm);

    TColorLists_ *Lists = nullptr;
    TColorScale_ *Scale = nullptr;
    IMRLanguageManager *LanguageManager = nullptr;
    bool NewForm = false;

    QWidget *pnName;
    QLabel *laName, *laDescription;
    QLineEdit *eName, *eDescription;
    TColorScaleDraw *ColorScaleDraw;
    QFrame *Bevel;
    QLabel *laItems;
    TOwnerDrawComboBox *cbItems;
    QLabel *laLeftColor, *laRightColor;
    TColorButton *btLeftColor, *btRightColor;
    QLabel *laPosition;
    QLineEdit *ePosition;
    TUpDown *udPosition;
    QPushButton *btOK, *btCancel, *btHelp;

    // Writes the name, the description and the stops into the edited scale.
    void Apply();

private:
    bool FSkipPositionPreview = false; // set by a drag: the next up-down preview shows the unchanged position
    int FUpDownValue = 0;
    void SetCaptions();
    void BuildItems();
    void SelectItemEntry(TColorDrawItem *Marker);
    void DrawItem(QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    void ShowPosition(int Position);
    // The control's events.
    void AddItem(TColorDrawItem *Marker);
    void DeletingItem(TColorDrawItem *Marker);
    void ItemsMouseDown(Qt::MouseButton Button, int X, int Y, bool Double);
    void SelectItem(TColorDrawItem *Marker);
    void KeyDown(int &Key);
    void ItemMoving(int Position);
    void ItemMoved();
    // The controls.
    void cbItemsChange();
    void btLeftColorClick();
    void btRightColorClick();
    void udPositionChanging(int Direction);
    void udPositionClick();
    void btOKClick();
};

// Edit Scale in the colour-scale editor; true on OK. The new form checks the typed name against Lists.
bool NewColorScaleByDialog(QWidget *Owner, TColorScale_ &Scale, TColorLists_ *Lists,
                           IMRLanguageManager *LanguageManager);
bool EditColorScaleByDialog(QWidget *Owner, TColorScale_ &Scale, TColorLists_ *Lists,
                            IMRLanguageManager *LanguageManager);

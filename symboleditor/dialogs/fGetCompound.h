// The compound line dialog: the stripes of a compound pen (pairs of positions across its width, 0 to 1) shown on a
// vertical bar, selected by a click, their edges dragged, stripes inserted into gaps, deleted or typed in the
// interval dialog.
#pragma once

#include "foundation/uClassesEx.h"
#include "platform/uComObj.h"

#include <QVector>
#include <vector>

class IDataConvertMR;
class IMRLanguageManager;
class QAction;
class QPushButton;
class QRadioButton;
class QSizeGrip;
class QToolButton;
class TPanelDC;

struct TCompoundItem_ {
    float Start = 0;
    float End = 0;
    bool Selected = false;
};

class TCompoundList_ {
public:
    int Count() const { return int(FItems.size()); }
    void AddItem(float Start, float End);
    TCompoundItem_ &GetItem(int i);
    const TCompoundItem_ &GetItem(int i) const;
    // Deleting the selected stripe leaves none selected.
    void Delete(int i);
    int SelectedIndex() const;
    void Select(int i);
    // The first stripe with Start <= v <= End; -1 when none.
    int IndexAt(double v) const;
    bool IsNearEdge(double v) const;
    // The first stripe whose start lies within 0.005 of v, else the first whose end does.
    bool FindEdge(double v, int &Index, bool &IsStart) const;
    // Moves an edge to v (clamped to 0 .. 1) while the stripe stays wider than 0.01 and more than 0.01 away from
    // its neighbours; true when the stripe changed.
    bool MoveEdge(int i, bool IsStart, double v);
    // The gaps before and after stripe i (up to 0 and 1 at the ends).
    double GapBefore(int i) const;
    double GapAfter(int i) const;
    // A stripe in the middle third of the gap before (after) stripe i; its index, -1 when the gap is 0.03 or less.
    int InsertBefore(int i);
    int InsertAfter(int i);
    // What the interval dialog may offer for stripe i.
    void GetEditBounds(int i, float &Min, float &Max) const;
    // The stripes of a stored array: one a complete pair (an unpaired last value is not drawn and not kept).
    void LoadValues(const QVector<float> &Values);
    QVector<float> Values() const;

private:
    std::vector<TCompoundItem_> FItems;
};

// The bar's geometry on a panel H pixels high: 20 pixels free at each end.
int CompoundToPixel(double v, int H);
double CompoundFromPixel(int y, int H);
// An edge's label: per cent, or the length at Width with " mm" (size type 0) or " m".
QString CompoundEdgeText(double v, bool PerCent, float Width, qint32 SizeType);

class TGetCompoundF : public TFormEx {
public:
    explicit TGetCompoundF(QWidget *Owner);

    QWidget *Panel4;
    QRadioButton *rbPerCent, *rbSize;
    TPanelDC *pbLine;
    QAction *acInsertB, *acInserA, *acEdit, *acDelete;
    QPushButton *btOK, *btCancel, *btHelp;
    QSizeGrip *im2;

    TCompoundList_ FItems;
    ComPtr<IDataConvertMR> FDataConvert;
    IMRLanguageManager *FLanguage = nullptr;
    float FWidth = 0;
    qint32 FSizeType = 0;
    bool FDragging = false;
    int FDragIndex = -1;
    bool FDragStart = false;

    void ApplyLanguage();
    void UpdateActions();
    void pbLineMouseDown(int Y);
    void pbLineMouseMove(int Y);
    void pbLineMouseUp();
    void acEditExecute();

private:
    void PaintLine(QPainter &Canvas);
    void Insert(bool Before);
};

// True on OK with Values set to the edited stripes (two values a stripe). Width is only read; Zoom and RelScale
// are not used by the dialog.
bool EditCompoundPattern(QWidget *Owner, float &Width, QVector<float> &Values, qint32 SizeType, qint32 Zoom,
                         qint32 RelScale, IMRLanguageManager *Language);

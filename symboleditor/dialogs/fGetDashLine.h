// The dash pattern dialog: the lengths of a dashed pen (dash, space, dash, space ...) edited as a list of pairs,
// with a vertical preview of the whole pattern to scale.
#pragma once

#include "foundation/uClassesEx.h"
#include "platform/uComObj.h"
#include "symboleditor/dialogs/uDialogTools.h"

#include <QVector>
#include <vector>

class IDataConvertMR;
class IMRLanguageManager;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QToolBar;

struct TDashPair {
    float Dash = 0;
    float Space = 0;
};

// The pairs of a pattern, in order.
class TDashList_ {
public:
    int Count() const { return int(FPairs.size()); }
    int AddPair(float Dash, float Space);
    TDashPair GetPair(int i) const;
    void SetDash(int i, float Value);
    void SetSpace(int i, float Value);
    void Delete(int i);
    void Move(int From, int To);
    // The sum of all dashes and spaces.
    double GetLength() const;
    // The first pair whose extent [s, s + Dash + Space] holds Position (a boundary belongs to the earlier pair);
    // -1 when none.
    int IndexAt(double Position) const;
    // The pairs of a stored pattern. An odd pattern is read as it is drawn: repeated once to an even count.
    void LoadValues(const QVector<float> &Values);
    QVector<float> Values() const;

private:
    std::vector<TDashPair> FPairs;
};

class TGetDashLineF : public TFormEx {
public:
    explicit TGetDashLineF(QWidget *Owner);

    QLabel *laSelPair, *laBlack, *laWhite, *laList, *laEdit;
    QLineEdit *eBlack, *eWhite;
    QToolBar *TBXToolbar1;
    QAction *acNew, *acDel, *acBF, *acMU, *acMD, *acSB;
    QListWidget *lbList;
    TPaintBox *imPreview;
    QScrollBar *sbLine;
    QPushButton *btOK, *btCancel, *btHelp;

    TDashList_ FPairs;
    ComPtr<IDataConvertMR> FDataConvert;
    IMRLanguageManager *FLanguage = nullptr;
    float FWidth = 0;
    float FZoom = 15;

    void ApplyLanguage();
    void InitZoom();
    void FillList();
    void UpdateActions();
    void UpdateEdits();
    void UpdateScroll();
    bool CommitDash(bool Apply);
    bool CommitSpace(bool Apply);
    int Selected() const;
    void Select(int Index);
    // The left edge of the preview bar.
    int BarLeft() const;
    // A left click in the preview at (X, Y).
    void imPreviewMouseDown(int X, int Y);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void acNewExecute();
    void acDelExecute();
    void MoveSelected(int To);
    void AfterAction();
    bool Commit(QLineEdit *Edit, bool IsDash, bool Apply);
    void lbListDrawItem(QPainter &Canvas, int Index, const QRect &Rect, bool Selected);
    void imPreviewPaint(QPainter &Canvas);
};

// True on OK with Values set to the edited pattern (two values a pair). Width is the pen width the lengths are
// measured in (only read); SizeType is not used by the dialog.
bool EditDashPattern(QWidget *Owner, qint32 SizeType, float &Width, QVector<float> &Values,
                     IMRLanguageManager *Language);

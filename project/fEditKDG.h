// The cartodiagram editor: the chart's type and look, how its values are computed, its descriptions and their
// fonts, and its segments. The editor works on a copy of the definition; OK writes everything back at once.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRKDGIntf.h"

#include <QHash>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class IProjectHost;
class IProjectDataItem;
class TExpressionList_;
class TKDGItem_;

// Help topic of the editor and its dialogs.
constexpr qint32 KDGEditorHelpContext = 13061;

class TEditKDGF : public TFormEx {
    Q_OBJECT
public:
    TEditKDGF(QWidget *Owner, IProjectHost *Application, TKDGItem_ *Item, IProjectDataItem *Table);

    QTreeWidget *tvPages;
    QStackedWidget *pcPages;
    QWidget *tsStyle, *tsValues, *tsDescr, *tsSegments;
    QLabel *laStyleHead, *laValuesHead, *laDescrHead, *laSegmentsHead;
    // The chart.
    QLabel *laType;
    QComboBox *cbType;
    QCheckBox *cbHor, *cbShadow;
    QLabel *laAlign;
    QComboBox *cbAlign;
    QLabel *laSize, *laDepth;
    QSpinBox *seSize, *seDepth;
    QLabel *laDiameter;
    QComboBox *cbDiameter;
    QLabel *laDiameterExp;
    QLineEdit *eDiameterExp;
    QPushButton *btDiameterExp;
    QLabel *laSideAngle;
    QSpinBox *seSideAngle;
    // The values.
    QLabel *laVal, *laFnc, *laFncDescr, *laC1, *laC2;
    QComboBox *cbVal, *cbFnc;
    QLineEdit *eC1, *eC2;
    // The descriptions.
    QCheckBox *cbDescriptionV;
    QLabel *laDescriptionF, *pnDescriptionF;
    QPushButton *btDescriptionF;
    QLabel *laDescription;
    QLineEdit *eDescription;
    QPushButton *btDescription;
    QCheckBox *cbDescriptionS;
    QLabel *laDescriptionSF, *pnDescriptionSF;
    QPushButton *btDescriptionSF;
    QLabel *laDecPlaces;
    QSpinBox *seDecPlaces;
    QCheckBox *cbDescriptionSRel;
    // The segments.
    QToolBar *tbSegments;
    QAction *acNewSeg, *acEditSeg, *acDelSeg, *acBringToFront, *acMoveUp, *acMoveDown, *acSendToBack;
    QTreeWidget *lvSegments;
    QPushButton *btOK, *btCancel, *btHelp;

    TKDGItem_ *Item;
    // The working copy: segments are added and edited here; rows point to its segments by index.
    ComPtr<IMRKDGDef> WorkDef;
    IProjectDataItem *Table;
    IProjectHost *App;
    TMRKDGFont DescriptionFont, SegmentFont;

    // Copies the item's definition into the working copy and fills the controls.
    void LoadFromItem();
    // Writes the controls and the rows' segments into a copy of the item's definition and, when every step
    // succeeded, copies it over the item's definition. Raises what the definitions raise.
    void WriteBack();
    // Enabled states of the controls by the type and the diameter kind.
    void UpdateEnabled();
    void UpdateFunctionDescription();
    void UpdateSegmentCommands();

    void acNewSegExecute();
    void acEditSegExecute();
    void acDelSegExecute();
    // Moves the selected row to Position (clamped to the rows); it stays selected and focused.
    void MoveSelectedRow(int Position);
    void btOKClick();

private:
    double FC1 = 0.0, FC2 = 0.0; // the constants as converted by btOKClick

    QString Text(const QString &Key) const;
    TExpressionList_ *Expressions() const;
    // The names of the project's first expression list by ID, taken before a dialog that may show the expression
    // list window; FollowRenames then lets the working copy, the rows and the expression boxes (but Skip, which
    // the dialog has just set) carry the new names of the expressions renamed there.
    QHash<qint32, QString> ExpressionNames() const;
    void FollowRenames(const QHash<qint32, QString> &Before, QLineEdit *Skip);
    void ChooseExpression(QLineEdit *Box);
    // The box's text for an expression: ">" + name + "<" when it has a name, else the text.
    static QString BoxText(const QString &Name, const QString &Text);
    // The row's texts and picture from segment Index of the working copy.
    void ShowRow(QTreeWidgetItem *Row, qint32 Index);
    QTreeWidgetItem *SelectedRow() const;
    void ShowFontPanel(QLabel *Panel, const TMRKDGFont &Font);
    bool EditFont(TMRKDGFont &Font);
    // Converts a constant's text; false (message, box focused) when the converter refuses it.
    bool ConvertConstant(QLineEdit *Box, double &Value);
    // Writes the segment values into segment Index of Def.
    void WriteSegment(IMRKDGDef *Def, qint32 Index, const QString &Expression, TColor MainColor,
                      const QString &Description, TColor SecondColor, qint32 Hatch, TColor LineColor,
                      qint32 LineStyle, qint32 LineWidth);
};

// Writes an expression box into a definition: a reference ">name<" stores the name and, when the list has an item
// of that name, its expression (else the previous text stays); a plain text stores the text and an empty name.
void WriteKDGExpression(const QString &Box, const TExpressionList_ *List,
                        const std::function<void(const QString &)> &SetText,
                        const std::function<void(const QString &)> &SetName);

// True when the user pressed OK, after the values were written into the item's definition.
bool EditKDG(QWidget *Owner, IProjectHost *Application, TKDGItem_ *Item, IProjectDataItem *Table);

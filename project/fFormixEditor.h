// The expression editor: a memo for an expression of the Formix language, the handler's operators and functions
// in six menus, the data the expression runs against (a table of the data tree, an outside table or a node of a
// data model) with the columns of the selected table, the list of values of a column, and the test through the
// expression handler.
#pragma once

#include "project/uMRModelsIntf.h"
#include "foundation/uClassesEx.h"
#include "outside/uMRFormixIntf.h"

#include <QString>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QStyleOptionViewItem;
class QTreeWidget;
class QTreeWidgetItem;
class IADORecordset;
class IProjectHost;
class IProjectDataItem;

class TFormixEditorF : public TFormEx {
    Q_OBJECT
public:
    TFormixEditorF(QWidget *Owner, IProjectHost *Application);
    ~TFormixEditorF() override;

    // Upper edge: the memo, the operator menus and the progress bar.
    QWidget *paExp;
    QPlainTextEdit *meExpression;
    QMenuBar *TBXToolbar1;
    QMenu *tbMat, *tbRel, *tbStr, *tbDat, *tbGra, *tbSet;
    QListWidget *stMat, *stRel, *stStr, *stDat, *stGra, *stSet;
    QProgressBar *pb1;
    // Lower edge.
    QWidget *paBut;
    QPushButton *btOK, *btCancel, *btHelp, *btTest;
    QCheckBox *cbNames;
    // The data panel: tables, columns, and the list of values over the tables.
    QWidget *paBody;
    QTreeWidget *tvDB;
    QTreeWidget *lvDB;
    QWidget *Panel1;
    QComboBox *cb2;
    QPushButton *btAdd, *btStorno;
    QMenu *PopupMenu1;
    QAction *Addtoexpression1, *Listofvalues1;

    // Per operator list, in menu order, the width of its widest name in bold.
    qint32 NameWidths[6] = {0, 0, 0, 0, 0, 0};
    IProjectDataItem *DataItem = nullptr;
    ComPtr<IUnknown> OutsideTable;
    QString ModelName;
    qint32 ModelNode = -1;
    IProjectHost *App;

    // Fills texts, operators, memo and data panel for the variant set in the fields, shows the dialog and answers
    // true on OK with the memo's text trimmed in Text.
    bool Execute(QString &Text);

    // The handlers of the form.
    void FormCreate();
    void FormKeyDown(int Key, bool &Handled);
    void stMatClick(QListWidget *List, int Row);
    // An entry of an operator list: its name in bold 5 pixels from the left, its description after the list's
    // widest name and "WWW", a line in the 3D-light colour along its lower edge; as high as "Ůj" and 5 pixels.
    void stMatDrawItem(QListWidget *List, QPainter &Painter, const QStyleOptionViewItem &Option, int Row) const;
    int stMatMeasureHeight(QListWidget *List) const;
    int stMatMeasureWidth(QListWidget *List) const;
    void btTestClick();
    void btHelpClick();
    void cbNamesClick();
    void tvDBChange();
    void lvDBDblClick();
    void lvDBEnter();
    void lvDBMouseDown(const QPoint &Position);
    void cb2DblClick();
    void btAddClick();
    void btStornoClick();
    void Addtoexpression1Click();
    void Listofvalues1Click();

    // Replaces the memo's selection by the text: after the first "(" of a text holding one the caret stays there;
    // any other text is followed by one blank and the caret.
    void InsertText(const QString &Text);
    // The tree of the variant again (cbNames changed).
    void BuildTree();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TDBNode {
        bool IsModel = false;      // a node of a model (else the data item's or the outside table's own node)
        qint32 Node = -1;
        ComPtr<IMRModel> Model;    // the model of the tree the node belongs to
    };
    std::vector<std::unique_ptr<TDBNode>> FNodes;
    bool FKeyPreview = false;

    QString Text(const QString &Key) const;
    void LoadTexts();
    void FillOperators();
    // The list's width: "WWW", the widest bold name and the widest description (and a scroll bar when it
    // scrolls); the menu is 8 pixels wider.
    void MeasureList(int Index, QListWidget *List);
    int ListIndex(const QListWidget *List) const;
    void FillDataPanel();
    void BuildDataItemTree();
    void BuildModelTree();
    void BuildOutsideTableTree(const ComPtr<IADORecordset> &Recordset);
    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Caption, const QString &Image,
                             std::unique_ptr<TDBNode> Data);
    void AddModelNode(QTreeWidgetItem *Parent, const ComPtr<IMRModel> &Model, qint32 Node, int Depth);
    void AddColumn(const QString &Name, qint32 VarType, qint32 Index);
    TDBNode *NodeData(const QTreeWidgetItem *Node) const;
    ComPtr<IMRModels> Models() const;
    QString TableImage(IProjectDataItem *Item) const;
    void InsertColumnRef();
    // The recordset of a column's values; OneColumn when it comes from a statement selecting that column alone.
    ComPtr<IADORecordset> OpenValues(QTreeWidgetItem *Node, const QString &Column, bool &OneColumn);
};

// The editor's test of an expression on a feature table of the data tree: true when it parses against the table's
// columns, or when it cannot be tried (no item, the item is no feature table); false with the editor's message and
// the fault's place (1-based position and length) otherwise.
bool TestExpressionOnDataItem(IProjectHost *Application, IProjectDataItem *Item, const QString &Text,
                              QString &Message, qint32 &Position, qint32 &Length);
// The editor on a table of the data tree (Item may be none).
bool EditExpressionForDataItem(QWidget *Owner, IProjectHost *Application, QString &Text, IProjectDataItem *Item);
// The editor on an outside table (an ADO recordset shows its columns).
bool EditExpressionForOutsideTable(QWidget *Owner, IProjectHost *Application, QString &Text,
                                   const ComPtr<IUnknown> &OutsideTable);
// The editor on a node of a data model that an automation client handed to the application.
bool EditExpressionForModel(QWidget *Owner, IProjectHost *Application, QString &Text, qint32 ModelNode,
                            const QString &ModelName);

// The categories editor: the project's categories and subcategories arranged, edited, imported and exported on a
// working copy that replaces them on OK.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "project/uCategories.h"

class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TCategoriesF : public TFormEx {
    Q_OBJECT
public:
    TCategoriesF(QWidget *Owner, IProjectHost *Application);

    QTreeWidget *tvCat;
    QLabel *imSym;
    QLabel *laTable;
    QLabel *laLib;
    QAction *acAddCat, *acAddSubCat, *acEdit, *acDelete, *acMoveFirst, *acMoveUp, *acMoveDown, *acMoveLast,
        *acMoveSubCat, *acImportTxt, *acImportDP, *acImportXML, *acExportXML;
    QToolBar *tbCat;
    QToolButton *tbImport; // the import and export menu
    QPushButton *btOK;
    QPushButton *btCancel;

    IProjectHost *Application;
    IMRLanguageManager *LanguageManager = nullptr;
    TCategories_ Categories; // the working list

    void BuildTree();
    void acAddCatExecute();
    void acAddSubCatExecute();
    void acEditExecute();
    void acDeleteExecute();
    // Where: 0 first, 1 up, 2 down, 3 last.
    void MoveExecute(int Where);
    void acMoveSubCatExecute();
    void acImportTxtExecute();
    // Categories of the current project's definition: one per database definition with a subcategory per table,
    // and one each for the free point, line and area tables; appended to the working list.
    void acImportDPExecute();
    void acImportXMLExecute();
    void acExportXMLExecute();

private:
    TSubcategories_ *FocusedCategory() const;
    TSubcategory_ *FocusedSubcategory() const;
    QTreeWidgetItem *AddCategoryNode(TSubcategories_ *Category, int Index);
    void NodeSelected();
};

class TProjectDef_;

// A table of the project definition as a subcategory takes it.
struct TDefinedTable {
    qint32 Geometry = 0; // 1 or 4 points, 2 or 5 lines, 3 or 6 areas
    bool TextTable = false;
    QString Name;        // its display name
    QString Description;
    TColor Color = 0;
    qint32 Symbol = 0;
    QString SymbolLibrary;
    qint32 Number = -1;  // a numbered table's number, else -1
};

// A database definition with its tables.
struct TDefinedDatabase {
    QString Caption; // the description, else the name
    QList<TDefinedTable> Tables;
};

// What the categories import reads of a project definition: its database definitions in order, and its free
// tables (those outside any database).
void ReadDefinedTables(const TProjectDef_ &Definition, QList<TDefinedDatabase> &Databases,
                       QList<TDefinedTable> &FreeTables);

// True when closed with OK; the categories then hold copies of the edited ones.
bool EditCategories(QWidget *Owner, IProjectHost *Application, TCategories_ *Categories,
                    IMRLanguageManager *LanguageManager);

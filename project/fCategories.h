// The categories editor: the project's categories and subcategories arranged, edited, imported and exported on a
// working copy that replaces them on OK.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "project/uCategories.h"

class QAction;
class QLabel;
class QPushButton;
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
        *acMoveSubCat, *acImportTxt, *acImportXML, *acExportXML;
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
    void acImportXMLExecute();
    void acExportXMLExecute();

private:
    TSubcategories_ *FocusedCategory() const;
    TSubcategory_ *FocusedSubcategory() const;
    QTreeWidgetItem *AddCategoryNode(TSubcategories_ *Category, int Index);
    void NodeSelected();
};

// True when closed with OK; the categories then hold copies of the edited ones.
bool EditCategories(QWidget *Owner, IProjectHost *Application, TCategories_ *Categories,
                    IMRLanguageManager *LanguageManager);

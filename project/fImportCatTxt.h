// The categories text import dialog: the colour, point and line mappings of a tool file, edited, saved and loaded
// before the file's categories are added to the project.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRLanguageIntf.h"
#include "project/uImportCatTxt.h"

class QAction;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class IProjectHost;

class TImportCatTxtF : public TFormEx {
    Q_OBJECT
public:
    explicit TImportCatTxtF(QWidget *Owner);

    QTabWidget *pcMain;
    QTreeWidget *lbColors;
    QTreeWidget *lbPoints;
    QTreeWidget *lbLines;
    QAction *acEdit;
    QAction *acSave;
    QAction *acLoad;
    QPushButton *btOK;
    QPushButton *btCancel;

    TColorRecs_ ColorRecs;
    TPointRecs_ PointRecs;
    TLineRecs_ LineRecs;
    // The working categories parsed from the file; not owned.
    TCategories_ *Categories = nullptr;

    // Parses the file into the working categories and fills the three lists. False when it cannot be read.
    bool ParseFile(const QString &FileName);
    // Sorts the three lists and shows them.
    void FillLists();

    void acEditExecute();
    void acSaveExecute();
    void acLoadExecute();

private:
    QTreeWidget *MakeList(const QString &Name, const QStringList &Header, const QList<int> &Widths);
};

// Shows the import of the tool file; on OK its categories, mapped, are appended to Target. False when the file does
// not exist (nothing is shown) or the user cancelled (Target unchanged).
bool ImportCategoriesFromText(QWidget *Owner, const QString &FileName, TCategories_ *Target,
                              IMRLanguageManager *LanguageManager, IProjectHost *Application);

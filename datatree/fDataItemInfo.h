// The properties of one data-tree item: its name, the rows of what its outside entry says, the tables of a
// database, the fields of a table, the author and description of the project and the layers of an annotation
// database; for some kinds a further tool (raster information, project settings, linked files, grid, WMS).
#pragma once

#include "foundation/uClassesEx.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QAction;
class TDataItem_;
class TDataTree_;
class IDataTreeHost;

class TDataItemInfoF : public TFormEx {
    Q_OBJECT
public:
    explicit TDataItemInfoF(QWidget *Owner = nullptr);

    TDataItem_ *Item = nullptr;
    IDataTreeHost *Application = nullptr;

    QTabWidget *pgTables;
    QWidget *tsObecne, *tsDatabase, *tsTable, *tsProject, *tsAnot, *tsBlock;
    QLabel *Image1;
    QLabel *laName;
    QLineEdit *eName;
    QLabel *laProperties;
    QTreeWidget *lvPrp;
    QPushButton *btGrid, *btLinkedFiles, *btInfoWMS, *btSetWMS, *btInfoProject, *btInfoRas;
    QLabel *laTables;
    QTreeWidget *lvItems;
    QToolButton *tbCopy1, *tbInfo1;
    QLabel *laSuma;
    QTreeWidget *lvSuma;
    QTreeWidget *lvDBItems;
    QLabel *laAuthor;
    QLineEdit *eAuthor;
    QLabel *eDescr;
    QPlainTextEdit *meDescr;
    QTreeWidget *lvAnot;
    QTreeWidget *lvLibs;
    QAction *acAddLib, *acDeleteLib, *acJoin;
    QAction *tbCopy;
    QPushButton *btOK, *btCancel, *btHelp;

    void SetCaptions();
    void FillForItem();
    void AddProperty(const QString &Caption, const QString &Value, int Index = -1);
    // The active page as text (rows by CR LF, cells by TAB); also what CopyPage puts on the clipboard.
    QString PageText() const;
    void CopyPage();
    // The picture index of ImageList1 shown in Image1 (-1: none).
    int PictureIndex() const { return FPicture; }

    void tbInfo1Click();
    void btInfoRasClick();
    void btGridClick();
    void btInfoProjectClick();
    void btLinkedFilesClick();
    void btInfoWMSClick();
    void btSetWMSClick();

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    int FPicture = -1;
    TDataTree_ *FTree = nullptr;
    // The item, or nil once it has left the tree while the dialog was open.
    TDataItem_ *LiveItem() const;
    QString Text(const char *Key) const;
    QString CSName(qint32 ID) const;
    void SetPicture(int Index);
    void FillProject();
    void FillRaster();
    void FillGrid();
    void FillMapSheet();
    void FillAnotLayer();
    void FillAnotDatabase();
    void FillTable();
    void FillDatabase(TDataItem_ *Database);
    void WMSDialog(bool Settings);
};

// Shows the dialog for the item on that page; true on OK (the name, and for the project author and description,
// taken over).
bool ShowDataItemInfo(QWidget *Owner, IDataTreeHost *Application, TDataItem_ *Item, int PageIndex);

// The display name of an OLE DB type code.
QString DataItemFieldTypeName(IDataTreeHost *Application, qint32 Type);

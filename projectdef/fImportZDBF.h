// The import of a legacy symbol-key table (a DBF table ZNACKY, GROUPS or ZEICHEN with one record per feature
// class): page one asks for a file of the table's folder and for the symbol library of the symbols beyond the
// standard library; page two lists the table definitions made from the records, which the user checks and edits;
// Finish adds the checked ones to the project definition editor.
#pragma once

#include "outside/uMRAdoIntf.h"
#include "outside/uMRLanguageIntf.h"

#include <QDialog>
#include <QPixmap>
#include <memory>
#include <vector>

class IZnackyDBFApplication;
class QAction;
class QComboBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QTreeWidgetItem;
class TSampleListWidget;
class TSymbolTransferDraw;
class TTableDef_;
class TZnackyDBFF;

class TImportZDBFF : public QDialog {
    Q_OBJECT
public:
    TImportZDBFF(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root);
    ~TImportZDBFF() override;

    QStackedWidget *pg = nullptr;
    QWidget *ts1 = nullptr, *ts2 = nullptr;
    QLabel *la0100 = nullptr, *la0101 = nullptr, *laZDBFFile = nullptr, *laLibs = nullptr, *la0200 = nullptr,
           *la0201 = nullptr, *laTabs = nullptr;
    QLineEdit *eZDBFFile = nullptr;
    QPushButton *btBrowse = nullptr;
    QComboBox *cbLibs = nullptr;
    QHeaderView *hcTabs = nullptr;
    TSampleListWidget *lbTabs = nullptr;
    QToolBar *TBToolbar1 = nullptr;
    QMenu *TBPopupMenu1 = nullptr;
    QAction *acDescr = nullptr, *acColor = nullptr, *acSymbol = nullptr, *acDelete = nullptr, *acSelAll = nullptr,
            *acUnSelAll = nullptr;
    QPushButton *btPrev = nullptr, *btNext = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    // Geometry pictures (0 areas, 1 lines, 2 points) and check boxes.
    QList<QPixmap> ImageList, ImageList2;

    // One row of lbTabs: the table definition it owns and the symbol samples of its library and geometry.
    struct TRow {
        std::unique_ptr<TTableDef_> Table;
        TSymbolTransferDraw *SymbolLibRef = nullptr;
    };
    std::vector<TRow> Rows;

    void btBrowseClick();
    void btPrevClick();
    void btNextClick();
    // Reads the symbol-key table of the folder of eZDBFFile into rows; false (with the reason shown) when it
    // yielded none.
    bool ReadZDBF();
    // The row's symbol library index, samples and position of its symbol.
    void FindRowSymbol(TRow &Row) const;
    void acDescrExecute();
    void acColorExecute();
    void acSymbolExecute();
    void acDeleteExecute();
    void acSelAllExecute();
    void acUnSelAllExecute();
    void UpdateActions();
    // Adds the checked rows to the editor (asking about existing tables); Cancel of the question stays.
    bool Finish();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TZnackyDBFF *FEditor;
    IZnackyDBFApplication *FApplication;
    QTreeWidgetItem *FRoot;
    ComPtr<IMRLanguageManager> FLanguageManager;
    ComPtr<IADOConnection> FConnection;
    ComPtr<IADORecordset> FRecordset;
    QString Text(const QString &Key) const;
    void CloseData();
    void ShowError(const QString &Text);
    void DrawRow(QPainter &Canvas, int Index, const QRect &Rect, qint32 State);
    int SelectedRow() const;
};

// Table definitions from a legacy symbol-key table, added under Root of the editor; true when Finish closed the
// wizard.
bool ImportZDBFByDialog(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root);

// The styles of one text-style library as text-table definitions: each style a row with a check box, the checked
// ones added to the project definition editor on OK.
#pragma once

#include "outside/uMRLanguageIntf.h"

#include <QDialog>
#include <QPixmap>
#include <memory>
#include <vector>

class IZnackyDBFApplication;
class QAction;
class QHeaderView;
class QLabel;
class QPushButton;
class QToolBar;
class QTreeWidgetItem;
class TSampleListWidget;
class TSymbolTransferDraw;
class TTableDef_;
class TZnackyDBFF;

class TReadStyleLibF : public QDialog {
    Q_OBJECT
public:
    // Reads the styles of the draw (rendered already) of the library file LibraryFile.
    TReadStyleLibF(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, QTreeWidgetItem *Root,
                   std::shared_ptr<TSymbolTransferDraw> Draw, const QString &LibraryFile,
                   const QString &LibraryDescription);
    ~TReadStyleLibF() override;

    QLabel *laSym = nullptr, *Label1 = nullptr;
    QHeaderView *hc = nullptr;
    TSampleListWidget *lbStyles = nullptr;
    QToolBar *TBXToolbar1 = nullptr;
    QAction *acAllY = nullptr, *acAllN = nullptr, *acInvert = nullptr, *acDescr = nullptr;
    QPushButton *btOK = nullptr, *btCancel = nullptr, *btHelp = nullptr;
    QList<QPixmap> ImageList2;

    // The table definition of each row (the dialog owns them).
    std::vector<std::unique_ptr<TTableDef_>> Tables;

    void acAllYExecute();
    void acAllNExecute();
    void acInvertExecute();
    void acDescrExecute();
    void ToggleRow(int Row);
    // Adds the checked rows to the editor (asking about existing tables); Cancel of the question keeps it open.
    void btOKClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TZnackyDBFF *FEditor;
    QTreeWidgetItem *FRoot;
    // Shared with the library's entry: it stays valid while the library changes or closes.
    std::shared_ptr<TSymbolTransferDraw> FDraw;
    ComPtr<IMRLanguageManager> FLanguageManager;
    QString Text(const QString &Key) const;
    void DrawRow(QPainter &Canvas, int Index, const QRect &Rect, qint32 State);
};

// Text tables from the styles of library Index of the application's text-style libraries; true when OK added the
// checked ones to the editor.
bool ReadStyleLibByDialog(TZnackyDBFF *Editor, IZnackyDBFApplication *Application, int Index, QTreeWidgetItem *Root);

// The table selection of a database being opened (TSelTabF): one checkable row per table, quick selections by
// geometry and by the feature datasets (themes) of a geodatabase (TEsriThemaF), and selections exported to and
// imported from small XML files with a list of recently used files (TRecentFilesList).
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRLanguageIntf.h"

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// One theme: a feature dataset with the names of its tables.
class TEsriThema : public QStringList {
public:
    qint32 ID = 0;
    QString Name;
    bool Selected = false;
};

// An owning list of themes.
class TEsriThemas {
public:
    int Count() const { return int(FItems.size()); }
    TEsriThema *Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    TEsriThema *Add(qint32 ID, const QString &Name);
    int IndexOfID(qint32 ID) const;
    // The first theme holding the table (case-insensitive) and the name's position in it; -1, -1 when none.
    bool FindTable(const QString &TableName, int &ThemaIndex, int &Position) const;
    // The feature datasets of a connected entry and the tables that report their IDs.
    void ReadFromEntry(const ComPtr<ITSimpleFeatureEntry> &Entry);
    // The geodatabase's system tables read through the data manager's reader of the file (the file given as a
    // name); without a reader for the file no themes are found.
    void ReadFromFile(const QString &FileName);

private:
    std::vector<std::unique_ptr<TEsriThema>> FItems;
};

// Recently used files, most recent first.
class TRecentFilesList : public QStringList {
public:
    int Limit = 9;
    // 0, or -1 when the file does not exist.
    int AddFile(const QString &FileName);
    void LoadFromRegistry(const QString &Key);
    void SaveToRegistry(const QString &Key) const;
};

inline const QString MDB_TEMPLATES_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\MdbTemplates");

class TSelTabF : public QDialog {
public:
    TSelTabF(QWidget *Owner, const ComPtr<ITSimpleFeatureEntry> &Entry, const ComPtr<IMRLanguageManager> &Language);
    ~TSelTabF() override;

    QTreeWidget *lvTables;
    QLabel *laTable;
    QPushButton *btSelAll, *btUnselAll, *btInvert, *btPoints, *btLines, *btAreas, *btTexts, *btExport, *btImport,
        *btThema, *btOK, *btCancel;
    QToolButton *btImport2;
    QMenu *pmFiles;

    std::unique_ptr<TRecentFilesList> RecentFiles;
    std::unique_ptr<TEsriThemas> Themas;

    void SetCaptions();
    void FillTables();
    // Ticks the rows the selection file names with their geometry; a file that does not parse is reported.
    void ImportSelection(const QString &FileName);
    // Writes the ticked rows to the file (extension ".xml"); the file joins the recent list.
    void ExportSelection(const QString &FileName);
    // The image index of a row (0 points, 1 lines, 2 areas, 3 texts, -1 none).
    static int RowImage(const QTreeWidgetItem *Row);
    void TickByImage(int Image);
    // Rebuilds the recent-file menu.
    void BuildFilesMenu();
    // Writes the ticks to the tables' selected marks.
    void ApplySelection();

private:
    ComPtr<ITSimpleFeatureEntry> FEntry;
    ComPtr<IMRLanguageManager> FLanguage;
    QString Text(const QString &Key, const QString &Fallback) const;
    void btThemaClick();
    void btExportClick();
    void btImportClick();
    void btOKClick();
};

// The themes dialog over a theme list.
class TEsriThemaF : public QDialog {
public:
    TEsriThemaF(QWidget *Owner, const ComPtr<IMRLanguageManager> &Language);
    QLabel *Label1;
    QTreeWidget *lvTables;
    QPushButton *btOK, *btCancel;
};

// Runs the table selection; true on OK (every table's selected mark then holds the user's choice).
bool ShowSelectTablesDialog(QWidget *Owner, const ComPtr<ITSimpleFeatureEntry> &Entry,
                            const ComPtr<IMRLanguageManager> &Language);
// Runs the themes dialog; true on OK (every theme's Selected then holds the user's choice).
bool ShowSelectThemesDialog(QWidget *Owner, const ComPtr<IMRLanguageManager> &Language, TEsriThemas &Themas);

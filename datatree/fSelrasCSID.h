// The coordinate systems of rasters being added: the rasters whose system is to be chosen are listed, and the
// user gives one or several of them a system picked by the kernel's chooser.
#pragma once

#include "foundation/uClassesEx.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class TStringList;

class TSelrasCSIDF : public TFormEx {
    Q_OBJECT
public:
    TSelrasCSIDF(TStringList *RasterList, IMRLanguageManager *LanguageManager, qint32 DefaultCSID,
                 IMirelKernel *Kernel, IMRCSManager *CSManager);
    QLabel *laRasList;
    // Rows: raster name and coordinate-system name; each keeps the index of its line (Qt::UserRole).
    QTreeWidget *lvRas;
    QAction *tbSelCS;
    QPushButton *btClose;
    // The chooser for the selected rows (the popup item and a double click).
    void SelectCS();

private:
    TStringList *FRasterList;
    IMirelKernel *FKernel;
    IMRCSManager *FCSManager;
};

// The CSID of a line of the raster list (its object) and back.
qint32 RasterListCSID(const TStringList &List, int Index);
void SetRasterListCSID(TStringList &List, int Index, qint32 CSID);

// Leaves the chosen systems as the objects of the raster list's lines (lines marked 0 get the default).
void ShowSelRasCSIDForm(TStringList *RasterList, IMRLanguageManager *LanguageManager, qint32 DefaultCSID,
                        IMirelKernel *Kernel, IMRCSManager *CSManager);

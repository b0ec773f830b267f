// What the layer property dialogs and the legend manager ask of the application: the kernel and its services, the
// project, the open transfers and libraries with their editors, the symbol preview, the command images and the
// message list. The application hands an implementation to the legends (ILegendHost::Application), which pass it on
// to the dialogs they open (TMapLegendItem_::GetApplication, the hooks of legend/uLayerDialogs.h); a dialog reaches
// the rest of the program only through it.
//
// The members that the legend's own host has too carry the same signatures there, so one object of the application
// can serve both.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QString>

class QWidget;
class IProjectHost;
class TActions_;
class TColorTransfersList;
class TImageList_;
class TMessageList_;
class TMRProject_;
class TSymbolLibsList;
class TSymbolTransfersList;

class ILayerDialogsHost {
public:
    virtual ~ILayerDialogsHost() = default;

    // The application as the project's functions take it (expression preparation, the expression list).
    virtual IProjectHost *ProjectHost() = 0;

    // ---- kernel and services
    // The kernel object; nil while there is none.
    virtual IMirelKernel *Kernel() = 0;
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    virtual IDataConvertMR *DataConverter() = 0;
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber) = 0;
    // A cursor shown over every control until PopCursor.
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The angle unit of the system options (0 degrees).
    virtual qint32 AngleUnit() = 0;
    // The application's command list and its images; nil while there are none.
    virtual TActions_ *Actions() = 0;
    virtual TImageList_ *ImageList() = 0;
    // The application's message list (the messages shown in the status bar's list); nil without one.
    virtual TMessageList_ *MessageList() = 0;

    // ---- the project
    // The open project; nil while there is none.
    virtual TMRProject_ *GetProject() = 0;
    virtual void MarkProjectModified() = 0;

    // ---- transfers and libraries (the lists are never nil while the application lives)
    virtual TColorTransfersList *ColorTransfers() = 0;
    virtual TSymbolTransfersList *SymbolTransfers() = 0;
    virtual TSymbolTransfersList *StyleTransfers() = 0;
    virtual TSymbolLibsList *SymbolLibs() = 0;
    // The standard transfers with their indexes in the lists (-1: none).
    virtual ComPtr<IColorTransfer> StdColorTransfer() = 0;
    virtual ComPtr<IStdSymbolTransfer> StdSymbolTransfer() = 0;
    virtual qint32 StdColorTransferIndex() = 0;
    virtual qint32 StdSymbolTransferIndex() = 0;
    // The application's editors of the transfer at an index of its list: true when the user changed it.
    virtual bool EditColorTransfer(qint32 Index) = 0;
    virtual bool EditSymbolTransfer(qint32 Index, qint32 Mode) = 0;
    virtual void PreviewColorTransfer(qint32 ColorTransferIndex) = 0;
    // A colour chosen from a colour transfer's colours (the application's colour dialog): true when one was.
    virtual bool SelectColorByDialog(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen) = 0;

    // ---- the symbol preview window
    virtual void ShowSymbolPreview(QWidget *Owner, qint32 Geometry, qint32 LibIndex, qint32 Symbol, TColor Color) = 0;
    virtual void CloseSymbolPreview() = 0;
    virtual bool IsSymbolPreviewVisible() = 0;
};

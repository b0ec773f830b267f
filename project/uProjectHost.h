// What the project model asks of the application object. The application object implements this and hands itself
// to TMRProject_::AttachApplication; the project's lists reach the kernel and the application's services only
// through it. Every member has a harmless default, so a host may implement only what it has.
#pragma once

#include "outside/uDataConvertIntf.h"
#include "outside/uMRKernelIntf.h"

#include <QString>

class TDataTree_;
class QWidget;
class TImageList_;
class TMRProject_;
class TSymbolLibsList;

class IProjectHost {
public:
    virtual ~IProjectHost() = default;

    // The kernel object; nil while there is none.
    virtual IMirelKernel *Kernel() { return nullptr; }
    // The kernel's coordinate-system manager; empty when the kernel has none.
    virtual ComPtr<IMRCSManager> CSManager()
    {
        IMirelKernel *kernel = Kernel();
        return kernel ? kernel->csManager() : ComPtr<IMRCSManager>();
    }
    // The kernel's substitute-path manager; empty when the kernel has none.
    virtual ComPtr<ISubstPathManager> SubstPathManager()
    {
        IMirelKernel *kernel = Kernel();
        return kernel ? kernel->substPathManager() : ComPtr<ISubstPathManager>();
    }
    // One line of the log file (levels 16 error, 64 information; categories 0 call method, 1 create object,
    // 3 init object). Does nothing when logging is off.
    virtual void WriteLog(qint32 Level, qint32 FirstNumber, const QString &Text, const QString &Source,
                          qint32 Category, qint32 SecondNumber)
    {
    }
    // Hands the 3D-data options to the kernel: 0 both, 1 data created new, 2 data opened. Errors are swallowed.
    virtual void ApplyData3DOptions(qint32 Kind) { }
    // The open project; nil while there is none.
    virtual TMRProject_ *GetProject() { return nullptr; }
    // The models object an automation client handed to the application; empty until one did.
    virtual ComPtr<IUnknown> GetModels() { return {}; }
    // The application's data tree; nil while there is none.
    virtual TDataTree_ *GetDataTree() { return nullptr; }

    // Default colours and symbols, linked files and their window.
    // The kernel's language manager; empty when the kernel has none.
    virtual ComPtr<IMRLanguageManager> LanguageManager()
    {
        IMirelKernel *kernel = Kernel();
        return kernel ? kernel->languageManager() : ComPtr<IMRLanguageManager>();
    }
    // The application's text-to-number converter; empty when there is none.
    virtual ComPtr<IDataConvertMR> DataConvert() { return {}; }
    // Marks the current project modified unless it is loading; the current project (nil without one).
    virtual TMRProject_ *MarkProjectModified() { return nullptr; }
    // The open symbol libraries and the index of the default one among them (-1: none).
    virtual TSymbolLibsList *SymbolLibs() { return nullptr; }
    virtual qint32 DefaultSymbolLibIndex() { return -1; }
    // The main form (owner of the project's windows); nil without one.
    virtual QWidget *GetMainForm() { return nullptr; }
    // The image catalogue of commands and menus; nil without one.
    virtual TImageList_ *Images() { return nullptr; }
};

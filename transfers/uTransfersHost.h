// What the transfer and library dialogs (pickers, previews, the new symbol transfer dialog and the symbol preview
// window) ask of the application object. The application hands out an object of this interface; every member has
// a harmless default, so a test double implements only what its test needs.
#pragma once

#include "outside/uMRLanguageIntf.h"
#include "platform/uComObj.h"
#include "platform/uTypes.h"

#include <QList>
#include <QString>

class IMirelKernel;
class ISubstPathManager;
class ITViewObjList;
class QWidget;
class TImageList_;
class TStyleLibsList;
class TSymbolLibsList;
class TSymbolTransfersList;

class ITransfersApplication {
public:
    virtual ~ITransfersApplication() = default;

    // The kernel's language manager; empty when there is none.
    virtual ComPtr<IMRLanguageManager> LanguageManager() { return {}; }
    // The open symbol libraries, the open text-style libraries and the project's symbol transfers; nil when the
    // application has none.
    virtual TSymbolLibsList *SymbolLibs() { return nullptr; }
    virtual TStyleLibsList *StyleLibs() { return nullptr; }
    virtual TSymbolTransfersList *SymbolTransfers() { return nullptr; }
    // The project's text-style transfers; nil when the application has none.
    virtual TSymbolTransfersList *StyleTransfers() { return nullptr; }
    // The index of the standard symbol library in the symbol library list.
    virtual qint32 StdSymbolLibIndex() { return 0; }
    // The open project's image catalogue; nil without a project.
    virtual TImageList_ *ImageList() { return nullptr; }
    // The application's cursor stack: push shows the given cursor (the hourglass is -11), pop restores.
    virtual void PushCursor(qint32 Cursor) { }
    virtual void PopCursor() { }
    // A line of the message pane (message-box type flags, show mode, text, caption).
    virtual void AddMessage(quint32 Type, qint32 Mode, const QString &Text, const QString &Caption) { }
    // One line of the log file (levels 16 error, 64 information; category 1 create object).
    virtual void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text) { }
    // Whether an on-screen keyboard is there (not 0), and the text typed on it starting from Text (S_OK with the
    // new text, a failure code leaving Text as it was).
    virtual qint32 VirtualKeyboardAvailable() { return 0; }
    virtual HRESULT GetVirtKeyboardText(QString &Text) { return E_FAIL; }
    // The program's symbol preview window: show a symbol of a library (errors swallowed), close it, is it shown.
    virtual void ShowSymbolPreview(QWidget *Owner, qint32 Kind, qint32 LibIndex, qint32 Symbol, TColor Color) { }
    virtual void CloseSymbolPreview() { }
    virtual bool IsSymbolPreviewVisible() { return false; }
    // The help topic of the command the application ran last; 0 before the first.
    virtual qint32 CurrentActionHelpContext() { return 0; }

    // What the transfer import dialogs take besides.
    // The kernel's substitute-path manager (paths inside transfers); empty without one.
    virtual ComPtr<ISubstPathManager> SubstPathManager();
    // One entry per open symbol (text-style) library, named "0", "1" ...; empty on error. Transfers read from a
    // file are bound to the open libraries through it.
    virtual ComPtr<ITViewObjList> SymbolLibsViewObjList();
    virtual ComPtr<ITViewObjList> StyleLibsViewObjList();
    virtual void MarkProjectModified() { }

    // What the transfer and library windows take besides.
    // The editor that fits the transfer at Index of the symbol (text-style) transfer list: true on OK.
    virtual bool EditSymbolTransfer(qint32 Index, qint32 Mode) { return false; }
    virtual bool EditStyleTransfer(qint32 Index) { return false; }
    // Whether a legend of a map window uses the transfer.
    virtual bool UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) { return false; }
    virtual void RemoveFromWindowList(QWidget *Window) { }
    // Opens a library file under a name: the index of the new entry, -1 when it does not open (the application
    // reports that itself).
    virtual qint32 OpenSymbolLibrary(const QString &FileName, const QString &Name, const QString &Description)
    {
        return -1;
    }
    virtual qint32 OpenStyleLibrary(const QString &FileName, const QString &Name, const QString &Description)
    {
        return -1;
    }
    // A standard transfer over the library at LibIndex: the index of the new transfer, -1 on failure (logged by
    // the application).
    virtual qint32 NewSymbolTransferForLibrary(qint32 LibIndex, const QString &Name, bool AsDefault, bool WithStandard,
                                               const QString &Description)
    {
        return -1;
    }
    virtual qint32 NewStyleTransferForLibrary(qint32 LibIndex, const QString &Name, bool AsDefault,
                                              const QString &Description)
    {
        return -1;
    }
    // The text of the application's status bar.
    virtual void ShowStatusText(const QString &Text) { }
    virtual void ClearStatusText() { }
    // The symbol library ids of the project's three default colour-and-symbol settings (points, lines, areas).
    virtual QList<quint32> DefaultSymbolLibraryIDs() { return {}; }
    // The kernel object the library import objects are handed; empty without one.
    virtual ComPtr<IMirelKernel> Kernel();
    // The symbol transfer wizard: the index of the new transfer or -1; EditAfter tells whether the user left it
    // through its Edit button.
    virtual qint32 RunSymbolTransferWizard(QWidget *Owner, bool &EditAfter)
    {
        EditAfter = false;
        return -1;
    }
};

// The source of the application's log lines.
inline const QString TRANSFERS_LOG_SOURCE = QStringLiteral("IMirel32");

// The language text of Key from the application's language manager; BuiltIn without one.
inline QString TransfersText(ITransfersApplication *Application, const char *Key, const char *BuiltIn)
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    return lm ? lm->getText(QLatin1String(Key)) : QString::fromLatin1(BuiltIn);
}

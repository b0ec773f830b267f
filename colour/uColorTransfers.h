// The project's colour transfers: one item per outside colour transfer with its name, description, identity, kind
// and state flags and, for the standard colour transfer, the user's extra colours.
#pragma once

#include "colour/uTransferCommon.h"
#include "foundation/uNamedItemList.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class IDataConvertMR;
class IFormixHandler;
class IMRLanguageManager;
class ISubstPathManager;
class ITDataCollection;
class QWidget;
class TMapLegendItem_;
class TColorLists_;
class TColorTransfersList;
class TStringList;

// What the colour transfer dialogs and editors take of the application (which implements it).
class IColorTransferApplication {
public:
    virtual ~IColorTransferApplication() = default;
    virtual TColorTransfersList *ColorTransfers() = 0;
    // Null without one.
    virtual ComPtr<IMRLanguageManager> LanguageManager() = 0;
    // The hourglass while a long operation runs.
    virtual void PushCursor(qint32 Cursor) = 0;
    virtual void PopCursor() = 0;
    // The current project's colour lists; null without a project.
    virtual TColorLists_ *ColorLists() = 0;
    // The help topic of the command the application ran last; 0 before the first.
    virtual qint32 CurrentActionHelpContext() = 0;
    virtual void MarkProjectModified() = 0;

    // What the colour transfers window, the colour transfer wizard and the exchange files take besides; each has
    // a harmless default, so a double implements only what its test needs.
    // The kernel's substitute-path manager (paths inside transfers); empty without one.
    virtual ComPtr<ISubstPathManager> SubstPathManager();
    // Opens the editor that fits item Index of the colour transfer list; true on OK (the project is then marked
    // modified). False for an index outside the list.
    virtual bool EditColorTransfer(qint32 Index);
    // Whether a map window's legend uses the transfer.
    virtual bool UsesColorTransfer(const ComPtr<IUnknown> &Transfer);
    // Takes a window off the windows menu's list.
    virtual void RemoveFromWindowList(QWidget *Window);
    // One line of the log file (levels 16 error, 64 information; category 1 create object).
    virtual void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text);
    // The kernel's data collection; empty without one.
    virtual ComPtr<ITDataCollection> DataCollection();
    // The items of the project's first named-expression list, in its order (none without a project).
    struct TNamedExpression {
        qint32 ID = 0;
        QString Name;
        QString Expression;
    };
    virtual QList<TNamedExpression> NamedExpressions();
    // The named-expression manager on that list for a table (may be empty) and a text: the index of the chosen
    // item in NamedExpressions(), -2 when confirmed without a choice, -1 on cancel.
    virtual qint32 ShowNamedExpressions(QWidget *Parent, const ComPtr<IUnknown> &Table, const QString &Text);
    // An expression handler holding Text, bound to the table of a data entry: 0 when ready, E_UNEXPECTED when
    // anything failed.
    virtual HRESULT PrepareExpressionHandler(const ComPtr<IUnknown> &Entry, const QString &Text,
                                             ComPtr<IFormixHandler> &Handler);
    // The data entry (a feature table ...) a legend item shows; empty for none.
    virtual ComPtr<IUnknown> LegendItemData(TMapLegendItem_ *Item);
    // The on-screen keyboard: whether there is one (not 0), and the text typed on it from Text (S_OK with the new
    // text, a failure leaving it).
    virtual qint32 VirtualKeyboardAvailable();
    virtual HRESULT GetVirtKeyboardText(QString &Text);
};

// A modal colour transfer editor on the application and an item index (Mode: the editor's mode); true on OK. The
// editors' own modules set the creators (RegisterColorTransferEditors); one not set answers false.
using TColorTransferEditorCreator =
    std::function<bool(QWidget *Owner, IColorTransferApplication *Application, qint32 Index, qint32 Mode)>;
struct TColorTransferEditors {
    static inline TColorTransferEditorCreator StdColTrf; // the standard colour transfer's editor
    static inline TColorTransferEditorCreator EditColTrf; // TEditColTrfF, table colour transfers
    static inline TColorTransferEditorCreator EditRanColTrf; // TEditRanColTrfF, range colour transfers
};
// Sets the creators of the table and range colour transfer editors (fEditColTrf, fEditRanColTrf).
void RegisterColorTransferEditors();

class TColorTransferItem;
// The automation twins of a colour transfer item and of the list.
using TColorTransferItemTwin = TEntryTwin<TColorTransferItem>;
using TColorTransfersTwin = TEntryTwin<TColorTransfersList>;

class TColorTransferItem : public TTransferItemBase<TColorTransferItem, TColorTransfersList> {
public:
    TColorTransferItem(TColorTransfersList *Owner, const ComPtr<IColorTransfer> &Transfer);
    ~TColorTransferItem();
    TColorTransferItem(const TColorTransferItem &) = delete;
    TColorTransferItem &operator=(const TColorTransferItem &) = delete;

    ComPtr<IColorTransfer> Transfer;
    QList<TColor> Colors;
    // The item's automation twin (nil without automation); its link is cleared when the item goes.
    ComPtr<TColorTransferItemTwin> Automation;

    // Renames only when the list accepts the name (the item itself skipped).
    void SetName(const QString &AName);
    QString GetKindKey() const;
};

class TColorTransfersList : public TNamedItemList<TColorTransferItem> {
public:
    TColorTransfersList();
    ~TColorTransfersList();

    // The list's automation twin (made by CreateTwin; nil without automation).
    ComPtr<TColorTransfersTwin> Automation;
    void CreateTwin();

    // The new index, or -1 when the name is empty after trimming or already used (case ignored).
    int Add(const QString &Name, const QString &Description, const ComPtr<IColorTransfer> &Transfer);
};

// The kind of a colour transfer as the windows show it: the language text of its kind key, or without a language
// manager "VariantRangeTransfer", "variantTableTransfer", "Mirel Transfer", "NumberTableTransfer",
// "NumberRangerTransfer", "StringTableTransfer", "StringRangeTransfer"; empty for a transfer of no known kind.
QString ColorTransferKindText(const TColorTransferItem *Item, IMRLanguageManager *LanguageManager);

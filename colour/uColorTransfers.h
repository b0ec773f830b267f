// The project's colour transfers: one item per outside colour transfer with its name, description, identity, kind
// and state flags and, for the standard colour transfer, the user's extra colours.
#pragma once

#include "foundation/uNamedItemList.h"
#include "outside/uMRTransferIntf.h"
#include "platform/uOleVariant.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class IDataConvertMR;
class IMRLanguageManager;
class QWidget;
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

class TColorTransferItem {
public:
    TColorTransferItem(TColorTransfersList *Owner, const ComPtr<IColorTransfer> &Transfer);
    TColorTransferItem(const TColorTransferItem &) = delete;
    TColorTransferItem &operator=(const TColorTransferItem &) = delete;

    ComPtr<IColorTransfer> Transfer;
    bool Default = false;
    QString Description;
    bool ByVariant = false;
    // The identity by which the project file and the legends refer to the transfer: a new item takes the
    // transfer's own number (unique among the live transfers of the run), moved on while another item of the list
    // has it; a project read keeps the numbers of its file.
    qint32 ID = 0;
    QString Name;
    std::function<void(TColorTransferItem *Item)> OnChange;
    TColorTransfersList *Owner = nullptr;
    bool Range = false;
    bool Standard = false;
    bool Table = false;
    bool Protected = false;
    QList<TColor> Colors;

    void Changed();
    // Renames only when the list accepts the name (the item itself skipped).
    void SetName(const QString &AName);
    void SetDescription(const QString &Text);
    bool Rename(const QString &AName);
    qint32 GetFlags() const;
    void SetFlags(qint32 Flags);
    void SetAsDefault();
    QString GetKindKey() const;
};

class TColorTransfersList : public TNamedItemList<TColorTransferItem> {
public:
    TColorTransfersList() = default;
    ~TColorTransfersList();

    // The new index, or -1 when the name is empty after trimming or already used (case ignored).
    int Add(const QString &Name, const QString &Description, const ComPtr<IColorTransfer> &Transfer);
};

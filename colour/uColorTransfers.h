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

class QWidget;
class TColorTransfersList;
class TMirel32_;
class TStringList;

// A modal transfer editor on the application and an item index (Mode: the editor's mode); true on OK. The editors'
// own modules set the creators; one not set answers false.
using TTransferEditorCreator =
    std::function<bool(QWidget *Owner, TMirel32_ *Application, qint32 Index, qint32 Mode)>;
struct TColorTransferEditors {
    static inline TTransferEditorCreator StdColTrf; // the standard colour transfer's editor
    static inline TTransferEditorCreator EditColTrf; // TEditColTrfF, table colour transfers
    static inline TTransferEditorCreator EditRanColTrf; // TEditRanColTrfF, range colour transfers
};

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

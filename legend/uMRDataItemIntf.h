// The automation interface of a data-tree item (IMRDataItem): the data tree's twins implement it; the legends take
// the data they show as such twins.
#pragma once

#include "platform/uComObj.h"
#include "platform/uOleVariant.h"

#include <QString>

class TDataItem_;
class IMRDataTree;

class IMRDataItem : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRDataItem";
    // The internal item (nil once it is gone).
    virtual TDataItem_ *DataItem() = 0;

    // ---- the tree around the item's node (nil where there is no such item)
    // The child at Index; nil outside the children.
    virtual HRESULT get_Item(qint32 Index, ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT get_Count(qint32 &Value) = 0;
    // The index of the child whose twin DataItem is, -1 when none is.
    virtual HRESULT indexOf(const ComPtr<IMRDataItem> &DataItem, qint32 &RetValue) = 0;
    virtual HRESULT get_parent(ComPtr<IMRDataItem> &Value) = 0;
    virtual HRESULT getFirstChild(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getLastChild(ComPtr<IMRDataItem> &RetValue) = 0;
    // The next or previous node of the whole tree (in the order the tree lists its nodes).
    virtual HRESULT getNext(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPrevious(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getNextSibling(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPreviousSibling(ComPtr<IMRDataItem> &RetValue) = 0;
    // The next or previous node a user sees in the expanded tree; nil from a node that is not visible itself.
    virtual HRESULT getNextVisible(ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPreviousVisible(ComPtr<IMRDataItem> &RetValue) = 0;
    // The child after (before) the child whose twin Item is; nil when Item is no child or the last (first) one.
    virtual HRESULT getNextChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT getPreviousChild(const ComPtr<IMRDataItem> &Item, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT get_hasChildItems(bool &Value) = 0;
    virtual HRESULT get_hasParentItem(bool &Value) = 0;
    // The depth of the node, 0 for the project item.
    virtual HRESULT get_level(qint32 &Value) = 0;
    // The position among the siblings, and in the whole tree.
    virtual HRESULT get_Index(qint32 &Value) = 0;
    virtual HRESULT get_absoluteIndex(qint32 &Value) = 0;
    virtual HRESULT get_dataTree(ComPtr<IMRDataTree> &Value) = 0;

    // ---- the node in the tree view
    virtual HRESULT get_selected(bool &Value) = 0;
    virtual HRESULT put_selected(bool Value) = 0;
    virtual HRESULT get_expanded(bool &Value) = 0;
    virtual HRESULT put_expanded(bool Value) = 0;
    virtual HRESULT collapse(bool Recurse) = 0;
    virtual HRESULT expand(bool Recurse) = 0;
    // True when every ancestor is expanded.
    virtual HRESULT get_isVisible(bool &Value) = 0;
    virtual HRESULT makeVisible() = 0;
    // Starts editing the caption in place; RetValue 1 when the editor opened. The text the user confirms becomes
    // the item's caption.
    virtual HRESULT editText(qint32 &RetValue) = 0;
    virtual HRESULT changeCaption() = 0;
    // The state picture the tree last gave the node: 1 not connected, 2 connected, 3 partly connected, -1 none.
    virtual HRESULT get_connectStatus(qint32 &Value) = 0;
    // Changes nothing.
    virtual HRESULT setVisibleStatus(qint32 Flags, qint32 Status) = 0;

    // ---- data and properties
    // The item's data entry; nil for the project item and folders.
    virtual HRESULT get_Data(ComPtr<IUnknown> &Value) = 0;
    virtual HRESULT get_caption(QString &Value) = 0;
    // A text between vertical bars is a language key and is translated.
    virtual HRESULT put_caption(const QString &Value) = 0;
    virtual HRESULT get_kind(qint32 &Value) = 0;
    virtual HRESULT get_isDatabase(qint32 &Value) = 0;
    virtual HRESULT get_isRaster(qint32 &Value) = 0;
    // A number kept for clients.
    virtual HRESULT get_editStatus(qint32 &Value) = 0;
    virtual HRESULT put_editStatus(qint32 Value) = 0;
    virtual HRESULT get_sourcePath(QString &Value) = 0;
    // The captions from the top down to the item joined by "\".
    virtual HRESULT get_fullPath(QString &Value) = 0;
    // Always empty.
    virtual HRESULT get_internalName(QString &Value) = 0;
    virtual HRESULT get_CSID(qint32 &Value) = 0;
    // A copy of the item's property container; empty when it was never made (this member does not make it).
    virtual HRESULT get_propertyContainer(OleVariant &Value) = 0;
    // What the item's data entry reports as "batCreated" (0 when it keeps no such mark); -1 without a data entry.
    virtual HRESULT get_batCreated(qint32 &Value) = 0;
    // The item's data and that of its whole subtree (refused while the tree is read-only).
    virtual HRESULT connectData() = 0;
    virtual HRESULT disconnectData() = 0;
    virtual HRESULT indexOfSourcePath(const QString &SourcePath, qint32 Recurse, ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT findFolder(const QString &FolderName, qint32 CaseSensitive, qint32 Recurse,
                               ComPtr<IMRDataItem> &RetValue) = 0;
    virtual HRESULT setPropertiesByDialog() = 0;

    // ---- editing state and saving (1 or 0 for the tests)
    // Only a database becomes the edited one; RetValue 1 when editing is on afterwards.
    virtual HRESULT edit(qint32 &RetValue) = 0;
    virtual HRESULT get_isEditedItem(qint32 &Value) = 0;
    virtual HRESULT get_isTableInEditedDB(qint32 &Value) = 0;
    virtual HRESULT get_readyForEdit(qint32 &Value) = 0;
    virtual HRESULT get_isSHPForEdit(qint32 &Value) = 0;
    virtual HRESULT get_dataWithPossiblyLostTables(qint32 &Value) = 0;
    virtual HRESULT get_possibleExportToSHP(qint32 &Value) = 0;
    virtual HRESULT get_changedItemsCount(qint32 &Value) = 0;
    virtual HRESULT get_changed(qint32 &Value) = 0;
    virtual HRESULT updateUnsavedItems() = 0;
    virtual HRESULT get_unsavedItemsCount(qint32 &Value) = 0;
    // The number of databases chosen for saving, 0 when there are none, -1 when cancelled.
    virtual HRESULT saveDialog(qint32 &RetValue) = 0;
    virtual HRESULT saveNextItem() = 0;
    // 1 unless the item is the project, a table, an annotation database or layer, or a folder inside a database.
    virtual HRESULT get_canDelete(qint32 &Value) = 0;
    // Deletes the item and everything below it unless a restriction bit forbids it (then nothing happens).
    virtual HRESULT remove() = 0;
};

// The project's lists of named expressions (TExpressionList_ of TExpressionItem_), the reference syntax
// ">name<" by which a text stands for a named expression, and the routines that create and aim an expression
// handler (IFormixHandler) at a table, a data-tree item, an outside table or a data model.
#pragma once

#include "outside/uMRDataMgrIntf.h"
#include "outside/uMRFormixIntf.h"
#include "foundation/uOwningList.h"
#include "foundation/uXmlNodes.h"
#include "project/uProjectHost.h"

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class IProjectDataItem;

class TExpressionItem_ {
public:
    // Not to be changed while the item is in a list (the list keeps note of the IDs it holds).
    qint32 ID = 0;
    QString Description;
    QString Expression;
    QString Name; // empty for an unnamed item

    void SetID(qint32 Value) { ID = Value; }
    // Copies Description, Expression, Name and ID.
    void Assign(const TExpressionItem_ &Source);
    // Appends one "Expression" element to the parent; false when anything failed.
    bool SaveToXML(const TXmlOut &Parent) const;
};

class TExpressionList_ : public TOwningList<TExpressionItem_> {
public:
    // Appends a new item with the smallest free ID; answers its index.
    int Add(const QString &Name, const QString &Expression, const QString &Description);
    // The list's own forms of the base list's changes: they keep the note of the IDs taken.
    int Append(std::unique_ptr<TExpressionItem_> Item);
    void Insert(int Index, std::unique_ptr<TExpressionItem_> Item);
    std::unique_ptr<TExpressionItem_> Extract(int Index);
    // A reference (">name<"): the index of the item of that name, -1 when none (nothing added). A plain text: the
    // index of the first item with that expression (without regard to case), else of a new unnamed item.
    int FindOrAddExpression(const QString &Text);
    // Reads one "Expression" element and appends the item; its index, or -1 when it could not be read.
    int LoadItemFromXML(const TXmlNode &Element);
    // Replaces the items by copies of the other list's items, with their IDs; the IDs either list retired stay
    // retired.
    void Assign(const TExpressionList_ &Other);
    // Deletes every item whose Name, Expression and Description are all empty.
    void Pack();
    // The base name without its trailing blanks and digits when no item has that name, else that name followed
    // by " 2", " 3" ... the first that no item has.
    QString MakeUniqueName(const QString &BaseName) const;
    int IndexOfID(qint32 ID) const;
    // Names and expressions compare without regard to case; an empty name finds the first unnamed item.
    int IndexOfName(const QString &Name) const;
    int IndexOfExpression(const QString &Text) const;
    int IndexOfNameExceptID(const QString &Name, qint32 ID) const;
    // The smallest number of 1 or more that no item has as its ID and that no deleted item had: an ID handed out
    // is never handed out again while the project is open, so a handler still tagged with it finds nothing.
    // Answered from a note of the IDs taken, so that adding many items one by one takes linear time.
    qint32 NextFreeID() const;
    // Appends the "Expression" children of the list element (of a light tree or a DOM): 1 when read to the end, 0
    // when an error stopped it.
    int LoadFromXML(const TXmlNode &Element);
    // Appends one "Expression" element per item: 1 when all were written, 0 when one failed (the others are
    // still written).
    int SaveToXML(const TXmlOut &Element) const;

    void Delete(int Index) override;
    void Clear() override;

    // IDs of the items deleted from this list.
    const QSet<qint32> &RetiredIDs() const { return FRetiredIDs; }

private:
    // Notes an item's ID appended to the list (at Count() - 1 items before it).
    void NoteAdded(qint32 ID, int CountBefore);
    // Makes the note of the IDs taken current; it is rebuilt from the items when the list changed in a way it
    // does not follow (through the base list).
    void EnsureTakenIDs() const;

    QSet<qint32> FRetiredIDs;
    // The IDs taken (by the items and the retired IDs), the smallest free one, and the number of items the note
    // was kept for (-1: none kept).
    mutable QSet<qint32> FTakenIDs;
    mutable qint32 FLowestFreeID = 1;
    mutable int FTakenFor = -1;
};

// Names that items kept under their ID but changed: (old name, new name) pairs, found by comparing the names a
// list held by ID (ExpressionNamesByID, taken before) with the list as it is now. A name several items had is left
// out: nothing tells which of them a reference meant.
using TExpressionRenames = QList<std::pair<QString, QString>>;
QHash<qint32, QString> ExpressionNamesByID(const TExpressionList_ &List);
TExpressionRenames ExpressionRenames(const QHash<qint32, QString> &Before, const TExpressionList_ &After);
// The current name for a stored name (compared without regard to case); false, Name unchanged, when not renamed.
bool RenamedExpression(const TExpressionRenames &Renames, QString &Name);

// True for a text of at least 2 characters that begins with ">" and ends with "<".
bool IsExpressionRef(const QString &Text);
// The text without a leading ">" and a trailing "<"; a text shorter than 2 characters comes back unchanged.
QString StripExpressionRef(const QString &Text);
// What to store for what the handler evaluates: ">name<" when its tag is the ID of a named item, else the
// handler's own text; empty without a handler. A tag that is no number raises.
QString GetHandlerExpressionRef(const TExpressionList_ &List, IFormixHandler *Handler);
// The same, empty when the list or the handler is none, and the item's expression for an unnamed item.
QString GetHandlerExpressionRefOrText(const TExpressionList_ *List, IFormixHandler *Handler);

// Preparing a handler: an empty Handler is created (and keeps the kernel as its context), else it is aimed anew.
// Results: 0 when ready, E_UNEXPECTED when anything failed (a handler created stays in Handler).
HRESULT PrepareFormixHandlerForEntry(IProjectHost *Application, const ComPtr<IUnknown> &Data, const QString &Text,
                                     ComPtr<IFormixHandler> &Handler);
HRESULT TryPrepareFormixHandlerForEntry(IProjectHost *Application, const ComPtr<IUnknown> &Data,
                                        const QString &Text, ComPtr<IFormixHandler> &Handler);
HRESULT PrepareFormixHandlerForDataItem(IProjectHost *Application, IProjectDataItem *Item, const QString &Text,
                                        ComPtr<IFormixHandler> &Handler);
// 1, the handler neither created nor changed, when the table is not in the data tree.
HRESULT PrepareFormixHandlerForTable(IProjectHost *Application, const ComPtr<ITSimpleFeatureTable> &Table,
                                     const QString &Text, ComPtr<IFormixHandler> &Handler);
HRESULT PrepareFormixHandlerForExtTable(IProjectHost *Application, const ComPtr<IUnknown> &Table,
                                        const QString &Text, ComPtr<IFormixHandler> &Handler);
HRESULT PrepareFormixHandlerForModel(IProjectHost *Application, const QString &ModelName, qint32 ModelNode,
                                     ComPtr<IFormixHandler> &Handler, const QString &Text);

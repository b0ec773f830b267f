/*
 * Holds a project's cartodiagram definitions, finds and numbers them by id, carries them to and
 * from XML and updates the expression names they refer to. The items are thin owners: ids, names
 * and element contents are asked from the definition object each time and not cached here.
 * Searching, numbering and renaming use Definition without testing it, so an item in the list must
 * keep its definition.
 */
#include "project/uKDGList.h"

#include <vector>

TKDGItem_::TKDGItem_() : Definition(CoMRKDGDef::Create())
{
}

TKDGItem_::~TKDGItem_()
{
    try {
        Definition.reset();
    } catch (...) {
        // Releasing the definition while the item goes away: a failure there has nobody left to tell, and a
        // destructor must not throw.
    }
}

bool TKDGItem_::SaveToXML(QDomElement Parent) const
{
    if (Parent.isNull() || !Definition)
        return false;
    try {
        qint32 value = 0;
        return SUCCEEDED(Definition->saveToXML(Parent, value));
    } catch (...) {
        return false;
    }
}

int TKDGList_::IndexOfID(qint32 ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Definition->kdgId() == ID)
            return i;
    return -1;
}

// For ids 1, 2 and 4 the limit is 4 and the answer 3; for 1, 2 and 3 it is 4. The id of a deleted
// item is free again at once, unlike in TExpressionList_.
qint32 TKDGList_::NextFreeID() const
{
    // The smallest free ID is at most one past the number of items: one mark per ID up to there, in one pass.
    const qsizetype limit = qsizetype(Count()) + 1;
    std::vector<bool> taken(size_t(limit) + 1, false);
    for (int i = 0; i < Count(); ++i) {
        const qint32 id = GetItem(i)->Definition->kdgId();
        // Ids outside 1 to limit cannot affect the answer, and marking them would write outside
        // the vector.
        if (id >= 1 && id <= limit)
            taken[size_t(id)] = true;
    }
    qint32 id = 1;
    // Ends within the vector: n items can mark at most n of the n + 1 candidates.
    while (taken[size_t(id)])
        ++id;
    return id;
}

int TKDGList_::LoadFromXML(const QDomElement &Element)
{
    try {
        for (QDomNode node = Element.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.nodeName() != KDG_ELEMENT)
                continue;
            auto item = std::make_unique<TKDGItem_>();
            // Starts as a failure, so a definition that leaves it unset is not taken. A nonzero
            // result skips this one element, while a failed call raises in OleCheck and ends the
            // loading with 0.
            qint32 result = -1;
            OleCheck(item->Definition->loadFromXML(node.toElement(), result));
            if (result == 0)
                Append(std::move(item));
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

bool TKDGList_::SaveToXML(QDomElement Parent) const
{
    if (Parent.isNull())
        return false;
    try {
        QDomElement list = Parent.ownerDocument().createElement(QStringLiteral("KDGList"));
        if (list.isNull())
            return false;
        // Attached before the items write, so an empty list still leaves its element, and a
        // failure leaves the element with what was written.
        Parent.appendChild(list);
        bool result = true;
        for (int i = 0; i < Count(); ++i)
            if (!GetItem(i)->SaveToXML(list))
                result = false;
        return result;
    } catch (...) {
        return false;
    }
}

bool RenameKDGExpressions(IMRKDGDef &Def, const TExpressionRenames &Renames)
{
    if (Renames.isEmpty())
        return false;
    // Names are read from this one copy, so each reference is looked up once by its old name,
    // whatever the setters change meanwhile.
    const TMRKDGData data = Def.data();
    bool changed = false;
    QString name = data.DiameterExpressionName;
    if (RenamedExpression(Renames, name)) {
        Def.setDiameterExpressionName(name);
        changed = true;
    }
    name = data.DescriptionExpressionName;
    if (RenamedExpression(Renames, name)) {
        Def.setDescriptionExpressionName(name);
        changed = true;
    }
    for (qsizetype i = 0; i < data.Segments.size(); ++i) {
        name = data.Segments[i].ExpressionName;
        if (RenamedExpression(Renames, name)) {
            // A failure raises here with the earlier changes already made.
            OleCheck(Def.setSegmentExpressionName(qint32(i), name));
            changed = true;
        }
    }
    return changed;
}

int TKDGList_::RenameExpressions(const TExpressionRenames &Renames)
{
    int changed = 0;
    for (int i = 0; i < Count(); ++i)
        if (RenameKDGExpressions(*GetItem(i)->Definition, Renames))
            ++changed;
    return changed;
}

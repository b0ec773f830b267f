// The project's cartodiagrams (KDG): TKDGItem_ holds one definition of the cartodiagram server, TKDGList_ the
// list with the KDG id lookups and the project file's section "KDGList". Everything inside a "KDG" element,
// the id included, belongs to the definition's own persistence.
#pragma once

#include "outside/uMRKDGIntf.h"
#include "foundation/uOwningList.h"
#include "project/uExpressionList.h"

#include <QDomElement>

class TKDGItem_ {
public:
    // Creates a new, empty definition (CoMRKDGDef); raises when the server cannot be created.
    TKDGItem_();
    // Releases the definition, ignoring any failure.
    ~TKDGItem_();
    TKDGItem_(const TKDGItem_ &) = delete;
    TKDGItem_ &operator=(const TKDGItem_ &) = delete;

    ComPtr<IMRKDGDef> Definition;

    // Asks the definition to append its element to the parent: false without a parent or on any failure.
    bool SaveToXML(QDomElement Parent) const;
};

class TKDGList_ : public TOwningList<TKDGItem_> {
public:
    // The index of the first item whose definition has that id, -1 when none. Raises what the definitions raise.
    int IndexOfID(qint32 ID) const;
    // The smallest number of 1 or more that IndexOfID does not find.
    qint32 NextFreeID() const;
    // Appends an item for every "KDG" child whose definition reads it: 1 when read to the end, 0 when an error
    // stopped the reading (the items read so far stay).
    int LoadFromXML(const QDomElement &Element);
    // Appends a "KDGList" element with every item's definition: false without a parent or when an item failed
    // to write (the others are still written).
    bool SaveToXML(QDomElement Parent) const;
    // Lets every definition's references to renamed named expressions (segments, diameter, description) carry
    // the new names; the number of definitions changed.
    int RenameExpressions(const TExpressionRenames &Renames);
};

// The same for one definition: true when a reference changed. Raises what the definition raises.
bool RenameKDGExpressions(IMRKDGDef &Def, const TExpressionRenames &Renames);

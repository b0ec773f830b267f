/*
 * Answers names from the item tree: the database by climbing from the item itself through its
 * parents, the table from the item alone.
 */
#include "datatree/uDataTree.h"

QString TDataItem_::GetDatabaseName() const
{
    for (const TDataItem_ *item = this; item; item = item->GetParentItem())
        if (item->Kind == di_database)
            return item->GetEntryName();
    return {};
}

QString TDataItem_::GetTableName() const
{
    return Kind == di_table ? GetEntryName() : QString();
}

// Column queries of a table item: whether it has a column, and the colour and symbol values of its first record.
#include "datatree/uDataTree.h"

#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgrIntf.h"
#include "platform/uSysUtils.h"

namespace {

// The open data set of a table item; empty for other items.
ComPtr<ITDataSet> OpenDataSet(const TDataItem_ *Item)
{
    const auto table = Item->Entry.query<ITSimpleFeatureTable>();
    if (!table)
        return {};
    ComPtr<ITDataSet> set = CoTDataSet::Create();
    if (!set)
        return {};
    set->open(table);
    return set;
}

bool HasField(const ComPtr<ITDataSet> &Set, const QString &Name)
{
    for (qint32 i = 0; i < Set->fieldCount(); ++i)
        if (AnsiSameText(Set->field(i).Name, Name))
            return true;
    return false;
}

} // namespace

bool TDataItem_::HasColumn(const QString &Name) const
{
    try {
        const ComPtr<ITDataSet> set = OpenDataSet(this);
        return set && HasField(set, Name);
    } catch (const Exception &) {
        return false;
    }
}

qint32 TDataItem_::GetColorColumnValue() const
{
    const ComPtr<ITDataSet> set = OpenDataSet(this);
    if (!set || set->recordCount() <= 0 || !HasField(set, QStringLiteral("_COLOR")))
        return 0;
    try {
        set->first();
        return qint32(set->asInteger(QStringLiteral("_COLOR")));
    } catch (const Exception &) {
        return 0;
    }
}

qint32 TDataItem_::GetSymbolColumnValue() const
{
    if (!IsMirelBlock())
        return -1;
    const ComPtr<ITDataSet> set = OpenDataSet(this);
    if (!set || set->recordCount() <= 0)
        return -1;
    try {
        set->first();
        return qint32(set->asInteger(QStringLiteral("_SYMBOL")));
    } catch (const Exception &) {
        return -1;
    }
}

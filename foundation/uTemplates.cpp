/*
 * Keeps the list of project templates in memory and carries it to and from a registry key. The
 * constructor puts the standard entry at position 0 and Delete refuses to remove it, so the list
 * is never empty and SetDefault can fall back on that position. AddTemplate is the gate for
 * further entries, also for those read from the registry. The default is a flag on the items,
 * which SetDefault clears everywhere before setting it once.
 */
#include "foundation/uTemplates.h"

#include "foundation/uStringList.h"
#include "platform/uSysUtils.h"

#include <QFileInfo>

TTemplateList_::TTemplateList_()
{
    auto standard = std::make_unique<TTemplateItem_>();
    standard->FileName = StandardTemplateName;
    standard->IsDefault = true;
    FItems.push_back(std::move(standard));
}

TTemplateItem_ *TTemplateList_::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    return FItems[size_t(Index)].get();
}

bool TTemplateList_::IsStandard(const TTemplateItem_ *Item)
{
    return Item && AnsiCompareStr(Item->FileName, StandardTemplateName) == 0;
}

int TTemplateList_::IndexOfFile(const QString &FileName) const
{
    for (int i = 0; i < Count(); ++i) {
        if (AnsiSameText(FItems[size_t(i)]->FileName, FileName))
            return i;
    }
    return -1;
}

int TTemplateList_::AddTemplate(const QString &FileName, bool MakeDefault)
{
    // The standard name is already listed as item 0, so a stored "_standard" is turned away here
    // as a duplicate when a list is loaded.
    if (FileName.isEmpty() || IndexOfFile(FileName) >= 0 || !QFileInfo(FileName).isFile())
        return -1;
    auto item = std::make_unique<TTemplateItem_>();
    item->FileName = FileName;
    FItems.push_back(std::move(item));
    const int index = Count() - 1;
    if (MakeDefault)
        SetDefault(index);
    return index;
}

void TTemplateList_::Delete(int Index)
{
    // Items checks the range first, so the erase below works on a valid index.
    if (IsStandard(Items(Index)))
        throw EListError(QStringLiteral("The standard template cannot be deleted"));
    FItems.erase(FItems.begin() + Index);
}

int TTemplateList_::DefaultIndex() const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)]->IsDefault)
            return i;
    }
    return -1;
}

TTemplateItem_ *TTemplateList_::GetDefaultItem() const
{
    // Without a default item the index is -1, which Items answers with EListError.
    return Items(DefaultIndex());
}

void TTemplateList_::SetDefault(int Index)
{
    for (const auto &item : FItems)
        item->IsDefault = false;
    // An index such as -1 or one past the end selects the standard item, so a default exists after
    // every call.
    if (Index < 0 || Index >= Count())
        Index = 0;
    FItems[size_t(Index)]->IsDefault = true;
}

void TTemplateList_::SetDefaultItem(const TTemplateItem_ *Item)
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)].get() == Item) {
            SetDefault(i);
            return;
        }
    }
}

void TTemplateList_::LoadFromRegistry(HKEY RootKey, const QString &Key)
{
    TRegistry reg(true);
    reg.SetRootKey(RootKey);
    if (!reg.OpenKeyReadOnly(Key))
        return;
    // A value of another type than the one written here counts as missing.
    qint32 count = 0;
    if (reg.GetDataType(QStringLiteral("TemplatesCount")) == TRegDataType::rdInteger)
        count = reg.ReadInteger(QStringLiteral("TemplatesCount"));
    // No more "Template" values can exist than the key has values: a damaged count cannot make this loop run long.
    count = qMin<qint64>(count, reg.GetValueNames().size());
    // A negative count simply makes the loop run zero times.
    for (qint32 i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Template%1").arg(i);
        const TRegDataType type = reg.GetDataType(name);
        // An entry that is missing or of another type is passed over, and the loop goes on with
        // the next number.
        if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
            continue;
        QString file = reg.ReadString(name);
        if (file != StandardTemplateName)
            file.replace(QLatin1Char('\\'), QLatin1Char('/')); // paths stored with '\' separators
        AddTemplate(file, false);
    }
    if (reg.GetDataType(QStringLiteral("DefaultItem")) == TRegDataType::rdInteger)
        SetDefault(reg.ReadInteger(QStringLiteral("DefaultItem")));
}

void TTemplateList_::SaveToRegistry(HKEY RootKey, const QString &Key) const
{
    TRegistry reg;
    reg.SetRootKey(RootKey);
    if (!reg.OpenKey(Key, true))
        throw ERegistryException(QStringLiteral("Cannot create the registry key %1").arg(Key));
    // The count limits what a later load reads: when the list shrinks from four entries to three,
    // an old "Template3" may stay in the key but is no longer looked at.
    reg.WriteInteger(QStringLiteral("TemplatesCount"), Count());
    for (int i = 0; i < Count(); ++i)
        reg.WriteString(QStringLiteral("Template%1").arg(i), FItems[size_t(i)]->FileName);
    // With no default item this writes -1, which SetDefault turns into item 0 on the next load.
    reg.WriteInteger(QStringLiteral("DefaultItem"), DefaultIndex());
    reg.CloseKey();
}

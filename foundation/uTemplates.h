// Project templates: project files the user registered once to start new projects from, one of them the default,
// plus the built-in entry "_standard" for the system's standard project. The list is kept in the registry, in the
// current user's key and, as a machine-wide supplement, in the default user's key.
#pragma once

#include "platform/uRegistry.h"

#include <QString>
#include <memory>
#include <vector>

inline const QString StandardTemplateName = QStringLiteral("_standard");
// Under HKEY_CURRENT_USER.
inline const QString TemplatesRegistryKey = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Templates");
// Under HKEY_USERS.
inline const QString DefaultUserTemplatesRegistryKey =
    QStringLiteral(".DEFAULT\\Software\\Mirel Software\\Mirel 2001\\Templates");

class TTemplateItem_ {
public:
    bool IsDefault = false;
    QString FileName; // full path of the template project file, or "_standard"
};

// Item 0 is always the built-in "_standard"; file names are unique ignoring case; at most one item is the default.
class TTemplateList_ {
public:
    TTemplateList_(); // the single default item "_standard"
    TTemplateList_(const TTemplateList_ &) = delete;
    TTemplateList_ &operator=(const TTemplateList_ &) = delete;

    int Count() const { return int(FItems.size()); }
    // Raises EListError for an index outside the list.
    TTemplateItem_ *Items(int Index) const;

    // The item stands for the standard project ("_standard", compared exactly).
    static bool IsStandard(const TTemplateItem_ *Item);
    // The item whose file equals FileName ignoring case; -1 when none.
    int IndexOfFile(const QString &FileName) const;
    // Appends an existing, not yet listed file (made the default with MakeDefault); its index, or -1 when the file
    // does not exist or is listed already.
    int AddTemplate(const QString &FileName, bool MakeDefault);
    // Frees the item. The standard item cannot be deleted; that, and an index outside the list, raise EListError.
    void Delete(int Index);

    // The first default item's index; -1 when none.
    int DefaultIndex() const;
    // The default item; raises EListError when there is none.
    TTemplateItem_ *GetDefaultItem() const;
    // Makes item Index the only default; an index outside the list makes item 0 the default.
    void SetDefault(int Index);
    // SetDefault at the item's index; nothing when the item is not listed.
    void SetDefaultItem(const TTemplateItem_ *Item);

    // Adds the templates stored under Key (missing files, duplicates and "_standard" skipped, none as default),
    // then takes the stored default index when there is one. Nothing happens when the key does not exist.
    void LoadFromRegistry(HKEY RootKey, const QString &Key);
    // Writes "TemplatesCount", "Template0".. and "DefaultItem" under Key (created when missing). Raises
    // ERegistryException when the store cannot be written.
    void SaveToRegistry(HKEY RootKey, const QString &Key) const;

private:
    std::vector<std::unique_ptr<TTemplateItem_>> FItems;
};

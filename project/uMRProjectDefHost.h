// What the project definition asks of the application, answered over the project's host: the data tree's items
// by cache ID, the message list, the modified flag, the template path and the definition's editor.
#pragma once

#include "projectdef/uProjectDef.h"

class TMRProject_;

class TMRProjectDefHost_ : public IProjectDefApplication {
public:
    explicit TMRProjectDefHost_(TMRProject_ *Project) : FProject(Project) { }

    bool FindDatabaseByCacheID(qint32 ID, QString &DatabasePath) override;
    bool FindTableByCacheID(qint32 ID, QString &DatabasePath, QString &TableName) override;
    bool IndexOfCacheTableID(qint32 ID, QString &DatabasePath, QString &TableName) override;
    bool GetDatabaseTableNames(qint32 ID, QStringList &Names) override;
    void ShowErrorMsg(const QString &Title, const QString &Text) override;
    void MarkProjectModified() override;
    QString ProjectTemplate() override;
    // The project's editor of its definition (TMRProject_::EditProjectDef).
    bool EditProjectDef() override;

private:
    TMRProject_ *FProject;
};

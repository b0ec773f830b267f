// The project definition editor's XML file: the working copy exported under a root "Project", and a definition
// imported from the first "ProjectDef" element of any XML document (a project file serves too).
#include "projectdef/fZnackyDBF.h"

#include "outside/uXMLRead.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTreeWidget>

namespace {

// The chosen name with the extension ".xml" in place of any other.
QString WithXMLExtension(const QString &FileName)
{
    // The name is worked on as text, so the folder part stays as chosen: "plan.txt" loses four
    // characters and becomes "plan.xml", "a.tar.gz" becomes "a.tar.xml", and "plan" just gains the
    // extension.
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    QString base = FileName;
    // In a name such as ".plan" the whole text after the dot counts as the suffix; cutting it
    // would leave no name, so the result is ".plan.xml".
    if (!suffix.isEmpty() && !info.fileName().startsWith(QLatin1Char('.')) )
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".xml");
}

} // namespace

void TZnackyDBFF::ReportXMLError(const QString &Key, const QString &FileName)
{
    // Without Application no message can be shown and the call does nothing; the catch blocks
    // below write to the log before they call this.
    if (Application)
        Application->ShowMsg(16, 0, FormatMessage(Text(Key), {FileName}), Text(QStringLiteral("txError")));
}

void TZnackyDBFF::acExportToXMLExecute()
{
    if (Editing)
        return;
    const QString filter = Text(QStringLiteral("txZDBFExportToXMLFilter"));
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Save;
    call.Filter = filter;
    call.DefaultExt = QStringLiteral("xml");
    call.OverwritePrompt = false; // asked below, once the name carries its ".xml"
    if (!ExecuteFileDialog(call))
        return;
    const QString fileName = WithXMLExtension(call.FileName);
    // The question names the file that will really be replaced: for a chosen "plan.txt" that is
    // "plan.xml".
    if (QFileInfo::exists(fileName)) {
        if (!AskWarning(FormatMessage(Text(QStringLiteral("msZDBFOverwriteQuery")), {fileName})))
            return;
    }
    try {
        QDomDocument doc;
        QDomElement root = doc.createElement(QStringLiteral("Project"));
        doc.appendChild(root);
        // The working copy goes into a definition of its own; the project's definition changes only on OK.
        TProjectDef_ definition;
        const TProjectDef_ *projectDef = Application ? Application->ProjectDef() : nullptr;
        definition.SetApplication(projectDef ? projectDef->Application() : nullptr);
        WriteBack(&definition);
        // The tree is refilled from the definition just written and the root selected before the
        // file is opened, so this has happened even when the writing then fails.
        FillTree(&definition);
        tvTree->setCurrentItem(RootNode);
        tvTreeChange();
        const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
        definition.SaveToXML(root, paths.get());
        // QSaveFile writes to a temporary file and puts it in place of the target on commit; an
        // exception before that leaves an earlier export as it was.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(file.errorString());
        const QByteArray bytes = doc.toByteArray(2);
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw Exception(file.errorString());
    } catch (const std::exception &e) {
        PlatformLog(16, QStringLiteral("TZnackyDBFF"), QStringLiteral("acExportToXMLExecute - error: ") + ExceptionMessage(e));
        ReportXMLError(QStringLiteral("msZDBErrorInExportToXML"), fileName);
    }
}

void TZnackyDBFF::acImportFromXMLExecute()
{
    if (Editing)
        return;
    // An empty tree has nothing to lose, so the warning is skipped when the root has no children.
    if (RootNode->childCount() > 0) {
        if (!AskWarning(Text(QStringLiteral("msZDBFImportFromXMLWarning"))))
            return;
    }
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = Text(QStringLiteral("txZDBFExportToXMLFilter"));
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call))
        return;
    const QString fileName = call.FileName;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(file.errorString());
        const QByteArray data = file.readAll();
        file.close();
        QDomDocument doc;
        QString reason;
        int line = 0, column = 0;
        // A parse error has its own message with the position, and the return keeps the general
        // import message from following it.
        if (!ReadXMLDocument(doc, data, &reason, &line, &column)) {
            if (Application)
                Application->ShowMsg(16, 0, XMLParseErrorText(data, reason, line, column), Text(QStringLiteral("txError")));
            return;
        }
        // The search covers the whole document at any depth, so the element may be the root itself
        // or lie below "Project", as the export writes it.
        const QDomNodeList found = doc.elementsByTagName(QStringLiteral("ProjectDef"));
        if (found.isEmpty()) {
            ReportXMLError(QStringLiteral("msZDBNoProjectDef"), fileName);
            return;
        }
        // The element is read into a local definition, and the tree is filled only after the load
        // succeeded; a failed import leaves the working copy as it was.
        TProjectDef_ definition;
        const TProjectDef_ *projectDef = Application ? Application->ProjectDef() : nullptr;
        definition.SetApplication(projectDef ? projectDef->Application() : nullptr);
        const ComPtr<ISubstPathManager> paths = Application ? Application->SubstPathManager() : nullptr;
        if (!definition.LoadFromXML(found.at(0).toElement(), paths.get()))
            throw Exception(QStringLiteral("the element \"ProjectDef\" cannot be read"));
        FillTree(&definition);
        tvTree->setCurrentItem(RootNode);
        tvTreeChange();
    } catch (const std::exception &e) {
        PlatformLog(16, QStringLiteral("TZnackyDBFF"), QStringLiteral("acImportFromXMLExecute - error: ") + ExceptionMessage(e));
        ReportXMLError(QStringLiteral("msZDBErrorInImportFromXML"), fileName);
    }
}

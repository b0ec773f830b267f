// The application as the project definition editor sees it: the current project's definition, the transfer and
// library lists, the pickers, the converter, the message list and the named expressions.
#include "app/uMirel32.h"

#include "project/uMRProject.h"
#include "projectdef/fZnackyDBF.h"
#include "transfers/uSymbolLibs.h"

namespace {

template<class TList>
QStringList ItemNames(const TList *List)
{
    QStringList names;
    if (List)
        for (int i = 0; i < List->Count(); ++i)
            names << List->GetItem(i)->Name;
    return names;
}

} // namespace

class TMirel32ProjectDefEditor_ : public IZnackyDBFApplication {
public:
    explicit TMirel32ProjectDefEditor_(TMirel32_ *Application) : App(Application) { }
    TMirel32_ *App;

    ComPtr<IMRLanguageManager> LanguageManager() override { return App->LanguageManager(); }
    TProjectDef_ *ProjectDef() override { return App->Project ? App->Project->ProjectDef.get() : nullptr; }
    void MarkProjectModified() override { App->MarkProjectModified(); }
    IColSymApplication *ColSymApplication() override { return App->ColSymApplication(); }
    QStringList ColorTransferNames() override { return ItemNames(App->ColorTransfers.get()); }
    QStringList SymbolTransferNames() override { return ItemNames(App->SymbolTransfers.get()); }
    QStringList StyleTransferNames() override { return ItemNames(App->StyleTransfers.get()); }
    TSymbolLibsList *SymbolLibs() override { return App->SymbolLibs(); }
    TStyleLibsList *StyleLibs() override { return App->StyleLibs.get(); }
    ComPtr<IDataConvertMR> DataConverter() override { return App->Converter; }
    ComPtr<ISubstPathManager> SubstPathManager() override { return App->SubstPathManager(); }
    void ShowMsg(quint32 Type, qint32 ShowMode, const QString &Text, const QString &Caption) override
    {
        App->ShowMsg(Type, ShowMode, Text, Caption, QString());
    }
    bool ShowExpressList(QWidget *Owner, const QString &Current, QString &Expression) override
    {
        QString text, name;
        if (App->ShowExpressList(0, Owner, OleVariant(), Current, text, name) != 0)
            return false;
        Expression = text;
        return true;
    }
    void PushCursor(qint32 Cursor) override { App->PushCursor(Cursor); }
    void PopCursor() override { App->PopCursor(); }
    qint32 DriveForDBFTable() override { return App->Options ? App->Options->Common()->DriveForDBFTable() : 0; }
};

IZnackyDBFApplication *TMirel32_::ProjectDefEditorApplication()
{
    if (!FProjectDefEditorApplication)
        FProjectDefEditorApplication = std::make_unique<TMirel32ProjectDefEditor_>(this);
    return FProjectDefEditorApplication.get();
}

// The application's about box, update notification, shortcut editor and toolbar options, its command line and the
// cadastral connector.
#include "app/fAbout.h"
#include "app/fActionOptions.h"
#include "app/fEditShortCuts.h"
#include "app/fNewVersion.h"
#include "app/uMirel32.h"
#include "automation/uMirelPellin.h"
#include "foundation/uMirelParams.h"

void TMirel32_::ShowAboutDlg()
{
    ShowAboutDialog(GetMainForm(), LanguageManager().get(), this);
}

void TMirel32_::FindNewVersion(qint32 Flags)
{
    if (CurrentLanguageCode().compare(QLatin1String("cs"), Qt::CaseInsensitive) == 0)
        CheckForNewVersion(Flags);
}

bool TMirel32_::CheckForNewVersion(qint32 Flags)
{
    return ::CheckForNewVersion(Flags, GetMainForm(), this);
}

void TMirel32_::EditShortCuts()
{
    ::EditShortCuts(GetMainForm(), this);
}

void TMirel32_::ActionOptionsByDialog()
{
    EditToolbarOptions(GetMainForm(), this);
}

QString TMirel32_::CmdLine() const
{
    return Params ? Params->CmdLine : QString();
}

QString TMirel32_::GetCmdLineParamValue(const QString &ParamName, const QString &DefaultValue) const
{
    return Params ? Params->GetParamValue(ParamName, DefaultValue) : DefaultValue;
}

void TMirel32_::CreatePellinConnector()
{
    // A connector made before stays bound with its session: a client that holds it still gets its own answers.
    // The object path "pellin" names the newest one.
    ComPtr<TMirelPellin> connector(new TMirelPellin);
    connector->SetApplication(this);
    CadastralConnector = ComPtr<IUnknown>(static_cast<IMirelPellin *>(connector.get()));
    InvalidateActions();
}

void TMirel32_::DestroyPellinConnector()
{
    try {
        if (CadastralConnector) {
            ReleaseCadastralConnector();
            InvalidateActions();
        }
    } catch (...) {
        // Releasing the cadastral connector swallows its exceptions on purpose: the connector is gone from the
        // program's view either way.
    }
}

void TMirel32_::ReleaseCadastralConnector()
{
    // A client may still hold the connector: it no longer reaches this application.
    if (auto *connector = dynamic_cast<TMirelPellin *>(CadastralConnector.get()))
        connector->SetApplication(nullptr);
    CadastralConnector = nullptr;
}

void TMirel32_::RegisterAboutCommands()
{
    const ComPtr<IMRCommandManager> manager = KernelIntf ? KernelIntf->commandManager() : nullptr;
    if (!manager)
        return;
    const auto add = [&manager](const QString &Name, std::function<void()> Run) {
        TKernelCommand command;
        command.Name = Name;
        command.Execute = [Run](qint32, QString &) {
            Run();
            return 0;
        };
        manager->registerCommand(command);
    };
    add(QStringLiteral("showAboutDlg"), [this] { ShowAboutDlg(); });
    // From the menu the check is one the user asked for.
    add(QStringLiteral("findNewVersion"), [this] { FindNewVersion(1); });
    add(QStringLiteral("actionOptionsByDialog"), [this] { ActionOptionsByDialog(); });
    add(QStringLiteral("editShortCuts"), [this] { EditShortCuts(); });
}

#include "project/uMRProject.h"
#include "outside/uXMLRead.h"
#include "outside/uComFactory.h"
#include "platform/uPlatformLog.h"
#include "projectdef/fZnackyDBF.h"

#include "foundation/uActions.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uXmlNodes.h"

#include "project/fLinkedFiles.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRFileList.h"
#include "project/uMRProjectDefHost.h"
#include "project/uMRProjectSettings.h"
#include "projectdef/uProjectDef.h"
#include "project/uViewPorts.h"
#include "outside/uMRKernelIntf.h"
#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uClientCall.h"
#include "platform/uCodePage.h"
#include "platform/uComObj.h"
#include "platform/uRegistry.h"
#include "platform/uSysUtils.h"
#include "platform/uProgramInfo.h"
#include "outside/uSubstPathManager.h"
#include "project/uCategories.h"
#include "project/uExpressionList.h"
#include "project/uKDGList.h"
#include "colour/uColorLists.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#include <chrono>
#include <utility>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

bool DecodeLayersOrder(const QString &Text, TLayersOrder &Order)
{
    if (Text.size() != 20)
        return false;
    TLayersOrder decoded = Order;
    for (int i = 0; i < 10; ++i) {
        const QString pair = Text.mid(2 * i, 2);
        if (!pair.at(0).isDigit() || !pair.at(1).isDigit() || pair.at(0).unicode() > '9' || pair.at(1).unicode() > '9')
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(pair));
        decoded[i] = quint8(pair.toInt());
    }
    Order = decoded;
    return true;
}

QString EncodeLayersOrder(const TLayersOrder &Order)
{
    QString text;
    for (quint8 n : Order) {
        if (n < 10)
            text += QLatin1Char('0');
        text += QString::number(n);
    }
    return text;
}


namespace {

const QString LogSource = QStringLiteral("IMRProject");

// The stand-in sections: their owners do not read or write them here, so their elements are kept as read and
// written back in their place.
const QStringList KeptSections = {
    QStringLiteral("DataTree"),       QStringLiteral("MapWindows"),     QStringLiteral("DBWindows"),
    QStringLiteral("ColorTransfers"), QStringLiteral("SymbolLibraryes"), QStringLiteral("SymbolTransfers"),
    QStringLiteral("StyleLibraryes"), QStringLiteral("StyleTransfers"), QStringLiteral("Properties"),
    QStringLiteral("UserToolBar"),    QStringLiteral("ProjectDef"),
};
// Sections 1-5, whose own children beyond the "Standard" marker are written back after it.
const QStringList MarkerSections = {QStringLiteral("Images"), QStringLiteral("Actions"), QStringLiteral("Menu"),
                                    QStringLiteral("Commands"), QStringLiteral("ToolBars")};
// The sections that can be as large as the file: read from light trees, not from a DOM of the whole section.
const QStringList LightSectionNames = {QStringLiteral("DataTree"),     QStringLiteral("MapWindows"),
                                       QStringLiteral("Expressions1"), QStringLiteral("Expressions2"),
                                       QStringLiteral("Categories"),   QStringLiteral("ViewPorts"),
                                       QStringLiteral("LinkedFiles")};
const QStringList ReadSections = {QStringLiteral("DefaultColorSymbol"), QStringLiteral("Expressions1"),
                                  QStringLiteral("Expressions2"),       QStringLiteral("KDGList"),
                                  QStringLiteral("ViewPorts"),          QStringLiteral("LinkedFiles"),
                                  QStringLiteral("Categories"),         QStringLiteral("ColorLists")};

QList<QDomElement> ElementsByTag(const QDomDocument &Doc, const QString &Name)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = Doc.elementsByTagName(Name);
    for (int i = 0; i < nodes.count(); ++i)
        list << nodes.item(i).toElement();
    return list;
}

// True when one of the elements has a child named exactly "Standard".
bool HasStandardChild(const QList<QDomElement> &Elements)
{
    for (const QDomElement &e : Elements)
        if (!e.firstChildElement(QStringLiteral("Standard")).isNull())
            return true;
    return false;
}

// Without a language manager the message still names its arguments.
QString SubstituteFormat(QString Format, const QStringList &Args)
{
    if (Format.isEmpty())
        Format = QStringList(Args.size(), QStringLiteral("%s")).join(QStringLiteral(": "));
    return FormatMessage(Format, Args);
}

} // namespace

TMRProject_::TMRProject_()
    : FSettings(std::make_unique<TMRProjectSettings_>()), FCategories(std::make_unique<TCategories_>(nullptr)),
      FExpressions1(std::make_unique<TExpressionList_>()), FExpressions2(std::make_unique<TExpressionList_>()),
      FKDGList(std::make_unique<TKDGList_>()), FNamedViewPorts(std::make_unique<TNamedViewPorts_>()),
      FLinkedFiles(std::make_unique<TMRFileList_>(this)), FColorLists(std::make_unique<TColorLists_>()),
      FProjectDefHost(std::make_unique<TMRProjectDefHost_>(this))
{
    ProjectDef = std::make_shared<TProjectDef_>(true);
    // Programs and tests without the automation classes work without the twin.
    if (IsComClassRegistered(PROGID_MRPROJECT)) {
        try {
            const ComPtr<IUnknown> object = CreateComObject(PROGID_MRPROJECT);
            if (const ComPtr<IMRProjectTwin> twin = object.query<IMRProjectTwin>()) {
                twin->SetProject(this);
                Automation = object.query<IDispatch>();
            }
        } catch (const Exception &e) {
            PlatformLog(16, QStringLiteral("TMRProject_"), QStringLiteral("Create - error: ") + e.Message());
        }
    }
    // Clients' changes of the named view ports are changes of the project.
    FNamedViewPorts->OnChange = [this] { SetChanged(true); };
    FSettings->LoadFromRegistry(HKEY_CURRENT_USER, DefaultProjectRegistryKey);
    FSettings->OnChange = [this](TMRProjectSettings_ *) { SettingsChanged(); };
    FSettings->OnDefaultCSChange = [this](TMRProjectSettings_ *) { DefaultCSChanged(); };
    FSettings->OnDefaultCSForRastersChange = [this](TMRProjectSettings_ *) { DefaultCSForRastersChanged(); };
    FSettings->OnCodePageChange = [this](TMRProjectSettings_ *) { CodePageChanged(); };
}

TMRProject_::~TMRProject_()
{
    // Twins that clients keep answer E_UNEXPECTED from now on: the project's, and its definition's even when the
    // definition lives on in other hands.
    if (const ComPtr<IMRProjectTwin> twin = Automation.query<IMRProjectTwin>())
        twin->SetProject(nullptr);
    Automation = nullptr;
    if (ProjectDef) {
        if (const ComPtr<IProjectDefTwin> twin = ProjectDef->Automation.query<IProjectDefTwin>())
            twin->SetProjectDef(nullptr);
    }
    FNamedViewPorts->OnChange = nullptr;
    // The definition may outlive the project in other hands; it no longer reaches the application through it.
    if (ProjectDef && ProjectDef->Application() == FProjectDefHost.get())
        ProjectDef->SetApplication(nullptr);
    if (FApplication) {
        try {
            FApplication->ReleaseMemoryManagerState();
        } catch (...) {
            // The project is going away: a memory manager that cannot forget its state has nobody left to tell, and a
            // destructor must not throw.
        }
    }
    // The settings' events point back here.
    FSettings->OnChange = nullptr;
    FSettings->OnDefaultCSChange = nullptr;
    FSettings->OnDefaultCSForRastersChange = nullptr;
    FSettings->OnCodePageChange = nullptr;
    if (FApplication) {
        try {
            FApplication->ClearCategoriesTree();
        } catch (...) {
            // The project is going away: a categories tree that cannot be cleared has nobody left to tell, and a
            // destructor must not throw.
        }
        FApplication->ProjectFreed(this);
    }
}

void TMRProject_::CloseProject()
{
    if (FApplication)
        FApplication->SetProjectClosing(true);
    delete this;
}

void TMRProject_::ResetShortcuts()
{
    TActions_ *actions = FApplication ? FApplication->Actions() : nullptr;
    QDomDocument *std = FApplication ? FApplication->StandardDocument() : nullptr;
    if (!actions || !std)
        return;
    actions->LoadUserChangesFromXML(std->elementsByTagName(QStringLiteral("Action")));
}

QDomDocument &TMRProject_::Document()
{
    // After an open the file's text is kept, and the whole document made only when somebody asks for it.
    if (!FReadText.isEmpty()) {
        const QByteArray text = std::exchange(FReadText, QByteArray());
        QDomDocument doc;
        if (ReadXMLDocument(doc, text))
            FDocument = doc;
    }
    return FDocument;
}

void TMRProject_::AttachApplication(IProjectHost *Application)
{
    FApplication = Application;
    FCategories->Application = Application;
    FDocument = QDomDocument();
    FDocument.appendChild(FDocument.createElement(QStringLiteral("Project")));
    FDefaultArea = std::make_unique<TColorSymbolSett_>(3, this);
    FDefaultLine = std::make_unique<TColorSymbolSett_>(2, this);
    FDefaultPoint = std::make_unique<TColorSymbolSett_>(1, this);
    CreateDefaultColorLists();
    FSettings->SetOwner(this);
    if (ProjectDef)
        ProjectDef->SetApplication(FProjectDefHost.get());
}

void TMRProject_::ShowLinkedFiles()
{
    ShowLinkedFilesWindow(FApplication ? FApplication->GetMainForm() : nullptr, FApplication, this);
}

bool TMRProject_::SetPropertiesByDialog()
{
    const QFileInfo file(FileName);
    return FSettings->EditByDialog(file.exists() ? file.fileName() : FileName);
}

bool TMRProject_::EditProjectDef()
{
    IZnackyDBFApplication *editor = FApplication ? FApplication->ProjectDefEditorApplication() : nullptr;
    return editor && EditProjectDefByDialog(FApplication->GetMainForm(), editor);
}

void TMRProject_::RefreshCategoriesPanel()
{
    if (FApplication)
        FApplication->RefreshCategories();
}

// ---------------------------------------------------------------------------------------------------------------
// Identity

void TMRProject_::SetAuthor(const QString &Value)
{
    if (Value == FAuthor)
        return;
    FAuthor = Value;
    SetChanged(true);
}

void TMRProject_::SetDescription(const QString &Value)
{
    if (Value == FDescription)
        return;
    FDescription = Value;
    SetChanged(true);
}

qint32 TMRProject_::Today()
{
    return qint32(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

void TMRProject_::InitAuthorAndCreated()
{
    QString name;
    if (const passwd *pw = getpwuid(geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    SetAuthor(name.left(1023));
    Created = Today();
}

ComPtr<IMRLanguageManager> TMRProject_::GetLanguageManager() const
{
    return FApplication ? FApplication->LanguageManager() : ComPtr<IMRLanguageManager>();
}

QString TMRProject_::Text(const QString &Key) const
{
    const ComPtr<IMRLanguageManager> lm = GetLanguageManager();
    return lm ? lm->getText(Key) : QString();
}

void TMRProject_::Splash(const QString &Key)
{
    if (FApplication && GetLanguageManager())
        FApplication->SetSplashStatus(Text(Key));
}

QString TMRProject_::NewProjectName() const
{
    return GetLanguageManager() ? Text(QStringLiteral("txNewProject")) : QStringLiteral("<New Project>");
}

void TMRProject_::Log(qint32 Level, const QString &Text, const QString &Source, qint32 Category)
{
    if (FApplication)
        FApplication->WriteLog(Level, 0, Text, Source, Category, 0);
}

namespace {
// Where the current lap of the timing seam began (one save or open is timed at a time).
std::chrono::steady_clock::time_point ProjectLapStart;
double ProjectLapCpuStart = 0;
} // namespace

void TMRProject_::Lap(const QString &Part)
{
    if (!PartTimed)
        return;
    const auto now = std::chrono::steady_clock::now();
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    const double cpuNow = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
    if (!Part.isNull())
        PartTimed(Part, std::chrono::duration<double>(now - ProjectLapStart).count(), cpuNow - ProjectLapCpuStart);
    ProjectLapStart = now;
    ProjectLapCpuStart = cpuNow;
}

template <class F> void TMRProject_::Step(const QString &LogName, F &&Body, const QString &ErrorName)
{
    Log(64, LogName, LogSource, 3);
    try {
        Body();
    } catch (const std::exception &e) {
        Log(16, (ErrorName.isEmpty() ? LogName : ErrorName) + QStringLiteral(" - error: ") + ExceptionMessage(e),
            LogSource, 3);
        throw;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Hexadecimal text

QString TMRProject_::EncodeHexText(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    QByteArray bytes = ToCodePage(Text);
    if (FromCodePage(bytes) != Text)
        bytes = QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString TMRProject_::DecodeHexText(const QString &Hex)
{
    QByteArray bytes;
    auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9' ? int(u - '0')
               : u >= 'a' && u <= 'f' ? int(u - 'a' + 10)
               : u >= 'A' && u <= 'F' ? int(u - 'A' + 10)
                                      : -1;
    };
    for (int i = 0; i + 1 < Hex.size(); i += 2) {
        const int high = digit(Hex.at(i)), low = digit(Hex.at(i + 1));
        if (high < 0 || low < 0)
            break;
        bytes.append(char(high * 16 + low));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return FromCodePage(bytes);
}

// ---------------------------------------------------------------------------------------------------------------
// Open

bool TMRProject_::Open(const QString &AFileName)
{
    FLoading = true;
    FSettings->SetUpdating(true);
    try {
        if (!AFileName.isEmpty() && LoadFromFile(AFileName)) {
            FileName = AFileName;
        } else {
            LoadStandardEnvironment(FApplication ? FApplication->StandardDocument() : nullptr);
            FileName = NewProjectName();
            InitAuthorAndCreated();
        }
        // The user's own changes of the actions (shortcuts, visibility) and the visibility of their items.
        if (TActions_ *actions = FApplication ? FApplication->Actions() : nullptr) {
            actions->LoadUserChangesFromRegistry();
            for (int i = 0; i < actions->GetCount(); ++i)
                actions->GetAction(i)->RefreshVisible();
        }
        if (FApplication)
            FApplication->HideEmptySubmenus();
    } catch (...) {
        FSettings->SetUpdating(false);
        throw;
    }
    FSettings->SetUpdating(false);
    return true;
}

bool TMRProject_::NewFromTemplate(const QString &TemplateFileName)
{
    QString previous;
    if (FApplication)
        FApplication->PointProjectFolder(TemplateFileName, previous);
    const bool result = Open(TemplateFileName);
    FileName = NewProjectName();
    Template = TemplateFileName;
    InitAuthorAndCreated();
    if (FApplication) {
        QString dummy;
        FApplication->PointProjectFolder(previous, dummy);
    }
    FLoading = false;
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Load stage 1

void TMRProject_::KeepSections(const QDomDocument &Doc)
{
    FKept.clear();
    FKeptChildren.clear();
    FKeptUnknown.clear();
    FKeptReadFolder = SubstFolderOf(FApplication ? FApplication->SubstPathManager().get() : nullptr,
                                    SUBSTPATH_PROJECTFOLDER);
    const QDomElement root = Doc.documentElement();
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (KeptSections.contains(name)) {
            FKept[name] << child;
        } else if (MarkerSections.contains(name)) {
            // Own children beyond the marker; for menus those of "MainMenu" and "PopupMenus" by their parent's
            // name, for actions those of "UserChanged" likewise.
            for (QDomElement c = child.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("Standard"))
                    continue;
                if ((name == QLatin1String("Menu") &&
                     (c.tagName() == QLatin1String("MainMenu") || c.tagName() == QLatin1String("PopupMenus"))) ||
                    (name == QLatin1String("Actions") && c.tagName() == QLatin1String("UserChanged"))) {
                    for (QDomElement g = c.firstChildElement(); !g.isNull(); g = g.nextSiblingElement())
                        if (g.tagName() != QLatin1String("Standard"))
                            FKeptChildren[name + QLatin1Char('/') + c.tagName()] << g;
                    continue;
                }
                FKeptChildren[name] << c;
            }
        } else if (!ReadSections.contains(name)) {
            FKeptUnknown << child;
        }
    }
}

QList<TXmlNode> TMRProject_::LightSections(const QString &Name) const
{
    QList<TXmlNode> list;
    for (const auto &section : FLight)
        if (section && section->DocumentElement().nodeName() == Name)
            list << section->DocumentElement();
    return list;
}

void TMRProject_::DropLightSections(const QString &Name)
{
    for (auto &section : FLight)
        if (section && section->DocumentElement().nodeName() == Name)
            section.reset();
}

QList<TXmlNode> TMRProject_::ElementsInFile(const QString &Name) const
{
    const QList<TXmlNode> light = LightSections(Name);
    const QDomElement root = FSections.documentElement();
    QList<TXmlNode> list;
    qsizetype next = 0;
    for (const QDomElement &e : ElementsByTag(FSections, Name)) {
        // The sections of the root's children that were read into light trees stand in the DOM in their order.
        if (e.parentNode() == root && next < light.size())
            list << light.at(next++);
        else
            list << TXmlNode(e);
    }
    return list;
}

void TMRProject_::KeepLightSections(bool Drop)
{
    QHash<QString, QList<QDomElement>> copies;
    for (auto &section : FLight) {
        if (!section)
            continue;
        const TXmlNode element = section->DocumentElement();
        // A section its owner reads and writes itself (the expression lists) is not written as read.
        if (!KeptSections.contains(element.nodeName()))
            continue;
        copies[element.nodeName()] << element.toDom(FSections);
    }
    if (Drop)
        FLight.clear();
    for (auto it = copies.cbegin(); it != copies.cend(); ++it)
        FKept[it.key()] = it.value();
}

// What it finds only starts scans: the data tree itself is read from the whole text's parse, and a scan no entry of
// it takes is let go.
bool TMRProject_::ReadDataTreeAhead(const QByteArray &Data, TXmlDocument &Out)
{
    if (Data.startsWith("<?xml")) {
        const qsizetype end = Data.indexOf("?>");
        const QByteArray declaration = Data.left(end < 0 ? 0 : end).toLower();
        const qsizetype encoding = declaration.indexOf("encoding");
        if (end < 0 || (encoding >= 0 && !declaration.mid(encoding).contains("utf-8")))
            return false;
    }
    const QByteArray start = "<DataTree";
    qsizetype at = Data.indexOf(start);
    while (at >= 0) {
        const char next = Data.size() > at + start.size() ? Data.at(at + start.size()) : '\0';
        if (next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n')
            break;
        at = Data.indexOf(start, at + 1);
    }
    if (at < 0)
        return false;
    const QByteArray finish = "</DataTree>";
    const qsizetype end = Data.indexOf(finish, at);
    if (end < 0)
        return false;
    return Out.Parse(QByteArray::fromRawData(Data.constData() + at, end + finish.size() - at));
}

TProjectFileAhead TMRProject_::ReadFileAhead(const QString &AFileName)
{
    TProjectFileAhead ahead;
    QFile file(AFileName);
    if (!QFileInfo(AFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return ahead;
    ahead.Text = file.readAll();
    ahead.FileName = AFileName;
    return ahead;
}

bool TMRProject_::LoadFromFile(const QString &AFileName)
{
    Lap();
    TProjectFileAhead ahead = std::exchange(FFileAhead, TProjectFileAhead());
    const bool readAhead = !ahead.FileName.isEmpty() && ahead.FileName == AFileName;
    if (!readAhead)
        ahead = ReadFileAhead(AFileName);
    if (ahead.FileName.isEmpty())
        return false;
    NoteDiskState(AFileName);
    const QByteArray data = std::move(ahead.Text);
    Lap(QStringLiteral("read"));
    // The data sources are scanned on other threads from here on (or since the file was read ahead, which read its
    // data tree already), while the text is parsed; those under the working directory, which the file's settings
    // may move, once the settings are read.
    bool scanning = FApplication && readAhead && ahead.Scanning;
    if (FApplication && !readAhead) {
        TXmlDocument dataTree;
        scanning = ReadDataTreeAhead(data, dataTree);
        if (scanning)
            FApplication->ScanDataAhead(dataTree.DocumentElement(), false);
        Lap(QStringLiteral("DataTree"));
    }
    // An open refused lets go of those scans.
    const auto refused = [&] {
        if (scanning)
            FApplication->ScanDataAhead(TXmlNode(), true);
        return false;
    };
    // One pass over the text: the large sections into light trees, the rest into a DOM.
    TXmlSplitDocument split;
    QString error;
    int line = 0, column = 0;
    const bool parsed = ReadXmlSplit(data, LightSectionNames, split, &error, &line, &column);
    const QDomDocument &doc = split.Dom;
    Lap(QStringLiteral("parse"));
    if (!parsed) {
        MessageBox(FApplication ? FApplication->GetMainForm() : nullptr,
                   XMLParseErrorText(data, error, line, column), QString(), MB_ICONERROR);
        return refused();
    }
    // Refused before anything is read, so nothing of this file stays in the project; the message pane says
    // what the file lacks.
    QDomDocument *std = FApplication ? FApplication->StandardDocument() : nullptr;
    QString lack;
    if (doc.documentElement().tagName() != QLatin1String("Project"))
        lack = SubstituteFormat(Text(QStringLiteral("msProjectRootMissing")),
                                {doc.documentElement().tagName(), QStringLiteral("Project")});
    else if (doc.elementsByTagName(QStringLiteral("Commands")).isEmpty())
        lack = SubstituteFormat(Text(QStringLiteral("msProjectSectionMissing")), {QStringLiteral("Commands")});
    if (!lack.isEmpty() && FApplication)
        FApplication->ShowErrorMsg(Text(QStringLiteral("txError")),
                                   SubstituteFormat(Text(QStringLiteral("msNotAProject")), {AFileName, lack}));
    if (!lack.isEmpty() || !std)
        return refused();

    FDocument = QDomDocument();
    FReadText = data;
    FSections = doc;
    FLight = std::move(split.Light);
    KeepSections(FSections);
    ComPtr<ISubstPathManager> paths = FApplication->SubstPathManager();
    const QDomElement root = FSections.documentElement();
    Lap(QStringLiteral("parse"));

    // a. Settings through the property container; the working directory they name is in effect for every path
    // read after them.
    const QString previousWorkingDirectory = CurrentWorkingDirectory();
    Step(QStringLiteral("loadProjectProperties"), [&] {
        const QList<QDomElement> props = ElementsByTag(FSections, QStringLiteral("Properties"));
        if (props.isEmpty())
            return;
        if (FApplication->ReadProperties(props))
            FKept.remove(QStringLiteral("Properties"));
        if (IMirelKernel *kernel = FApplication->Kernel())
            if (ComPtr<IPropCon> propcon = kernel->propertyContainer())
                FSettings->LoadFromPropCon(propcon.get());
    });
    ApplyWorkingDirectory(AFileName, previousWorkingDirectory);
    Lap(QStringLiteral("Properties"));
    // The rest of the data sources are scanned from here on (those begun before go on): the rest of this part, and
    // what the program does until the second part reads the data tree, does not wait for them.
    if (const QList<TXmlNode> dataTree = LightSections(QStringLiteral("DataTree")); !dataTree.isEmpty() || scanning) {
        FApplication->ScanDataAhead(dataTree.isEmpty() ? TXmlNode() : dataTree.first(), true);
        scanning = !dataTree.isEmpty();
    }
    Lap(QStringLiteral("DataTree"));
    // b. Root attributes.
    {
        const QString templ = root.attribute(QStringLiteral("Template"));
        Template = (paths && !templ.isEmpty()) ? paths->expandPath(templ) : templ;
        FDescription = DecodeHexText(root.attribute(QStringLiteral("Description")));
        FAuthor = root.attribute(QStringLiteral("Author"));
        bool ok = false;
        Created = root.attribute(QStringLiteral("Created")).toInt(&ok);
        if (!ok)
            Created = 0;
        Updated = root.attribute(QStringLiteral("Updated")).toInt(&ok);
        if (!ok)
            Updated = 0;
    }
    // c. Images: the catalogue comes with the command registry; the file's own images are kept.
    Splash(QStringLiteral("msReadingIcons"));
    Step(QStringLiteral("loadImages"), [] {});
    // d. Linked files.
    Step(QStringLiteral("loadAppendFiles"), [&] {
        const QList<TXmlNode> files = ElementsInFile(QStringLiteral("LinkedFiles"));
        if (!files.isEmpty())
            FLinkedFiles->LoadFromXML(files);
        DropLightSections(QStringLiteral("LinkedFiles"));
    });
    Lap(QStringLiteral("LinkedFiles"));
    // e. Actions: the standard ones are the application's; the project's own join them.
    Splash(QStringLiteral("msReadingEnvironmentParams"));
    Step(QStringLiteral("loadActions"),
         [&] { FApplication->BeginEnvironment(ElementsByTag(FSections, QStringLiteral("Actions"))); });
    // f, g. Menus and toolbars.
    Splash(QStringLiteral("msCreatingMenus"));
    Step(QStringLiteral("loadMenus"), [&] { LoadMenus(&FSections, std); });
    Splash(QStringLiteral("msCreatingToolBars"));
    Step(QStringLiteral("loadToolBars"), [&] { LoadToolBars(&FSections, std); }, QStringLiteral("loadToolbars"));
    // h. Commands.
    Splash(QStringLiteral("msReadingCommands"));
    bool result = false;
    Step(QStringLiteral("loadCommands"), [&] { result = LoadCommands(&FSections, std); });
    Lap(QStringLiteral("Images+Actions+Menu+Commands+ToolBars"));
    FStage1Complete = false;
    FStage2Pending = false;
    if (!result)
        return refused();
    // i-n. Libraries and transfers (read by the application; kept as read without one); colour lists.
    auto section = [&](const QString &Name) {
        if (FApplication)
            FApplication->ReadLibrarySection(Name, FSections);
    };
    Splash(QStringLiteral("msReadingSymLibs"));
    Step(QStringLiteral("loadSymbolLibraryes"), [&] { section(QStringLiteral("SymbolLibraryes")); });
    Splash(QStringLiteral("msReadingStyleLibs"));
    Step(QStringLiteral("loadStyleLibraryes"), [&] { section(QStringLiteral("StyleLibraryes")); });
    Splash(QStringLiteral("msReadingTransfers"));
    Step(QStringLiteral("loadColorTransfers"), [&] { section(QStringLiteral("ColorTransfers")); });
    Lap(QStringLiteral("ColorTransfers+SymbolLibraryes+SymbolTransfers+StyleLibraryes+StyleTransfers"));
    Step(QStringLiteral("loadColorList"),
         [&] { FColorLists->LoadFromNodeList(ElementsByTag(FSections, QStringLiteral("ColorLists"))); });
    Lap(QStringLiteral("UserToolBar+ColorLists"));
    Step(QStringLiteral("loadSymbolTransfers"), [&] { section(QStringLiteral("SymbolTransfers")); });
    Step(QStringLiteral("loadStyleTransfers"), [&] { section(QStringLiteral("StyleTransfers")); });
    Lap(QStringLiteral("ColorTransfers+SymbolLibraryes+SymbolTransfers+StyleLibraryes+StyleTransfers"));
    // o. Default colours and symbols.
    Step(QStringLiteral("loadDefaultColorSymbols"), [&] {
        const QDomElement e = FSections.elementsByTagName(QStringLiteral("DefaultColorSymbol")).item(0).toElement();
        if (e.isNull()) {
            // The settings made before the libraries were read name the default library by the id it had then.
            for (TColorSymbolSett_ *setting : {FDefaultArea.get(), FDefaultLine.get(), FDefaultPoint.get()})
                setting->FollowDefaultLibrary();
            return;
        }
        FDefaultArea->LoadFromXML(e);
        FDefaultLine->LoadFromXML(e);
        FDefaultPoint->LoadFromXML(e);
    });
    Lap(QStringLiteral("DefaultColorSymbol"));
    // p. The user toolbar (kept as read).
    Step(QStringLiteral("LoadUserToolBar"), [] {});
    FStage1Complete = true;
    FStage2Pending = true;
    return true;
}

bool TMRProject_::LoadCommands(QDomDocument *ProjectDocument, QDomDocument *StdDocument)
{
    if (!ProjectDocument || !StdDocument)
        return false;
    const QList<QDomElement> commands = ElementsByTag(*ProjectDocument, QStringLiteral("Commands"));
    if (commands.isEmpty())
        return false;
    IMirelKernel *kernel = FApplication ? FApplication->Kernel() : nullptr;
    ComPtr<IMRCommandManager> manager = kernel ? kernel->commandManager() : ComPtr<IMRCommandManager>();
    if (HasStandardChild(commands)) {
        const QList<QDomElement> std = ElementsByTag(*StdDocument, QStringLiteral("Commands"));
        if (!std.isEmpty() && manager)
            manager->loadCommands(std);
    }
    if (manager)
        manager->loadCommands(commands);
    return true;
}

// The standard environment's items come first where the project's section holds "Standard"; the project's own
// follow. A project without the section at all shows the standard environment's.
void TMRProject_::LoadMenus(QDomDocument *ProjectDocument, QDomDocument *StdDocument)
{
    if (!ProjectDocument || !StdDocument || !FApplication)
        return;
    const QList<QDomElement> main = ElementsByTag(*ProjectDocument, QStringLiteral("MainMenu"));
    if (main.isEmpty() || HasStandardChild(main))
        for (const QDomElement &e : ElementsByTag(*StdDocument, QStringLiteral("MainMenu")))
            FApplication->ReadMainMenu(e);
    for (const QDomElement &e : main)
        FApplication->ReadMainMenu(e);
    const QList<QDomElement> popups = ElementsByTag(*ProjectDocument, QStringLiteral("PopupMenus"));
    if (popups.isEmpty() || HasStandardChild(popups))
        for (const QDomElement &e : ElementsByTag(*StdDocument, QStringLiteral("PopupMenu")))
            FApplication->ReadPopupMenu(e);
    for (const QDomElement &e : ElementsByTag(*ProjectDocument, QStringLiteral("PopupMenu")))
        FApplication->ReadPopupMenu(e);
}

void TMRProject_::LoadToolBars(QDomDocument *ProjectDocument, QDomDocument *StdDocument)
{
    if (!ProjectDocument || !StdDocument || !FApplication)
        return;
    const QList<QDomElement> bars = ElementsByTag(*ProjectDocument, QStringLiteral("ToolBars"));
    if (bars.isEmpty() || HasStandardChild(bars))
        for (const QDomElement &e : ElementsByTag(*StdDocument, QStringLiteral("ToolBars")))
            FApplication->ReadToolBars(e);
    for (const QDomElement &e : bars)
        FApplication->ReadToolBars(e);
}

void TMRProject_::LoadStandardEnvironment(QDomDocument *StdDocument)
{
    if (!StdDocument || !FApplication)
        return;
    Splash(QStringLiteral("msReadingIcons"));
    Step(QStringLiteral("loadImages"), [] {});
    Splash(QStringLiteral("msReadingEnvironmentParams"));
    Step(QStringLiteral("loadActions"), [&] { FApplication->BeginEnvironment({}); });
    Splash(QStringLiteral("msCreatingMenus"));
    Step(QStringLiteral("loadMainMenu"), [&] {
        const QList<QDomElement> main = ElementsByTag(*StdDocument, QStringLiteral("MainMenu"));
        if (main.isEmpty()) {
            Log(48, QStringLiteral("loadMainMenu count = 0"), LogSource, 3);
            return;
        }
        Log(64, QStringLiteral("loadMainMenu count = ") + QString::number(main.size()), LogSource, 3);
        for (const QDomElement &e : main)
            FApplication->ReadMainMenu(e);
    });
    Step(QStringLiteral("loadPopupMenus"), [&] {
        for (const QDomElement &e : ElementsByTag(*StdDocument, QStringLiteral("PopupMenu")))
            FApplication->ReadPopupMenu(e);
    });
    Splash(QStringLiteral("msCreatingToolBars"));
    Step(QStringLiteral("loadToolbars"), [&] {
        for (const QDomElement &e : ElementsByTag(*StdDocument, QStringLiteral("ToolBars")))
            FApplication->ReadToolBars(e);
    });
    Splash(QStringLiteral("msReadingCommands"));
    Log(64, QStringLiteral("loadCommands"), LogSource, 3);
    try {
        const QList<QDomElement> commands = ElementsByTag(*StdDocument, QStringLiteral("Commands"));
        IMirelKernel *kernel = FApplication->Kernel();
        if (!commands.isEmpty() && kernel && kernel->commandManager())
            kernel->commandManager()->loadCommands(commands);
    } catch (const std::exception &e) {
        Log(16, QStringLiteral("loadCommand - error: ") + ExceptionMessage(e), LogSource, 3);
    }
    auto section = [&](const QString &Name) { FApplication->ReadLibrarySection(Name, *StdDocument); };
    Splash(QStringLiteral("msReadingSymLibs"));
    Step(QStringLiteral("loadSymbolLibraryes"), [&] { section(QStringLiteral("SymbolLibraryes")); });
    Splash(QStringLiteral("msReadingStyleLibs"));
    Step(QStringLiteral("loadStyleLibraryes"), [&] { section(QStringLiteral("StyleLibraryes")); });
    Splash(QStringLiteral("msReadingTransfers"));
    Step(QStringLiteral("loadColorTransfers"), [&] { section(QStringLiteral("ColorTransfers")); });
    Step(QStringLiteral("loadSymbolTransfers"), [&] { section(QStringLiteral("SymbolTransfers")); });
    Step(QStringLiteral("loadStyleTransfers"), [&] { section(QStringLiteral("StyleTransfers")); });
}

// ---------------------------------------------------------------------------------------------------------------
// Load stage 2

bool TMRProject_::LoadDataAndWindows()
{
    FLoading = true;
    if (!FStage1Complete)
        return false;
    FStage2Pending = false;
    FStage2Failed = true;
    Lap();
    Splash(QStringLiteral("msReadingProjectDef"));
    const QList<QDomElement> projectDef = ElementsByTag(FSections, QStringLiteral("ProjectDef"));
    if (!projectDef.isEmpty() && ReadProjectDef(projectDef.first()))
        FKept.remove(QStringLiteral("ProjectDef"));
    Lap(QStringLiteral("ProjectDef"));
    const QList<TXmlNode> categories = ElementsInFile(QStringLiteral("Categories"));
    if (!categories.isEmpty())
        FCategories->LoadFromXML(categories.first());
    DropLightSections(QStringLiteral("Categories"));
    Lap(QStringLiteral("Categories"));
    const QList<TXmlNode> ports = ElementsInFile(QStringLiteral("ViewPorts"));
    if (!ports.isEmpty()) {
        FNamedViewPorts->LoadKeepingFromXML(ports);
        // What could not be read stays in the file as stored; the message pane names it once.
        if (FApplication)
            for (const TNamedViewPorts_::TKeptViewPort &kept : FNamedViewPorts->KeptUnread()) {
                QString description;
                for (const auto &[name, value] : kept.Attributes)
                    if (name == QLatin1String("Description"))
                        description = value;
                const QString own = Text(QStringLiteral("msViewPortKept"));
                FApplication->ShowWarningMsg(
                    Text(QStringLiteral("txWarning")),
                    SubstituteFormat(own.isEmpty() ? QStringLiteral("The view %s cannot be read. It stays in the "
                                                                    "project as stored.")
                                                   : own,
                                     {description}));
            }
    }
    DropLightSections(QStringLiteral("ViewPorts"));
    Lap(QStringLiteral("ViewPorts"));
    const QList<TXmlNode> dataTree = LightSections(QStringLiteral("DataTree"));
    if (!dataTree.isEmpty()) {
        Splash(QStringLiteral("msOpeningDataInProject"));
        // The data tree comes before the map windows: their legends find its items by name.
        if (FApplication && FApplication->ReadDataTree(dataTree.first())) {
            FKept.remove(QStringLiteral("DataTree"));
            DropLightSections(QStringLiteral("DataTree"));
        }
    }
    Lap(QStringLiteral("DataTree"));
    // The expression lists: the first of each in the file, from its light tree (a list met deeper in the file than
    // the sections is in the DOM).
    const auto readExpressions = [this](const QString &Name, TExpressionList_ &List) {
        const QList<TXmlNode> light = LightSections(Name);
        const QList<QDomElement> dom = ElementsByTag(FSections, Name);
        if (!light.isEmpty() && (dom.isEmpty() || dom.first().parentNode() == FSections.documentElement()))
            List.LoadFromXML(light.first());
        else if (!dom.isEmpty())
            List.LoadFromXML(dom.first());
        DropLightSections(Name);
    };
    readExpressions(QStringLiteral("Expressions1"), *FExpressions1);
    readExpressions(QStringLiteral("Expressions2"), *FExpressions2);
    Lap(QStringLiteral("Expressions1+Expressions2"));
    const QList<QDomElement> kdg = ElementsByTag(FSections, QStringLiteral("KDGList"));
    if (!kdg.isEmpty())
        FKDGList->LoadFromXML(kdg.first());
    Lap(QStringLiteral("KDGList"));
    const QList<TXmlNode> mapWindows = LightSections(QStringLiteral("MapWindows"));
    if (!mapWindows.isEmpty()) {
        Splash(QStringLiteral("msReadingsMapWindows"));
        // The application's map windows take the section; it is written from them again.
        if (FApplication && FApplication->ReadMapWindows(mapWindows)) {
            FKept.remove(QStringLiteral("MapWindows"));
            DropLightSections(QStringLiteral("MapWindows"));
        }
    }
    // What no reader took is kept as read; the light trees go.
    KeepLightSections(true);
    Lap(QStringLiteral("MapWindows"));
    if (!ElementsByTag(FSections, QStringLiteral("DBWindows")).isEmpty())
        Splash(QStringLiteral("msReadingsDBWindows"));
    if (FApplication)
        FApplication->ReadDBWindows(ElementsByTag(FSections, QStringLiteral("DBWindows")));
    Lap(QStringLiteral("DBWindows"));
    if (FApplication) {
        FApplication->SetSplashStatus(Text(QString()));
        FApplication->ActivateMarkedWindows();
        FApplication->ActivateMarkedDBWindows();
    }
    RefreshCategoriesPanel();
    FStage2Failed = false;
    FLoading = false;
    return true;
}

// The definition reads the element; one it cannot read leaves the definition empty and is kept as read.
bool TMRProject_::ReadProjectDef(const QDomElement &Element)
{
    if (!ProjectDef)
        return false;
    ComPtr<ISubstPathManager> paths = FApplication ? FApplication->SubstPathManager() : ComPtr<ISubstPathManager>();
    bool read = false;
    try {
        read = ProjectDef->LoadFromXML(Element, paths.get());
    } catch (const std::exception &e) {
        Log(16, QStringLiteral("loadProjectDef - error: ") + ExceptionMessage(e), LogSource, 3);
    }
    if (!read)
        ProjectDef->Clear();
    // What the definition kept without reading it is named once; it is written back at the next save.
    if (read && !ProjectDef->UnreadNotes.isEmpty() && FApplication) {
        QString format = Text(QStringLiteral("msProjectDefKeptUnread"));
        if (format.isEmpty() || format == QLatin1String("msProjectDefKeptUnread"))
            format = QStringLiteral("The project definition holds what this version cannot read; it is kept and "
                                    "written back unchanged: %s.");
        FApplication->ShowWarningMsg(Text(QStringLiteral("txWarning")),
                                     FormatMessage(format, {ProjectDef->UnreadNotes.join(QStringLiteral("; "))}));
    }
    return read;
}

// ---------------------------------------------------------------------------------------------------------------
// Save

bool TMRProject_::Save()
{
    if (!QFileInfo(FileName).isFile())
        return false;
    if (FStage2Failed) {
        MessageBox(FApplication ? FApplication->GetMainForm() : nullptr,
                   SubstituteFormat(Text(QStringLiteral("msProjectSaveRefusedAfterLoadError")), {FileName}),
                   Text(QStringLiteral("txError")), MB_ICONERROR);
        return false;
    }
    return SaveToFile(FileName);
}

bool TMRProject_::SaveAs(const QString &NewFileName)
{
    // The folder names pointed at the new file's folder (and back, when the save fails) reach the registry's file
    // once, when the save is over, instead of at every key closed.
    const TRegistryWriteBatch registryBatch;
    if (FApplication) {
        if (QFileInfo(FileName).isFile())
            FApplication->AddRecentProject(FileName);
        QString previous;
        FApplication->PointProjectFolder(NewFileName, previous);
    }
    const bool ok = SaveToFile(NewFileName);
    if (ok)
        FStage2Failed = false;
    return ok;
}

// A section of the standard environment: its "Standard" marker, then its elements kept as read.
bool TMRProject_::SaveStandardSection(QDomDocument &Doc, QDomElement Parent, const QString &Name)
{
    try {
        QDomElement e = Parent.appendChild(Doc.createElement(Name)).toElement();
        e.appendChild(Doc.createElement(QStringLiteral("Standard")));
        AppendKept(e, Name);
        return true;
    } catch (...) {
        return false;
    }
}

bool TMRProject_::SaveImages(QDomDocument &Doc, QDomElement Parent)
{
    return SaveStandardSection(Doc, Parent, QStringLiteral("Images"));
}

bool TMRProject_::SaveActions(QDomDocument &Doc, QDomElement Parent)
{
    try {
        QDomElement e = Parent.appendChild(Doc.createElement(QStringLiteral("Actions"))).toElement();
        e.appendChild(Doc.createElement(QStringLiteral("Standard")));
        QDomElement changed = e.appendChild(Doc.createElement(QStringLiteral("UserChanged"))).toElement();
        AppendKept(changed, QStringLiteral("Actions/UserChanged"));
        AppendKept(e, QStringLiteral("Actions"));
        return true;
    } catch (...) {
        return false;
    }
}

bool TMRProject_::SaveMenus(QDomDocument &Doc, QDomElement Parent)
{
    try {
        QDomElement e = Parent.appendChild(Doc.createElement(QStringLiteral("Menu"))).toElement();
        for (const QString &name : {QStringLiteral("MainMenu"), QStringLiteral("PopupMenus")}) {
            QDomElement m = e.appendChild(Doc.createElement(name)).toElement();
            m.appendChild(Doc.createElement(QStringLiteral("Standard")));
            AppendKept(m, QStringLiteral("Menu/") + name);
        }
        AppendKept(e, QStringLiteral("Menu"));
        return true;
    } catch (...) {
        return false;
    }
}

bool TMRProject_::SaveCommands(QDomDocument &Doc, QDomElement Parent)
{
    return SaveStandardSection(Doc, Parent, QStringLiteral("Commands"));
}

bool TMRProject_::SaveToolBars(QDomDocument &Doc, QDomElement Parent)
{
    return SaveStandardSection(Doc, Parent, QStringLiteral("ToolBars"));
}

void TMRProject_::SaveDefaultColorSymbols(QDomDocument &Doc, QDomElement Parent)
{
    QDomElement e = Parent.appendChild(Doc.createElement(QStringLiteral("DefaultColorSymbol"))).toElement();
    FDefaultArea->SaveToXML(e);
    FDefaultLine->SaveToXML(e);
    FDefaultPoint->SaveToXML(e);
}

bool TMRProject_::SaveExpressions(QDomDocument &Doc, QDomElement Parent)
{
    try {
        // While a project file is written the lists go through the light writer: they can hold tens of thousands of
        // elements.
        TXmlSplices *splices = TXmlSplices::Active();
        const auto list = [&](const QString &Name) -> TXmlOut {
            if (splices)
                return splices->Add(Parent, Name);
            return TXmlOut(Parent.appendChild(Doc.createElement(Name)));
        };
        const TXmlOut e1 = list(QStringLiteral("Expressions1"));
        const TXmlOut e2 = list(QStringLiteral("Expressions2"));
        FExpressions1->Pack();
        const bool ok1 = FExpressions1->SaveToXML(e1) != 0;
        FExpressions2->Pack();
        const bool ok2 = FExpressions2->SaveToXML(e2) != 0;
        return ok1 && ok2;
    } catch (...) {
        return false;
    }
}

bool TMRProject_::SaveKDGList(QDomElement Parent)
{
    try {
        return FKDGList->SaveToXML(Parent);
    } catch (...) {
        return false;
    }
}

// Appends copies of the kept elements of the key (section name, or "section/child") to the element.
void TMRProject_::AppendKept(QDomElement Parent, const QString &Name)
{
    QDomDocument doc = Parent.ownerDocument();
    const auto &source = Name.contains(QLatin1Char('/')) || MarkerSections.contains(Name) ? FKeptChildren : FKept;
    const ComPtr<ISubstPathManager> paths = FApplication ? FApplication->SubstPathManager() : ComPtr<ISubstPathManager>();
    for (const QDomElement &e : source.value(Name)) {
        const QDomNode copy = doc.importNode(e, true);
        RebaseKeptPaths(copy, FKeptReadFolder, paths.get());
        Parent.appendChild(copy);
    }
}

void TMRProject_::BuildDocument(QDomDocument &Doc)
{
    Lap();
    // Sections not read yet (the data and windows are read after the first stage of an open) are written as read.
    KeepLightSections(false);
    QDomElement root = Doc.createElement(QStringLiteral("Project"));
    ComPtr<ISubstPathManager> paths = FApplication ? FApplication->SubstPathManager() : ComPtr<ISubstPathManager>();
    if (!Template.isEmpty())
        root.setAttribute(QStringLiteral("Template"), paths ? paths->substitutePath(Template) : Template);
    if (!FDescription.isEmpty())
        root.setAttribute(QStringLiteral("Description"), EncodeHexText(FDescription));
    if (!FAuthor.isEmpty())
        root.setAttribute(QStringLiteral("Author"), FAuthor);
    root.setAttribute(QStringLiteral("Created"), QString::number(Created));
    root.setAttribute(QStringLiteral("Updated"), QString::number(Updated));
    Doc.appendChild(root);
    if (FApplication)
        FApplication->FlushDBGrids();

    // A stand-in section writes its element as read, or an empty one.
    auto kept = [&](const QString &Name) {
        if (FKept.value(Name).isEmpty())
            root.appendChild(Doc.createElement(Name));
        else
            AppendKept(root, Name);
    };
    // Between the load stages (a save before the idle pass that completes an opening) the sections the second
    // stage reads are in neither the application nor the model yet: they are written as the file holds them, not
    // as the application's windows and tree of no project and the model's empty lists.
    const bool asRead = FStage2Pending;
    auto sectionAsRead = [&](const QString &Name) {
        if (!asRead)
            return QDomElement();
        if (const QList<TXmlNode> light = LightSections(Name); !light.isEmpty())
            return light.first().toDom(FSections);
        return FSections.documentElement().firstChildElement(Name);
    };
    auto writtenAsRead = [&](const QString &Name) {
        const QDomElement e = sectionAsRead(Name);
        if (e.isNull())
            return false;
        root.appendChild(Doc.importNode(e, true));
        return true;
    };
    SaveImages(Doc, root);        // 1
    SaveActions(Doc, root);       // 2
    SaveMenus(Doc, root);         // 3
    SaveCommands(Doc, root);      // 4
    SaveToolBars(Doc, root);      // 5
    Lap(QStringLiteral("Images+Actions+Menu+Commands+ToolBars"));
    bool dataTreeFailed = false;  // 6
    if (asRead || !FApplication || !FApplication->WriteDataTree(Doc, root, dataTreeFailed))
        kept(QStringLiteral("DataTree"));
    if (dataTreeFailed)
        throw Exception(QStringLiteral("the data tree could not be written"));
    Lap(QStringLiteral("DataTree"));
    if (asRead || !FApplication || !FApplication->WriteMapWindows(Doc, root)) // 7
        kept(QStringLiteral("MapWindows"));
    Lap(QStringLiteral("MapWindows"));
    if (asRead || !FApplication || !FApplication->WriteDBWindows(Doc, root)) // 8
        kept(QStringLiteral("DBWindows"));
    Lap(QStringLiteral("DBWindows"));
    SaveDefaultColorSymbols(Doc, root); // 9
    Lap(QStringLiteral("DefaultColorSymbol"));
    const QDomElement expressions[] = {sectionAsRead(QStringLiteral("Expressions1")),
                                       sectionAsRead(QStringLiteral("Expressions2"))};
    if (!expressions[0].isNull() || !expressions[1].isNull()) {
        // Each list as read; one the file did not hold is written empty, in its place.
        root.appendChild(expressions[0].isNull() ? Doc.createElement(QStringLiteral("Expressions1"))
                                                 : Doc.importNode(expressions[0], true));
        root.appendChild(expressions[1].isNull() ? Doc.createElement(QStringLiteral("Expressions2"))
                                                 : Doc.importNode(expressions[1], true));
    } else {
        SaveExpressions(Doc, root);     // 10
    }
    Lap(QStringLiteral("Expressions1+Expressions2"));
    if (!writtenAsRead(QStringLiteral("KDGList")))
        SaveKDGList(root);              // 11
    Lap(QStringLiteral("KDGList"));
    if (IMirelKernel *kernel = FApplication ? FApplication->Kernel() : nullptr)
        if (ComPtr<IPropCon> propcon = kernel->propertyContainer())
            FSettings->SaveToPropCon(propcon.get());
    Lap(QStringLiteral("Properties"));
    // The library and transfer sections: written by the application, else as read.
    auto section = [&](const QString &Name) {
        if (!FApplication || !FApplication->WriteLibrarySection(Name, Doc, root))
            kept(Name);
    };
    section(QStringLiteral("ColorTransfers"));  // 12
    section(QStringLiteral("SymbolLibraryes")); // 13
    section(QStringLiteral("SymbolTransfers")); // 14
    section(QStringLiteral("StyleLibraryes"));  // 15
    section(QStringLiteral("StyleTransfers"));  // 16
    Lap(QStringLiteral("ColorTransfers+SymbolLibraryes+SymbolTransfers+StyleLibraryes+StyleTransfers"));
    if (!FApplication || !FApplication->WriteProperties(Doc, root)) // 17
        kept(QStringLiteral("Properties"));
    Lap(QStringLiteral("Properties"));
    kept(QStringLiteral("UserToolBar"));   // 18
    FColorLists->SaveToXML(root, true);    // 19
    Lap(QStringLiteral("UserToolBar+ColorLists"));
    // The large lists go through the light writer, straight into the file's text.
    TXmlSplices *splices = TXmlSplices::Active();
    if (!writtenAsRead(QStringLiteral("ViewPorts"))) { // 20
        if (splices)
            FNamedViewPorts->SaveItemsToXML(splices->Add(root, QStringLiteral("ViewPorts")));
        else
            FNamedViewPorts->SaveToXML(root);
    }
    Lap(QStringLiteral("ViewPorts"));
    if (splices) // 21
        FLinkedFiles->SaveItemsToXML(splices->Add(root, QStringLiteral("LinkedFiles")));
    else
        FLinkedFiles->SaveToXML(root);
    Lap(QStringLiteral("LinkedFiles"));
    if (ProjectDef && FKept.value(QStringLiteral("ProjectDef")).isEmpty()) // 22
        ProjectDef->SaveToXML(root, paths.get());
    else
        kept(QStringLiteral("ProjectDef"));
    Lap(QStringLiteral("ProjectDef"));
    if (!writtenAsRead(QStringLiteral("Categories"))) { // 23
        if (splices)
            FCategories->SaveItemsToXML(splices->Add(root, QStringLiteral("Categories")));
        else
            FCategories->SaveToXML(root, paths.get());
    }
    Lap(QStringLiteral("Categories"));
    for (const QDomElement &e : FKeptUnknown) {
        QDomElement copy = Doc.importNode(e, true).toElement();
        RebaseKeptPaths(copy, FKeptReadFolder, paths.get());
        // The view ports and linked files anywhere in the file are read into the project's own lists, which it
        // writes as its own sections: kept here as well, they would be read once more at every open.
        for (const QString &name : {QStringLiteral("ViewPorts"), QStringLiteral("LinkedFiles")}) {
            const QDomNodeList nested = copy.elementsByTagName(name);
            QList<QDomNode> lists;
            for (int i = 0; i < nested.count(); ++i)
                lists << nested.item(i);
            for (QDomNode &list : lists)
                list.parentNode().removeChild(list);
        }
        root.appendChild(copy);
    }
}

namespace {
// The new file's bytes reach the disk before it is renamed over the old one, so that a crash right after the
// rename leaves the whole new file, not an empty one.
bool FlushToDisk(QSaveFile &File)
{
    if (!File.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(File.handle()) == 0;
#else
    return true;
#endif
}

void FlushFolderToDisk(const QString &Folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
#else
    Q_UNUSED(Folder);
#endif
}
} // namespace

void TMRProject_::NoteDiskState(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    FDiskFile = info.exists() ? info.absoluteFilePath() : QString();
    FDiskModified = info.exists() ? info.lastModified() : QDateTime();
    FDiskSize = info.exists() ? info.size() : -1;
}

QString TMRProject_::ChangedOnDisk(const QString &AFileName, bool Question)
{
    if (FDiskFile.isEmpty())
        return QString();
    const QFileInfo info(AFileName);
    // Another file (a save under a new name) and a file gone since are no one else's work.
    if (!info.exists() || info.absoluteFilePath() != FDiskFile)
        return QString();
    if (info.lastModified() == FDiskModified && info.size() == FDiskSize)
        return QString();
    const auto text = [this](const QString &Key, const QString &Fallback) {
        const QString own = Text(Key);
        return own.isEmpty() ? Fallback : own;
    };
    return Question ? SubstituteFormat(text(QStringLiteral("msProjectChangedOnDisk"),
                                            QStringLiteral("The file %s was changed by another program after it "
                                                           "was opened or saved here. Do you want to overwrite it?")),
                                       {AFileName})
                    : SubstituteFormat(text(QStringLiteral("msProjectChangedOnDiskNotSaved"),
                                            QStringLiteral("The file %s was changed by another program after it was "
                                                           "opened or saved here; it was not overwritten.")),
                                       {AFileName});
}

bool TMRProject_::SaveToFile(const QString &AFileName)
{
    Log(64, QStringLiteral("SaveToFile - start"), QStringLiteral("uMRProject"), 0);
    const TRegistryWriteBatch registryBatch;
    FLastSaveError.clear();
    // Another program's changes to the file are not overwritten silently: a user is asked (No by default), a
    // client's call fails with the reason.
    if (const QString changed = ChangedOnDisk(AFileName, !InClientCall()); !changed.isEmpty()) {
        const bool overwrite = !InClientCall()
                               && MessageBox(FApplication ? FApplication->GetMainForm() : nullptr, changed,
                                             Text(QStringLiteral("txQuestion")),
                                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                                      == IDYES;
        if (!overwrite) {
            FLastSaveError = InClientCall() ? changed : ChangedOnDisk(AFileName, false);
            Log(48, QStringLiteral("SaveToFile - not saved: ") + FLastSaveError, QStringLiteral("uMRProject"), 0);
            if (FApplication) {
                // The folder names point at the project's own file again (a save under its name moved none).
                QString ignored;
                FApplication->PointProjectFolder(QFileInfo(FileName).isFile() ? FileName : QString(), ignored);
            }
            return false;
        }
    }
    if (FApplication) {
        QString previous;
        FApplication->PointProjectFolder(AFileName, previous);
    }
    const qint32 oldUpdated = Updated;
    Updated = Today();
    QString reason;
    QDomDocument doc;
    // The largest parts (the legends) are written by the light writer straight into the file's text.
    TXmlSplices splices(1);
    try {
        const TXmlSplices::TScope lightParts(&splices);
        // Paths under the working directory are stored through its name only when the stored working directory
        // reads back as that folder; otherwise they are stored through other names or as they are.
        ComPtr<ISubstPathManager> paths =
            FApplication ? FApplication->SubstPathManager() : ComPtr<ISubstPathManager>();
        const TSubstNameHoldBack holdBack(paths.get(), SUBSTPATH_WORKINGDIRECTORY, !WorkingDirectoryReopens());
        BuildDocument(doc);
    } catch (const std::exception &e) {
        reason = ExceptionMessage(e);
    }
    if (reason.isEmpty()) {
        const QFileInfo old(AFileName);
        QSaveFile file(AFileName);
        Lap();
        // The text goes into the file as it is made (attributes in their order, the same on every save).
        if (!file.open(QIODevice::WriteOnly)) {
            reason = file.errorString();
        } else if (!XMLDocumentWrite(doc, 1, &splices, &file) || (WriteFault && WriteFault())) {
            reason = file.errorString().isEmpty() || file.error() == QFileDevice::NoError
                         ? QStringLiteral("write failed")
                         : file.errorString();
            file.cancelWriting();
            file.commit();
        } else if (!FlushToDisk(file)) {
            reason = QStringLiteral("the file could not be flushed to the disk");
            file.cancelWriting();
            file.commit();
        } else if (!file.commit()) {
            reason = file.errorString();
        } else {
            if (old.exists())
                QFile::setPermissions(AFileName, old.permissions());
            // The rename itself lasts once the folder is on the disk too.
            FlushFolderToDisk(QFileInfo(AFileName).absolutePath());
        }
        Lap(QStringLiteral("serialise and write"));
    }
    if (!reason.isEmpty()) {
        // Nothing of the attempt stays: the project keeps its name, its folder, its flag and its caption.
        Updated = oldUpdated;
        if (FApplication) {
            // Its own file's folder again; a project without a file has none.
            QString ignored;
            FApplication->PointProjectFolder(QFileInfo(FileName).isFile() ? FileName : QString(), ignored);
        }
        Log(16, QStringLiteral("SaveToFile - error: ") + reason, QStringLiteral("uMRProject"), 0);
        MessageBox(FApplication ? FApplication->GetMainForm() : nullptr,
                   SubstituteFormat(Text(QStringLiteral("msProjectSaveFailed")), {AFileName, reason}),
                   Text(QStringLiteral("txError")), MB_ICONERROR);
        Log(64, QStringLiteral("SaveToFile - end"), QStringLiteral("uMRProject"), 0);
        return false;
    }
    Lap();
    FDocument = doc; // the document in hand before goes
    FReadText.clear();
    Lap(QStringLiteral("release of the document before"));
    FileName = AFileName;
    FChanged = false;
    NoteDiskState(AFileName);
    // The caption and the kernel's listeners hear of the save once the file is written.
    if (FApplication) {
        FApplication->UpdateProjectCaption(AFileName);
        if (IMirelKernel *kernel = FApplication->Kernel())
            kernel->fireEvent(QStringLiteral("onSaveProject"));
    }
    Log(64, QStringLiteral("SaveToFile - end"), QStringLiteral("uMRProject"), 0);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Close query

TMRProject_::TCloseAnswer TMRProject_::CanCloseQuery()
{
    if (CloseQueryPar != 0 || !FChanged)
        return {true, false};
    if (InClientCall()) {
        // Nobody may be there to answer a client's close: the question's default answer, Yes, saves first.
        Log(64, QStringLiteral("CanCloseQuery: saved first for a client's call"), QStringLiteral("uMRProject"), 0);
        return {true, true};
    }
    Beep(0);
    const int answer = MessageBox(FApplication ? FApplication->GetMainForm() : nullptr,
                                  SubstituteFormat(Text(QStringLiteral("msSaveProjectQuery")), {FileName}),
                                  Text(QStringLiteral("txWarning")), MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDYES)
        return {true, true};
    if (answer == IDNO)
        return {true, false};
    return {false, false};
}

// ---------------------------------------------------------------------------------------------------------------
// Libraries

qint32 TMRProject_::AddSymbolLib(qint32 Flags, const QString &AFileName, const QString &LibName,
                                 const QString &LibDescr, const QString &TransferName, const QString &TransferDescr)
{
    if (!FApplication || !QFileInfo(AFileName).isFile() || LibName.isEmpty())
        return -1;
    const qint32 index = FApplication->OpenSymbolLib(AFileName, LibName, LibDescr);
    // A transfer made here answers its own index, also when its name was made unique beside an older one.
    if ((Flags & 1) && index >= 0) {
        const qint32 made = FApplication->NewSymbolTransferForLibrary(index, TransferName, (Flags & 4) != 0,
                                                                      (Flags & 2) != 0, TransferDescr);
        if (made >= 0)
            return made;
    }
    return FApplication->SymbolTransferIndexOfName(TransferName);
}

qint32 TMRProject_::AddStyleLib(qint32 Flags, const QString &AFileName, const QString &LibName,
                                const QString &LibDescr, const QString &TransferName, const QString &TransferDescr)
{
    if (!FApplication || !QFileInfo(AFileName).isFile() || LibName.isEmpty())
        return -1;
    const qint32 index = FApplication->OpenStyleLib(AFileName, LibName, LibDescr);
    qint32 made = -1;
    if ((Flags & 1) && index >= 0)
        made = FApplication->NewStyleTransferForLibrary(index, TransferName, true, TransferDescr);
    const qint32 result = made >= 0 ? made : FApplication->StyleTransferIndexOfName(TransferName);
    if (result >= 0 && (Flags & 4))
        FApplication->SetStyleTransferAsDefault(result);
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Default coordinate systems

void TMRProject_::CheckDefaultCSIDs()
{
    const bool cs = FApplication && FApplication->CurrentLanguageCode() == QLatin1String("cs");
    const qint32 L = cs ? 1001 : 1002;
    struct TEntry {
        QString Value;
        qint32 Fallback;
        qint32 (TMRProjectSettings_::*Get)() const;
        void (TMRProjectSettings_::*Set)(qint32);
    };
    const TEntry entries[] = {
        {QStringLiteral("DefaultCS"), L, &TMRProjectSettings_::DefaultCS, &TMRProjectSettings_::SetDefaultCS},
        {QStringLiteral("DefaultCSForRasters"), L, &TMRProjectSettings_::DefaultCSForRasters,
         &TMRProjectSettings_::SetDefaultCSForRasters},
        {QStringLiteral("DefDGNCSiD"), 1005, &TMRProjectSettings_::DefDGNCSiD, &TMRProjectSettings_::SetDefDGNCSID},
        {QStringLiteral("DefGaussBlockCSiD"), 1003, &TMRProjectSettings_::DefGaussBlockCSiD,
         &TMRProjectSettings_::SetDefGaussBlockCSID},
        {QStringLiteral("DefLaserScanCSiD"), L, &TMRProjectSettings_::DefLaserScanCSiD,
         &TMRProjectSettings_::SetDefLaserScanCSID},
        {QStringLiteral("DefShapeFileCSiD"), 1005, &TMRProjectSettings_::DefShapeFileCSiD,
         &TMRProjectSettings_::SetDefShapeFileCSID},
    };
    qint32 values[6];
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        const bool open = reg.OpenKeyReadOnly(QStringLiteral("Software\\Mirel Software\\MirelNT"));
        for (int i = 0; i < 6; ++i) {
            values[i] = entries[i].Fallback;
            if (!open || !reg.ValueExists(entries[i].Value))
                continue;
            try {
                values[i] = reg.ReadInteger(entries[i].Value);
            } catch (...) {
                DebugLogException(QStringLiteral("TMRProject_.CheckDefaultCSIDs - the built-in id stays"));
            }
        }
    }
    ComPtr<IMRCSManager> manager = FApplication ? FApplication->CSManager() : ComPtr<IMRCSManager>();
    auto unknown = [&](qint32 Id) { return !manager || manager->coordSystem(Id).IsEmpty(); };
    for (int i = 0; i < 6; ++i)
        if (unknown((FSettings.get()->*entries[i].Get)()))
            (FSettings.get()->*entries[i].Set)(values[i]);
    for (int i = 0; i < 6; ++i)
        if (unknown((FSettings.get()->*entries[i].Get)()))
            (FSettings.get()->*entries[i].Set)(entries[i].Fallback == L ? (cs ? 1001 : 1002) : entries[i].Fallback);
}

// ---------------------------------------------------------------------------------------------------------------
// Working directory

QString TMRProject_::EffectiveWorkingDirectory(const QString &Stored, const QString &Previous,
                                               const QString &ProjectFile)
{
    const auto isFolder = [](const QString &Folder) { return !Folder.isEmpty() && QFileInfo(Folder).isDir(); };
    if (isFolder(Stored))
        return Stored;
    QStringList candidates = {Previous};
    if (!ProjectFile.isEmpty() && QFileInfo(ProjectFile).isFile())
        candidates << QFileInfo(ProjectFile).absolutePath() + QLatin1Char('/');
    candidates << UserDocumentsFolder() << ProgramFolder() + QLatin1Char('/');
    for (const QString &folder : candidates)
        if (isFolder(folder))
            return folder;
    return ProgramFolder() + QLatin1Char('/');
}

QString TMRProject_::CurrentWorkingDirectory() const
{
    ComPtr<ISubstPathManager> paths = FApplication ? FApplication->SubstPathManager() : ComPtr<ISubstPathManager>();
    if (!paths)
        return QString();
    qint32 index = -1;
    paths->indexOfName(SUBSTPATH_WORKINGDIRECTORY, index);
    return index >= 0 ? paths->folder(index) : QString();
}

QString TMRProject_::ApplyWorkingDirectory(const QString &ProjectFile, const QString &Previous)
{
    const QString work = EffectiveWorkingDirectory(FSettings->WorkingDirectory(), Previous, ProjectFile);
    if (!FApplication)
        return work;
    if (ComPtr<ISubstPathManager> paths = FApplication->SubstPathManager())
        paths->registerPath(SUBSTPATH_WORKINGDIRECTORY, work);
    if (IMirelKernel *kernel = FApplication->Kernel())
        OleCheck(kernel->setWorkingDirectory(work));
    return work;
}

bool TMRProject_::WorkingDirectoryReopens() const
{
    ComPtr<ISubstPathManager> paths = FApplication ? FApplication->SubstPathManager() : ComPtr<ISubstPathManager>();
    const QString current = CurrentWorkingDirectory();
    if (!paths || current.isEmpty())
        return false;
    QString stored;
    {
        // The working directory is never stored through its own name.
        const TSubstNameHoldBack holdBack(paths.get(), SUBSTPATH_WORKINGDIRECTORY);
        stored = paths->substitutePath(FSettings->WorkingDirectory());
    }
    const QString reopened = paths->expandPath(stored);
    return QFileInfo(reopened).isDir() && QFileInfo(current).isDir()
           && QDir::cleanPath(reopened) == QDir::cleanPath(current);
}

// ---------------------------------------------------------------------------------------------------------------
// Settings handlers

namespace {

// Hands a changed setting to the kernel when the kernel holds another value, and tells its listeners.
void HandToKernel(IProjectHost *Application, qint32 (IMirelKernel::*Get)(), HRESULT (IMirelKernel::*Set)(qint32),
                  qint32 Value)
{
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    if (!kernel || (kernel->*Get)() == Value)
        return;
    OleCheck((kernel->*Set)(Value));
    OleCheck(kernel->fireEvent(QStringLiteral("onChangeProjectOptions")));
}

} // namespace

void TMRProject_::CodePageChanged()
{
    HandToKernel(FApplication, &IMirelKernel::codePage, &IMirelKernel::setCodePage, FSettings->GetCodePage());
}

void TMRProject_::DefaultCSChanged()
{
    HandToKernel(FApplication, &IMirelKernel::defaultCS, &IMirelKernel::setDefaultCS, FSettings->DefaultCS());
}

void TMRProject_::DefaultCSForRastersChanged()
{
    HandToKernel(FApplication, &IMirelKernel::defaultCSForRasters, &IMirelKernel::setDefaultCSForRasters,
                 FSettings->DefaultCSForRasters());
}

void TMRProject_::SettingsChanged()
{
    SetChanged(true);
    IMirelKernel *kernel = FApplication ? FApplication->Kernel() : nullptr;
    if (!kernel)
        return;
    if (ComPtr<IPropCon> propcon = kernel->propertyContainer())
        FSettings->SaveToPropCon(propcon.get());
    OleCheck(kernel->setWorkingDirectory(FSettings->WorkingDirectory()));
    OleCheck(kernel->fireEvent(QStringLiteral("onChangeProjectOptions")));
    if (FSettings->Pending()) {
        FSettings->SetPending(false);
        const auto &values = FSettings->PendingValues();
        OleCheck(kernel->setSettingsBlock(FSettings->PendingSwitch(), QList<qint32>(values.begin(), values.end())));
    }
}

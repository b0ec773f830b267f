// The open project (TMRProject_) and the text form of the layer order of its settings.
//
#pragma once

#include "project/uProjectHost.h"
#include "foundation/uXmlNodes.h"

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QDateTime>
#include <QString>
#include <functional>
#include <array>
#include <memory>

class TColorLists_;
class TColorSymbolSett_;
class IProjectDataItem;
class TMRFileList_;
class TMRProjectDefHost_;
class TMRProjectSettings_;
class TProjectDef_;

// The ten layer categories in the order new layers are placed (1 points ... 10 rasters).
using TLayersOrder = std::array<quint8, 10>;

// False, with the bytes untouched, unless the text is exactly 20 characters long; otherwise each pair of characters
// (a decimal number) becomes one byte, in order. A pair that is no decimal number raises EConvertError, and the
// bytes stay untouched.
bool DecodeLayersOrder(const QString &Text, TLayersOrder &Order);
// The ten numbers in decimal, one-digit numbers with a leading "0", without separators ("01020304050607080910").
QString EncodeLayersOrder(const TLayersOrder &Order);

class TCategories_;
class TExpressionList_;
class TKDGList_;
class TNamedViewPorts_;
class IMRLanguageManager;
class TMRProject_;

// The project's automation twin: made through the class registry under PROGID_MRPROJECT when the program
// registered that class; the project hands itself over on creation and nil before it goes.
inline const QString PROGID_MRPROJECT = QStringLiteral("Mirel.MRProject");
class IMRProjectTwin : public virtual IUnknown {
public:
    virtual void SetProject(TMRProject_ *Project) = 0;
};

class TMRProject_ {
public:
    // Creates the lists and the settings and loads the registry default into the settings (current user,
    // "Software\Mirel Software\Mirel 2001\DefaultProject"); binds the settings' events to the handlers below.
    TMRProject_();
    ~TMRProject_();
    TMRProject_(const TMRProject_ &) = delete;
    TMRProject_ &operator=(const TMRProject_ &) = delete;

    // Binds the project to the application, creates the empty document (root "Project") and the default colours
    // and symbols, and gives the settings their owner.
    void AttachApplication(IProjectHost *Application);
    // Nil until attached.
    IProjectHost *Application() const { return FApplication; }
    TMRProjectSettings_ *Settings() const { return FSettings.get(); }
    TCategories_ *Categories() const { return FCategories.get(); }
    TExpressionList_ *Expressions1() const { return FExpressions1.get(); }
    TExpressionList_ *Expressions2() const { return FExpressions2.get(); }
    TKDGList_ *KDGList() const { return FKDGList.get(); }
    TNamedViewPorts_ *NamedViewPorts() const { return FNamedViewPorts.get(); }
    // Colour lists and colour scales: the built-in ones (added on attach) and those of the file.
    TColorLists_ *ColorLists() const { return FColorLists.get(); }
    // Appends the 17 built-in lists, then marks every list built-in.
    void CreateDefaultColorLists();
    // The project document: the file as read (made from its text on the first request after an open), replaced by
    // each save.
    QDomDocument &Document();

    // Identity. Day numbers count whole days from 30 December 1899 (day 0) of the local date.
    QString Template;
    QString Author() const { return FAuthor; }
    QString Description() const { return FDescription; }
    qint32 Created = 0;
    qint32 Updated = 0;

    // The project's data dictionary with its automation twin: bound to the application on attach, read in load
    // stage 2 from the first "ProjectDef" element and written by each save (a file's element the definition could
    // not read is written back as read).
    std::shared_ptr<TProjectDef_> ProjectDef;
    // The project's automation twin (IMRProject); nil when the class is not registered.
    ComPtr<IDispatch> Automation;
    void SetAuthor(const QString &Value);
    void SetDescription(const QString &Value);
    // Author = the login name of the user; Created = today.
    void InitAuthorAndCreated();
    static qint32 Today();
    // The application's language manager; empty without an application.
    ComPtr<IMRLanguageManager> GetLanguageManager() const;

    // Default colours and symbols of areas (kind 3), lines (2) and points (1), created on attach (nil before); the
    // linked files, created with the project.
    TColorSymbolSett_ *DefaultArea() const { return FDefaultArea.get(); }
    TColorSymbolSett_ *DefaultLine() const { return FDefaultLine.get(); }
    TColorSymbolSett_ *DefaultPoint() const { return FDefaultPoint.get(); }
    TMRFileList_ *LinkedFiles() const { return FLinkedFiles.get(); }
    // Shows the linked-files window modally, owned by the application's main form.
    void ShowLinkedFiles();
    // The project options dialog titled with the file's name; its result.
    bool SetPropertiesByDialog();
    // The project definition editor over ProjectDef, owned by the application's main form; true after OK (the
    // definition then holds the edited copy and the project is modified). False without an application that offers
    // the editor.
    bool EditProjectDef();
    void RefreshCategoriesPanel();
    // The project file's full path, or the display name of a project without a file; the template's name as the
    // application chose it ("_standard" for the standard template, empty when none).
    QString FileName;
    QString TemplateName;

    // Flags. SetChanged leaves Changed alone while the project is loading; MarkChanged does not.
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value)
    {
        if (!FLoading)
            FChanged = Value;
    }
    void MarkChanged() { FChanged = true; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool Value) { FLoading = Value; }
    bool CanClose = false;
    bool GetCanClose() const { return CanClose; }
    qint32 CloseQueryPar = 0;
    bool Stage1Complete() const { return FStage1Complete; }

    // A project file read before its project object is made (see TProjectFileAhead): the next LoadFromFile of the
    // same file takes its text instead of reading the file again, and goes on with the scans begun.
    static TProjectFileAhead ReadFileAhead(const QString &AFileName);
    void TakeFileAhead(TProjectFileAhead Ahead) { FFileAhead = std::move(Ahead); }
    // The first "DataTree" element of a project's text read on its own, before the whole text is parsed, so that
    // its sources are scanned while the rest is read. False when there is none that reads alone: a text in another
    // encoding, a section that is not well-formed by itself.
    static bool ReadDataTreeAhead(const QByteArray &Text, TXmlDocument &Out);

    // Life: loads the file or builds a new project from the standard environment (true); a failing section
    // raises. NewFromTemplate opens the template as a new project without a file.
    bool Open(const QString &AFileName);
    bool NewFromTemplate(const QString &TemplateFileName);
    // Load stage 1: true when every section was read. Nothing of a refused file (missing, unparsable, root not
    // "Project", no "Commands", no standard environment) stays in the project.
    bool LoadFromFile(const QString &AFileName);
    // Load stage 2: data dictionary, categories, view ports, data tree, expressions, cartodiagrams, windows.
    bool LoadDataAndWindows();
    void LoadStandardEnvironment(QDomDocument *StdDocument);
    bool LoadCommands(QDomDocument *ProjectDocument, QDomDocument *StdDocument);
    void LoadMenus(QDomDocument *ProjectDocument, QDomDocument *StdDocument);
    void LoadToolBars(QDomDocument *ProjectDocument, QDomDocument *StdDocument);
    void AfterOpen() { }

    // ---- default colours and symbols from the project definition (uMRProjectColors.cpp)
    // The current editing table of each geometry kind of the edited database gives the project's default look of
    // that kind; nothing while the project closes or without an edited database.
    void UpdateColorsSymbolsByEditTables();
    // Takes the colour and symbol the definition of Table prescribes into Setting and redraws the command images
    // of ImageName; a symbol library that is not open is reported and the symbol stays.
    void UpdateColorSymbolFromTableDef(IProjectDataItem *Table, TColorSymbolSett_ *Setting, const QString &ImageName);
    // The same for the one table of the data tree with that cache table id, into the default look of its geometry
    // kind; nothing for an id the tree does not know.
    void UpdateColorsSymbolsForTable(qint32 CacheTableID);
    // Sets the application's closing flag and frees the project.
    void CloseProject();
    // Applies every "Action" element of the standard environment to the application's command registry as user
    // changes (the shortcut editor's reset).
    void ResetShortcuts();

    // Save: false without writing unless FileName names an existing file (or after a failed data load of it).
    bool Save();
    // Adds the old file to the recent list, points "_ProjectFolder" at the new folder and writes.
    bool SaveAs(const QString &NewFileName);
    // Writes the whole document aside, then into a temporary file beside the target renamed over it; on any
    // failure nothing is replaced, the reason is logged and shown, and the result is false.
    bool SaveToFile(const QString &AFileName);
    // Why the last save did not write its file when it was refused without a box (another program changed the
    // file during a client's call); "" otherwise.
    QString LastSaveError() const { return FLastSaveError; }
    // Test seam: when set and answering true, the write to disk fails.
    static inline std::function<bool()> WriteFault;
    // Seam for the benchmarks: told, part by part, the seconds a save or an open spent (on the clock, and on the
    // processor in this thread): a section by its element name (sections written or read together joined by "+"),
    // the file as a whole as "read", "parse", "serialise" and "write".
    static inline std::function<void(const QString &Part, double Seconds, double CpuSeconds)> PartTimed;

    // (close project, save project).
    struct TCloseAnswer {
        bool Close = false;
        bool Save = false;
    };
    TCloseAnswer CanCloseQuery();

    // Section writers.
    bool SaveStandardSection(QDomDocument &Doc, QDomElement Parent, const QString &Name);
    bool SaveImages(QDomDocument &Doc, QDomElement Parent);
    bool SaveActions(QDomDocument &Doc, QDomElement Parent);
    bool SaveMenus(QDomDocument &Doc, QDomElement Parent);
    bool SaveCommands(QDomDocument &Doc, QDomElement Parent);
    bool SaveToolBars(QDomDocument &Doc, QDomElement Parent);
    void SaveDefaultColorSymbols(QDomDocument &Doc, QDomElement Parent);
    bool SaveExpressions(QDomDocument &Doc, QDomElement Parent);
    bool SaveKDGList(QDomElement Parent);

    // Text the code page holds: two upper-case hexadecimal digits per code-page byte. Other text: "EFBBBF" and
    // the hexadecimal of its UTF-8 bytes.
    static QString EncodeHexText(const QString &Text);
    // Pairs up to the first that is not hexadecimal; a lone last character is ignored.
    static QString DecodeHexText(const QString &Hex);

    // Libraries: the index of the named transfer in the application's list, or -1.
    qint32 AddSymbolLib(qint32 Flags, const QString &AFileName, const QString &LibName, const QString &LibDescr,
                        const QString &TransferName, const QString &TransferDescr);
    qint32 AddStyleLib(qint32 Flags, const QString &AFileName, const QString &LibName, const QString &LibDescr,
                       const QString &TransferName, const QString &TransferDescr);

    // Replaces the default coordinate-system ids that the kernel does not know.
    void CheckDefaultCSIDs();

    // The folder the working directory of the settings stands for: that folder when it exists; otherwise (empty,
    // or a folder that is gone) the first existing one of Previous (what "_WorkingDirectory" named before), the
    // project file's folder, the user's documents folder and the program's folder. The settings keep what the
    // file or the user wrote.
    static QString EffectiveWorkingDirectory(const QString &Stored, const QString &Previous,
                                             const QString &ProjectFile);
    // Points "_WorkingDirectory" and the kernel at that folder and answers it.
    QString ApplyWorkingDirectory(const QString &ProjectFile, const QString &Previous);
    // The folder "_WorkingDirectory" names now; empty when it is not registered.
    QString CurrentWorkingDirectory() const;
    // True when the working directory, written as a save writes it now, reads back as the folder
    // "_WorkingDirectory" names: only then may the file hold paths stored through that name.
    bool WorkingDirectoryReopens() const;

    // Settings event handlers.
    void SettingsChanged();
    void DefaultCSChanged();
    void DefaultCSForRastersChanged();
    void CodePageChanged();

private:
    void Log(qint32 Level, const QString &Text, const QString &Source, qint32 Category);
    QString Text(const QString &Key) const;
    void Splash(const QString &Key);
    QString NewProjectName() const;
    template <class F> void Step(const QString &LogName, F &&Body, const QString &ErrorName = QString());
    void KeepSections(const QDomDocument &Doc);
    // The light sections of that name not yet read, in the file's order; then forgotten.
    QList<TXmlNode> LightSections(const QString &Name) const;
    void DropLightSections(const QString &Name);
    // Every element of that name in the file, in the file's order, as the DOM of the whole file would list them:
    // a section read into a light tree in its place (the DOM holds only its stand-in).
    QList<TXmlNode> ElementsInFile(const QString &Name) const;
    // The light sections that no reader took are kept as read: copied into the DOM in place of their stand-ins;
    // the light trees go when Drop.
    void KeepLightSections(bool Drop);
    void AppendKept(QDomElement Root, const QString &Name);
    void BuildDocument(QDomDocument &Doc);
    // Tells PartTimed the seconds since the previous lap; a null name only restarts the clock.
    void Lap(const QString &Part = QString());

    IProjectHost *FApplication = nullptr;
    bool FChanged = false;
    bool FLoading = true;
    bool FStage1Complete = false;
    bool FStage2Failed = false;
    // The project's file as it was on disk when this project last read or wrote it: a file changed since by
    // another program is not overwritten silently.
    QString FDiskFile;
    QDateTime FDiskModified;
    qint64 FDiskSize = -1;
    QString FLastSaveError;
    void NoteDiskState(const QString &AFileName);
    // The question (or, for a client, the error) when AFileName is the file last read or written and another
    // program changed it since; "" when it did not.
    QString ChangedOnDisk(const QString &AFileName, bool Question);
    // Between the stages: the application has not read the data tree, the windows and the lists yet.
    bool FStage2Pending = false;
    QString FAuthor, FDescription;
    QDomDocument FDocument;
    // The text of the file last read, until the document is asked for.
    QByteArray FReadText;
    TProjectFileAhead FFileAhead;
    // The file's sections as read: the DOM ones, with empty stand-ins for the large sections read from light
    // trees (FLight) until their readers take them.
    QDomDocument FSections;
    std::vector<std::unique_ptr<TXmlDocument>> FLight;
    // Elements of the file that no reader of this build takes, by section name; children of sections 1-5 beyond
    // their "Standard" markers; root children of no section.
    QHash<QString, QList<QDomElement>> FKept;
    QHash<QString, QList<QDomElement>> FKeptChildren;
    QList<QDomElement> FKeptUnknown;
    // The project folder of the file the kept elements come from: their paths are stored again for the file written.
    QString FKeptReadFolder;
    std::unique_ptr<TMRProjectSettings_> FSettings;
    std::unique_ptr<TCategories_> FCategories;
    std::unique_ptr<TExpressionList_> FExpressions1, FExpressions2;
    std::unique_ptr<TKDGList_> FKDGList;
    std::unique_ptr<TNamedViewPorts_> FNamedViewPorts;
    std::unique_ptr<TColorSymbolSett_> FDefaultArea;
    std::unique_ptr<TColorSymbolSett_> FDefaultLine;
    std::unique_ptr<TColorSymbolSett_> FDefaultPoint;
    std::unique_ptr<TMRFileList_> FLinkedFiles;
    std::unique_ptr<TColorLists_> FColorLists;
    std::unique_ptr<TMRProjectDefHost_> FProjectDefHost;
    bool ReadProjectDef(const QDomElement &Element);
};

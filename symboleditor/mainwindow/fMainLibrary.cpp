// The library commands: new, open, save, save as and close, the question that protects unsaved changes, and the
// notice that tells a running main program which library file was saved.
//
// A library that failed to load is never shown nor bound to its file, so nothing is ever saved over a file that
// could not be read. A failed save keeps the library modified and sends no notice.
#include "symboleditor/mainwindow/fMain.h"
#include "outside/uXMLRead.h"

#include "foundation/UniList.h"
#include "outside/uMRCoClasses.h"
#include "platform/uMessageBus.h"
#include "platform/uSharedMemory.h"
#include "symboleditor/mainwindow/uGLRConst.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Library.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <functional>

namespace {

// The language key of the reason a load failed.
const char *LoadFailureKey(HRESULT Result)
{
    switch (Result) {
    case SYM_E_FILE_NOT_FOUND: return "msGLRLibFileMissing";
    case SYM_E_BAD_FORMAT: return "msGLRLibNotLibrary";
    default: return "msGLRLibDamaged";
    }
}

// An XML file the reader took without finding anything: a library has at least one of its three sections under
// the document element. Another XML document must not be taken for an empty library (a save would replace it).
bool IsForeignXML(const QString &FileName)
{
    QFile file(FileName);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !ReadXMLDocument(document, &file))
        return true;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName() == QLatin1String("Points") || e.tagName() == QLatin1String("Lines")
            || e.tagName() == QLatin1String("Areas"))
            return false;
    return true;
}

// The numbers that more than one symbol of a list carries, by list: "Points: 7; Lines: 3, 12"; empty when none.
QString DuplicateNumbersText(const TSymbolLibrary_ &Library, const std::function<QString(const char *)> &Text)
{
    const std::pair<const TSymbolList_ *, const char *> lists[] = {
        {Library.Points.get(), "txPoints"}, {Library.Lines.get(), "txLines"}, {Library.Areas.get(), "txAreas"}};
    QStringList parts;
    for (const auto &[list, key] : lists) {
        QStringList numbers;
        for (const qint32 id : list->DuplicateIds())
            numbers << QString::number(id);
        if (!numbers.isEmpty())
            parts << Text(key) + QStringLiteral(": ") + numbers.join(QStringLiteral(", "));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

bool TMainF::QuerySave()
{
    bool result = true;
    if (FLibrary && FModified) {
        TMessageCall call;
        call.Text = Text(QStringLiteral("msGLRNoSaveLib"));
        call.Title = Text(QStringLiteral("txWarning"));
        call.Icon = MB_ICONWARNING;
        call.Buttons = mbYesNoCancel;
        switch (ShowMessageCall(call)) {
        case mrYes: result = SaveLibrary(); break;
        case mrNo: break;
        case mrCancel: result = false; break;
        default: break;
        }
    }
    return result;
}

void TMainF::acNewLibExecute()
{
    if (!EndPropEdit() || !QuerySave())
        return;
    BeginLibraryChange();
    FLibrary = std::make_unique<TSymbolLibrary_>();
    SetFileName(QString());
    EndLibraryChange();
    FModified = false;
}

void TMainF::acOpenLibExecute()
{
    if (!EndPropEdit() || !QuerySave())
        return;
    OpenD.Kind = TFileDialogCall::Open;
    OpenD.Filter = QStringLiteral("*.sli; *.xml|*.sli; *.xml|*.sli|*.sli|*.xml|*.xml|*.*|*.*");
    OpenD.FilterIndex = 1;
    OpenD.FileMustExist = true;
    OpenD.OverwritePrompt = false;
    if (!ExecuteFileDialog(OpenD))
        return;
    const QString fileName = OpenD.FileName;
    // Read into a library of its own: the one shown stays until the file was read completely.
    auto library = std::make_unique<TSymbolLibrary_>();
    const bool xml = TSymbolLibrary_::IsXMLFileName(fileName);
    HRESULT result = xml ? library->LoadFromXML(fileName) : library->LoadFromFile(fileName);
    if (result == 0 && xml && library->IsEmpty() && IsForeignXML(fileName))
        result = SYM_E_BAD_FORMAT;
    // Symbols that share a number are all read: the library opens, so that the user can give them numbers of
    // their own, and one warning names the numbers.
    const bool duplicates = result == SYM_E_DUPLICATE_ID;
    if (duplicates)
        result = 0;
    if (result != 0) {
        TMessageCall call;
        call.Text = FormatMessage(Text(QStringLiteral("msGLROpenLibFailed")),
                                  {fileName, Text(QLatin1String(LoadFailureKey(result)))});
        call.Icon = MB_ICONERROR;
        call.Buttons = mbOK;
        ShowMessageCall(call);
        return;
    }
    BeginLibraryChange();
    FLibrary = std::move(library);
    SetFileName(fileName);
    EndLibraryChange();
    FModified = false;
    if (duplicates) {
        TMessageCall call;
        call.Text = FormatMessage(Text(QStringLiteral("msGLRLibDuplicateIds")),
                                  {fileName, DuplicateNumbersText(*FLibrary, [this](const char *Key) {
                                       return Text(QLatin1String(Key));
                                   })});
        call.Title = Text(QStringLiteral("txWarning"));
        call.Icon = MB_ICONWARNING;
        call.Buttons = mbOK;
        ShowMessageCall(call);
    }
}

QString LibraryFileNameForFilter(const QString &FileName, int FilterIndex)
{
    // A name that ends in either library extension keeps it (and its type); any other gets the filter's.
    const QString suffix = QFileInfo(FileName).suffix();
    if (suffix.compare(QLatin1String("sli"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return FileName;
    return FileName + (FilterIndex == 2 ? QStringLiteral(".xml") : QStringLiteral(".sli"));
}

bool TMainF::SaveLibrary()
{
    if (!FLibrary)
        return false;
    if (FFileName.isEmpty()) {
        SaveD.Kind = TFileDialogCall::Save;
        SaveD.Filter = QStringLiteral("*.sli|*.sli|*.xml|*.xml");
        SaveD.FilterIndex = 1;
        // The chosen filter gives the type; its extension is added below, not by the dialog.
        SaveD.DefaultExt.clear();
        SaveD.OverwritePrompt = true;
        SaveD.FileMustExist = false;
        SaveD.FileName.clear();
        if (!ExecuteFileDialog(SaveD))
            return false;
        SetFileName(LibraryFileNameForFilter(SaveD.FileName, SaveD.FilterIndex));
    }
    bool ok;
    if (TSymbolLibrary_::IsXMLFileName(FFileName)) {
        ok = FLibrary->SaveToXML(FFileName) == 0;
        if (ok) {
            // A failure of the normaliser leaves the command here: the file is written but not normalised, the
            // library stays modified and no notice goes out.
            ComPtr<IXMLNormalize> normalizer = CoXMLNormalize::Create();
            qint32 ignored = 0;
            normalizer->Normalize(FFileName, FFileName, ignored);
        }
    } else {
        ok = FLibrary->SaveToFile(FFileName) == 0;
    }
    if (!ok) {
        TMessageCall call;
        call.Text = FormatMessage(Text(QStringLiteral("msGLRSaveLibFailed")), {FFileName});
        call.Icon = MB_ICONERROR;
        call.Buttons = mbOK;
        ShowMessageCall(call);
        return false;
    }
    FModified = false;
    NotifySaved();
    return true;
}

void TMainF::acSaveLibExecute()
{
    if (!EndPropEdit())
        return;
    SaveLibrary();
}

void TMainF::acSaveAsLibExecute()
{
    if (!EndPropEdit())
        return;
    const QString previous = FFileName;
    FFileName.clear(); // SaveLibrary asks for a name; the caption stays until a name is chosen
    bool saved = false;
    try {
        saved = SaveLibrary();
    } catch (...) {
        if (FFileName.isEmpty())
            SetFileName(previous);
        throw;
    }
    if (!saved)
        SetFileName(previous);
}

void TMainF::acCloseExecute()
{
    if (!EndPropEdit())
        return;
    close();
}

void TMainF::NotifySaved()
{
    if (!FShareMap || !FShareMap->IsOpen())
        return; // no mapping: the editor works without notices
    // The path as the file system names the file; one too long for the mapping is not sent (the main program would
    // read another file's name).
    const QByteArray bytes = GlyphorSharePathBytes(FFileName);
    if (bytes.isEmpty() || !FShareMap->WriteZString(bytes, 0))
        return;
    PostBroadcastMessage(MsgShareSave, 0, 0);
}

void TMainF::BeginLibraryChange()
{
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        tree->BeginUpdate();
    FPropEditor->BeginUpdate();
    FLockUpdate = true;
    if (tsSymbols->currentIndex() > 2)
        tsSymbols->setCurrentIndex(0);
    for (int i = tsSymbols->count() - 1; i >= 3; --i)
        tsSymbols->removeTab(i);
    const QList<QAction *> items = pmMoreTabs->actions();
    for (int i = int(items.size()) - 1; i >= 4; --i) {
        pmMoreTabs->removeAction(items.at(i));
        if (items.at(i)->parent() == pmMoreTabs)
            delete items.at(i);
    }
    FEditItems->Clear();
    // The layer lists exist once a cell tab was shown.
    for (TUniTreeView *tree : {tvLineL.Peek(), tvAreaL.Peek()})
        if (tree)
            tree->Root()->Clear();
    // The trees still point into the old library: empty them before it goes.
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        tree->Root()->Clear();
    FPropObject = TPropObject();
    for (TUniTreeView *tree : {tvPoints, tvLines, tvAreas})
        tree->EndUpdate();
}

void TMainF::EndLibraryChange()
{
    FillTrees();
    UpdateActions(-1);
    FPropEditor->EndUpdate();
    FLockUpdate = false;
    const bool wasListPage = tsSymbols->currentIndex() == 0;
    tsSymbols->setCurrentIndex(0);
    pgLib->setCurrentIndex(0);
    // The list page's header and Edit menu, also when the tab stayed where it was (an edit tab's went with it).
    ShowListPage(0);
    // The tab change rebuilds the grid when it ran; otherwise the grid is rebuilt here for the object the trees
    // recorded while they were locked.
    if (wasListPage)
        RebuildProperties();
}

// The symbol and text-style libraries and the colour, symbol and style transfers of the application: the standard
// objects every project has, opening libraries, their samples, the list handlers, the lookups of the automation
// members, the library and transfer sections of the project file and the reload after the symbol editor saved a
// library.
#include "app/uMirel32.h"

#include "app/fMain.h"
#include "colour/fColTrfW70.h"
#include "platform/uPlatformLog.h"
#include "transfers/fSymTrf70.h"
#include "transfers/fColorTransfers.h"
#include "colour/fNewColTrf.h"
#include "legend/uMapLegend.h"
#include "mapwindows/uMapWindows.h"
#include "project/fExpressList.h"
#include "project/uExpressionList.h"
#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "layerdialogs/uLayerPageServices.h"
#include "outside/uComFactory.h"
#include "outside/uMRTransfers.h"
#include "outside/uSubstPathManager.h"
#include "outside/uXMLMirelIntf.h"
#include "outsidedraw/uOutsideDraw.h"
#include "outsidedraw/uSymbolLibraries.h"
#include "platform/uModalRunner.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "project/uMRProject.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace {

QString ErrorMessage(const std::exception &E) { return ExceptionMessage(E); }

// "%s" placeholders filled in order.
QString FormatText(QString Text, const QStringList &Args)
{
    for (const QString &a : Args) {
        const int at = Text.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        Text.replace(at, 2, a);
    }
    return Text;
}

QList<QDomElement> ElementsNamed(const QDomDocument &Document, const QString &Name)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = Document.elementsByTagName(Name);
    for (int i = 0; i < nodes.count(); ++i)
        list << nodes.item(i).toElement();
    return list;
}

QList<QDomElement> ChildElements(const QDomElement &Parent)
{
    QList<QDomElement> list;
    for (QDomElement e = Parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list << e;
    return list;
}

bool IsStdLibSource(const QString &Source)
{
    return Source.isEmpty() || Source.compare(QLatin1String("STDLIB"), Qt::CaseInsensitive) == 0;
}

// StrToInt: decimal, or hexadecimal after '$' or "0x"; false for anything else.
bool StrToInt(const QString &Text, qint32 &Value)
{
    const QString s = Text.trimmed();
    bool ok = false;
    qint64 v = 0;
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toLongLong(&ok, 16);
    else
        v = s.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return false;
    Value = qint32(v);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Standard objects of a project

void TMirel32_::CreateTransfers()
{
    try {
        RegisterOutsideDrawServers();
        RegisterColorTransferEditors();
        // The pages hand over the application as they see it (ILayerDialogsHost); the dialogs need this object's
        // own views, so the services keep a guarded pointer to it (as without a host: no view after it is gone).
        const QPointer<TMirel32_> application(this);
        TLayerPageServices::NewColorTransferByDialog = [application](QWidget *Owner, ILayerDialogsHost *Host) {
            return qint32(::NewColorTransferByDialog(
                Owner, Host && application ? application->ColorTransferApplication() : nullptr));
        };
        TLayerPageServices::RunColorTransferWizard = [application](QWidget *Owner, ILayerDialogsHost *Host,
                                                                   TMapLegendItem_ *Layer, bool &Expression,
                                                                   QString &Text, bool &Edit) {
            if (!Host || !application)
                return qint32(-1);
            bool isExpression = Expression;
            const int index = ::RunColorTransferWizard(Owner, application->ColorTransferApplication(), Layer, Edit,
                                                       Text, Expression, isExpression);
            if (index >= 0)
                Expression = isExpression;
            return qint32(index);
        };
        TLayerPageServices::RunSymbolTransferWizard = [application](QWidget *Owner, ILayerDialogsHost *Host,
                                                                    TMapLegendItem_ *Layer, bool &Expression,
                                                                    QString &Text, bool &Edit) {
            if (!Host || !application)
                return qint32(-1);
            bool isExpression = Expression;
            const int index =
                ::RunSymbolTransferWizard(Owner, application->TransfersApplication(),
                                          application->ColorTransferApplication(), Layer, Edit, Text, Expression,
                                          isExpression);
            if (index >= 0)
                Expression = isExpression;
            return qint32(index);
        };
        const ComPtr<IMRLanguageManager> lm = LanguageManager();
        // Name and description of a standard object: the language text, the fallback without one.
        auto texts = [&](const QString &Key, const QString &Fallback, QString &Name, QString &Description) {
            if (!lm) {
                Name = Description = Fallback;
                return;
            }
            Description = lm->getText(Key);
            Name = Description.isEmpty() ? Fallback : Description;
        };
        auto block = [&](const QString &ErrorText, const auto &Body) {
            try {
                Body();
            } catch (const std::exception &e) {
                Log(16, 1, ErrorText + ErrorMessage(e));
            }
        };
        SymbolTransfers->LanguageManager = lm;
        StyleTransfers->LanguageManager = lm;
        QString name, description;
        // 1. The standard colour transfer.
        block(QStringLiteral("IMirelColorTransfer - error: "), [&] {
            Log(64, 1, QStringLiteral("IMirelColorTransfer"));
            StdColorTransfer = ComPtr<IColorTransfer>(CoMirelColorTransfer::Create());
            texts(QStringLiteral("txMirelColorTransferName"), QStringLiteral("MirelColorTransfer"), name, description);
            StdColorTransferIndex = ColorTransfers->Add(name, description, StdColorTransfer);
            if (StdColorTransferIndex >= 0) {
                TColorTransferItem *item = ColorTransfers->GetItem(StdColorTransferIndex);
                item->Default = true;
                item->Table = true;
                item->Protected = true;
                ColorTransfers->SetDefaultItem(item);
            }
        });
        // 2. The standard symbol transfer.
        block(QStringLiteral("IStdSymbolTransfer - error: "), [&] {
            Log(64, 1, QStringLiteral("IStdSymbolTransfer"));
            StdSymbolTransfer = CoStdSymbolTransfer::Create();
            texts(QStringLiteral("txMirelSymbolTransferName"), QStringLiteral("MirelSymbolTransfer"), name,
                  description);
            StdSymbolTransferIndex = SymbolTransfers->AddTransfer(name, description, false, StdSymbolTransfer);
            if (StdSymbolTransferIndex >= 0) {
                SymbolTransfers->SetDefaultIndex(StdSymbolTransferIndex);
                TSymbolTransfersItem *item = SymbolTransfers->GetItem(StdSymbolTransferIndex);
                item->Standard = true;
                item->Protected = true;
            }
        });
        // 3. The standard symbol library.
        block(QStringLiteral("ISymbolLibrary - error: "), [&] {
            Log(64, 1, QStringLiteral("ISymbolLibrary"));
            StdSymbolLibrary = CreateComObjectAs<ISymbolLibrary>(PROGID_STDSYMBOLLIBRARY);
            texts(QStringLiteral("txMirelSymbolLibraryName"), QStringLiteral("MirelSymbolLibrary"), name,
                  description);
            StdSymbolLibraryIndex = SymbolLibsList->Add(name, description, StdSymbolLibrary);
            if (StdSymbolLibraryIndex < 0)
                throw Exception(QStringLiteral("The name of the standard library is in use"));
            TSymbolLibsItem *entry = SymbolLibsList->GetItem(StdSymbolLibraryIndex);
            entry->Flags = 0x41;
            entry->FileName = QStringLiteral("STDLIB");
            OleCheck(StdSymbolLibrary->open(QString(), 1));
            AfterOpenSymLib(StdSymbolLibraryIndex);
            try {
                Log(64, 0, QStringLiteral("MirelSymbolTransfer.AddSymbolLib"));
                AddSymLibToTransfer(StdSymbolTransfer, StdSymbolLibrary);
                const int index = SymbolTransfers->IndexOfTransfer(ComPtr<IUnknown>(StdSymbolTransfer));
                if (index >= 0)
                    SymbolTransfers->GetItem(index)->RebuildDraws();
            } catch (const std::exception &e) {
                Log(16, 0, QStringLiteral("MirelSymbolTransfer.AddSymbolLib - error: ") + ErrorMessage(e));
            }
        });
        // 4. The standard style transfer.
        block(QStringLiteral("IStdSymbolTransfer - error: "), [&] {
            Log(64, 1, QStringLiteral("IStdSymbolTransfer"));
            StdStyleTransfer = CoStdSymbolTransfer::Create();
            texts(QStringLiteral("txMirelStyleTransferName"), QStringLiteral("MirelStyleTransfer"), name, description);
            StdStyleTransferIndex = StyleTransfers->AddTransfer(name, description, false, StdStyleTransfer);
            if (StdStyleTransferIndex >= 0) {
                StyleTransfers->SetDefaultIndex(StdStyleTransferIndex);
                TSymbolTransfersItem *item = StyleTransfers->GetItem(StdStyleTransferIndex);
                item->Standard = true;
                item->Protected = true;
            }
        });
        // 5. The standard text-style library.
        block(QStringLiteral("ITTFTextStyleLibrary - error: "), [&] {
            Log(64, 1, QStringLiteral("ITTFTextStyleLibrary"));
            StdStyleLibrary = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
            texts(QStringLiteral("txMirelStyleLibraryName"), QStringLiteral("MirelStyleLibrary"), name, description);
            const int index = StyleLibs->AddLibrary(name, description, ComPtr<IDispatch>(StdStyleLibrary));
            if (index < 0)
                throw Exception(QStringLiteral("The name of the standard text-style library is in use"));
            TStyleLibsItem *entry = StyleLibs->GetItem(index);
            entry->Flags = 0x41;
            entry->FileName = ProgramFolder() + QStringLiteral("/STANDARD.TTS");
            OleCheck(StdStyleLibrary->open(entry->FileName, 0));
            AfterOpenStyleLib(index);
            try {
                Log(64, 0, QStringLiteral("MirelStyleTransfer.AddSymbolLib"));
                AddStyleLibToTransfer(StdStyleTransfer, ComPtr<IUnknown>(StdStyleLibrary));
                const int at = StyleTransfers->IndexOfTransfer(ComPtr<IUnknown>(StdStyleTransfer));
                if (at >= 0)
                    StyleTransfers->GetItem(at)->RebuildDraws();
            } catch (const std::exception &e) {
                Log(16, 0, QStringLiteral("MirelStyleTransfer.AddSymbolLib - error: ") + ErrorMessage(e));
            }
        });
        // 6. The default symbols of the standard symbol transfer.
        block(QStringLiteral("IStdSymbolTransfer.setDefaultSymbol - error: "), [&] {
            Log(64, 0, QStringLiteral("IStdSymbolTransfer.setDefaultSymbol"));
            if (!StdSymbolTransfer)
                return;
            const OleVariant library = LibraryVariant(StdSymbolLibrary.get());
            OleCheck(StdSymbolTransfer->setDefaultSymbol(1, 0, library));
            OleCheck(StdSymbolTransfer->setDefaultSymbol(2, 0, library));
            OleCheck(StdSymbolTransfer->setDefaultSymbol(3, 1, library));
        });
        // 7. The five windows (a window of the previous project is bound anew).
        QWidget *owner = MainForm();
        block(QStringLiteral("createTransfers - createColorTransfers - error: "), [&] {
            if (!ColorTransfersWindow)
                ColorTransfersWindow = new TColorTransfersF(owner);
            ColorTransfersWindow->SetApplication(ColorTransferApplication());
            ColorTransfers->OnAdd = [this](TColorTransferItem *Item) { ColorTransferAdded(Item); };
            ColorTransfers->OnDelete = [this](TColorTransferItem *Item, bool &Allow) { ColorTransferDeleting(Item, Allow); };
            ColorTransfers->OnItemChange = [this](TColorTransferItem *Item) { ColorTransferChanged(Item); };
        });
        block(QStringLiteral("createTransfers - createStyleLibs - error: "), [&] {
            if (!StyleLibsWindow)
                StyleLibsWindow = new TStyleLibsF(owner);
            StyleLibs->OnAdd = [this](TObjectItem *Item, int Index) { StyleLibAdded(Item, Index); };
            StyleLibs->OnDeleting = [this](TObjectItem *Item, int Index, bool &Allow) {
                StyleLibDeleting(Item, Index, Allow);
            };
            StyleLibs->OnItemChange = [this](TObjectItem *Item, int Index) { StyleLibChanged(Item, Index); };
            StyleLibsWindow->SetApplication(TransfersApplication());
        });
        block(QStringLiteral("createTransfers - createSymbolLibs - error: "), [&] {
            if (!SymbolLibsWindow)
                SymbolLibsWindow = new TSymbolLibsF(owner);
            SymbolLibsList->OnAdd = [this](TObjectItem *Item, int Index) { SymbolLibAdded(Item, Index); };
            SymbolLibsList->OnDeleting = [this](TObjectItem *Item, int Index, bool &Allow) {
                SymbolLibDeleting(Item, Index, Allow);
            };
            SymbolLibsList->OnItemChange = [this](TObjectItem *Item, int Index) { OnChangeSymbolLib(Item, Index); };
            SymbolLibsWindow->SetApplication(TransfersApplication());
        });
        block(QStringLiteral("createTransfers - createSymbolTransfers - error: "), [&] {
            if (!SymbolTransfersWindow)
                SymbolTransfersWindow = new TSymbolTransfersF(owner);
            SymbolTransfers->OnAdd = [this](TSymbolTransfersItem *Item) { SymbolTransferAdded(Item); };
            SymbolTransfers->OnDelete = [this](TSymbolTransfersItem *Item, bool &Allow) {
                SymbolTransferDeleting(Item, Allow);
            };
            SymbolTransfers->OnItemChange = [this](TSymbolTransfersItem *Item) { SymbolTransferChanged(Item); };
            SymbolTransfersWindow->SetApplication(TransfersApplication());
        });
        block(QStringLiteral("createTransfers - createStyleTransfers - error: "), [&] {
            if (!StyleTransfersWindow)
                StyleTransfersWindow = new TStyleTransfersF(owner);
            StyleTransfers->OnAdd = [this](TSymbolTransfersItem *Item) { StyleTransferAdded(Item); };
            StyleTransfers->OnDelete = [this](TSymbolTransfersItem *Item, bool &Allow) {
                StyleTransferDeleting(Item, Allow);
            };
            StyleTransfers->OnItemChange = [this](TSymbolTransfersItem *Item) { StyleTransferChanged(Item); };
            StyleTransfersWindow->SetApplication(TransfersApplication());
        });
        StyleLibs->OnLibraryChanged = [this](TStyleLibsItem *Item, qint32 Flags) { StyleLibraryChanged(Item, Flags); };
        StyleLibs->OnRebuildDraw = [this](int Index) { AfterOpenStyleLib(Index); };
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("createTransfers - error: ") + ErrorMessage(e));
    }
}

void TMirel32_::ClearLibrariesAndTransfers()
{
    Log(64, 2, QStringLiteral("IMirelColorTransfer"));
    StdColorTransfer = nullptr;
    Log(64, 2, QStringLiteral("IStdSymbolTransfer"));
    StdSymbolTransfer = nullptr;
    Log(64, 2, QStringLiteral("IStdSymbolTransfer"));
    StdStyleTransfer = nullptr;
    Log(64, 2, QStringLiteral("ITTFTextStyleLibrary"));
    StdStyleLibrary = nullptr;
    Log(64, 2, QStringLiteral("ISymbolLibrary"));
    StdSymbolLibrary = nullptr;
    StdColorTransferIndex = StdSymbolTransferIndex = StdStyleTransferIndex = StdSymbolLibraryIndex = -1;
    KeptSymbolLibraries.clear();
    KeptStyleLibraries.clear();
    KeptColorTransfers.clear();
    KeptSymbolTransfers.clear();
    KeptStyleTransfers.clear();
    ColorTransfers->OnDelete = nullptr;
    ColorTransfers->Clear();
    try {
        SymbolLibsList->Clear();
    } catch (...) {
        // Clearing the symbol libraries ignores exceptions: the lists are filled again with the next project.
    }
    try {
        StyleLibs->Clear();
    } catch (...) {
        // Clearing the style libraries ignores exceptions: the lists are filled again with the next project.
    }
    try {
        StyleTransfers->OnDelete = nullptr;
        StyleTransfers->Clear();
    } catch (...) {
        // Clearing the style transfers ignores exceptions: the lists are filled again with the next project.
    }
    try {
        SymbolTransfers->OnDelete = nullptr;
        SymbolTransfers->Clear();
    } catch (...) {
        // Clearing the symbol transfers ignores exceptions: the lists are filled again with the next project.
    }
    // The windows' rows stood for the entries just freed.
    for (TTransferListWindowF *window :
         std::initializer_list<TTransferListWindowF *>{ColorTransfersWindow.get(), StyleLibsWindow.get(),
                                                       SymbolLibsWindow.get(), SymbolTransfersWindow.get(),
                                                       StyleTransfersWindow.get()})
        if (window)
            window->ClearRows();
}

void TMirel32_::ApplyListWindowImages()
{
    for (TTransferListWindowF *window :
         std::initializer_list<TTransferListWindowF *>{ColorTransfersWindow.get(), StyleLibsWindow.get(),
                                                       SymbolLibsWindow.get(), SymbolTransfersWindow.get(),
                                                       StyleTransfersWindow.get()})
        if (window)
            window->ApplyImages(ImageList());
}

// ---------------------------------------------------------------------------------------------------------------
// Libraries

namespace {

bool SameLibraryFile(const QString &A, const QString &B)
{
    return QDir::cleanPath(A).compare(QDir::cleanPath(B), Qt::CaseInsensitive) == 0;
}

// The kept element of that file, taken out of the list; a null element when none is kept.
QDomElement TakeKeptLibrary(QList<TMirel32_::TKeptElement> &Kept, const QString &FileName)
{
    for (int i = 0; i < Kept.size(); ++i)
        if (SameLibraryFile(Kept[i].Path, FileName))
            return Kept.takeAt(i).Element;
    return QDomElement();
}

// Keeps a library element that did not open, at its place after the entries open so far.
void KeepLibrary(QList<TMirel32_::TKeptElement> &Kept, int Before, const QDomElement &Element, const QString &Path,
                 ISubstPathManager *Paths)
{
    Kept.append({Before, Element.cloneNode(true).toElement(), Path, SubstFolderOf(Paths, SUBSTPATH_PROJECTFOLDER)});
}

// Appends the kept elements whose place comes before the entry of that index (all of them for -1).
void WriteKeptElements(QDomDocument &Document, QDomElement &Section, const QList<TMirel32_::TKeptElement> &Kept,
                        int &Next, int Index, ISubstPathManager *Paths)
{
    for (; Next < Kept.size() && (Index < 0 || Kept[Next].Before <= Index); ++Next) {
        const QDomNode copy = Document.importNode(Kept[Next].Element, true);
        RebaseKeptPaths(copy, Kept[Next].ReadFolder, Paths);
        Section.appendChild(copy);
    }
}

} // namespace

bool TMirel32_::KeptSymbolLibraryID(quint32 ID)
{
    for (const TKeptElement &k : KeptSymbolLibraries) {
        bool ok = false;
        if (k.Element.attribute(QStringLiteral("ID")).trimmed().toUInt(&ok) == ID && ok)
            return true;
    }
    return false;
}

qint32 TMirel32_::OpenSymbolLibrary(const QString &FileName, const QString &Name, const QString &Description,
                                    bool Quiet)
{
    Log(64, 1, QStringLiteral("ISymbolLibrary"));
    ComPtr<ISymbolLibrary> library;
    int index = -1;
    try {
        RegisterOutsideDrawServers();
        library = CreateComObjectAs<ISymbolLibrary>(SymbolLibraryProgIDForFile(FileName));
    } catch (const std::exception &e) {
        Log(16, 1, QStringLiteral("ISymbolLibrary - error: ") + ErrorMessage(e));
        return -1;
    }
    try {
        index = SymbolLibsList->Add(Name, Description, library);
        if (index < 0)
            throw Exception(FormatText(QStringLiteral("A library named \"%s\" is already open"), {Name}));
        TSymbolLibsItem *entry = SymbolLibsList->GetItem(index);
        entry->Flags = 0;
        entry->FileName = FileName;
        WriteLog(64, 0, QStringLiteral("Open Name: ") + FileName + QStringLiteral("Mode: 0"),
                 QStringLiteral("ISymbolLibrary"), 0, 0);
        const HRESULT hr = library->open(FileName, 0);
        if (FAILED(hr)) {
            const ComPtr<IMRErrorInfo> info = library.query<IMRErrorInfo>();
            throw EOleError(info && !info->errorText().isEmpty() ? info->errorText() : SysErrorMessage(hr), hr);
        }
        AfterOpenSymLib(index);
    } catch (const std::exception &e) {
        if (index >= 0 && index < SymbolLibsList->Count())
            SymbolLibsList->Delete(index);
        if (!Quiet)
            ShowMsg(16, 0,
                    FormatText(GetLangText(QStringLiteral("msNoLibraryOpen"), QStringLiteral("Cannot open library %s")),
                               {FileName}),
                    QString(), QString());
        WriteLog(16, 0, QStringLiteral("Open - error: ") + ErrorMessage(e), QStringLiteral("ISymbolLibrary"), 0, 0);
        return -1;
    }
    // The file of a library the project kept as read is open again: the entry takes the kept one's id, so that
    // what refers to it by id finds it, and the kept element goes.
    const QDomElement kept = TakeKeptLibrary(KeptSymbolLibraries, FileName);
    bool converted = false;
    const qint32 keptID = kept.isNull() ? 0 : kept.attribute(QStringLiteral("ID")).trimmed().toInt(&converted);
    if (converted)
        SymbolLibsList->GetItem(index)->ID = keptID;
    Log(64, 1, QStringLiteral("OpenSymbolLibrary OK: ") + FileName);
    return index;
}

qint32 TMirel32_::OpenStyleLibrary(const QString &FileName, const QString &Name, const QString &Description,
                                   bool Quiet)
{
    Log(64, 1, QStringLiteral("ITTFTextStyleLibrary"));
    ComPtr<ISymbolLibrary> library;
    try {
        RegisterOutsideDrawServers();
        library = CreateComObjectAs<ISymbolLibrary>(PROGID_TTFTEXTSTYLELIBRARY);
    } catch (const std::exception &e) {
        Log(16, 1, QStringLiteral("ITTFTextStyleLibrary - error: ") + ErrorMessage(e));
        return -1;
    }
    const int index = StyleLibs->AddLibrary(Name, Description, ComPtr<IDispatch>(library));
    if (index < 0)
        return -1;
    try {
        TStyleLibsItem *entry = StyleLibs->GetItem(index);
        entry->Flags = 0;
        entry->FileName = FileName;
        WriteLog(64, 0, QStringLiteral("Open Name: ") + FileName + QStringLiteral("Mode: 0"),
                 QStringLiteral("ITTFTextStyleLibrary"), 0, 0);
        const HRESULT hr = library->open(FileName, 0);
        if (FAILED(hr)) {
            const ComPtr<IMRErrorInfo> info = library.query<IMRErrorInfo>();
            throw EOleError(info && !info->errorText().isEmpty() ? info->errorText() : SysErrorMessage(hr), hr);
        }
        AfterOpenStyleLib(index);
        TakeKeptLibrary(KeptStyleLibraries, FileName);
        return index;
    } catch (const std::exception &e) {
        WriteLog(16, 0, QStringLiteral("Open - error: ") + ErrorMessage(e), QStringLiteral("ITTFTextStyleLibrary"),
                 0, 0);
        // A library that did not open is not an entry of the list (the project's reader keeps its element).
        if (index < StyleLibs->Count())
            StyleLibs->Delete(index);
        if (!Quiet)
            ShowMsg(16, 0,
                    FormatText(GetLangText(QStringLiteral("msNoLibraryOpen"), QStringLiteral("Cannot open library %s")),
                               {FileName}),
                    QString(), QString());
        return -1;
    }
}

void TMirel32_::AfterOpenSymLib(qint32 Index)
{
    try {
        Log(64, 0, QStringLiteral("AfterOpenSymLib"));
        TSymbolLibsItem *entry = SymbolLibsList->GetItem(Index);
        const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
        AddSymLibToTransfer(transfer, entry->LibraryObject);
        BuildSymbolLibDraws(transfer, SymbolLibsList.get(), Index);
        OnChangeSymbolLib(entry, Index);
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("AfterOpenSymLib Error: ") + ErrorMessage(e));
    }
}

void TMirel32_::AddSymLibToTransfer(const ComPtr<IStdSymbolTransfer> &Transfer, const ComPtr<ISymbolLibrary> &Library)
{
    try {
        Log(64, 0, QStringLiteral("AddSymLibToTransfer"));
        AddSymbolLibraryRanges(Transfer, Library);
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("AddSymLibToTransfer Error: ") + ErrorMessage(e));
    }
}

void TMirel32_::AfterOpenStyleLib(qint32 Index)
{
    TStyleLibsItem *entry = StyleLibs->GetItem(Index);
    const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
    AddStyleLibToTransfer(transfer, entry->Obj.IsInterface() ? entry->Obj.AsUnknown() : ComPtr<IUnknown>());
    BuildStyleLibDraw(transfer, StyleLibs.get(), Index);
    StyleLibChanged(entry, Index);
}

void TMirel32_::AddStyleLibToTransfer(const ComPtr<IStdSymbolTransfer> &Transfer, const ComPtr<IUnknown> &Library)
{
    qint32 first = 0, last = -1;
    if (!Transfer || !GetStyleLibraryRange(Library, first, last))
        return;
    if (first <= last)
        OleCheck(Transfer->addRange(1, first, last, 0, LibraryVariant(Library.query<ISymbolLibrary>().get())));
}

void TMirel32_::BuildSymbolLibDraws(const ComPtr<IStdSymbolTransfer> &Transfer, TSymbolLibsList *List, qint32 Index)
{
    try {
        Log(64, 0, QStringLiteral("AddSymTrfDraw"));
        BuildSymLibDraws(List->GetItem(Index), Transfer, LanguageManager());
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("AddSymTrfDraw Error: ") + ErrorMessage(e));
    }
}

void TMirel32_::BuildStyleLibDraw(const ComPtr<IStdSymbolTransfer> &Transfer, TStyleLibsList *List, qint32 Index)
{
    TStyleLibsItem *entry = List->GetItem(Index);
    // A draw the entry has already is built again in place: a preview or picker showing it keeps a valid draw and
    // shows the styles as they are now.
    TSymbolTransferDrawPtr draw = entry->Draw;
    if (!draw)
        draw = std::make_shared<TSymbolTransferDraw>(LanguageManager(), ComPtr<ISymbolTransfer>(Transfer), 75, 250);
    draw->LanguageManager = LanguageManager();
    draw->Transfer = ComPtr<ISymbolTransfer>(Transfer);
    draw->BackColor = 0xFFFFFF;
    draw->SymbolColor = 0;
    draw->GeometryKind = 1;
    draw->StyleOption = 0;
    draw->DrawOption = -1;
    draw->BuildStyles(-1, -1);
    entry->Draw = std::move(draw);
}

ComPtr<ISymbolLibrary> TMirel32_::DefaultSymbolLibrary()
{
    const qint32 index = DefaultSymbolLibIndex();
    return index < 0 ? ComPtr<ISymbolLibrary>() : SymbolLibsList->GetItem(index)->LibraryObject;
}

qint32 TMirel32_::DefaultSymbolLibIndex()
{
    for (int i = 0; i < SymbolLibsList->Count(); ++i)
        if (SymbolLibsList->GetItem(i)->Flags & 1)
            return i;
    return -1;
}

namespace {
template<class List, class LibraryOf>
ComPtr<ITViewObjList> MakeViewObjList(const List &Libraries, LibraryOf Library)
{
    try {
        const ComPtr<ITViewObjList> list = CoTViewObjList::Create();
        for (int i = 0; i < Libraries.Count(); ++i) {
            const ComPtr<ITViewObjEntry> entry = CoTLibraryEntry::Create();
            OleCheck(entry->setObject(Library(Libraries.GetItem(i))));
            entry->setName(QString::number(i));
            OleCheck(list->add(0, entry.get()));
        }
        return list;
    } catch (...) {
        return {};
    }
}
} // namespace

ComPtr<ITViewObjList> TMirel32_::SymbolLibsViewObjList()
{
    return MakeViewObjList(*SymbolLibsList,
                           [](TSymbolLibsItem *e) { return OleVariant(ComPtr<IDispatch>(e->LibraryObject)); });
}

ComPtr<ITViewObjList> TMirel32_::StyleLibsViewObjList()
{
    return MakeViewObjList(*StyleLibs, [](TStyleLibsItem *e) { return e->Obj; });
}

// ---------------------------------------------------------------------------------------------------------------
// Library sections of the project file

bool TMirel32_::LoadSymbolLibrariesFromXML(const QList<QDomElement> &Nodes)
{
    bool result = false;
    for (const QDomElement &e : Nodes)
        if (e.tagName() == QLatin1String("SymbolLibrary"))
            result = LoadSymbolLibraryElement(e);
    return result;
}

bool TMirel32_::LoadSymbolLibraryElement(const QDomElement &Element)
{
    if (Element.tagName() != QLatin1String("SymbolLibrary"))
        return false;
    const QString name = Element.attribute(QStringLiteral("Name"));
    const QString description = Element.attribute(QStringLiteral("Description"));
    const QString source = Element.attribute(QStringLiteral("Source"));
    const QString id = Element.attribute(QStringLiteral("ID"));
    if (name.isEmpty())
        return false;
    const auto storedID = [&](qint32 &Value) {
        return Converter ? Converter->TextToInteger(id.toLocal8Bit().constData(), Value) == DC_OK : StrToInt(id, Value);
    };
    qint32 value = 0;
    if (IsStdLibSource(source)) {
        // The standard library exists already; it takes its stored id, so that what names it by id (the default
        // symbols) finds it, and the file stays as it was.
        if (StdSymbolLibraryIndex >= 0 && StdSymbolLibraryIndex < SymbolLibsList->Count() && storedID(value))
            SymbolLibsList->GetItem(StdSymbolLibraryIndex)->ID = value;
        return true;
    }
    const ComPtr<ISubstPathManager> paths = SubstPathManager();
    const QString path = paths ? paths->expandPath(source) : source;
    const int before = SymbolLibsList->Count();
    // A library whose file is missing or does not open stays in the project as read.
    const qint32 index = QFileInfo(path).isFile() ? OpenSymbolLibrary(path, name, description, true) : -1;
    if (index < 0) {
        KeepLibrary(KeptSymbolLibraries, before, Element, path, paths.get());
        ReportKeptLibrary(source);
        return true;
    }
    if (storedID(value))
        SymbolLibsList->GetItem(index)->ID = value;
    return true;
}

bool TMirel32_::LoadStyleLibrariesFromXML(const QList<QDomElement> &Nodes)
{
    bool result = false;
    for (const QDomElement &e : Nodes)
        if (e.tagName() == QLatin1String("StyleLibrary"))
            result = LoadStyleLibraryElement(e);
    return result;
}

bool TMirel32_::LoadStyleLibraryElement(const QDomElement &Element)
{
    if (Element.tagName() != QLatin1String("StyleLibrary"))
        return false;
    const QString name = Element.attribute(QStringLiteral("Name"));
    const QString description = Element.attribute(QStringLiteral("Description"));
    const QString source = Element.attribute(QStringLiteral("Source"));
    if (name.isEmpty())
        return false;
    if (IsStdLibSource(source))
        return true;
    const ComPtr<ISubstPathManager> paths = SubstPathManager();
    const QString path = paths ? paths->expandPath(source) : source;
    if (StyleLibs->ItemByFile(path))
        return true;
    const int before = StyleLibs->Count();
    if (OpenStyleLibrary(path, name, description, true) >= 0)
        return true;
    // Kept as read, like a symbol library.
    KeepLibrary(KeptStyleLibraries, before, Element, path, paths.get());
    ReportKeptLibrary(source);
    return false;
}

void TMirel32_::ReportKeptLibrary(const QString &Source)
{
    const QString text = FormatText(GetLangText(QStringLiteral("msLibraryKept"),
                                                QStringLiteral("The library %s cannot be opened. It stays in the "
                                                               "project and opens again once its file is there.")),
                                    {Source});
    WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, QStringLiteral("IMirel32"), 0, 0);
    ShowMsg(16, 0, text, QString(), QString());
}

bool TMirel32_::SaveSymbolLibrariesToXML(QDomDocument &Document, QDomElement ProjectElement)
{
    if (Document.isNull() || ProjectElement.isNull())
        return false;
    try {
        QDomElement section = Document.createElement(QStringLiteral("SymbolLibraryes"));
        ProjectElement.appendChild(section);
        int kept = 0;
        for (int i = 0; i < SymbolLibsList->Count(); ++i) {
            WriteKeptElements(Document, section, KeptSymbolLibraries, kept, i, SubstPathManager().get());
            SaveSymbolLibraryElement(Document, section, i);
        }
        WriteKeptElements(Document, section, KeptSymbolLibraries, kept, -1, SubstPathManager().get());
        return true;
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("SaveSymbolLibrariesToXML - error: ") + ErrorMessage(e));
        return false;
    }
}

void TMirel32_::SaveSymbolLibraryElement(QDomDocument &Document, QDomElement Parent, qint32 Index)
{
    const TSymbolLibsItem *entry = SymbolLibsList->GetItem(Index);
    QDomElement e = Document.createElement(QStringLiteral("SymbolLibrary"));
    e.setAttribute(QStringLiteral("Name"), entry->Name);
    if (!entry->Description.isEmpty())
        e.setAttribute(QStringLiteral("Description"), entry->Description);
    const ComPtr<ISubstPathManager> paths = SubstPathManager();
    const bool standard = entry->FileName.compare(QLatin1String("STDLIB"), Qt::CaseInsensitive) == 0;
    e.setAttribute(QStringLiteral("Source"), standard ? QStringLiteral("STDLIB")
                                             : paths  ? paths->substitutePath(entry->FileName)
                                                      : entry->FileName);
    e.setAttribute(QStringLiteral("ID"), QString::number(entry->ID));
    Parent.appendChild(e);
}

bool TMirel32_::SaveStyleLibrariesToXML(QDomDocument &Document, QDomElement ProjectElement)
{
    if (Document.isNull() || ProjectElement.isNull())
        return false;
    try {
        QDomElement section = Document.createElement(QStringLiteral("StyleLibraryes"));
        ProjectElement.appendChild(section);
        int kept = 0;
        for (int i = 0; i < StyleLibs->Count(); ++i) {
            WriteKeptElements(Document, section, KeptStyleLibraries, kept, i, SubstPathManager().get());
            SaveStyleLibraryElement(Document, section, i);
        }
        WriteKeptElements(Document, section, KeptStyleLibraries, kept, -1, SubstPathManager().get());
        return true;
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("SaveStyleLibrariesToXML - error: ") + ErrorMessage(e));
        return false;
    }
}

void TMirel32_::SaveStyleLibraryElement(QDomDocument &Document, QDomElement Parent, qint32 Index)
{
    const TStyleLibsItem *entry = StyleLibs->GetItem(Index);
    QDomElement e = Document.createElement(QStringLiteral("StyleLibrary"));
    e.setAttribute(QStringLiteral("Name"), entry->Name);
    if (!entry->Description.isEmpty())
        e.setAttribute(QStringLiteral("Description"), entry->Description);
    const ComPtr<ISubstPathManager> paths = SubstPathManager();
    e.setAttribute(QStringLiteral("Source"), paths ? paths->substitutePath(entry->FileName) : entry->FileName);
    Parent.appendChild(e);
}

// ---------------------------------------------------------------------------------------------------------------
// Automation lookups

HRESULT TMirel32_::findSymbolLibByFileName(QString &Text)
{
    for (int i = 0; i < SymbolLibsList->Count(); ++i) {
        const QString file = SymbolLibsList->GetItem(i)->FileName;
        if (AnsiCompareText(QFileInfo(file).fileName(), Text) == 0) {
            Text = file;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT TMirel32_::findStyleLibByFileName(QString &Text)
{
    for (int i = 0; i < StyleLibs->Count(); ++i) {
        const QString file = StyleLibs->GetItem(i)->FileName;
        if (AnsiCompareText(QFileInfo(file).fileName(), Text) == 0) {
            Text = file;
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT TMirel32_::getSymbolImages(qint32, qint32 Geometry, qint32 symbolID, QList<QImage> &imageList,
                                   qint32 &width, qint32 &height, OleVariant &symbolIDs)
{
    if (!Project)
        return S_FALSE;
    const TSymbolTransferDraw *draw = SymbolLibsList->FindDrawBySymbol(symbolID, Geometry);
    if (!draw)
        return S_FALSE;
    imageList = draw->Images;
    width = draw->GetImageWidth();
    height = draw->GetImageHeight();
    OleVariant ids = OleVariant::CreateArray(0, draw->GetCount() - 1, varInteger);
    for (int i = 0; i < draw->GetCount(); ++i)
        ids.PutElement(i, OleVariant(draw->GetItemValue(i).AsInteger()));
    symbolIDs = ids;
    return S_OK;
}

HRESULT TMirel32_::drawSymbol(qint32, qint32 Geometry, QPainter &DC, qint32 width, qint32 height, qint32 Symbol,
                              TColor Color)
{
    const int index = SymbolLibsList->IndexOfSymbol(Symbol, Geometry);
    if (index < 0)
        return S_FALSE;
    const ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
    OleCheck(painter->setGeometryKind(Geometry));
    painter->setColor(Color);
    painter->setSampleForm(-1);
    OleCheck(painter->setLibrary(LibraryVariant(SymbolLibsList->GetItem(index)->LibraryObject.get())));
    painter->setPainterOption(-1);
    painter->setSymbolNumber(Symbol);
    painter->setPointMode(Geometry == 1 || Geometry == 4 ? 0 : -1);
    OleCheck(painter->paint(DC, QRect(0, 0, width, height)));
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// List handlers of the libraries

void TMirel32_::SymbolLibAdded(TObjectItem *Item, int)
{
    if (SymbolLibsWindow)
        SymbolLibsWindow->AddItem(Item);
}

void TMirel32_::SymbolLibDeleting(TObjectItem *Item, int, bool &Allow)
{
    if (auto *entry = dynamic_cast<TSymbolLibsItem *>(Item); entry && (entry->Flags & 0x40)) {
        Allow = false;
        return;
    }
    if (SymbolLibsWindow)
        SymbolLibsWindow->RemoveItem(Item);
    MarkProjectModified();
}

void TMirel32_::OnChangeSymbolLib(TObjectItem *Item, int)
{
    Log(64, 0, QStringLiteral("OnChangeSymbolLib"));
    try {
        if (SymbolLibsWindow) {
            SymbolLibsWindow->RefreshItem(Item);
            if (!FReloadingLibrary)
                MarkProjectModified();
        }
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("OnChangeSymbolLib Error: ") + ErrorMessage(e));
    }
}

void TMirel32_::StyleLibAdded(TObjectItem *Item, int)
{
    if (StyleLibsWindow)
        StyleLibsWindow->AddItem(Item);
}

void TMirel32_::StyleLibDeleting(TObjectItem *Item, int, bool &Allow)
{
    if (auto *entry = dynamic_cast<TStyleLibsItem *>(Item); entry && (entry->Flags & 0x40)) {
        Allow = false;
        return;
    }
    if (StyleLibsWindow)
        StyleLibsWindow->RemoveItem(Item);
    MarkProjectModified();
}

void TMirel32_::StyleLibChanged(TObjectItem *Item, int)
{
    if (StyleLibsWindow) {
        StyleLibsWindow->RefreshItem(Item);
        MarkProjectModified();
    }
}

void TMirel32_::StyleLibraryChanged(TStyleLibsItem *Item, qint32 Flags)
{
    StyleLibs->LibraryChanged(Item, Flags);
    const ComPtr<ISymbolLibrary> library = Item && Item->Obj.IsInterface()
                                               ? Item->Obj.AsUnknown().query<ISymbolLibrary>()
                                               : ComPtr<ISymbolLibrary>();
    StyleTransfers->StyleLibraryChanged(library.get(), Flags);
}

// ---------------------------------------------------------------------------------------------------------------
// Transfers

qint32 TMirel32_::NewSymbolTransferForLibrary(qint32 LibIndex, const QString &Name, const QString &Description,
                                              bool IncludeStdLib, bool MakeDefault)
{
    qint32 result = -1;
    try {
        Log(64, 1, QStringLiteral("IStdSymbolTransfer"));
        const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
        if (IncludeStdLib)
            AddSymLibToTransfer(transfer, StdSymbolLibrary);
        const TSymbolLibsItem *entry = SymbolLibsList->GetItem(LibIndex);
        AddSymLibToTransfer(transfer, entry->LibraryObject);
        result = SymbolTransfers->AddTransfer(Name, Description, true, transfer);
        if (result < 0)
            return -1;
        TSymbolTransfersItem *item = SymbolTransfers->GetItem(result);
        item->SetFlags(TRF_STANDARD | TRF_TABLE);
        item->AutoUpdate = true;
        item->Path = entry->FileName;
        for (qint32 kind = 1; kind <= 3; ++kind)
            SetSymbolTransferDefaultSymbol(ComPtr<IUnknown>(transfer), kind, 0, LibraryVariant(StdSymbolLibrary.get()));
        if (MakeDefault)
            SymbolTransfers->SetDefaultIndex(result);
        if (SymbolTransfersWindow)
            SymbolTransfersWindow->RefreshItem(item);
    } catch (const std::exception &e) {
        Log(16, 1, QStringLiteral("IStdSymbolTransfer - error: ") + ErrorMessage(e));
    }
    return result;
}

qint32 TMirel32_::NewStyleTransferForLibrary(qint32 LibIndex, const QString &Name, const QString &Description,
                                             bool MakeDefault)
{
    qint32 result = -1;
    try {
        Log(64, 1, QStringLiteral("IStdSymbolTransfer"));
        const ComPtr<IStdSymbolTransfer> transfer = CoStdSymbolTransfer::Create();
        const TStyleLibsItem *entry = StyleLibs->GetItem(LibIndex);
        AddStyleLibToTransfer(transfer, entry->Obj.IsInterface() ? entry->Obj.AsUnknown() : ComPtr<IUnknown>());
        result = StyleTransfers->AddTransfer(Name, Description, true, transfer);
        if (result < 0)
            return -1;
        TSymbolTransfersItem *item = StyleTransfers->GetItem(result);
        item->SetFlags(TRF_STANDARD | TRF_TABLE);
        item->Path = entry->FileName;
        if (MakeDefault)
            StyleTransfers->SetDefaultIndex(result);
        if (StyleTransfersWindow)
            StyleTransfersWindow->RefreshItem(item);
    } catch (const std::exception &e) {
        Log(16, 1, QStringLiteral("IStdSymbolTransfer - error: ") + ErrorMessage(e));
    }
    return result;
}

qint32 TMirel32_::NewSymbolTransferForLibrary(qint32 Index, const QString &Name, bool AsDefault, bool WithStandard,
                                              const QString &Description)
{
    const QString description = Description;
    return NewSymbolTransferForLibrary(Index, Name, description, WithStandard, AsDefault);
}

qint32 TMirel32_::NewStyleTransferForLibrary(qint32 Index, const QString &Name, bool AsDefault,
                                             const QString &Description)
{
    const QString description = Description;
    return NewStyleTransferForLibrary(Index, Name, description, AsDefault);
}

void TMirel32_::SetStyleTransferAsDefault(qint32 Index)
{
    if (Index >= 0 && Index < StyleTransfers->Count())
        StyleTransfers->SetDefaultIndex(Index);
}

ComPtr<IColorTransfer> TMirel32_::DefaultColorTransfer()
{
    const TColorTransferItem *item = ColorTransfers->DefaultItem();
    return item ? item->Transfer : ComPtr<IColorTransfer>();
}

ComPtr<ISymbolTransfer> TMirel32_::DefaultSymbolTransfer()
{
    const TSymbolTransfersItem *item = SymbolTransfers->DefaultItem();
    return item ? item->Transfer : ComPtr<ISymbolTransfer>();
}

ComPtr<ISymbolTransfer> TMirel32_::DefaultStyleTransfer()
{
    const TSymbolTransfersItem *item = StyleTransfers->DefaultItem();
    return item ? item->Transfer : ComPtr<ISymbolTransfer>();
}

namespace {
// A symbol or style transfer editor on the item; an editor that cannot take the transfer raises, which is logged
// and shown, and answers false.
bool RunEditor(const TSymbolTransferEditors::TCreator &Editor, QWidget *Owner, TMirel32_ *Application, qint32 Index,
               qint32 Mode, const QString &Operation)
{
    try {
        return Editor && Editor(Owner, Application->TransfersApplication(), Index, Mode);
    } catch (const std::exception &e) {
        Application->Log(16, 1, Operation + QStringLiteral(" - error: ") + ErrorMessage(e));
        MessageBox(Owner, ErrorMessage(e), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
}

bool RunEditor(const TColorTransferEditorCreator &Editor, QWidget *Owner, IColorTransferApplication *Application,
               qint32 Index, qint32 Mode)
{
    return Editor && Editor(Owner, Application, Index, Mode);
}
} // namespace

// The application as the colour transfer dialogs and editors see it.
class TMirel32ColorTransfers_ : public IColorTransferApplication {
public:
    explicit TMirel32ColorTransfers_(TMirel32_ *Application) : App(Application) { }
    TMirel32_ *App;

    TColorTransfersList *ColorTransfers() override { return App->ColorTransfers.get(); }
    ComPtr<IMRLanguageManager> LanguageManager() override { return App->LanguageManager(); }
    void PushCursor(qint32 Cursor) override { App->PushCursor(Cursor); }
    void PopCursor() override { App->PopCursor(); }
    TColorLists_ *ColorLists() override { return App->Project ? App->Project->ColorLists() : nullptr; }
    qint32 CurrentActionHelpContext() override { return App->LastAction ? App->LastAction->HelpID : 0; }
    void MarkProjectModified() override { App->MarkProjectModified(); }
    ComPtr<ISubstPathManager> SubstPathManager() override { return App->SubstPathManager(); }
    bool EditColorTransfer(qint32 Index) override { return App->EditColorTransfer(Index); }
    bool UsesColorTransfer(const ComPtr<IUnknown> &Transfer) override
    {
        return App->MapWindows && App->MapWindows->UsesColorTransfer(Transfer);
    }
    void RemoveFromWindowList(QWidget *Window) override { App->RemoveFromWindowList(Window); }
    void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text) override
    {
        App->WriteLog(Level, 0, Text, Source, Category, 0);
    }
    ComPtr<ITDataCollection> DataCollection() override { return App->DataCollection(); }
    QList<TNamedExpression> NamedExpressions() override
    {
        QList<TNamedExpression> items;
        if (TExpressionList_ *list = App->Project ? App->Project->Expressions1() : nullptr)
            for (int i = 0; i < list->Count(); ++i) {
                const TExpressionItem_ *item = list->GetItem(i);
                items.append({item->ID, item->Name, item->Expression});
            }
        return items;
    }
    qint32 ShowNamedExpressions(QWidget *Parent, const ComPtr<IUnknown> &Table, const QString &Text) override
    {
        TExpressionList_ *list = App->Project ? App->Project->Expressions1() : nullptr;
        return list ? ShowExpressListForTable(Parent, App, list, 0, Table, Text) : -1;
    }
    HRESULT PrepareExpressionHandler(const ComPtr<IUnknown> &Entry, const QString &Text,
                                     ComPtr<IFormixHandler> &Handler) override
    {
        return TryPrepareFormixHandlerForEntry(App, Entry, Text, Handler);
    }
    ComPtr<IUnknown> LegendItemData(TMapLegendItem_ *Item) override
    {
        return Item ? Item->DataEntry : ComPtr<IUnknown>();
    }
    qint32 VirtualKeyboardAvailable() override { return App->VirtualKeyboardAvailable(); }
    HRESULT GetVirtKeyboardText(QString &Text) override { return App->GetVirtKeyboardText(Text); }
};

IColorTransferApplication *TMirel32_::ColorTransferApplication()
{
    if (!FColorTransferApplication)
        FColorTransferApplication = std::make_unique<TMirel32ColorTransfers_>(this);
    return FColorTransferApplication.get();
}

bool TMirel32_::EditColorTransfer(qint32 Index)
{
    if (Index < 0 || Index >= ColorTransfers->Count())
        return false;
    const TColorTransferItem *item = ColorTransfers->GetItem(Index);
    IColorTransferApplication *host = ColorTransferApplication();
    bool result = false;
    // An editor that cannot take the transfer (one without the editor's interface) raises; the user is told.
    try {
        if (item->Protected)
            result = RunEditor(TColorTransferEditors::StdColTrf, MainForm(), host, StdColorTransferIndex, 0);
        else if (item->Table)
            result = RunEditor(TColorTransferEditors::EditColTrf, MainForm(), host, Index, 0);
        else
            result = RunEditor(TColorTransferEditors::EditRanColTrf, MainForm(), host, Index, 0);
    } catch (const std::exception &e) {
        Log(16, 1, QStringLiteral("EditColorTransfer - error: ") + ErrorMessage(e));
        MessageBox(MainForm(), ErrorMessage(e), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (result)
        MarkProjectModified();
    return result;
}

bool TMirel32_::EditSymbolTransfer(qint32 Index, qint32 Mode)
{
    if (Index < 0 || Index >= SymbolTransfers->Count())
        return false;
    const TSymbolTransfersItem *item = SymbolTransfers->GetItem(Index);
    bool result = false;
    if (item->Protected)
        return false;
    const QString operation = QStringLiteral("EditSymbolTransfer");
    if (item->Standard)
        result = RunEditor(TSymbolTransferEditors::NewStdSymTrf, MainForm(), this, Index, Mode, operation);
    else if (item->Table)
        result = RunEditor(TSymbolTransferEditors::EditTabSymTrf, MainForm(), this, Index, Mode, operation);
    else if (item->Range)
        result = RunEditor(TSymbolTransferEditors::EditRanSymTrf, MainForm(), this, Index, Mode, operation);
    if (result)
        MarkProjectModified();
    return result;
}

bool TMirel32_::EditStyleTransfer(qint32 Index)
{
    if (Index < 0 || Index >= StyleTransfers->Count())
        return false;
    const TSymbolTransfersItem *item = StyleTransfers->GetItem(Index);
    if (item->Protected || !item->Standard)
        return false;
    const bool result =
        RunEditor(TSymbolTransferEditors::NewStdStyleTrf, MainForm(), this, Index, 0, QStringLiteral("EditStyleTransfer"));
    if (result)
        MarkProjectModified();
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// List handlers of the transfers

void TMirel32_::ColorTransferAdded(TColorTransferItem *Item)
{
    if (ColorTransfersWindow)
        ColorTransfersWindow->AddListItem(Item);
}

void TMirel32_::ColorTransferChanged(TColorTransferItem *Item)
{
    if (ColorTransfersWindow) {
        ColorTransfersWindow->ChangeItem(Item);
        MarkProjectModified();
    }
}

void TMirel32_::ColorTransferDeleting(TColorTransferItem *Item, bool &Allow)
{
    if (Item->Protected) {
        Allow = false;
        return;
    }
    if (Item->Default) {
        const int std = StdColorTransfer ? ColorTransfers->IndexOfTransfer(ComPtr<IUnknown>(StdColorTransfer)) : -1;
        if (std >= 0) {
            TColorTransferItem *standard = ColorTransfers->GetItem(std);
            ShowMsg(64, 0, FormatText(GetLangText(QStringLiteral("msDeleteImpColTransferInfo")), {standard->Name}),
                    GetLangText(QStringLiteral("caColorTransfersWindow")), QString());
            standard->SetAsDefault();
        }
    }
    if (ColorTransfersWindow)
        ColorTransfersWindow->RemoveListItem(Item);
    MarkProjectModified();
}

namespace {
void TransferDeleting(TMirel32_ *App, TSymbolTransfersList *List, const ComPtr<IStdSymbolTransfer> &Standard,
                      TSymbolTransfersF *Window, const QString &CaptionKey, TSymbolTransfersItem *Item, bool &Allow)
{
    if (Item->Protected) {
        Allow = false;
        return;
    }
    if (Item->Default) {
        const int std = Standard ? List->IndexOfTransfer(ComPtr<IUnknown>(Standard)) : -1;
        if (std >= 0) {
            TSymbolTransfersItem *standard = List->GetItem(std);
            Beep(0);
            App->ShowMsg(64, 0,
                         FormatText(App->GetLangText(QStringLiteral("msDeleteImpSymTransferInfo")), {standard->Name}),
                         App->GetLangText(CaptionKey), QString());
            standard->SetAsDefault();
        }
    }
    if (Window)
        Window->RemoveItem(Item);
    App->MarkProjectModified();
}
} // namespace

void TMirel32_::SymbolTransferAdded(TSymbolTransfersItem *Item)
{
    if (SymbolTransfersWindow)
        SymbolTransfersWindow->AddItem(Item);
}

void TMirel32_::SymbolTransferChanged(TSymbolTransfersItem *Item)
{
    if (SymbolTransfersWindow) {
        SymbolTransfersWindow->RefreshItem(Item);
        MarkProjectModified();
    }
}

void TMirel32_::SymbolTransferDeleting(TSymbolTransfersItem *Item, bool &Allow)
{
    TransferDeleting(this, SymbolTransfers.get(), StdSymbolTransfer, SymbolTransfersWindow.get(),
                     QStringLiteral("caSymbolTransfersWindow"), Item, Allow);
}

void TMirel32_::StyleTransferAdded(TSymbolTransfersItem *Item)
{
    if (StyleTransfersWindow)
        StyleTransfersWindow->AddItem(Item);
}

void TMirel32_::StyleTransferChanged(TSymbolTransfersItem *Item)
{
    if (StyleTransfersWindow) {
        StyleTransfersWindow->RefreshItem(Item);
        MarkProjectModified();
    }
}

void TMirel32_::StyleTransferDeleting(TSymbolTransfersItem *Item, bool &Allow)
{
    TransferDeleting(this, StyleTransfers.get(), StdStyleTransfer, StyleTransfersWindow.get(),
                     QStringLiteral("caStyleTransfersWindow"), Item, Allow);
}

HRESULT TMirel32_::FindStyleLibsInStyleTrf(qint32 Flags, const ComPtr<IUnknown> &styleTransfer, OleVariant &styleLibs,
                                           qint32 &count)
{
    count = 0;
    const int index = StyleTransfers->IndexOfStyleItemTwin(styleTransfer);
    if (index < 0)
        return S_FALSE;
    const ComPtr<ITransferItems> items =
        GetSymbolTransferKindItems(ComPtr<IUnknown>(StyleTransfers->GetItem(index)->Transfer), 1);
    if (!items)
        return S_FALSE;
    count = items->count();
    auto libraryIndex = [&](qint32 Range) {
        TTransferItem range;
        OleCheck(items->item(Range, range));
        const QString file = range.Library ? range.Library->fileName() : range.LibraryPath;
        return StyleLibs->IndexOfFile(file);
    };
    if (!(Flags & 1)) {
        OleVariant array = OleVariant::CreateArray(0, count - 1, varInteger);
        for (qint32 i = 0; i < count; ++i)
            array.PutElement(i, OleVariant(qint32(libraryIndex(i))));
        styleLibs = array;
    } else if (count > 0) {
        styleLibs = OleVariant(qint32(libraryIndex(0)));
    }
    return S_OK;
}

void TMirel32_::FindStyleLibsInStyleTrf()
{
    try {
        const TSymbolTransfersItem *item = StyleTransfers->DefaultItem();
        OleVariant libs;
        qint32 count = 0;
        const HRESULT hr = FindStyleLibsInStyleTrf(
            1, item ? ComPtr<IUnknown>(item->StyleAutomation) : ComPtr<IUnknown>(), libs, count);
        Log(64, 0,
            QStringLiteral("findStyleLibsInStyleTrf: result %1, count %2, first library %3")
                .arg(hr)
                .arg(count)
                .arg(libs.IsEmpty() ? QStringLiteral("-") : libs.AsString()));
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("findStyleLibsInStyleTrf - error: ") + ErrorMessage(e));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The symbol editor saved a library

bool TMirel32_::ReloadSymbolLibraryFile(const QString &Path)
{
    const int index = SymbolLibsList->IndexOfFile(Path);
    if (index < 0)
        return false;
    const bool reloadingWas = FReloadingLibrary;
    FReloadingLibrary = true;
    try {
        TSymbolLibsItem *entry = SymbolLibsList->GetItem(index);
        const ComPtr<ISymbolLibrary> library = entry->LibraryObject;
        if (!library) {
            FReloadingLibrary = reloadingWas;
            return false;
        }
        struct TRange {
            bool Valid = false;
            qint32 First = 0, Last = -1;
        };
        TRange before[3], after[3];
        for (qint32 kind = 1; kind <= 3; ++kind)
            before[kind - 1].Valid = GetSymLibSymbolRange(entry, kind, before[kind - 1].First, before[kind - 1].Last);
        // Read again in place: a file that cannot be read leaves the library with the symbols it had, and its
        // samples (shown by any open window) stay as they are.
        const HRESULT hr = AnsiCompareText(library->fileName(), Path) == 0 ? library->reload() : library->open(Path, 0);
        if (FAILED(hr)) {
            const ComPtr<IMRErrorInfo> info = library.query<IMRErrorInfo>();
            throw EOleError(info && !info->errorText().isEmpty() ? info->errorText() : SysErrorMessage(hr), hr);
        }
        entry->Library.reset(); // the model read by the owner is out of date now
        AfterOpenSymLib(index);
        for (qint32 kind = 1; kind <= 3; ++kind)
            after[kind - 1].Valid = GetSymLibSymbolRange(entry, kind, after[kind - 1].First, after[kind - 1].Last);
        bool rangesChanged = false;
        for (qint32 kind = 1; kind <= 3; ++kind)
            rangesChanged = rangesChanged || before[kind - 1].Valid != after[kind - 1].Valid
                || before[kind - 1].First != after[kind - 1].First || before[kind - 1].Last != after[kind - 1].Last;
        for (int i = 0; i < SymbolTransfers->Count(); ++i) {
            TSymbolTransfersItem *item = SymbolTransfers->GetItem(i);
            if (!item->AutoUpdate || AnsiCompareText(item->Path, Path) != 0)
                continue;
            const ComPtr<IStdSymbolTransfer> transfer = item->Transfer.query<IStdSymbolTransfer>();
            if (!transfer || !transfer->usesLibrary(library.get()))
                continue;
            for (qint32 kind = 1; kind <= 3; ++kind) {
                if (before[kind - 1].Valid)
                    OleCheck(transfer->removeRange(kind, before[kind - 1].First, before[kind - 1].Last));
                if (after[kind - 1].Valid)
                    OleCheck(transfer->addRange(kind, after[kind - 1].First, after[kind - 1].Last, 0,
                                                LibraryVariant(library.get())));
            }
            item->RebuildDraws();
            if (SymbolTransfersWindow)
                SymbolTransfersWindow->RefreshItem(item);
            // The transfer's ranges are written in the project.
            if (rangesChanged)
                MarkProjectModified();
        }
        // The other transfers over the library show its symbols as they are now.
        for (int i = 0; i < SymbolTransfers->Count(); ++i) {
            TSymbolTransfersItem *item = SymbolTransfers->GetItem(i);
            if (!(item->AutoUpdate && AnsiCompareText(item->Path, Path) == 0) && item->UsesLibrary(library.get()))
                item->RebuildDraws();
        }
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("ReloadSymbolLibrary - error: ") + ErrorMessage(e));
        ShowMsg(16, 0,
                FormatText(GetLangText(QStringLiteral("msNoLibraryOpen"), QStringLiteral("Cannot open library %s")),
                           {Path}),
                QString(), QString());
    }
    FReloadingLibrary = reloadingWas;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The project file's sections

bool TMirel32_::ReadLibrarySection(const QString &Section, const QDomDocument &Document)
{
    if (Section == QLatin1String("SymbolLibraryes"))
        LoadSymbolLibrariesFromXML(ElementsNamed(Document, QStringLiteral("SymbolLibrary")));
    else if (Section == QLatin1String("StyleLibraryes"))
        LoadStyleLibrariesFromXML(ElementsNamed(Document, QStringLiteral("StyleLibrary")));
    else if (Section == QLatin1String("ColorTransfers"))
        LoadColorTransfersFromXML(ElementsNamed(Document, Section));
    else if (Section == QLatin1String("SymbolTransfers"))
        LoadSymbolTransfersFromXML(ElementsNamed(Document, Section));
    else if (Section == QLatin1String("StyleTransfers"))
        LoadStyleTransfersFromXML(ElementsNamed(Document, Section));
    else
        return false;
    return true;
}

bool TMirel32_::WriteLibrarySection(const QString &Section, QDomDocument &Document, QDomElement &Root)
{
    if (Section == QLatin1String("SymbolLibraryes"))
        SaveSymbolLibrariesToXML(Document, Root);
    else if (Section == QLatin1String("StyleLibraryes"))
        SaveStyleLibrariesToXML(Document, Root);
    else if (Section == QLatin1String("ColorTransfers"))
        SaveColorTransfersToXML(Document, Root);
    else if (Section == QLatin1String("SymbolTransfers"))
        SaveSymbolTransfersToXML(Document, Root);
    else if (Section == QLatin1String("StyleTransfers"))
        SaveStyleTransfersToXML(Document, Root);
    else
        return false;
    return true;
}

namespace {
// The transfer's own element ("TransferTable"); null when the transfer cannot write itself.
QDomElement TransferElement(QDomDocument &Document, const ComPtr<IUnknown> &Transfer,
                            const ComPtr<ISubstPathManager> &Paths)
{
    const ComPtr<IXMLMirel> xml = Transfer ? Transfer.query<IXMLMirel>() : ComPtr<IXMLMirel>();
    QDomElement node;
    if (xml)
        OleCheck(xml->saveToXML(Document, node, 0, Paths.get()));
    return node;
}
} // namespace

bool TMirel32_::SaveColorTransfersToXML(QDomDocument &Document, QDomElement ProjectElement)
{
    if (Document.isNull() || ProjectElement.isNull())
        return false;
    QDomElement section = Document.createElement(QStringLiteral("ColorTransfers"));
    ProjectElement.appendChild(section);
    try {
        const ComPtr<ISubstPathManager> paths = SubstPathManager();
        const int std = StdColorTransfer ? ColorTransfers->IndexOfTransfer(ComPtr<IUnknown>(StdColorTransfer)) : -1;
        if (std >= 0) {
            const TColorTransferItem *item = ColorTransfers->GetItem(std);
            QDomElement e = Document.createElement(QStringLiteral("MirelColorTransfer"));
            e.setAttribute(QStringLiteral("ID"), QString::number(item->ID));
            e.setAttribute(QStringLiteral("Name"), item->Name);
            if (!item->Description.isEmpty())
                e.setAttribute(QStringLiteral("Description"), item->Description);
            for (TColor color : item->Colors) {
                QDomElement c = Document.createElement(QStringLiteral("Item"));
                c.setAttribute(QStringLiteral("Color"), ColorToHTML(color));
                e.appendChild(c);
            }
            section.appendChild(e);
        }
        int kept = 0;
        for (int i = 0; i < ColorTransfers->Count(); ++i) {
            WriteKeptElements(Document, section, KeptColorTransfers, kept, i, paths.get());
            if (i == std)
                continue;
            const TColorTransferItem *item = ColorTransfers->GetItem(i);
            const QDomElement node = TransferElement(Document, ComPtr<IUnknown>(item->Transfer), paths);
            if (node.isNull())
                continue;
            QDomElement e = Document.createElement(QStringLiteral("ColorTransfer"));
            e.setAttribute(QStringLiteral("ID"), QString::number(item->ID));
            e.setAttribute(QStringLiteral("Name"), item->Name);
            if (!item->Description.isEmpty())
                e.setAttribute(QStringLiteral("Description"), item->Description);
            e.setAttribute(QStringLiteral("Type"), QString::number(item->GetFlags()));
            e.appendChild(node);
            section.appendChild(e);
        }
        WriteKeptElements(Document, section, KeptColorTransfers, kept, -1, paths.get());
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("SaveColorTransfersToXML - error: ") + ErrorMessage(e));
        return false;
    }
    return true;
}

namespace {
// "SymbolTransfers" and "StyleTransfers": the standard transfer's element, then one per other item.
bool SaveTransfers(TMirel32_ *App, QDomDocument &Document, QDomElement ProjectElement, TSymbolTransfersList *List,
                   const ComPtr<IStdSymbolTransfer> &Standard, bool Style, const QList<TMirel32_::TKeptElement> &Kept)
{
    if (Document.isNull() || ProjectElement.isNull())
        return false;
    const QString sectionName = Style ? QStringLiteral("StyleTransfers") : QStringLiteral("SymbolTransfers");
    QDomElement section = Document.createElement(sectionName);
    ProjectElement.appendChild(section);
    try {
        const ComPtr<ISubstPathManager> paths = App->SubstPathManager();
        auto substitute = [&](const QString &Path) { return paths ? paths->substitutePath(Path) : Path; };
        const int std = Standard ? List->IndexOfTransfer(ComPtr<IUnknown>(Standard)) : -1;
        if (std >= 0) {
            const TSymbolTransfersItem *item = List->GetItem(std);
            QDomElement e =
                Document.createElement(Style ? QStringLiteral("MirelStyleTransfer") : QStringLiteral("MirelSymbolTransfer"));
            e.setAttribute(QStringLiteral("ID"), QString::number(item->ID));
            e.setAttribute(QStringLiteral("Name"), item->Name);
            if (!item->Description.isEmpty())
                e.setAttribute(QStringLiteral("Description"), item->Description);
            e.setAttribute(QStringLiteral("Path"), QString());
            section.appendChild(e);
        }
        int kept = 0;
        for (int i = 0; i < List->Count(); ++i) {
            WriteKeptElements(Document, section, Kept, kept, i, paths.get());
            if (i == std)
                continue;
            const TSymbolTransfersItem *item = List->GetItem(i);
            const QDomElement node = TransferElement(Document, ComPtr<IUnknown>(item->Transfer), paths);
            if (node.isNull())
                continue;
            QDomElement e =
                Document.createElement(Style ? QStringLiteral("StyleTransfer") : QStringLiteral("SymbolTransfer"));
            e.setAttribute(QStringLiteral("ID"), QString::number(item->ID));
            e.setAttribute(QStringLiteral("Name"), item->Name);
            e.setAttribute(QStringLiteral("Variant"), QString::number(item->ValueType));
            if (!item->Description.isEmpty())
                e.setAttribute(QStringLiteral("Description"), item->Description);
            if (Style) {
                if (!item->Path.isEmpty())
                    e.setAttribute(QStringLiteral("Path"), substitute(item->Path));
                e.setAttribute(QStringLiteral("Type"), QString::number(item->GetFlags()));
            } else {
                e.setAttribute(QStringLiteral("Type"), QString::number(item->GetFlags()));
                e.setAttribute(QStringLiteral("Path"), substitute(item->Path));
                e.setAttribute(QStringLiteral("AutoUpdate"), item->AutoUpdate ? QStringLiteral("1") : QStringLiteral("0"));
            }
            e.appendChild(node);
            section.appendChild(e);
        }
        WriteKeptElements(Document, section, Kept, kept, -1, paths.get());
    } catch (const std::exception &e) {
        App->Log(16, 0, QStringLiteral("Save") + sectionName + QStringLiteral("ToXML - error: ") + ErrorMessage(e));
        return false;
    }
    return true;
}
} // namespace

bool TMirel32_::SaveSymbolTransfersToXML(QDomDocument &Document, QDomElement ProjectElement)
{
    return SaveTransfers(this, Document, ProjectElement, SymbolTransfers.get(), StdSymbolTransfer, false,
                         KeptSymbolTransfers);
}

bool TMirel32_::SaveStyleTransfersToXML(QDomDocument &Document, QDomElement ProjectElement)
{
    return SaveTransfers(this, Document, ProjectElement, StyleTransfers.get(), StdStyleTransfer, true,
                         KeptStyleTransfers);
}

void TMirel32_::LoadOrKeepTransfer(const QDomElement &Element, const std::function<int()> &Count,
                                   const std::function<void()> &Load, QList<TKeptElement> &Kept)
{
    const int before = Count();
    try {
        Load();
    } catch (const std::exception &e) {
        Log(16, 0, QStringLiteral("LoadFromXML - error: ") + ErrorMessage(e));
    }
    if (Count() > before)
        return;
    Kept.append({before, Element.cloneNode(true).toElement(), QString(),
                 SubstFolderOf(SubstPathManager().get(), SUBSTPATH_PROJECTFOLDER)});
    const QString text = FormatText(GetLangText(QStringLiteral("msTransferKept"),
                                                QStringLiteral("The transfer %s cannot be read. It stays in the "
                                                               "project as stored.")),
                                    {Element.attribute(QStringLiteral("Name"))});
    WriteLog(48, 0, QStringLiteral("LoadFromXML: ") + text, QStringLiteral("IMirel32"), 0, 0);
    ShowMsg(48, 0, text, QString(), QString());
}

bool TMirel32_::LoadColorTransfersFromXML(const QList<QDomElement> &Nodes)
{
    if (Nodes.isEmpty())
        return false;
    for (const QDomElement &section : Nodes)
        for (const QDomElement &child : ChildElements(section)) {
            if (child.tagName() == QLatin1String("MirelColorTransfer"))
                LoadStdColorTransferElement(child);
            else if (child.tagName() == QLatin1String("ColorTransfer"))
                LoadOrKeepTransfer(
                    child, [this] { return ColorTransfers->Count(); }, [&] { LoadColorTransferElement(child); },
                    KeptColorTransfers);
        }
    ColorTransfers->EnsureDefault();
    return true;
}

void TMirel32_::LoadStdColorTransferElement(const QDomElement &Element)
{
    const int std = StdColorTransfer ? ColorTransfers->IndexOfTransfer(ComPtr<IUnknown>(StdColorTransfer)) : -1;
    if (std < 0)
        return;
    TColorTransferItem *item = ColorTransfers->GetItem(std);
    qint32 id = 0;
    if (StrToInt(Element.attribute(QStringLiteral("ID"), QStringLiteral("0")), id))
        item->ID = id;
    item->SetName(Element.attribute(QStringLiteral("Name"), QStringLiteral("MirelColorTransfer")));
    item->SetDescription(Element.attribute(QStringLiteral("Description"), QStringLiteral("MirelColorTransfer")));
    for (QDomElement c = Element.firstChildElement(QStringLiteral("Item")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Item"))) {
        const QString text = c.attribute(QStringLiteral("Color"));
        if (text.isEmpty())
            continue;
        try {
            item->Colors.append(TextToColor(text));
        } catch (const std::exception &) {
            DebugLogException(QStringLiteral("TMirel32_.LoadStdColorTransferElement - colour skipped"));
        }
    }
}

void TMirel32_::LoadColorTransferElement(const QDomElement &Element)
{
    const QString name = Element.attribute(QStringLiteral("Name"));
    if (Element.tagName() != QLatin1String("ColorTransfer") || name.isEmpty())
        return;
    const qint32 type = TextToIntDef(Element.attribute(QStringLiteral("Type"), QStringLiteral("0")), 0);
    ComPtr<IColorTransfer> transfer;
    if (type & TRF_TABLE)
        transfer = ComPtr<IColorTransfer>(CoTableColorTransferByVariant::Create());
    else if (type & TRF_RANGE)
        transfer = ComPtr<IColorTransfer>(CoRangeColorTransferByVariant::Create());
    else
        return;
    const ComPtr<IXMLMirel> xml = transfer.query<IXMLMirel>();
    const QDomElement table = Element.firstChildElement(QStringLiteral("TransferTable"));
    if (!xml || table.isNull())
        return;
    QDomDocument owner = table.ownerDocument();
    xml->loadFromXML(owner, table, SubstPathManager().get());
    const int index = ColorTransfers->Add(name, Element.attribute(QStringLiteral("Description")), transfer);
    if (index < 0)
        return;
    TColorTransferItem *item = ColorTransfers->GetItem(index);
    item->SetFlags(type);
    item->ID = TextToIntDef(Element.attribute(QStringLiteral("ID"), QStringLiteral("0")), 0);
}

namespace {
// The standard symbol or style transfer's element: its ID, and its Name and Description when the list takes them.
void LoadStdTransferElement(const QDomElement &Element, TSymbolTransfersList *List,
                            const ComPtr<IStdSymbolTransfer> &Standard)
{
    const int std = Standard ? List->IndexOfTransfer(ComPtr<IUnknown>(Standard)) : -1;
    if (std < 0)
        return;
    TSymbolTransfersItem *item = List->GetItem(std);
    qint32 id = 0;
    if (StrToInt(Element.attribute(QStringLiteral("ID"), QStringLiteral("0")), id))
        item->ID = id;
    if (Element.hasAttribute(QStringLiteral("Name")))
        item->Rename(Element.attribute(QStringLiteral("Name")));
    item->SetDescription(Element.attribute(QStringLiteral("Description")));
}

// A transfer of a "SymbolTransfer" or "StyleTransfer" element, loaded and bound to the libraries; nil to skip.
template<class T>
ComPtr<ISymbolTransfer> LoadTransfer(const ComPtr<T> &Created, const QDomElement &Element,
                                     const ComPtr<ITViewObjList> &LibraryList, const ComPtr<ISubstPathManager> &Paths)
{
    const ComPtr<ISymbolTransfer> transfer(Created);
    const ComPtr<IXMLMirel> xml = transfer.template query<IXMLMirel>();
    const QDomElement table = Element.firstChildElement(QStringLiteral("TransferTable"));
    if (!xml || table.isNull())
        return {};
    QDomDocument owner = table.ownerDocument();
    xml->loadFromXML(owner, table, Paths.get());
    bool bound = false;
    OleCheck(transfer->bind(LibraryList.get(), bound));
    return bound ? transfer : ComPtr<ISymbolTransfer>();
}

// What a "SymbolTransfer" or "StyleTransfer" element holds in common, and its transfer loaded by its kind bits.
struct TTransferElement {
    QString Name, Description;
    qint32 Type = 0, ID = 0, Variant = 0;
    ComPtr<ISymbolTransfer> Transfer;
};

// False for an element of another tag, one without a name, or one whose transfer does not load.
bool ReadTransferElement(const QDomElement &Element, const QString &Tag, const ComPtr<ITViewObjList> &LibraryList,
                         const ComPtr<ISubstPathManager> &Paths, TTransferElement &Out)
{
    Out.Name = Element.attribute(QStringLiteral("Name"));
    if (Element.tagName() != Tag || Out.Name.isEmpty())
        return false;
    Out.Type = TextToIntDef(Element.attribute(QStringLiteral("Type"), QStringLiteral("0")), 0);
    Out.Description = Element.attribute(QStringLiteral("Description"));
    Out.ID = TextToIntDef(Element.attribute(QStringLiteral("ID"), QStringLiteral("0")), 0);
    Out.Variant = TextToIntDef(Element.attribute(QStringLiteral("Variant"), QStringLiteral("0")), 0);
    if (Out.Type & TRF_STANDARD)
        Out.Transfer = LoadTransfer(CoStdSymbolTransfer::Create(), Element, LibraryList, Paths);
    else if (Out.Type & TRF_TABLE)
        Out.Transfer = LoadTransfer(CoTableSymbolTransferByVariant::Create(), Element, LibraryList, Paths);
    else if (Out.Type & TRF_RANGE)
        Out.Transfer = LoadTransfer(CoRangeSymbolTransferByVariant::Create(), Element, LibraryList, Paths);
    return bool(Out.Transfer);
}

// The transfer read from an element, added to List with its kind bits and ID; null when the list does not take it.
TSymbolTransfersItem *AddTransferElement(TSymbolTransfersList &List, const TTransferElement &E)
{
    const int index = List.AddTransfer(E.Name, E.Description, false, E.Transfer);
    if (index < 0)
        return nullptr;
    TSymbolTransfersItem *item = List.GetItem(index);
    item->SetFlags(E.Type);
    item->ID = E.ID;
    return item;
}

// The children of each section: the standard transfer's element (StdTag) and the other transfers' (Tag); then the
// list's default.
template<class TLoadStd, class TLoad>
void LoadTransferSections(const QList<QDomElement> &Nodes, const ComPtr<ITViewObjList> &LibraryList,
                          QLatin1String StdTag, QLatin1String Tag, TSymbolTransfersList &List, TLoadStd LoadStd,
                          TLoad Load)
{
    for (const QDomElement &section : Nodes)
        for (const QDomElement &child : ChildElements(section)) {
            if (child.tagName() == StdTag)
                LoadStd(child);
            else if (child.tagName() == Tag)
                Load(child, LibraryList);
        }
    List.EnsureDefault();
}
} // namespace

bool TMirel32_::LoadSymbolTransfersFromXML(const QList<QDomElement> &Nodes)
{
    if (Nodes.isEmpty())
        return false;
    LoadTransferSections(
        Nodes, SymbolLibsViewObjList(), QLatin1String("MirelSymbolTransfer"), QLatin1String("SymbolTransfer"),
        *SymbolTransfers, [this](const QDomElement &Element) { LoadStdSymbolTransferElement(Element); },
        [this](const QDomElement &Element, const ComPtr<ITViewObjList> &Libraries) {
            LoadOrKeepTransfer(
                Element, [this] { return SymbolTransfers->Count(); },
                [&] { LoadSymbolTransferElement(Element, Libraries); }, KeptSymbolTransfers);
        });
    return true;
}

void TMirel32_::LoadStdSymbolTransferElement(const QDomElement &Element)
{
    LoadStdTransferElement(Element, SymbolTransfers.get(), StdSymbolTransfer);
}

void TMirel32_::LoadSymbolTransferElement(const QDomElement &Element, const ComPtr<ITViewObjList> &LibraryList)
{
    const ComPtr<ISubstPathManager> paths = SubstPathManager();
    TTransferElement e;
    if (!ReadTransferElement(Element, QStringLiteral("SymbolTransfer"), LibraryList, paths, e))
        return;
    TSymbolTransfersItem *item = AddTransferElement(*SymbolTransfers, e);
    if (!item)
        return;
    if (e.Type & TRF_STANDARD) {
        const QString path = Element.attribute(QStringLiteral("Path"));
        item->Path = paths && !path.isEmpty() ? paths->expandPath(path) : path;
        item->AutoUpdate = Element.attribute(QStringLiteral("AutoUpdate"), QStringLiteral("1")) != QLatin1String("0");
    } else {
        if (e.Variant < 1)
            if (const ComPtr<ISymbolTransferByVariant> byVariant = e.Transfer.query<ISymbolTransferByVariant>())
                for (qint32 kind = 1; kind <= 3 && e.Variant < 1; ++kind)
                    OleCheck(byVariant->getValueType(kind, e.Variant));
        item->ValueType = e.Variant;
    }
    if (SymbolTransfersWindow)
        SymbolTransfersWindow->RefreshItem(item);
}

bool TMirel32_::LoadStyleTransfersFromXML(const QList<QDomElement> &Nodes)
{
    if (Nodes.isEmpty())
        return false;
    LoadTransferSections(
        Nodes, StyleLibsViewObjList(), QLatin1String("MirelStyleTransfer"), QLatin1String("StyleTransfer"),
        *StyleTransfers, [this](const QDomElement &Element) { LoadStdStyleTransferElement(Element); },
        [this](const QDomElement &Element, const ComPtr<ITViewObjList> &Libraries) {
            LoadOrKeepTransfer(
                Element, [this] { return StyleTransfers->Count(); },
                [&] { LoadStyleTransferElement(Element, Libraries); }, KeptStyleTransfers);
        });
    return true;
}

void TMirel32_::LoadStdStyleTransferElement(const QDomElement &Element)
{
    LoadStdTransferElement(Element, StyleTransfers.get(), StdStyleTransfer);
}

void TMirel32_::LoadStyleTransferElement(const QDomElement &Element, const ComPtr<ITViewObjList> &LibraryList)
{
    const ComPtr<ISubstPathManager> paths = SubstPathManager();
    TTransferElement e;
    if (!ReadTransferElement(Element, QStringLiteral("StyleTransfer"), LibraryList, paths, e))
        return;
    QString path = Element.attribute(QStringLiteral("Path"));
    if (paths && !path.isEmpty())
        path = paths->expandPath(path);
    TSymbolTransfersItem *item = AddTransferElement(*StyleTransfers, e);
    if (!item)
        return;
    if (!(e.Type & TRF_STANDARD) && (e.Type & TRF_TABLE) && e.Variant < 1)
        if (const ComPtr<ISymbolTransferByVariant> byVariant = e.Transfer.query<ISymbolTransferByVariant>())
            OleCheck(byVariant->getValueType(1, e.Variant));
    if (!(e.Type & TRF_STANDARD))
        item->ValueType = e.Variant;
    item->Path = path;
    if (StyleTransfersWindow)
        StyleTransfersWindow->RefreshItem(item);
}

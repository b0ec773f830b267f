// The project's default colour and symbol of each geometry kind as clients and dialogs change them, the colour
// and symbol pickers, and the one floating symbol preview of the program.
#include "app/uMirel32.h"

#include "app/fMain.h"
#include "foundation/uMirelStatusBar.h"
#include "mapwindows/uMapWindows.h"
#include "outside/uMRKernelIntf.h"
#include "colour/fColSym.h"
#include "outside/uMRTransfers.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRProject.h"
#include "layerdialogs/uLayerPageServices.h"
#include "transfers/fDefColSym.h"
#include "transfers/fNewSymTrf.h"
#include "transfers/fPreviewSymTrf.h"
#include "transfers/fSymbolPreview.h"
#include "transfers/fSymTrf70.h"

#include <QDebug>
#include <QPainter>

namespace {

// Expects a kind that BaseKind has already reduced. Whatever is not 1 or 2 gets the area image, so
// a raw 4 would refresh the area picture although its setting is the point one.
const char *ImageNameOf(qint32 Kind)
{
    switch (Kind) {
    case 1:
        return "imageDefaultPoint";
    case 2:
        return "imageDefaultLine";
    default:
        return "imageDefaultArea";
    }
}

// Folds kinds 4 to 6 onto 1 to 3, for example 5 becomes 2. Other numbers pass unchanged, so 0 or 7
// still reaches the default branch of the caller's switch.
qint32 BaseKind(qint32 Kind)
{
    return Kind >= 4 && Kind <= 6 ? Kind - 3 : Kind;
}

} // namespace

// The application as the pickers and the default colour and symbol dialog see it.
class TMirel32ColSym_ : public IDefColSymApplication {
public:
    explicit TMirel32ColSym_(TMirel32_ *Application) : App(Application) { }
    // Not owned. The application keeps this adapter in a unique_ptr member, so the adapter goes
    // away together with the object it points to.
    TMirel32_ *App;

    TColorTransfersList *ColorTransfers() override { return App->ColorTransfers.get(); }
    ComPtr<IMRLanguageManager> LanguageManager() override { return App->LanguageManager(); }
    void PushCursor(qint32 Cursor) override { App->PushCursor(Cursor); }
    void PopCursor() override { App->PopCursor(); }
    // Null while no project is open, so the receiver has to test the result before using it.
    TColorLists_ *ColorLists() override { return App->Project ? App->Project->ColorLists() : nullptr; }
    qint32 CurrentActionHelpContext() override { return App->LastAction ? App->LastAction->HelpID : 0; }
    void MarkProjectModified() override { App->MarkProjectModified(); }
    qint32 StdColorTransferIndex() override { return App->StdColorTransferIndex; }
    ComPtr<IColorTransfer> StdColorTransfer() override { return App->StdColorTransfer; }
    int LibraryCount() override { return App->SymbolLibs()->Count(); }
    QString LibraryName(int Index) override { return Entry(Index) ? Entry(Index)->Name : QString(); }
    QString LibraryFile(int Index) override { return Entry(Index) ? Entry(Index)->FileName : QString(); }
    ComPtr<ISymbolLibrary> LibraryObject(int Index) override
    {
        // An index outside the list gives an empty pointer instead of reaching GetSymLibLibrary.
        return Entry(Index) ? GetSymLibLibrary(Entry(Index)) : ComPtr<ISymbolLibrary>();
    }
    // The numbers follow the order of the library's draw object. DrawLibrarySymbol asks for the
    // same draw object by index and kind, so position i in this list is the Row to pass there.
    QList<qint32> LibrarySymbols(int Index, qint32 Kind) override
    {
        QList<qint32> numbers;
        // A bad index and a missing draw object both end in an empty list.
        if (const TSymbolTransferDraw *draw = Entry(Index) ? GetSymLibDraw(Entry(Index), Kind) : nullptr)
            for (int i = 0; i < draw->GetCount(); ++i)
                numbers << draw->GetItemValue(i).AsInteger();
        return numbers;
    }
    void DrawLibrarySymbol(QWidget *Control, QPainter &Canvas, int Index, qint32 Kind, int Row, const QRect &Rect,
                           bool Selected) override
    {
        if (TSymbolLibsItem *entry = Entry(Index))
            DrawSymbolTransferItem(Control, &Canvas, Row, Rect, Selected ? odSelected : 0,
                                   GetSymLibDraw(entry, Kind), true, true);
    }
    void ShowSymbolPreview(QWidget *Owner, qint32 Kind, qint32 LibIndex, qint32 Symbol, TColor Color) override
    {
        App->ShowSymbolPreview(Owner, Kind, LibIndex, Symbol, Color);
    }
    void CloseSymbolPreview() override { App->CloseSymbolPreview(); }
    bool IsSymbolPreviewVisible() override { return App->IsSymbolPreviewVisible(); }
    // The setting stores the library by its ID, whereas the dialogs work with positions in the
    // library list, so the ID is translated here. When the answer is false the three output values
    // have not been touched.
    bool GetDefault(qint32 Kind, TColor &Color, int &LibIndex, qint32 &Symbol) override
    {
        TColorSymbolSett_ *setting = App->DefaultSetting(Kind);
        if (!setting)
            return false;
        Color = TColor(setting->Color);
        LibIndex = App->SymbolLibs()->IndexOfID(qint32(setting->SymbolLibrary));
        Symbol = setting->Symbol;
        return true;
    }
    // The reverse of GetDefault: the list position is turned back into the library's ID before it
    // is stored.
    void SetDefault(qint32 Kind, TColor Color, int LibIndex, qint32 Symbol) override
    {
        TColorSymbolSett_ *setting = App->DefaultSetting(Kind);
        if (!setting)
            return;
        setting->Color = qint32(Color);
        // Library and symbol are replaced together or not at all. With an index outside the list,
        // for example -1, the colour is still stored and the old pair of library and symbol stays
        // intact.
        if (TSymbolLibsItem *entry = Entry(LibIndex)) {
            setting->SymbolLibrary = quint32(entry->ID);
            setting->Symbol = Symbol;
        }
        App->MarkProjectModified();
        // BaseKind is needed here because ImageNameOf knows just the reduced kinds: 4 must refresh
        // the point image, not the area image.
        App->UpdateOwnerDrawImage(QString::fromLatin1(ImageNameOf(BaseKind(Kind))));
    }
    TSymbolTransfersList *SymbolTransfers() override { return App->SymbolTransfers.get(); }

private:
    // The one range check behind the methods of this class that take a library index. Negative
    // numbers and numbers from Count upwards give null, which the callers turn into an empty
    // result or no action.
    TSymbolLibsItem *Entry(int Index)
    {
        return Index >= 0 && Index < App->SymbolLibs()->Count() ? App->SymbolLibs()->GetItem(Index) : nullptr;
    }
};

// The adapter is made at the first call and the same pointer is handed out afterwards.
// CreateDefColSymWindow and BoundDefColSym cast it back to TMirel32ColSym_ with static_cast, so
// the object made here must remain of that class.
IColSymApplication *TMirel32_::ColSymApplication()
{
    if (!FColSymApplication)
        FColSymApplication = std::make_unique<TMirel32ColSym_>(this);
    return FColSymApplication.get();
}

// The application as the transfer and library dialogs see it.
class TMirel32Transfers_ : public ITransfersApplication {
public:
    explicit TMirel32Transfers_(TMirel32_ *Application) : App(Application) { }
    // Not owned, as in TMirel32ColSym_: the application holds this adapter as well.
    TMirel32_ *App;

    ComPtr<IMRLanguageManager> LanguageManager() override { return App->LanguageManager(); }
    TSymbolLibsList *SymbolLibs() override { return App->SymbolLibs(); }
    TStyleLibsList *StyleLibs() override { return App->StyleLibs.get(); }
    TSymbolTransfersList *SymbolTransfers() override { return App->SymbolTransfers.get(); }
    TSymbolTransfersList *StyleTransfers() override { return App->StyleTransfers.get(); }
    qint32 StdSymbolLibIndex() override { return App->StdSymbolLibraryIndex; }
    TImageList_ *ImageList() override { return App->ImageList(); }
    void PushCursor(qint32 Cursor) override { App->PushCursor(Cursor); }
    void PopCursor() override { App->PopCursor(); }
    void AddMessage(quint32 Type, qint32 Mode, const QString &Text, const QString &Caption) override
    {
        App->ShowMsg(Type, Mode, Text, Caption, QString());
    }
    void WriteLog(qint32 Level, qint32 Category, const QString &Source, const QString &Text) override
    {
        // The order of arguments changes on the way: the text goes before the source, and the
        // category moves behind both. Source and text are both strings, so the compiler would not
        // notice a swap.
        App->WriteLog(Level, 0, Text, Source, Category, 0);
    }
    qint32 VirtualKeyboardAvailable() override { return App->VirtualKeyboardAvailable(); }
    HRESULT GetVirtKeyboardText(QString &Text) override { return App->GetVirtKeyboardText(Text); }
    void ShowSymbolPreview(QWidget *Owner, qint32 Kind, qint32 LibIndex, qint32 Symbol, TColor Color) override
    {
        App->ShowSymbolPreview(Owner, Kind, LibIndex, Symbol, Color);
    }
    void CloseSymbolPreview() override { App->CloseSymbolPreview(); }
    bool IsSymbolPreviewVisible() override { return App->IsSymbolPreviewVisible(); }
    qint32 CurrentActionHelpContext() override { return App->LastAction ? App->LastAction->HelpID : 0; }
    ComPtr<ISubstPathManager> SubstPathManager() override { return App->SubstPathManager(); }
    ComPtr<ITViewObjList> SymbolLibsViewObjList() override { return App->SymbolLibsViewObjList(); }
    ComPtr<ITViewObjList> StyleLibsViewObjList() override { return App->StyleLibsViewObjList(); }
    void MarkProjectModified() override { App->MarkProjectModified(); }
    bool EditSymbolTransfer(qint32 Index, qint32 Mode) override { return App->EditSymbolTransfer(Index, Mode); }
    bool EditStyleTransfer(qint32 Index) override { return App->EditStyleTransfer(Index); }
    bool UsesSymbolTransfer(const ComPtr<IUnknown> &Transfer) override
    {
        // Without a list of map windows no window can be using the transfer, so the answer is
        // false.
        return App->MapWindows && App->MapWindows->UsesSymbolTransfer(Transfer);
    }
    void RemoveFromWindowList(QWidget *Window) override { App->RemoveFromWindowList(Window); }
    qint32 OpenSymbolLibrary(const QString &FileName, const QString &Name, const QString &Description) override
    {
        return App->OpenSymbolLibrary(FileName, Name, Description);
    }
    qint32 OpenStyleLibrary(const QString &FileName, const QString &Name, const QString &Description) override
    {
        return App->OpenStyleLibrary(FileName, Name, Description);
    }
    qint32 NewSymbolTransferForLibrary(qint32 LibIndex, const QString &Name, bool AsDefault, bool WithStandard,
                                       const QString &Description) override
    {
        // WithStandard and AsDefault change places between this interface and the application's
        // method. Both are bool, so a mix-up would compile and quietly exchange their effects.
        return App->NewSymbolTransferForLibrary(LibIndex, Name, Description, WithStandard, AsDefault);
    }
    qint32 NewStyleTransferForLibrary(qint32 LibIndex, const QString &Name, bool AsDefault,
                                      const QString &Description) override
    {
        return App->NewStyleTransferForLibrary(LibIndex, Name, Description, AsDefault);
    }
    void ShowStatusText(const QString &Text) override
    {
        // Without a status bar the text is dropped; callers need no check of their own.
        if (App->StatusBar)
            App->StatusBar->ShowStatusText(Text);
    }
    void ClearStatusText() override
    {
        if (App->StatusBar)
            App->StatusBar->ClearStatusText();
    }
    // Asking for kinds 1 to 3 is enough, since 4 to 6 share the same three settings. The same ID
    // appears more than once when several kinds use one library, and the list is empty without a
    // project.
    QList<quint32> DefaultSymbolLibraryIDs() override
    {
        QList<quint32> ids;
        for (qint32 kind = 1; kind <= 3; ++kind)
            if (TColorSymbolSett_ *setting = App->DefaultSetting(kind))
                ids << setting->SymbolLibrary;
        return ids;
    }
    ComPtr<IMirelKernel> Kernel() override { return App->KernelIntf; }
    qint32 RunSymbolTransferWizard(QWidget *Owner, bool &EditAfter) override
    {
        // The wizard gets two views of the application: this adapter for symbols and styles, and
        // the separate one for colour transfers.
        return ShowSymbolTransferWizard(Owner, this, App->ColorTransferApplication(), EditAfter);
    }
};

// Made at the first call and reused, like the adapter of ColSymApplication, so a dialog may hold
// on to the pointer while the application object lives.
ITransfersApplication *TMirel32_::TransfersApplication()
{
    if (!FTransfersApplication)
        FTransfersApplication = std::make_unique<TMirel32Transfers_>(this);
    return FTransfersApplication.get();
}

void TMirel32_::RegisterTransferDialogs()
{
    // The services set below are static members, shared by the whole program. A second call
    // replaces them with functions bound to the object it is made on.
    RegisterSymbolTransferEditors();
    // The pages hand over the application as they see it (ILayerDialogsHost); the creators need this object's own
    // views, so the services keep a guarded pointer to it and answer -1 without a host or after it is gone.
    const QPointer<TMirel32_> application(this);
    TLayerPageServices::NewSymbolTransferByDialog = [application](QWidget *Owner, ILayerDialogsHost *Host) {
        return Host && application
                   ? qint32(NewSymbolTransferByDialog(Owner, application->TransfersApplication()))
                   : qint32(-1);
    };
    // Unlike the service above, this one goes ahead when the application object is gone and then
    // passes a null application view along with the caller's own language manager.
    TLayerPageServices::PreviewSymbolTransfer = [application](QWidget *Owner, TSymbolTransfersItem *Item,
                                                              qint32 HelpContext, qint32 Geometry,
                                                              IMRLanguageManager *LanguageManager) {
        return PreviewSymbolTransfer(Owner, application ? application->TransfersApplication() : nullptr, Item,
                                     HelpContext, Geometry, LanguageManager);
    };
}

// ---------------------------------------------------------------------------------------------------------------
// Setters

TColorSymbolSett_ *TMirel32_::DefaultSetting(qint32 Kind)
{
    // The setting belongs to the project, so it is fetched anew for each use and not kept. Callers
    // must expect null in two cases: no project, or a kind that BaseKind does not bring into 1 to
    // 3.
    if (!Project)
        return nullptr;
    switch (BaseKind(Kind)) {
    case 1:
        return Project->DefaultPoint();
    case 2:
        return Project->DefaultLine();
    case 3:
        return Project->DefaultArea();
    default:
        return nullptr;
    }
}

void TMirel32_::SetDefaultColor(qint32 Kind, qint32 Value)
{
    TColorSymbolSett_ *setting = DefaultSetting(Kind);
    if (!setting)
        return;
    // Kind 5, for example, reaches the line setting through DefaultSetting and refreshes
    // imageDefaultLine below; both steps reduce the kind in the same way.
    setting->Color = Value;
    UpdateOwnerDrawImage(QString::fromLatin1(ImageNameOf(BaseKind(Kind))));
    // The change belongs to the project: without the mark it would be lost without a question at closing.
    MarkProjectModified();
}

// The setting itself may refuse the number. The image is refreshed after it has accepted, and
// false tells SetDefaultKindSymbol to put the previous library back.
bool TMirel32_::SetDefaultSymbol(qint32 Kind, qint32 Value)
{
    TColorSymbolSett_ *setting = DefaultSetting(Kind);
    if (!setting)
        return false;
    if (!setting->SetSymbolChecked(Value))
        return false;
    UpdateOwnerDrawImage(QString::fromLatin1(ImageNameOf(BaseKind(Kind))));
    return true;
}

// Turns a client's loose description of a library into a position in the library list. The type of
// symLib decides first and Flags second; a negative result means not found, which is what
// SetDefaultKindSymbol tests for.
qint32 TMirel32_::FindSymbolLibIndex(qint32 Kind, qint32 Flags, qint32 Symbol, const OleVariant &symLib)
{
    TSymbolLibsList *libs = SymbolLibs();
    switch (symLib.VType()) {
    case VT_EMPTY:
    case VT_NULL:
        // The client named no library, so the symbol number and the reduced kind alone decide
        // which one it is.
        return libs->IndexOfSymbol(Symbol, BaseKind(Kind));
    case VT_I4:
    case VT_UI4: {
        // Widened to 64 bits so that a large unsigned value stays positive. 4294967295 would
        // become -1 in 32 bits; here it stays large and is refused by either of the two checks
        // below.
        const qint64 value = symLib.VType() == VT_I4 ? qint64(symLib.AsInteger()) : qint64(symLib.AsLongWord());
        // With Flags 1 the number is a library ID, otherwise a position counted from 0. The value
        // 3 thus means either the library whose ID is 3 or the fourth one in the list.
        if (Flags == 1)
            return value > 0x7FFFFFFF ? -1 : libs->IndexOfID(qint32(value));
        // A position is valid from 0 to Count - 1. With an empty list the upper bound is -1, so
        // nothing passes.
        return value <= libs->Count() - 1 && value >= 0 ? qint32(value) : -1;
    }
    case VT_BSTR: {
        const QString text = symLib.AsString();
        // For text, Flags selects what it is compared with: 0 the file, 1 the library's name, and
        // other values go to IndexOfFileName.
        if (Flags == 0)
            return libs->IndexOfFile(text);
        if (Flags == 1)
            return libs->IndexOfName(text);
        return libs->IndexOfFileName(text);
    }
    default:
        return -1;
    }
}

HRESULT TMirel32_::SetDefaultKindSymbol(qint32 Kind, qint32 Flags, qint32 Symbol, const OleVariant &symLib)
{
    TColorSymbolSett_ *setting = DefaultSetting(Kind);
    if (!setting)
        return S_FALSE;
    const qint32 index = FindSymbolLibIndex(Kind, Flags, Symbol, symLib);
    if (index < 0)
        return S_FALSE;
    // The new library is entered before the symbol is offered, so the old ID has to be remembered
    // here for the case that the symbol is refused.
    const quint32 previous = setting->SymbolLibrary;
    setting->SymbolLibrary = quint32(SymbolLibs()->GetItem(index)->ID);
    if (SetDefaultSymbol(Kind, Symbol))
        return S_OK;
    // The symbol was not taken: the setting keeps its library too, so that symbol and library still match.
    setting->SymbolLibrary = previous;
    return S_FALSE;
}

// This and the two methods below differ in the kind alone: 1, 2 and 3 are the numbers
// DefaultSetting maps to point, line and area.
bool TMirel32_::setDefaultPointByDialog()
{
    return EditDefaultColorSymbolByDialog(MainForm(), 1, ColSymApplication());
}

bool TMirel32_::setDefaultLineByDialog()
{
    return EditDefaultColorSymbolByDialog(MainForm(), 2, ColSymApplication());
}

bool TMirel32_::setDefaultAreaByDialog()
{
    return EditDefaultColorSymbolByDialog(MainForm(), 3, ColSymApplication());
}

HRESULT TMirel32_::setDefaultTextStyle(qint32, const OleVariant &, const OleVariant &)
{
    return S_FALSE;
}

HRESULT TMirel32_::getColorByDialog(qint32, qint64, qint32 &Color)
{
    // Color is both the starting colour and the result. The picker answers -1 when nothing was
    // chosen, and Color then keeps the caller's value.
    const qint32 chosen = PickColorByDialog(MainForm(), ColSymApplication(), TColor(Color));
    if (chosen == -1)
        return S_FALSE;
    Color = chosen;
    return S_OK;
}

HRESULT TMirel32_::getColorSymbolByDialog(qint32, qint64, qint32 Geometry, qint32 &Color, qint32 &Symbol)
{
    // The caller passes a symbol without its library, so the picker's starting library is looked
    // up by the symbol number. When no library has it, the picker starts with STDLIB.
    const int index = SymbolLibs()->IndexOfSymbol(Symbol, BaseKind(Geometry));
    QString file = index >= 0 ? SymbolLibs()->GetItem(index)->FileName : QStringLiteral("STDLIB");
    // The picker works on copies, so after a cancelled dialog the caller still has the values it
    // passed in.
    qint32 color = Color, symbol = Symbol;
    if (!PickColorSymbolByDialog(MainForm(), ColSymApplication(), color, file, symbol, Geometry))
        return S_FALSE;
    Color = color;
    Symbol = symbol;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// The default colour/symbol window and the symbol preview

void TMirel32_::CreateDefColSymWindow()
{
    // Calling this again is harmless: an existing window is kept, which lets BoundDefColSym call
    // it before each use.
    if (DefColSymWindow)
        return;
    auto *application = static_cast<TMirel32ColSym_ *>(ColSymApplication());
    DefColSymWindow = new TDefColSymF(MainForm());
    DefColSymWindow->Init(application);
    DefColSymWindow->Localize();
}

namespace {
// The window made at start, bound again to the current lists (a test's application may have let it go).
TDefColSymF *BoundDefColSym(TMirel32_ *App)
{
    App->CreateDefColSymWindow();
    // Init runs even on a window that existed before, because the lists it was bound to may have
    // changed since; for a window just made it is a repetition.
    App->DefColSymWindow->Init(static_cast<TMirel32ColSym_ *>(App->ColSymApplication()));
    return App->DefColSymWindow;
}
} // namespace

// Works with an explicit position in the colour transfer list; the overload that takes an owner
// calls this one with the standard transfer.
bool TMirel32_::SelectColorByDialog(qint32 ColorTransferIndex, qint32 Color, qint32 &Chosen)
{
    return BoundDefColSym(this)->SelectColor(ColorTransferIndex, Color, Chosen);
}

bool TMirel32_::SelectSymbolByDialog(qint32 SymbolTransferIndex, qint32 Symbol, qint32 &Chosen, qint32 Geometry)
{
    return BoundDefColSym(this)->SelectSymbol(SymbolTransferIndex, Symbol, Chosen, Geometry);
}

bool TMirel32_::SelectColorByDialog(QWidget *Owner, TColor &Color)
{
    Q_UNUSED(Owner); // the dialog is the application's reusable one, owned by the main form
    // The choice goes into a local first, so Color changes when the dialog was confirmed and not
    // otherwise.
    qint32 chosen = 0;
    if (!SelectColorByDialog(StdColorTransferIndex, qint32(Color), chosen))
        return false;
    Color = TColor(chosen);
    return true;
}

bool TMirel32_::SelectSymbolByDialog(QWidget *Owner, qint32 Geometry, qint32 &Symbol)
{
    Q_UNUSED(Owner);
    qint32 chosen = 0;
    // Uses the standard symbol transfer and, like the colour overload, writes the caller's value
    // after a confirmed choice.
    if (!SelectSymbolByDialog(StdSymbolTransferIndex, Symbol, chosen, Geometry))
        return false;
    Symbol = chosen;
    return true;
}

void TMirel32_::PreviewColorTransfer(qint32 ColorTransferIndex)
{
    BoundDefColSym(this)->PreviewColors(ColorTransferIndex);
}

void TMirel32_::ShowSymbolPreview(QWidget *Owner, qint32 Geometry, qint32 LibIndex, qint32 Symbol, TColor Color)
{
    // A symbol that cannot be shown leaves the window as it was.
    try {
        // The kinds of exception caught below end here as a debug line, so callers such as the two
        // adapters get no error back. Exception has its own handler because its text comes from
        // Message().
        ShowSymbolPreviewWindow(Owner, TransfersApplication(), Geometry, LibIndex, Symbol, Color);
    } catch (const Exception &e) {
        qDebug() << "ShowSymbolPreview:" << e.Message();
    } catch (const std::exception &e) {
        qDebug() << "ShowSymbolPreview:" << e.what();
    }
}

void TMirel32_::CloseSymbolPreview()
{
    CloseSymbolPreviewWindow();
}

bool TMirel32_::IsSymbolPreviewVisible()
{
    return IsSymbolPreviewWindowVisible();
}

// The members of the application automation object for default colours and symbols, symbology dialogs and drawing,
// the aerial working mode, the editing panels, categories and new objects, named expressions and commands, and the
// binding of every member to its dispatch id.
#include "automation/uMirel32Auto.h"

#include "automation/uAutomationHost.h"
#include "automation/uDBWindowsAuto.h"
#include "automation/uDataTreeAuto.h"
#include "automation/uMapWindowsAuto.h"
#include "automation/uOptionsAuto.h"
#include "foundation/uActions.h"
#include "foundation/uVariantTools.h"
#include "platform/uGdiHandles.h"
#include "platform/uMessageBus.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolLibs.h"

#include <QPainter>

namespace {
// The project's colour and symbol setting of a kind; raises E_UNEXPECTED without a project.
TColorSymbolSett_ &KindSetting(const TAutoObject *Object, IAutomationHost *App, qint32 Kind)
{
    // The project check comes first and its result is dropped, since what matters is that Need
    // raises on a missing project. With the two lines swapped, DefaultSetting would be asked for a
    // setting while no project is open.
    Object->Need(App->GetProject());
    // The kinds used here are 1 for points, 2 for lines and 3 for areas. A null setting raises
    // through the second Need, so the dereference is reached with a valid pointer and callers can
    // read Color or Symbol without a check of their own.
    return *Object->Need(App->DefaultSetting(Kind));
}

// Point, line and area values and a closing 0, as clients read them.
OleVariant FourIntegers(qint32 Point, qint32 Line, qint32 Area)
{
    // The bounds are inclusive, so 0 to 3 makes four elements, one for each put below. Values 5, 7
    // and 9 become the list 5, 7, 9, 0. Clients tell the kinds apart by position alone, so the
    // order point, line, area must stay as it is.
    OleVariant list = OleVariant::CreateArray(0, 3, varInteger);
    list.PutElement(0, OleVariant(Point));
    list.PutElement(1, OleVariant(Line));
    list.PutElement(2, OleVariant(Area));
    list.PutElement(3, OleVariant(0));
    return list;
}

// The project's action registry; raises E_UNEXPECTED without a project.
TActions_ *ProjectActions(const TAutoObject *Object, IAutomationHost *App)
{
    // Same order as in KindSetting: the project is checked before the registry is asked for.
    // Members that have no use for the registry still call this function, for the sake of its two
    // checks.
    Object->Need(App->GetProject());
    return Object->Need(App->Actions());
}

// S_OK and S_FALSE of the application's operations as RetValue 0 and 1; failure codes as they are.
HRESULT Outcome(HRESULT Result)
{
    // S_OK is 0 and leaves through the second branch unchanged, as does a failure such as
    // E_HANDLE. Callers wrap the application's result in this before it becomes RetValue, so a
    // client can compare with plain 0 and 1.
    return Result == S_FALSE ? 1 : Result;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Default colours and symbols

HRESULT TMirel32::get_areaColor(qint32 &Value)
{
    // A missing application raises inside the lambda, so the failure passes through GetValue and
    // not around it. A missing project or setting is no error here: the answer is then 0, in
    // contrast to get_objectsColors, which raises in the same situation.
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        // The tests run left to right and stop at the first null, so DefaultSetting is not called
        // without a project and Color is not read from a null setting. A client cannot tell the
        // fallback 0 from a stored colour 0.
        return app->GetProject() && app->DefaultSetting(3) ? app->DefaultSetting(3)->Color : 0;
    });
}
// The setter makes no project check of its own and hands the number on unchanged. What happens to
// it without an open project is decided by the application's put_areaColor, so a 0 read back
// afterwards does not prove that 0 was stored.
HRESULT TMirel32::put_areaColor(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_areaColor(Value); });
}
// Reads the same kind 3 setting as get_areaColor, but its Symbol. Colour and symbol are fetched by
// separate calls, so a client that needs a matching set for the three kinds can use
// get_objectsColors and get_objectsSymbols.
HRESULT TMirel32::get_areaSymbol(qint32 &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetProject() && app->DefaultSetting(3) ? app->DefaultSetting(3)->Symbol : 0;
    });
}
HRESULT TMirel32::put_areaSymbol(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_areaSymbol(Value); });
}
// Kind 2 is the line setting. The number has to agree with the second argument that
// get_objectsColors passes to FourIntegers, otherwise the single property and the list would
// report different colours for lines.
HRESULT TMirel32::get_lineColor(qint32 &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetProject() && app->DefaultSetting(2) ? app->DefaultSetting(2)->Color : 0;
    });
}
HRESULT TMirel32::put_lineColor(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_lineColor(Value); });
}
HRESULT TMirel32::get_lineSymbol(qint32 &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetProject() && app->DefaultSetting(2) ? app->DefaultSetting(2)->Symbol : 0;
    });
}
HRESULT TMirel32::put_lineSymbol(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_lineSymbol(Value); });
}
// Kind 1 is the point setting, so the kinds count up from points to areas while these members are
// written from areas to points. Take care with the number when copying one getter into another.
HRESULT TMirel32::get_pointColor(qint32 &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetProject() && app->DefaultSetting(1) ? app->DefaultSetting(1)->Color : 0;
    });
}
HRESULT TMirel32::put_pointColor(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_pointColor(Value); });
}
HRESULT TMirel32::get_pointSymbol(qint32 &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return app->GetProject() && app->DefaultSetting(1) ? app->DefaultSetting(1)->Symbol : 0;
    });
}
HRESULT TMirel32::put_pointSymbol(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_pointSymbol(Value); });
}

HRESULT TMirel32::get_objectsColors(OleVariant &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return FourIntegers(KindSetting(this, app, 1).Color, KindSetting(this, app, 2).Color,
                            KindSetting(this, app, 3).Color);
    });
}

// Same layout and same failures as get_objectsColors, with Symbol in place of Color. Index 1 of
// both lists therefore describes lines, and a client can pair the two lists index by index.
HRESULT TMirel32::get_objectsSymbols(OleVariant &Value)
{
    return GetValue(Value, [&] {
        IAutomationHost *app = Need(Application());
        return FourIntegers(KindSetting(this, app, 1).Symbol, KindSetting(this, app, 2).Symbol,
                            KindSetting(this, app, 3).Symbol);
    });
}

// Scales, borders and reference symbols are fixed: the getters answer constants, the setters keep nothing.
HRESULT TMirel32::get_areaScale(double &Value)
{
    // The constant is written directly, with neither GetValue nor Application involved, so this
    // group of members answers in the same way whether or not a project is open.
    Value = 1.0;
    return S_OK;
}
// The parameter is unnamed because it is not used. A client that puts 2.5 gets S_OK and still
// reads 1.0 afterwards, so scripts that set the property keep running but cannot learn from the
// result that the value was dropped.
HRESULT TMirel32::put_areaScale(double)
{
    return S_OK;
}
HRESULT TMirel32::get_lineScale(double &Value)
{
    Value = 1.0;
    return S_OK;
}
HRESULT TMirel32::put_lineScale(double)
{
    return S_OK;
}
HRESULT TMirel32::get_pointScale(double &Value)
{
    Value = 1.0;
    return S_OK;
}
HRESULT TMirel32::put_pointScale(double)
{
    return S_OK;
}
HRESULT TMirel32::get_borderScale(double &Value)
{
    Value = 1.0;
    return S_OK;
}
HRESULT TMirel32::put_borderScale(double)
{
    return S_OK;
}
// The constants of this group are not alike: border colour is 1, border symbol -1, reference
// colour 0 and reference symbol 1. Clients may have come to rely on the exact numbers, so they
// should not be evened out.
HRESULT TMirel32::get_borderColor(qint32 &Value)
{
    Value = 1;
    return S_OK;
}
HRESULT TMirel32::put_borderColor(qint32)
{
    return S_OK;
}
HRESULT TMirel32::get_borderSymbol(qint32 &Value)
{
    Value = -1;
    return S_OK;
}
HRESULT TMirel32::put_borderSymbol(qint32)
{
    return S_OK;
}
HRESULT TMirel32::get_refColor(qint32 &Value)
{
    Value = 0;
    return S_OK;
}
HRESULT TMirel32::put_refColor(qint32)
{
    return S_OK;
}
HRESULT TMirel32::get_refSymbol(qint32 &Value)
{
    Value = 1;
    return S_OK;
}
HRESULT TMirel32::put_refSymbol(qint32)
{
    return S_OK;
}
// A constant 0 that has no setter: the binding table holds a BindGet for id 373 and no BindPut,
// unlike the border and reference properties above, whose setters exist and accept a value.
HRESULT TMirel32::get_newDataTree(qint32 &Value)
{
    Value = 0;
    return S_OK;
}

// RetValue carries the application's yes or no as a number made by BoolToLong, while the method's
// own HRESULT tells whether the call could be carried out. A client has to look at both: a
// successful call can still bring back a negative answer.
HRESULT TMirel32::setDefaultPointByDialog(qint32 &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return BoolToLong(App->setDefaultPointByDialog()); });
}
HRESULT TMirel32::setDefaultLineByDialog(qint32 &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return BoolToLong(App->setDefaultLineByDialog()); });
}
HRESULT TMirel32::setDefaultAreaByDialog(qint32 &RetValue)
{
    return WithRetValue(RetValue, [](IAutomationHost *App) { return BoolToLong(App->setDefaultAreaByDialog()); });
}

// RetValue is declared as an HRESULT but follows the convention of Outcome: 0 for S_OK, 1 for
// S_FALSE, and a failure code as it came. The line and point versions below differ from this one
// just in the application member they call.
HRESULT TMirel32::setDefaultAreaSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue)
{
    return WithRetValue(RetValue,
                        [&](IAutomationHost *App) { return Outcome(App->setDefaultAreaSymbol(Flags, Symbol, symLib)); });
}
HRESULT TMirel32::setDefaultLineSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue)
{
    return WithRetValue(RetValue,
                        [&](IAutomationHost *App) { return Outcome(App->setDefaultLineSymbol(Flags, Symbol, symLib)); });
}
HRESULT TMirel32::setDefaultPointSymbol(qint32 Flags, qint32 Symbol, const OleVariant &symLib, HRESULT &RetValue)
{
    return WithRetValue(RetValue,
                        [&](IAutomationHost *App) { return Outcome(App->setDefaultPointSymbol(Flags, Symbol, symLib)); });
}
HRESULT TMirel32::setDefaultTextStyle(qint32 Flags, qint32 Style, const OleVariant &StyleLib, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        // The style number is wrapped in a variant for the application's member, whereas the three
        // symbol setters above pass their symbol as a plain integer. Clients see the same kind of
        // signature in all four.
        return Outcome(App->setDefaultTextStyle(Flags, OleVariant(Style), StyleLib));
    });
}

// The handle goes on as the bare integer; it is not turned into a widget here as showExpressList
// does with its parent window. Color is a reference handed straight through, so whatever the
// application writes reaches the client, and this method does not preset it.
HRESULT TMirel32::getColorByDialog(qint32 Flags, qint32 handle, qint32 &Color, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return Outcome(App->getColorByDialog(Flags, handle, Color)); });
}

// Geometry is passed along with the two references, so one dialog call can bring back colour and
// symbol together. As with getColorByDialog, RetValue should be tested before the two values are
// used, because nothing here sets them when the application reports a failure.
HRESULT TMirel32::getColorSymbolByDialog(qint32 Flags, qint32 handle, qint32 Geometry, qint32 &Color,
                                         qint32 &Symbol, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        return Outcome(App->getColorSymbolByDialog(Flags, handle, Geometry, Color, Symbol));
    });
}

// The call itself succeeds and the refusal stands in RetValue, so a late-bound client meets no
// raised error and has to test RetValue. The parameters are unnamed and untouched: the references
// keep what the caller put in them. getTextStyleByDlg answers in the same way.
HRESULT TMirel32::getColorSymbolByDialog10(qint32, qint32, qint32, qint32 &, qint32 &, double &, qint32 &, qint32 &,
                                           double &, HRESULT &RetValue)
{
    RetValue = E_NOTIMPL;
    return S_OK;
}

HRESULT TMirel32::getTextStyleByDlg(qint32, QString &, qint32 &, QString &, ComPtr<IUnknown> &, HRESULT &RetValue)
{
    RetValue = E_NOTIMPL;
    return S_OK;
}

// A device context is a painter of this process entered in the painter table; clients of other processes cannot
// hand one over, so an unknown handle answers E_HANDLE.
HRESULT TMirel32::drawSymbol(qint32 Flags, qint32 Geometry, qint32 DC, qint32 width, qint32 height, qint32 Symbol,
                             qint32 Color, HRESULT &RetValue)
{
    // The return type is spelled out because the lambda has two exits, the E_HANDLE constant and
    // the result of Outcome. Without it both would have to deduce to exactly the same type for
    // this to compile.
    return WithRetValue(RetValue, [&](IAutomationHost *App) -> HRESULT {
        // The client's integer is cast back to a handle and looked up anew in each call, so
        // nothing is kept between calls. The painter has to be in the table at the moment of
        // drawing; having been there for an earlier call does not help.
        QPainter *painter = PainterOfHandle(HDC(DC));
        if (!painter)
            return E_HANDLE;
        // Past the null test the painter can be passed by reference. Colour arrives as a plain
        // integer and is cast to TColor without conversion; width and height go on unchecked, so
        // zero or negative sizes are left to the application.
        return Outcome(App->drawSymbol(Flags, Geometry, *painter, width, height, Symbol, TColor(Color)));
    });
}

// Takes the same painter lookup and the same E_HANDLE exit as drawSymbol. The difference is at the
// end: the result of DrawTextStyle becomes RetValue directly, without Outcome. The style library
// is given by a string here, not by a variant as in setDefaultTextStyle.
HRESULT TMirel32::drawTextStyle(qint32 Flags, qint32 DC, const QString &StyleLib, qint32 Style, const QString &Text,
                                HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) -> HRESULT {
        QPainter *painter = PainterOfHandle(HDC(DC));
        if (!painter)
            return E_HANDLE;
        return App->DrawTextStyle(Flags, *painter, StyleLib, Style, Text);
    });
}

HRESULT TMirel32::getSymbolImages(qint32 Flags, qint32 Geometry, qint32 symbolID, qint32 &imageList, qint32 &width,
                                  qint32 &height, OleVariant &symbolIDs, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) -> HRESULT {
        // Collects the pictures for the length of this call. The client does not receive the list
        // itself but an integer handle made from it further down, since a list of QImage cannot
        // travel through the automation signature.
        QList<QImage> images;
        // The result is kept in a variable because it is needed twice: to decide whether a handle
        // is made, and as RetValue. Width, height and symbolIDs are filled by the application
        // directly in the client's parameters.
        const HRESULT result = App->getSymbolImages(Flags, Geometry, symbolID, images, width, height, symbolIDs);
        // The test is for S_OK itself, not for success in general. With S_FALSE, RetValue becomes
        // 1 and imageList keeps the value the client passed in, so a client should use the handle
        // just when RetValue is 0. The handle is tied to the library entry found for this symbol
        // and geometry as well as to the pictures.
        if (result == S_OK)
            imageList = qint32(ImageListHandle(App->SymbolLibs()->FindDrawBySymbol(symbolID, Geometry), images));
        return Outcome(result);
    });
}

// symbolLib is both the question and the answer: the application receives the client's string by
// reference and may replace it. A client that still needs the original name has to keep a copy.
// findStyleLibByFileName works the same way.
HRESULT TMirel32::findSymbolLibByFileName(QString &symbolLib, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return Outcome(App->findSymbolLibByFileName(symbolLib)); });
}

HRESULT TMirel32::findStyleLibByFileName(QString &StyleLib, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return Outcome(App->findStyleLibByFileName(StyleLib)); });
}

HRESULT TMirel32::findStyleLibsInStyleTrf(qint32 Flags, const ComPtr<IMRStyleTransferItem> &StyleTrf, qint32 &Count,
                                          OleVariant &styleLibs, HRESULT &RetValue)
{
    // Set before the application is involved, so a client reads a count of 0 even when the call
    // fails before FindStyleLibsInStyleTrf gets to write one. A loop over the libraries then runs
    // zero times. The list itself is not reset.
    Count = 0;
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        // The application takes the list before the count, the reverse of the automation
        // signature, so the two must not be lined up by position. The transfer item is passed as a
        // general IUnknown pointer, and the temporary holds its reference until the call returns.
        return Outcome(App->FindStyleLibsInStyleTrf(Flags, ComPtr<IUnknown>(StyleTrf), styleLibs, Count));
    });
}

// ---------------------------------------------------------------------------------------------------------------
// The aerial working mode

HRESULT TMirel32::setAeroMirelByDialog(HRESULT &RetValue)
{
    // The dialog's result goes into RetValue as the application gave it, without Outcome. S_FALSE
    // has the value 1 in COM, so clients read the same number here as from the members that do use
    // Outcome.
    return WithRetValue(RetValue, [](IAutomationHost *App) { return App->EditAeroMirelByDialog(); });
}

HRESULT TMirel32::get_aeroMirelProjectsFolder(QString &Value)
{
    // The getters of this section ask for the application but make no project check, so they can
    // be read before a project is opened as far as this layer is concerned. Without an application
    // Need raises, and there is no fallback value as in get_areaColor.
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelProjectsFolder(); });
}
HRESULT TMirel32::put_aeroMirelProjectsFolder(const QString &Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelProjectsFolder(Value); });
}
HRESULT TMirel32::get_aeroMirelDefaultCS(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelDefaultCS(); });
}
HRESULT TMirel32::put_aeroMirelDefaultCS(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelDefaultCS(Value); });
}
HRESULT TMirel32::get_aeroMirelProjectName(QString &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelProjectName(); });
}
HRESULT TMirel32::put_aeroMirelProjectName(const QString &Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelProjectName(Value); });
}
HRESULT TMirel32::get_aeroMirelTransparency(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelTransparency(); });
}
// Transparency, edit width and the 3D data switch go to application members that begin with put_,
// the remaining aerial setters to members that begin with Set. Keep this in mind when adding a
// property by copying a neighbour.
HRESULT TMirel32::put_aeroMirelTransparency(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_aeroMirelTransparency(Value); });
}
HRESULT TMirel32::get_aeroMirelEditWidth(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelEditWidth(); });
}
HRESULT TMirel32::put_aeroMirelEditWidth(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_aeroMirelEditWidth(Value); });
}
HRESULT TMirel32::get_aeroMirel3DData(qint32 &Value)
{
    // The application holds a bool and BoolToLong makes the number the client sees. The setter
    // below passes the client's integer on unconverted, so how a value other than 0 or 1 is
    // understood is settled in the application, not here.
    return GetValue(Value, [&] { return BoolToLong(Need(Application())->GetAeroMirel3DData()); });
}
HRESULT TMirel32::put_aeroMirel3DData(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->put_aeroMirel3DData(Value); });
}
// From here on come symbol and colour for points, lines and areas of the aerial mode. They are
// read through their own application members and not through DefaultSetting, so changing areaColor
// or lineSymbol above goes by a different path than changing these.
HRESULT TMirel32::get_aeroMirelPointsSymbol(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelPointsSymbol(); });
}
HRESULT TMirel32::put_aeroMirelPointsSymbol(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelPointsSymbol(Value); });
}
HRESULT TMirel32::get_aeroMirelPointsColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelPointsColor(); });
}
HRESULT TMirel32::put_aeroMirelPointsColor(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelPointsColor(Value); });
}
HRESULT TMirel32::get_aeroMirelLinesSymbol(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelLinesSymbol(); });
}
HRESULT TMirel32::put_aeroMirelLinesSymbol(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelLinesSymbol(Value); });
}
HRESULT TMirel32::get_aeroMirelLinesColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelLinesColor(); });
}
HRESULT TMirel32::put_aeroMirelLinesColor(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelLinesColor(Value); });
}
HRESULT TMirel32::get_aeroMirelAreasSymbol(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelAreasSymbol(); });
}
HRESULT TMirel32::put_aeroMirelAreasSymbol(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelAreasSymbol(Value); });
}
HRESULT TMirel32::get_aeroMirelAreasColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetAeroMirelAreasColor(); });
}
HRESULT TMirel32::put_aeroMirelAreasColor(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetAeroMirelAreasColor(Value); });
}

// ---------------------------------------------------------------------------------------------------------------
// Editing panels and edit objects

HRESULT TMirel32::get_visibleSnapParamsWindow(qint32 &Value)
{
    // The application already delivers a number for this property, so there is no BoolToLong as in
    // get_aeroMirel3DData. The same holds for the other two panels and for get_visibleCategories.
    return GetValue(Value, [&] { return Need(Application())->GetVisibleSnapParamsWindow(); });
}
HRESULT TMirel32::put_visibleSnapParamsWindow(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetVisibleSnapParamsWindow(Value); });
}
// The automation name has a small p in Createlineparams' last part, the application's member a
// capital one, and so does invertVisibleCreateLineParamsWindow below. The binding table refers to
// the interface by these exact spellings, so a tidy-up in one place would not compile.
HRESULT TMirel32::get_visibleCreateLineparamsWindow(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetVisibleCreateLineParamsWindow(); });
}
HRESULT TMirel32::put_visibleCreateLineparamsWindow(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetVisibleCreateLineParamsWindow(Value); });
}
HRESULT TMirel32::get_visibleEditParamsWindow(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetVisibleEditParamsWindow(); });
}
HRESULT TMirel32::put_visibleEditParamsWindow(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetVisibleEditParamsWindow(Value); });
}
// Switches the panel in one call, so a client need not read the state and write back its opposite.
// The new state is not returned; get_visibleSnapParamsWindow has to be read to learn it.
HRESULT TMirel32::invertVisibleSnapParamsWindow()
{
    return WithApplication([](IAutomationHost *App) { App->InvertVisibleSnapParamsWindow(); });
}
HRESULT TMirel32::invertVisibleCreateLineParamsWindow()
{
    return WithApplication([](IAutomationHost *App) { App->InvertVisibleCreateLineParamsWindow(); });
}
HRESULT TMirel32::invertVisibleEditParamsWindow()
{
    return WithApplication([](IAutomationHost *App) { App->InvertVisibleEditParamsWindow(); });
}

HRESULT TMirel32::get_snapParams(OleVariant &Value)
{
    return GetValue(Value, [&] { return Need(Application())->SnapParams(); });
}
HRESULT TMirel32::get_createLineParams(OleVariant &Value)
{
    return GetValue(Value, [&] { return Need(Application())->CreateLineParams(); });
}
// Read is meant from the application's side: the client supplies the variant and the application
// takes its settings from it. It is thus the inward counterpart of get_snapParams, which has no
// put of its own in the binding table. Line creation follows the same pattern with its getter and
// readCreateLineParams.
HRESULT TMirel32::readSnapParams(qint32 Flags, const OleVariant &snapParams)
{
    return WithApplication([&](IAutomationHost *App) { App->ReadSnapParams(Flags, snapParams); });
}
HRESULT TMirel32::readCreateLineParams(qint32 Flags, const OleVariant &createLineParams)
{
    return WithApplication([&](IAutomationHost *App) { App->ReadCreateLineParams(Flags, createLineParams); });
}
// Unlike the two members above it takes no variant, just the flags, and there is no property that
// hands out the edit parameters. Whatever is read has to come from the application's side.
HRESULT TMirel32::readEditParams(qint32 Flags)
{
    return WithApplication([Flags](IAutomationHost *App) { App->ReadEditParams(Flags); });
}

HRESULT TMirel32::setVisibleEditObject(qint32 ObjectType, const OleVariant &ShowMsg, qint32 &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        // ShowMsg is a variant so that clients of different languages can pass their own form of
        // true and false; VariantToBool settles it before the application is called. The answer is
        // a yes or no, whereas setVisibleEditObjectEx has no ShowMsg and returns an HRESULT.
        return BoolToLong(App->SetVisibleEditObject(ObjectType, VariantToBool(ShowMsg)));
    });
}

HRESULT TMirel32::setVisibleEditObjectEx(qint32 Flags, qint32 ObjectType, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return App->SetVisibleEditObjectEx(Flags, ObjectType); });
}

// Distances are measured by the map windows' own commands; these two members have nothing to do.
HRESULT TMirel32::startMeasureDistance()
{
    return S_OK;
}
HRESULT TMirel32::endMeasureDistance()
{
    return S_OK;
}

HRESULT TMirel32::cancelActiveCommand(qint32 Flags)
{
    return WithApplication([Flags](IAutomationHost *App) {
        // The request is posted, not sent: PostMessage puts it in the queue and returns without
        // waiting for it to be handled. When the method returns, the command may still be active,
        // so a client must not count on it having ended. The message number comes from the
        // application, wParam is 0 and the flags travel in lParam.
        PostMessage(ApplicationHandle(), App->CancelActiveCommandMessage(), 0, LPARAM(Flags));
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Categories and new objects by code

HRESULT TMirel32::get_visibleCategories(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(Application())->GetVisibleCategories(); });
}
HRESULT TMirel32::put_visibleCategories(qint32 Value)
{
    return WithApplication([&](IAutomationHost *App) { App->SetVisibleCategories(Value); });
}
HRESULT TMirel32::invertVisibleCategories()
{
    return WithApplication([](IAutomationHost *App) { App->InvertVisibleCategories(); });
}
// Like the toolbar editors further down this has no RetValue, so a client cannot learn from it
// whether the user confirmed or cancelled the dialog. Unlike them it makes no project check at
// this level.
HRESULT TMirel32::editCategories()
{
    return WithApplication([](IAutomationHost *App) { App->EditCategoriesByDialog(); });
}
HRESULT TMirel32::reloadCategories()
{
    return WithApplication([](IAutomationHost *App) { App->ReloadCategories(); });
}

// The code is not a parameter: the client passes flags alone, and the application has to obtain
// the code itself. RetValue is the application's HRESULT unchanged. The four members that follow
// differ in the kind of object they ask for.
HRESULT TMirel32::newPointByCode(qint32 Flags, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [Flags](IAutomationHost *App) { return App->NewPointByCode(Flags); });
}
HRESULT TMirel32::newLineByCode(qint32 Flags, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [Flags](IAutomationHost *App) { return App->NewLineByCode(Flags); });
}
HRESULT TMirel32::newAreaByCode(qint32 Flags, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [Flags](IAutomationHost *App) { return App->NewAreaByCode(Flags); });
}
HRESULT TMirel32::newTextByCode(qint32 Flags, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [Flags](IAutomationHost *App) { return App->NewTextByCode(Flags); });
}
HRESULT TMirel32::newObjectByCode(qint32 Flags, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [Flags](IAutomationHost *App) { return App->NewObjectByCode(Flags); });
}

// Describes an existing object by its table, colour and symbol, while layerNameForNewObject gets
// along with the geometry. In both, layerName is written by the application and not cleared here,
// so RetValue should be tested before the name is used.
HRESULT TMirel32::layerNameForExistsObject(qint32 Flags, qint32 cacheTableID, qint32 Color, qint32 Symbol,
                                           QString &layerName, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        return App->LayerNameForExistsObject(Flags, cacheTableID, Color, Symbol, layerName);
    });
}

HRESULT TMirel32::layerNameForNewObject(qint32 Flags, qint32 Geometry, QString &layerName, HRESULT &RetValue)
{
    return WithRetValue(RetValue,
                        [&](IAutomationHost *App) { return App->LayerNameForNewObject(Flags, Geometry, layerName); });
}

// ---------------------------------------------------------------------------------------------------------------
// Named expressions

HRESULT TMirel32::getExpressionText(qint32 Flags, const QString &ExpressionName, QString &ExpressionText,
                                    HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        // The application's member has one more output than the automation signature offers. This
        // local takes it and is dropped when the lambda ends; the text itself goes straight into
        // the client's ExpressionText.
        QString name;
        return App->GetExpressionText(Flags, ExpressionName, ExpressionText, name);
    });
}

HRESULT TMirel32::showExpressList(qint32 Flags, qint32 ParentWindow, const OleVariant &Table,
                                  const QString &Expression, QString &ExpressionText, QString &ExpressionName,
                                  HRESULT &RetValue)
{
    // The parent window arrives as an integer and WidgetOfHandle turns it into a widget for the
    // dialog. The outcome of that lookup is passed on without a test here. Expression is the
    // input, while text and name of the expression come back in two separate strings.
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        return App->ShowExpressList(Flags, WidgetOfHandle(HWND(ParentWindow)), Table, Expression, ExpressionText,
                                    ExpressionName);
    });
}

HRESULT TMirel32::showExpressListForExtTable(qint32 Flags, qint32 ParentWindow, const ComPtr<IUnknown> &ExternalTable,
                                             const QString &Expression, QString &ExpressionText,
                                             QString &ExpressionName, HRESULT &RetValue)
{
    // Same dialog path as showExpressList, but the table is an object supplied by the client. It
    // is already an IUnknown pointer and goes through as it is, with no conversion to a more
    // specific interface at this level.
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        return App->ShowExpressListForExtTable(Flags, WidgetOfHandle(HWND(ParentWindow)), ExternalTable, Expression,
                                               ExpressionText, ExpressionName);
    });
}

HRESULT TMirel32::showExpressListForModel(qint32 Flags, qint32 ParentWindow, const QString &ModelName,
                                          qint32 ModelNode, const QString &Expression, QString &ExpressionText,
                                          QString &ExpressionName, HRESULT &RetValue)
{
    // Here the table is not passed at all but described by a model name and a node number within
    // it. The outputs and the handling of the parent window match the two members above, so a
    // client can treat the results of the three alike.
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        return App->ShowExpressListForModel(Flags, WidgetOfHandle(HWND(ParentWindow)), ModelName, ModelNode,
                                            Expression, ExpressionText, ExpressionName);
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Commands, shortcuts and toolbars

HRESULT TMirel32::commandNameByShortcut(qint32 Flags, qint32 shift, qint32 key, QString &commandName,
                                        HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        // ProjectActions runs first, so without a project the call raises before any shortcut is
        // looked up. Shift and key are inputs here; in shortcutForCommand below they are the
        // outputs and the command is the input, which makes the two members opposite lookups on
        // the same registry.
        return ProjectActions(this, App)->CommandNameByShortcut(Flags, shift, key, commandName);
    });
}

HRESULT TMirel32::shortcutForCommand(qint32 Flags, const QString &command, qint32 &shift, qint32 &key,
                                     HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        return ProjectActions(this, App)->ShortcutForCommand(Flags, command, shift, key);
    });
}

// The flags are accepted but not used, hence the unnamed parameter. No record of the hook is kept
// in this object; start and stop both go to the project's registry, so they have to reach the same
// project to belong together.
HRESULT TMirel32::startHookShortcuts(qint32, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return ProjectActions(this, App)->StartHookShortcuts(); });
}

HRESULT TMirel32::stopHookShortcuts(qint32, HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) { return ProjectActions(this, App)->StopHookShortcuts(); });
}

HRESULT TMirel32::editShortCuts()
{
    return WithApplication([&](IAutomationHost *App) {
        // Called for its checks, with the returned registry dropped. It looks like a statement
        // without effect, but removing it would let the editor open without a project. The members
        // below down to importToolbarsPosition use it in the same way.
        ProjectActions(this, App);
        App->EditShortCuts();
    });
}

HRESULT TMirel32::actionOptionsByDialog()
{
    return WithApplication([&](IAutomationHost *App) {
        ProjectActions(this, App);
        App->ActionOptionsByDialog();
    });
}

HRESULT TMirel32::editUserToolbar()
{
    return WithApplication([&](IAutomationHost *App) {
        ProjectActions(this, App);
        App->EditUserToolbar();
    });
}

// Saving and loading are guarded by the open project although their names speak of the registry.
// Neither has a RetValue: a client learns of a missing project through the method's HRESULT and
// gets no further details.
HRESULT TMirel32::saveToolBarsToRegistry()
{
    return WithApplication([&](IAutomationHost *App) {
        ProjectActions(this, App);
        App->SaveToolBarsToRegistry();
    });
}

HRESULT TMirel32::loadToolBarsFromRegistry()
{
    return WithApplication([&](IAutomationHost *App) {
        ProjectActions(this, App);
        App->LoadToolBarsFromRegistry();
    });
}

// The automation name is spelled Toobars, the application's member Toolbars. IMirel32 and the
// binding table use the first form and late-bound clients may ask for it by name, so it must be
// kept. In contrast to saving and loading, export and import report the application's HRESULT in
// RetValue.
HRESULT TMirel32::exportToobarsPosition(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        ProjectActions(this, App);
        return App->ExportToolbarsPosition();
    });
}

HRESULT TMirel32::importToolbarsPosition(HRESULT &RetValue)
{
    return WithRetValue(RetValue, [&](IAutomationHost *App) {
        ProjectActions(this, App);
        return App->ImportToolbarsPosition();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Late binding

const TDispatchBinding *TMirel32::DispatchBinding() const
{
    // Built once, at the first call, and then shared by all objects of this class, so it must hold
    // nothing that belongs to a single object. A getter and its setter share an id: 36 reads
    // through get_areaColor and writes through put_areaColor, while 77 has no BindPut and can just
    // be read. Clients may have ids compiled in, so existing numbers must not change or be reused;
    // the list need not be sorted. The last argument adds the binding of TWindow.
    static const TDispatchBinding binding(
        "IMirel32",
        {
            BindFunc<&IMirel32::close>(12),
            BindFunc<&IMirel32::maximize>(11),
            BindFunc<&IMirel32::minimize>(13),
            BindFunc<&IMirel32::restore>(14),
            BindFunc<&IMirel32::arrangeIcons>(15),
            BindFunc<&IMirel32::cascade>(16),
            BindFunc<&IMirel32::tileHorizontal>(17),
            BindFunc<&IMirel32::tileVertical>(18),
            BindFunc<&IMirel32::bringToFront>(26),
            BindFunc<&IMirel32::updateMDIChild>(27),
            BindFunc<&IMirel32::selectWindowByDialog>(45),
            BindFunc<&IMirel32::closeAllWindows>(378),
            BindFunc<&IMirel32::fullScreen>(410),
            BindGet<&IMirel32::get_showedFullScreen>(411),
            BindFunc<&IMirel32::fullScreenOptions>(412),
            BindGet<&IMirel32::get_handle>(19),
            BindGet<&IMirel32::get_mainWindowHandle>(8),
            BindGet<&IMirel32::get_activeControl>(25),
            BindGet<&IMirel32::get_Hint>(33),
            BindGet<&IMirel32::get_MapWindows>(9),
            BindGet<&IMirel32::get_databaseWindows>(35),
            BindGet<&IMirel32::get_dataTree>(24),
            BindGet<&IMirel32::get_currentProject>(21),
            BindGet<&IMirel32::get_options>(59),
            BindGet<&IMirel32::get_colorTransfers>(72),
            BindGet<&IMirel32::get_styleTransfers>(73),
            BindGet<&IMirel32::get_symbolTransfers>(74),
            BindGet<&IMirel32::get_styleLibs>(84),
            BindGet<&IMirel32::get_substPathManager>(20),
            BindGet<&IMirel32::get_mirelKernel>(55),
            BindGet<&IMirel32::get_connections>(349),
            BindGet<&IMirel32::get_models>(310),
            BindPut<&IMirel32::put_models>(310),
            BindGet<&IMirel32::get_GPS>(320),
            BindGet<&IMirel32::get_rasterMgr>(28),
            BindPut<&IMirel32::put_rasterMgr>(28),
            BindFunc<&IMirel32::updateObject>(10),
            BindGet<&IMirel32::get_language>(23),
            BindFunc<&IMirel32::openProject>(30),
            BindFunc<&IMirel32::newProject>(44),
            BindFunc<&IMirel32::newProjectByDefaultTemplate>(62),
            BindFunc<&IMirel32::newProjectByTemplate>(64),
            BindFunc<&IMirel32::getTemplateByDialog>(63),
            BindFunc<&IMirel32::showTemplatesWindow>(61),
            BindFunc<&IMirel32::closeCurrentProject>(50),
            BindFunc<&IMirel32::clearObjects>(49),
            BindGet<&IMirel32::get_canClose>(302),
            BindPut<&IMirel32::put_canClose>(302),
            BindGet<&IMirel32::get_closeMode>(326),
            BindPut<&IMirel32::put_closeMode>(326),
            BindGet<&IMirel32::get_readyForEdit>(42),
            BindGet<&IMirel32::get_dataWithPossiblyLostTables>(305),
            BindGet<&IMirel32::get_mirelBusy>(307),
            BindGet<&IMirel32::get_sendOnIdleEvent>(331),
            BindPut<&IMirel32::put_sendOnIdleEvent>(331),
            BindFunc<&IMirel32::beginAutoSave>(81),
            BindFunc<&IMirel32::endAutoSave>(82),
            BindFunc<&IMirel32::clearCacheMemory>(328),
            BindGet<&IMirel32::get_defaultCSID>(46),
            BindPut<&IMirel32::put_defaultCSID>(46),
            BindGet<&IMirel32::get_defaultCSIDForRasters>(409),
            BindPut<&IMirel32::put_defaultCSIDForRasters>(409),
            BindGet<&IMirel32::get_usedCSs>(404),
            BindFunc<&IMirel32::openAndShowMirelBlock>(303),
            BindFunc<&IMirel32::openAndShowOpenGISMDB>(304),
            BindFunc<&IMirel32::openAndShowMirelBlocksEx>(311),
            BindFunc<&IMirel32::openAndShowRastersEx>(312),
            BindFunc<&IMirel32::openAndShowDPBlocks>(359),
            BindFunc<&IMirel32::isOpenAndVisibleBlock>(358),
            BindFunc<&IMirel32::openSymbolLibFromBlock>(364),
            BindFunc<&IMirel32::saveSymbolLibToBlock>(365),
            BindFunc<&IMirel32::getValidFolderForRasters>(319),
            BindFunc<&IMirel32::addWFSDataByDialog>(406),
            BindFunc<&IMirel32::getWFSParams>(332),
            BindFunc<&IMirel32::infoAboutObject>(75),
            BindFunc<&IMirel32::initAfterCreate>(58),
            BindGet<&IMirel32::get_cmdLine>(54),
            BindFunc<&IMirel32::getCmdLineParamValue>(53),
            BindGet<&IMirel32::get_version>(65),
            BindFunc<&IMirel32::getVersion>(66),
            BindGet<&IMirel32::get_version100>(366),
            BindFunc<&IMirel32::findNewVersion>(357),
            BindGet<&IMirel32::get_lastActionHelpID>(413),
            BindGet<&IMirel32::get_debugProperty>(343),
            BindPut<&IMirel32::put_debugProperty>(343),
            BindFunc<&IMirel32::debugMethod>(344),
            BindFunc<&IMirel32::showColorTransfersWindow>(29),
            BindFunc<&IMirel32::showSymbolLibsWindow>(56),
            BindFunc<&IMirel32::showSymbolTransfersWindow>(57),
            BindFunc<&IMirel32::showStyleLibsWindow>(71),
            BindFunc<&IMirel32::showStyleTransfersWindow>(87),
            BindFunc<&IMirel32::showViewPortsList>(83),
            BindFunc<&IMirel32::showKDGList>(329),
            BindFunc<&IMirel32::showEventViewer>(52),
            BindFunc<&IMirel32::showAboutDlg>(85),
            BindFunc<&IMirel32::showMirelInfoDlg>(401),
            BindFunc<&IMirel32::showMessageWindow>(67),
            BindGet<&IMirel32::get_visibleMessageWindow>(316),
            BindPut<&IMirel32::put_visibleMessageWindow>(316),
            BindFunc<&IMirel32::ShowMsg>(70),
            BindFunc<&IMirel32::helpContentTable>(79),
            BindFunc<&IMirel32::helpIndexTable>(80),
            BindFunc<&IMirel32::registerUserClient>(317),
            BindFunc<&IMirel32::unregisterUserClient>(318),
            BindFunc<&IMirel32::createMirelPellin>(324),
            BindFunc<&IMirel32::destroyMirelPellin>(325),
            BindGet<&IMirel32::get_assignedMirelPellin>(327),
            BindFunc<&IMirel32::createCartoConnector>(402),
            BindFunc<&IMirel32::destroyCartoConnector>(405),
            BindGet<&IMirel32::get_assignedCartoConnector>(403),
            BindGet<&IMirel32::get_virtualKeyboardAvailable>(68),
            BindFunc<&IMirel32::getVirtKeyboardText>(69),
            BindGet<&IMirel32::get_areaColor>(36),
            BindPut<&IMirel32::put_areaColor>(36),
            BindGet<&IMirel32::get_areaSymbol>(37),
            BindPut<&IMirel32::put_areaSymbol>(37),
            BindGet<&IMirel32::get_lineColor>(38),
            BindPut<&IMirel32::put_lineColor>(38),
            BindGet<&IMirel32::get_lineSymbol>(39),
            BindPut<&IMirel32::put_lineSymbol>(39),
            BindGet<&IMirel32::get_pointColor>(40),
            BindPut<&IMirel32::put_pointColor>(40),
            BindGet<&IMirel32::get_pointSymbol>(41),
            BindPut<&IMirel32::put_pointSymbol>(41),
            BindGet<&IMirel32::get_objectsColors>(77),
            BindGet<&IMirel32::get_objectsSymbols>(78),
            BindGet<&IMirel32::get_areaScale>(375),
            BindPut<&IMirel32::put_areaScale>(375),
            BindGet<&IMirel32::get_lineScale>(367),
            BindPut<&IMirel32::put_lineScale>(367),
            BindGet<&IMirel32::get_pointScale>(368),
            BindPut<&IMirel32::put_pointScale>(368),
            BindGet<&IMirel32::get_borderScale>(374),
            BindPut<&IMirel32::put_borderScale>(374),
            BindGet<&IMirel32::get_borderColor>(369),
            BindPut<&IMirel32::put_borderColor>(369),
            BindGet<&IMirel32::get_borderSymbol>(370),
            BindPut<&IMirel32::put_borderSymbol>(370),
            BindGet<&IMirel32::get_refColor>(371),
            BindPut<&IMirel32::put_refColor>(371),
            BindGet<&IMirel32::get_refSymbol>(372),
            BindPut<&IMirel32::put_refSymbol>(372),
            BindGet<&IMirel32::get_newDataTree>(373),
            BindFunc<&IMirel32::setDefaultPointByDialog>(34),
            BindFunc<&IMirel32::setDefaultLineByDialog>(31),
            BindFunc<&IMirel32::setDefaultAreaByDialog>(32),
            BindFunc<&IMirel32::setDefaultAreaSymbol>(379),
            BindFunc<&IMirel32::setDefaultLineSymbol>(380),
            BindFunc<&IMirel32::setDefaultPointSymbol>(381),
            BindFunc<&IMirel32::setDefaultTextStyle>(382),
            BindFunc<&IMirel32::getColorByDialog>(323),
            BindFunc<&IMirel32::getColorSymbolByDialog>(309),
            BindFunc<&IMirel32::getColorSymbolByDialog10>(400),
            BindFunc<&IMirel32::getTextStyleByDlg>(376),
            BindFunc<&IMirel32::drawSymbol>(308),
            BindFunc<&IMirel32::drawTextStyle>(377),
            BindFunc<&IMirel32::getSymbolImages>(383),
            BindFunc<&IMirel32::findSymbolLibByFileName>(385),
            BindFunc<&IMirel32::findStyleLibByFileName>(386),
            BindFunc<&IMirel32::findStyleLibsInStyleTrf>(306),
            BindFunc<&IMirel32::setAeroMirelByDialog>(387),
            BindGet<&IMirel32::get_aeroMirelProjectsFolder>(388),
            BindPut<&IMirel32::put_aeroMirelProjectsFolder>(388),
            BindGet<&IMirel32::get_aeroMirelDefaultCS>(389),
            BindPut<&IMirel32::put_aeroMirelDefaultCS>(389),
            BindGet<&IMirel32::get_aeroMirelProjectName>(390),
            BindPut<&IMirel32::put_aeroMirelProjectName>(390),
            BindGet<&IMirel32::get_aeroMirelTransparency>(391),
            BindPut<&IMirel32::put_aeroMirelTransparency>(391),
            BindGet<&IMirel32::get_aeroMirelEditWidth>(392),
            BindPut<&IMirel32::put_aeroMirelEditWidth>(392),
            BindGet<&IMirel32::get_aeroMirel3DData>(393),
            BindPut<&IMirel32::put_aeroMirel3DData>(393),
            BindGet<&IMirel32::get_aeroMirelPointsSymbol>(394),
            BindPut<&IMirel32::put_aeroMirelPointsSymbol>(394),
            BindGet<&IMirel32::get_aeroMirelPointsColor>(395),
            BindPut<&IMirel32::put_aeroMirelPointsColor>(395),
            BindGet<&IMirel32::get_aeroMirelLinesSymbol>(396),
            BindPut<&IMirel32::put_aeroMirelLinesSymbol>(396),
            BindGet<&IMirel32::get_aeroMirelLinesColor>(397),
            BindPut<&IMirel32::put_aeroMirelLinesColor>(397),
            BindGet<&IMirel32::get_aeroMirelAreasSymbol>(398),
            BindPut<&IMirel32::put_aeroMirelAreasSymbol>(398),
            BindGet<&IMirel32::get_aeroMirelAreasColor>(399),
            BindPut<&IMirel32::put_aeroMirelAreasColor>(399),
            BindGet<&IMirel32::get_visibleSnapParamsWindow>(350),
            BindPut<&IMirel32::put_visibleSnapParamsWindow>(350),
            BindGet<&IMirel32::get_visibleCreateLineparamsWindow>(351),
            BindPut<&IMirel32::put_visibleCreateLineparamsWindow>(351),
            BindGet<&IMirel32::get_visibleEditParamsWindow>(355),
            BindPut<&IMirel32::put_visibleEditParamsWindow>(355),
            BindFunc<&IMirel32::invertVisibleSnapParamsWindow>(352),
            BindFunc<&IMirel32::invertVisibleCreateLineParamsWindow>(353),
            BindFunc<&IMirel32::invertVisibleEditParamsWindow>(356),
            BindGet<&IMirel32::get_snapParams>(347),
            BindGet<&IMirel32::get_createLineParams>(348),
            BindFunc<&IMirel32::readSnapParams>(345),
            BindFunc<&IMirel32::readCreateLineParams>(346),
            BindFunc<&IMirel32::readEditParams>(354),
            BindFunc<&IMirel32::setVisibleEditObject>(51),
            BindFunc<&IMirel32::setVisibleEditObjectEx>(313),
            BindFunc<&IMirel32::startMeasureDistance>(22),
            BindFunc<&IMirel32::endMeasureDistance>(43),
            BindFunc<&IMirel32::cancelActiveCommand>(86),
            BindGet<&IMirel32::get_visibleCategories>(333),
            BindPut<&IMirel32::put_visibleCategories>(333),
            BindFunc<&IMirel32::invertVisibleCategories>(334),
            BindFunc<&IMirel32::editCategories>(335),
            BindFunc<&IMirel32::reloadCategories>(384),
            BindFunc<&IMirel32::newPointByCode>(339),
            BindFunc<&IMirel32::newLineByCode>(337),
            BindFunc<&IMirel32::newAreaByCode>(336),
            BindFunc<&IMirel32::newTextByCode>(340),
            BindFunc<&IMirel32::newObjectByCode>(338),
            BindFunc<&IMirel32::layerNameForExistsObject>(341),
            BindFunc<&IMirel32::layerNameForNewObject>(342),
            BindFunc<&IMirel32::getExpressionText>(315),
            BindFunc<&IMirel32::showExpressList>(314),
            BindFunc<&IMirel32::showExpressListForExtTable>(322),
            BindFunc<&IMirel32::showExpressListForModel>(321),
            BindFunc<&IMirel32::commandNameByShortcut>(360),
            BindFunc<&IMirel32::shortcutForCommand>(363),
            BindFunc<&IMirel32::startHookShortcuts>(361),
            BindFunc<&IMirel32::stopHookShortcuts>(362),
            BindFunc<&IMirel32::editShortCuts>(301),
            BindFunc<&IMirel32::actionOptionsByDialog>(60),
            BindFunc<&IMirel32::editUserToolbar>(330),
            BindFunc<&IMirel32::saveToolBarsToRegistry>(47),
            BindFunc<&IMirel32::loadToolBarsFromRegistry>(48),
            BindFunc<&IMirel32::exportToobarsPosition>(407),
            BindFunc<&IMirel32::importToolbarsPosition>(408),
        },
        &TWindow::WindowBinding());
    // The address of a static object, valid after the method returns. It stays the property of
    // this function, so callers must not delete it.
    return &binding;
}

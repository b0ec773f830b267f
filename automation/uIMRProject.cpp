/*
 * Exposes an open project to COM clients: each IMRProject member is forwarded to the project, its
 * settings, its expression lists or its categories, and the outcome is turned into an HRESULT. The
 * bodies run inside Guard or GetValue, which form the border between C++ exceptions and COM
 * results. Late-bound calls arrive through the table in DispatchBinding, and new objects come from
 * the class factory that RegisterMRProject registers. All members share one piece of state,
 * FProject, looked up again on each call. Edits to categories and expressions end with Modified(),
 * while writes to the settings leave change reporting to the settings object.
 */
#include "automation/uIMRProject.h"

#include "foundation/uActions.h"
#include "project/uViewPorts.h"
#include "outside/uComFactory.h"
#include "platform/uPlatformLog.h"
#include "project/uCategories.h"
#include "project/uExpressionList.h"
#include "project/uMRProjectSettings.h"

#include <QFileInfo>
#include <cstring>

namespace {
// The project file's DOM, shared with the project (XMLDOMDocument).
class TProjectXMLDocument : public TComObject, public IMRXMLDocument {
public:
    // Copying a QDomDocument copies a handle and not the tree, so an edit made through this object
    // is seen by the project, and the other way round.
    explicit TProjectXMLDocument(const QDomDocument &Document)
        : FDocument(Document)
    {
    }
    // The result is again a handle on the same tree, so callers must not treat it as a private
    // snapshot.
    QDomDocument Document() override { return FDocument; }

private:
    // This handle keeps the tree alive for as long as the wrapper exists. If the project later
    // switches to another document, the wrapper goes on showing the one it was made with.
    QDomDocument FDocument;
};

// Little-endian fields of the byte-array options.
void PutInt32(QByteArray &Bytes, int Offset, qint32 Value)
{
    // The shifts are done on an unsigned copy so that negative values give well-defined bytes.
    // With 0x01020304 the loop stores 04 03 02 01, whatever the byte order of the machine. The
    // caller must have sized Bytes to at least Offset + 4.
    const quint32 v = quint32(Value);
    for (int i = 0; i < 4; ++i)
        Bytes[Offset + i] = char((v >> (8 * i)) & 0xFF);
}

// Reverses PutInt32. The caller guarantees that four bytes are present at Offset; for option
// values OptionBytes has checked the length beforehand.
qint32 GetInt32(const QByteArray &Bytes, int Offset)
{
    quint32 v = 0;
    // Each byte goes through quint8 first because char may be signed: a byte 0xFF would otherwise
    // widen to 0xFFFFFFFF and overwrite all the higher bytes in the OR.
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(Bytes[Offset + i])) << (8 * i);
    return qint32(v);
}

// Stores the eight bytes of the double's bit pattern, lowest byte first. For 1.0 the pattern is
// 0x3FF0000000000000, so six zero bytes are followed by F0 and 3F.
void PutDouble(QByteArray &Bytes, int Offset, double Value)
{
    quint64 v = 0;
    // memcpy takes over the bits without converting the number; a cast to quint64 would drop the
    // fraction instead, and reading through a cast pointer would break the aliasing rules.
    std::memcpy(&v, &Value, sizeof v);
    for (int i = 0; i < 8; ++i)
        Bytes[Offset + i] = char((v >> (8 * i)) & 0xFF);
}

// Reverses PutDouble: the pattern is put together from the bytes and then copied into the double.
// Every bit pattern is taken as it comes, so infinities and NaN pass through to the caller as
// well.
double GetDouble(const QByteArray &Bytes, int Offset)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v |= quint64(quint8(Bytes[Offset + i])) << (8 * i);
    double result = 0;
    std::memcpy(&result, &v, sizeof result);
    return result;
}

// The bytes of a byte-array put: only a VT_ARRAY|VT_UI1 variant of at least Size bytes is applied; any other value
// (another type, or an array shorter than the layout) changes nothing.
bool OptionBytes(const OleVariant &Value, int Size, QByteArray &Bytes)
{
    // The comparison is exact, so an array passed by reference, which carries a further flag in
    // its type, counts as another type and is not applied.
    if (Value.VType() != (VT_ARRAY | VT_UI1)) return false;
    Bytes = Value.ToBytes();
    // Size is a minimum. An array longer than the layout is accepted and its tail is never read,
    // while a short one leaves Bytes filled but answers false, so callers must use Bytes only
    // after a true result.
    return Bytes.size() >= Size;
}

// The five fields of a selection look, in the order of the byte arrays. A field's member is taken into a local before
// it is called: GCC 12's bounds check (-fsanitize=bounds) evaluates an indexed member pointer called inside the
// arguments of another call with a wrong index, and the instrumented program crashes there.
struct TSelectFields {
    // The index is the place in the byte array: 0 Show, 1 Color, 2 Symbol, 3 ColorEx, 4 SymbolEx,
    // with field i at byte 4 * i. A null entry means that the look has no such field.
    qint32 (TMRProjectSettings_::*Get[5])() const;
    // Entry i must be the setter that belongs to Get[i]. If the two lists got out of step, an
    // array that was read and written back unchanged would move values between fields.
    void (TMRProjectSettings_::*Set[5])(qint32);
};

// Builds the getter and setter tables by pasting G into the member names: with Areas,
// Select##G##Show becomes SelectAreasShow and SetSelect##G##Show becomes SetSelectAreasShow. The
// order inside both lists is the wire order of the byte array, so changing it changes what clients
// read.
#define MR_SELECT_FIELDS(G)                                                                                            \
    TSelectFields                                                                                                      \
    {                                                                                                                  \
        {&TMRProjectSettings_::Select##G##Show, &TMRProjectSettings_::Select##G##Color,                                \
         &TMRProjectSettings_::Select##G##Symbol, &TMRProjectSettings_::Select##G##ColorEx,                            \
         &TMRProjectSettings_::Select##G##SymbolEx},                                                                   \
            {&TMRProjectSettings_::SetSelect##G##Show, &TMRProjectSettings_::SetSelect##G##Color,                      \
             &TMRProjectSettings_::SetSelect##G##Symbol, &TMRProjectSettings_::SetSelect##G##ColorEx,                  \
             &TMRProjectSettings_::SetSelect##G##SymbolEx},                                                            \
    }
const TSelectFields SelectAreas = MR_SELECT_FIELDS(Areas);
const TSelectFields SelectLines = MR_SELECT_FIELDS(Lines);
const TSelectFields SelectPoints = MR_SELECT_FIELDS(Points);
// Texts have no symbols: their places 2 and 4 read 0 and are not written.
const TSelectFields SelectTexts = {
    {&TMRProjectSettings_::SelectTextsShow, &TMRProjectSettings_::SelectTextsColor, nullptr,
     &TMRProjectSettings_::SelectTextsColorEx, nullptr},
    {&TMRProjectSettings_::SetSelectTextsShow, &TMRProjectSettings_::SetSelectTextsColor, nullptr,
     &TMRProjectSettings_::SetSelectTextsColorEx, nullptr},
};
#undef MR_SELECT_FIELDS

// Packs one selection look into a byte array for the display properties. It serves all four looks,
// since only the table of member pointers differs between them.
OleVariant SelectBytes(const TMRProjectSettings_ &Settings, const TSelectFields &Fields)
{
    // Five fields of four bytes make 20. The zero fill matters for null getters: for texts, bytes
    // 8 to 11 and 16 to 19 are never written and therefore read 0.
    QByteArray bytes(20, '\0');
    for (int i = 0; i < 5; ++i)
        if (const auto get = Fields.Get[i]) PutInt32(bytes, 4 * i, (Settings.*get)());
    return OleVariant::FromBytes(bytes);
}

// Grouped puts: the settings' change event fires once, after every field was applied.
template<class F> void Grouped(TMRProjectSettings_ &Settings, F &&Apply)
{
    // BeginUpdate and EndUpdate have to stay balanced, which is why EndUpdate appears on both the
    // normal and the failing path.
    Settings.BeginUpdate();
    try {
        // Setters that ran before a failure stay applied; grouping delays the notification and
        // does not roll anything back.
        Apply();
    } catch (...) {
        // Closes the group before the exception travels on. Without it the settings would be left
        // in the middle of an update after one failed setter.
        Settings.EndUpdate();
        // Rethrown so that the Guard around the calling member still learns of the failure and the
        // client does not see a success.
        throw;
    }
    Settings.EndUpdate();
}

// Counterpart of SelectBytes. All five fields are decoded from one array, so a client that wants
// to change a single field reads the array, patches its four bytes and writes the whole back; the
// colour, for example, sits in bytes 4 to 7.
void PutSelectBytes(TMRProjectSettings_ &Settings, const TSelectFields &Fields, const OleVariant &Value)
{
    QByteArray bytes;
    // An unsuitable value ends the put quietly: no group is opened, no setter runs and the client
    // gets no error from this point.
    if (!OptionBytes(Value, 20, bytes)) return;
    Grouped(Settings, [&] {
        for (int i = 0; i < 5; ++i)
            if (const auto set = Fields.Set[i]) (Settings.*set)(GetInt32(bytes, 4 * i));
    });
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The twin

TAutoObjectFactory &TMRProject::ClassFactory()
{
    // A function-local static is built on the first call, so the factory is ready even when other
    // static initialisers ask for it. The constructor and RegisterMRProject thereby use the same
    // object.
    static TAutoObjectFactory factory("MRProject", [] { return new TMRProject; });
    return factory;
}

// No project is attached here. Members reach theirs through Need(FProject), so a new twin has to
// be given a project before they have anything to work on.
TMRProject::TMRProject()
    : TAutoObject(ClassFactory(), TSinkMode::Single)
{
}

// Asks the project each time and keeps no pointer of its own, so the settings belong to whichever
// project FProject holds at the moment of the call. Callers should not store the result.
TMRProjectSettings_ *TMRProject::Settings() const
{
    return Need(FProject)->Settings();
}

// Maps the client's Flag to a list: 0 gives the first, 1 the second and anything else null, which
// the caller has to test for.
TExpressionList_ *TMRProject::Expressions(qint32 Flag) const
{
    // The project is looked up before Flag is examined, so an unsuitable Flag does not skip that
    // step.
    TMRProject_ *project = Need(FProject);
    switch (Flag) {
    case 0:
        return project->Expressions1();
    case 1:
        return project->Expressions2();
    default:
        return nullptr;
    }
}

// Shared frame of the expression members. Two results are kept apart: the returned HRESULT comes
// from Guard, while RetValue carries the outcome of the operation. Body runs only with a list that
// exists and has to set RetValue itself. If something throws before that, RetValue keeps the value
// the caller passed in.
HRESULT TMRProject::WithExpressions(qint32 Flag, HRESULT &RetValue,
                                    const std::function<void(TExpressionList_ *)> &Body) const
{
    return Guard([&] {
        TExpressionList_ *list = Expressions(Flag);
        if (!list) {
            RetValue = E_INVALIDARG;
            return;
        }
        Body(list);
    });
}

// Resolves both indexes in one go for the subcategory members. The failure for an index outside
// its list arises in here, before the caller has changed anything.
TSubcategory_ *TMRProject::Subcategory(qint32 catIndex, qint32 subcatIndex) const
{
    return Need(FProject)->Categories()->GetItem(catIndex)->GetItem(subcatIndex);
}

// Raises the project's changed flag. Callers invoke it after their edit, so an edit that throws
// does not leave the project marked as changed.
void TMRProject::Modified() const
{
    Need(FProject)->SetChanged(true);
}

// Table for late-bound calls, tying each dispatch id to a member. Clients may have these ids
// compiled in, so an existing id must keep its member and a new member needs a number not yet
// used. The entries need not be in numerical order: 7 stands after 10, for instance.
const TDispatchBinding *TMRProject::DispatchBinding() const
{
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid. A property's get and put share one id because IDispatch tells them apart by the kind
    // of call. An id with only a BindGet, such as 5 or 255, is a read-only property.
    static const TDispatchBinding binding("IMRProject",
                                          {
                                              BindGet<&IMRProject::get_FileName>(1),
                                              BindFunc<&IMRProject::saveAs>(2),
                                              BindFunc<&IMRProject::save>(3),
                                              BindGet<&IMRProject::get_fileExists>(4),
                                              BindGet<&IMRProject::get_changed>(5),
                                              BindFunc<&IMRProject::canCloseQuery>(6),
                                              BindGet<&IMRProject::get_saved>(8),
                                              BindGet<&IMRProject::get_canClose>(9),
                                              BindPut<&IMRProject::put_canClose>(9),
                                              BindGet<&IMRProject::get_loading>(10),
                                              BindPut<&IMRProject::put_loading>(10),
                                              BindFunc<&IMRProject::setPropertiesByDialog>(7),
                                              BindGet<&IMRProject::get_XMLDOMDocument>(11),
                                              BindGet<&IMRProject::get_autoDBItemsOptions>(13),
                                              BindPut<&IMRProject::put_autoDBItemsOptions>(13),
                                              BindGet<&IMRProject::get_folderForRasters>(12),
                                              BindPut<&IMRProject::put_folderForRasters>(12),
                                              BindFunc<&IMRProject::setDefShapeFileCSiD>(14),
                                              BindFunc<&IMRProject::backDefShapeFileCSiD>(15),
                                              BindGet<&IMRProject::get_defaultCS>(16),
                                              BindPut<&IMRProject::put_defaultCS>(16),
                                              BindGet<&IMRProject::get_displaySelectAreas>(17),
                                              BindPut<&IMRProject::put_displaySelectAreas>(17),
                                              BindGet<&IMRProject::get_displaySelectLines>(18),
                                              BindPut<&IMRProject::put_displaySelectLines>(18),
                                              BindGet<&IMRProject::get_displaySelectPoints>(19),
                                              BindPut<&IMRProject::put_displaySelectPoints>(19),
                                              BindGet<&IMRProject::get_displaySelectTexts>(20),
                                              BindPut<&IMRProject::put_displaySelectTexts>(20),
                                              BindFunc<&IMRProject::showLinkedFiles>(21),
                                              BindGet<&IMRProject::get_projectRes>(22),
                                              BindGet<&IMRProject::get_textDrawScale>(201),
                                              BindPut<&IMRProject::put_textDrawScale>(201),
                                              BindGet<&IMRProject::get_textDrawRelScale>(202),
                                              BindPut<&IMRProject::put_textDrawRelScale>(202),
                                              BindGet<&IMRProject::get_showOtherItemInLegend>(203),
                                              BindPut<&IMRProject::put_showOtherItemInLegend>(203),
                                              BindGet<&IMRProject::get_defShapeFileCSID>(204),
                                              BindPut<&IMRProject::put_defShapeFileCSID>(204),
                                              BindGet<&IMRProject::get_defGaussBlockCSID>(205),
                                              BindPut<&IMRProject::put_defGaussBlockCSID>(205),
                                              BindGet<&IMRProject::get_defDGNCSID>(206),
                                              BindPut<&IMRProject::put_defDGNCSID>(206),
                                              BindGet<&IMRProject::get_NamedViewPorts>(207),
                                              BindGet<&IMRProject::get_rastersMinScale>(208),
                                              BindPut<&IMRProject::put_rastersMinScale>(208),
                                              BindGet<&IMRProject::get_rastersMaxScale>(209),
                                              BindPut<&IMRProject::put_rastersMaxScale>(209),
                                              BindFunc<&IMRProject::updateColorsSymbolsByEditTables>(210),
                                              BindFunc<&IMRProject::updateColorsSymbolsForTable>(211),
                                              BindGet<&IMRProject::get_areaUnitsCoef>(212),
                                              BindPut<&IMRProject::put_areaUnitsCoef>(212),
                                              BindGet<&IMRProject::get_lengthUnitsCoef>(213),
                                              BindPut<&IMRProject::put_lengthUnitsCoef>(213),
                                              BindGet<&IMRProject::get_workingDirectory>(214),
                                              BindPut<&IMRProject::put_workingDirectory>(214),
                                              BindGet<&IMRProject::get_HighlightOversize>(220),
                                              BindPut<&IMRProject::put_HighlightOversize>(220),
                                              BindGet<&IMRProject::get_HighlightLinesColor>(221),
                                              BindPut<&IMRProject::put_HighlightLinesColor>(221),
                                              BindGet<&IMRProject::get_HighlightLinesSymbol>(222),
                                              BindPut<&IMRProject::put_HighlightLinesSymbol>(222),
                                              BindGet<&IMRProject::get_HighlightAreasColor>(223),
                                              BindPut<&IMRProject::put_HighlightAreasColor>(223),
                                              BindGet<&IMRProject::get_HighlightAreasSymbol>(224),
                                              BindPut<&IMRProject::put_HighlightAreasSymbol>(224),
                                              BindGet<&IMRProject::get_HighlightPointsColor>(225),
                                              BindPut<&IMRProject::put_HighlightPointsColor>(225),
                                              BindGet<&IMRProject::get_HighlightPointsSymbol>(226),
                                              BindPut<&IMRProject::put_HighlightPointsSymbol>(226),
                                              BindFunc<&IMRProject::setDefDGNFileCSiD>(227),
                                              BindFunc<&IMRProject::backDefDGNFileCSiD>(228),
                                              BindGet<&IMRProject::get_closeQueryPar>(231),
                                              BindPut<&IMRProject::put_closeQueryPar>(231),
                                              BindGet<&IMRProject::get_rasterTransparency>(232),
                                              BindPut<&IMRProject::put_rasterTransparency>(232),
                                              BindGet<&IMRProject::get_rasterTransparencyColor>(233),
                                              BindPut<&IMRProject::put_rasterTransparencyColor>(233),
                                              BindGet<&IMRProject::get_folderForShapes>(234),
                                              BindPut<&IMRProject::put_folderForShapes>(234),
                                              BindGet<&IMRProject::get_filePath>(260),
                                              BindFunc<&IMRProject::editViewStyles>(261),
                                              BindGet<&IMRProject::get_defaultCSForRasters>(262),
                                              BindPut<&IMRProject::put_defaultCSForRasters>(262),
                                              BindGet<&IMRProject::get_defLaserScanCSID>(263),
                                              BindPut<&IMRProject::put_defLaserScanCSID>(263),
                                              BindFunc<&IMRProject::expressions_Count>(215),
                                              BindFunc<&IMRProject::expressions_Item>(216),
                                              BindFunc<&IMRProject::expressions_IndexOfName>(217),
                                              BindFunc<&IMRProject::expressions_Add>(218),
                                              BindFunc<&IMRProject::expressions_Delete>(219),
                                              BindGet<&IMRProject::get_categories_count>(235),
                                              BindGet<&IMRProject::get_categories_name>(236),
                                              BindPut<&IMRProject::put_categories_name>(236),
                                              BindFunc<&IMRProject::categories_indexOfName>(237),
                                              BindGet<&IMRProject::get_categories_subcategory_count>(238),
                                              BindGet<&IMRProject::get_categories_subcategory_name>(239),
                                              BindPut<&IMRProject::put_categories_subcategory_name>(239),
                                              BindGet<&IMRProject::get_categories_subcategory_borderColor>(240),
                                              BindPut<&IMRProject::put_categories_subcategory_borderColor>(240),
                                              BindGet<&IMRProject::get_categories_subcategory_borderSymbolLib>(241),
                                              BindPut<&IMRProject::put_categories_subcategory_borderSymbolLib>(241),
                                              BindGet<&IMRProject::get_categories_subcategory_borderScale>(242),
                                              BindPut<&IMRProject::put_categories_subcategory_borderScale>(242),
                                              BindGet<&IMRProject::get_categories_subcategory_borderSymbol>(243),
                                              BindPut<&IMRProject::put_categories_subcategory_borderSymbol>(243),
                                              BindGet<&IMRProject::get_categories_subcategory_code>(244),
                                              BindPut<&IMRProject::put_categories_subcategory_code>(244),
                                              BindGet<&IMRProject::get_categories_subcategory_color>(245),
                                              BindPut<&IMRProject::put_categories_subcategory_color>(245),
                                              BindGet<&IMRProject::get_categories_subcategory_databaseName>(246),
                                              BindPut<&IMRProject::put_categories_subcategory_databaseName>(246),
                                              BindGet<&IMRProject::get_categories_subcategory_kind>(247),
                                              BindPut<&IMRProject::put_categories_subcategory_kind>(247),
                                              BindGet<&IMRProject::get_categories_subcategory_topological>(248),
                                              BindPut<&IMRProject::put_categories_subcategory_topological>(248),
                                              BindGet<&IMRProject::get_categories_subcategory_shortcut>(249),
                                              BindPut<&IMRProject::put_categories_subcategory_shortcut>(249),
                                              BindGet<&IMRProject::get_categories_subcategory_sololine>(250),
                                              BindPut<&IMRProject::put_categories_subcategory_sololine>(250),
                                              BindGet<&IMRProject::get_categories_subcategory_symbol>(251),
                                              BindPut<&IMRProject::put_categories_subcategory_symbol>(251),
                                              BindGet<&IMRProject::get_categories_subcategory_symbolLib>(252),
                                              BindPut<&IMRProject::put_categories_subcategory_symbolLib>(252),
                                              BindGet<&IMRProject::get_categories_subcategory_symbolScale>(253),
                                              BindPut<&IMRProject::put_categories_subcategory_symbolScale>(253),
                                              BindGet<&IMRProject::get_categories_subcategory_table>(254),
                                              BindPut<&IMRProject::put_categories_subcategory_table>(254),
                                              BindGet<&IMRProject::get_categories_subcategory_mirelTableName>(255),
                                              BindFunc<&IMRProject::categories_delete>(256),
                                              BindFunc<&IMRProject::categories_subcategory_delete>(257),
                                              BindFunc<&IMRProject::categories_add>(258),
                                              BindFunc<&IMRProject::categories_subcategory_add>(259),
                                              BindFunc<&IMRProject::addSymbolLib>(229),
                                              BindFunc<&IMRProject::addStyleLib>(230),
                                          });
    return &binding;
}

// Makes the class creatable through its ProgID. Registration only stores the function below; each
// creation request that runs it produces a new twin.
void RegisterMRProject()
{
    RegisterComClass(PROGID_MRPROJECT, [] {
        const ComPtr<TAutoObject> twin = TMRProject::ClassFactory().CreateTwin();
        // The step through TComObject states which base the IUnknown pointer is taken from. A COM
        // object can contain several IUnknown bases, one for each interface, and a direct cast may
        // then be ambiguous.
        return ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<TComObject *>(twin.get())));
    });
}

// ---------------------------------------------------------------------------------------------------------------
// File and state

HRESULT TMRProject::get_FileName(QString &Value)
{
    // The members here come in two shapes: GetValue runs a lambda and delivers its result through
    // the out parameter, and Guard runs a lambda that has nothing to deliver or fills several
    // outputs itself.
    return GetValue(Value, [&] { return Need(FProject)->FileName; });
}

namespace {
// A save refused because another program changed the file fails the call with that reason.
HRESULT SavedOrRefused(TMRProject_ *Project, bool Saved)
{
    // By the time this runs the save is over, because its result was passed in as Saved, so
    // LastSaveError belongs to this attempt. The throw means the caller's RetValue is never
    // assigned; the client sees the call itself fail, with the message text.
    if (!Saved && !Project->LastSaveError().isEmpty())
        throw EOleError(Project->LastSaveError(), E_FAIL);
    // A failed save without a message is reported more mildly: the member returns normally and
    // E_UNEXPECTED stands in RetValue. Clients therefore have to look at both results.
    return Saved ? S_OK : E_UNEXPECTED;
}
} // namespace

HRESULT TMRProject::saveAs(const QString &FileName, HRESULT &RetValue)
{
    return Guard([&] {
        TMRProject_ *project = Need(FProject);
        // SaveAs is an argument of the helper, so it finishes before the helper asks for the error
        // text.
        RetValue = SavedOrRefused(project, project->SaveAs(FileName));
    });
}

HRESULT TMRProject::save(HRESULT &RetValue)
{
    return Guard([&] {
        TMRProject_ *project = Need(FProject);
        RetValue = SavedOrRefused(project, project->Save());
    });
}

HRESULT TMRProject::get_fileExists(qint32 &Value)
{
    // Looks at the disk on each call. A missing file reads 0, and so does a path that names a
    // folder, because isFile accepts only files.
    return GetValue(Value, [&] { return BoolToLong(QFileInfo(Need(FProject)->FileName).isFile()); });
}

HRESULT TMRProject::get_changed(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FProject)->Changed()); });
}

HRESULT TMRProject::canCloseQuery(qint32 &closeProject, qint32 &saveProject)
{
    // Both answers are cleared before Guard starts. If the query then fails, the client finds 0
    // and 0, neither close nor save, and not leftover values it could act upon.
    closeProject = 0;
    saveProject = 0;
    return Guard([&] {
        // One query yields both answers. They are read from the same structure because calling
        // CanCloseQuery once for each would put the question twice.
        const TMRProject_::TCloseAnswer answer = Need(FProject)->CanCloseQuery();
        closeProject = BoolToLong(answer.Close);
        saveProject = BoolToLong(answer.Save);
    });
}

HRESULT TMRProject::get_saved(qint32 &Value)
{
    // The exact opposite of get_changed, with no state of its own. It does not look at the disk:
    // an unchanged project reads 1 even if its file does not exist.
    return GetValue(Value, [&] { return BoolToLong(!Need(FProject)->Changed()); });
}

HRESULT TMRProject::get_canClose(qint32 &Value)
{
    // The read goes through GetCanClose() while the write sets the CanClose field, so the value
    // read should not be taken for the bare field.
    return GetValue(Value, [&] { return BoolToLong(Need(FProject)->GetCanClose()); });
}

HRESULT TMRProject::put_canClose(qint32 Value)
{
    // Any value other than 0 counts as true, so both 1 and the Automation value -1 work. The same
    // conversion is used by the other yes/no puts.
    return Guard([&] { Need(FProject)->CanClose = Value != 0; });
}

HRESULT TMRProject::get_loading(qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Need(FProject)->Loading()); });
}

HRESULT TMRProject::put_loading(qint32 Value)
{
    return Guard([&] { Need(FProject)->SetLoading(Value != 0); });
}

HRESULT TMRProject::setPropertiesByDialog(qint32 &RetValue)
{
    return GetValue(RetValue, [&] { return BoolToLong(Need(FProject)->SetPropertiesByDialog()); });
}

HRESULT TMRProject::get_XMLDOMDocument(ComPtr<IUnknown> &Value)
{
    return GetValue(Value, [&] {
        const QDomDocument &document = Need(FProject)->Document();
        // A project without a document gives an empty pointer and not an error, so clients have to
        // test the pointer as well as the result.
        if (document.isNull()) return ComPtr<IUnknown>();
        // Each read makes a new wrapper around the same tree. Two reads therefore give different
        // COM objects whose contents agree, and comparing the pointers says nothing about the
        // documents.
        return ComPtr<IUnknown>(static_cast<IUnknown *>(static_cast<TComObject *>(new TProjectXMLDocument(document))));
    });
}

HRESULT TMRProject::showLinkedFiles()
{
    return Guard([&] { Need(FProject)->ShowLinkedFiles(); });
}

HRESULT TMRProject::get_projectRes(ComPtr<IIMRProjectRes> &Value)
{
    return GetValue(Value, [&] {
        TMRProject_ *project = Need(FProject);
        // ProjectDef is optional. Without it the client receives an empty pointer and the call is
        // not treated as failed.
        return project->ProjectDef ? project->ProjectDef->Automation.query<IIMRProjectRes>() : ComPtr<IIMRProjectRes>();
    });
}

HRESULT TMRProject::get_NamedViewPorts(ComPtr<INamedViewPorts> &Value)
{
    return GetValue(Value, [&] { return Need(FProject)->NamedViewPorts()->Twin(); });
}

HRESULT TMRProject::updateColorsSymbolsByEditTables()
{
    return Guard([&] { Need(FProject)->UpdateColorsSymbolsByEditTables(); });
}

HRESULT TMRProject::updateColorsSymbolsForTable(qint32 cacheTableID)
{
    return Guard([&] { Need(FProject)->UpdateColorsSymbolsForTable(cacheTableID); });
}

HRESULT TMRProject::get_closeQueryPar(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FProject)->CloseQueryPar; });
}

HRESULT TMRProject::put_closeQueryPar(qint32 Value)
{
    // The number is stored as it is, with no range check at this point, and get_closeQueryPar
    // hands back the same field.
    return Guard([&] { Need(FProject)->CloseQueryPar = Value; });
}

HRESULT TMRProject::get_filePath(QString &Value)
{
    return GetValue(Value, [&] {
        const QFileInfo file(Need(FProject)->FileName);
        // Gives the folder of the project file with a closing slash, so a client can append a file
        // name directly: /maps/town.prj gives /maps/. A relative name is resolved against the
        // current directory. If the file is not on disk the result is empty.
        return file.isFile() ? file.absolutePath() + QLatin1Char('/') : QString();
    });
}

HRESULT TMRProject::editViewStyles(HRESULT &RetValue)
{
    return Guard([&] {
        // The returned pointer is dropped; the call is there so that the project lookup takes
        // place before the answer is given.
        Need(FProject);
        // The refusal travels in RetValue while the member itself ends normally, so a client that
        // checks only the call result will not notice that no dialog was shown.
        RetValue = E_NOTIMPL;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Settings

HRESULT TMRProject::get_autoDBItemsOptions(OleVariant &Value)
{
    return GetValue(Value, [&] {
        const TMRProjectSettings_ *settings = Settings();
        // The layout is two doubles followed by two 32-bit integers: area coefficient at 0, length
        // coefficient at 8, item precision at 16 and areas precision at 20, 8 + 8 + 4 + 4 = 24
        // bytes in all. put_autoDBItemsOptions reads the same offsets, so the two must change
        // together.
        QByteArray bytes(24, '\0');
        PutDouble(bytes, 0, settings->GetAreaUnitsCoef());
        PutDouble(bytes, 8, settings->GetLengthUnitsCoef());
        PutInt32(bytes, 16, settings->AutoDBItemsPrecision());
        PutInt32(bytes, 20, settings->AreasPrecision());
        return OleVariant::FromBytes(bytes);
    });
}

HRESULT TMRProject::put_autoDBItemsOptions(const OleVariant &Value)
{
    return Guard([&] {
        TMRProjectSettings_ *settings = Settings();
        QByteArray bytes;
        // Leaves only the lambda, so the member still ends normally and all four options keep
        // their values. The check comes before the first read because GetDouble and GetInt32 do
        // not check the length themselves.
        if (!OptionBytes(Value, 24, bytes)) return;
        // Four setters run for one client call; grouped, they are announced as one change, and
        // listeners do not react to a mixture of old and new coefficients.
        Grouped(*settings, [&] {
            settings->SetAreaUnitsCoef(GetDouble(bytes, 0));
            settings->SetLengthUnitsCoef(GetDouble(bytes, 8));
            settings->SetAutoDBItemsPrecision(GetInt32(bytes, 16));
            settings->SetAreasPrecision(GetInt32(bytes, 20));
        });
    });
}

HRESULT TMRProject::get_folderForRasters(QString &Value)
{
    return GetValue(Value, [&] { return Settings()->FolderForRasters(); });
}

HRESULT TMRProject::put_folderForRasters(const QString &Value)
{
    // The settings puts call no Modified(), unlike the category puts further down; the settings
    // object has a change event of its own, the one that Grouped holds together.
    return Guard([&] { Settings()->SetFolderForRasters(Value); });
}

// A command without a value, not to be confused with put_defShapeFileCSID, which sets a given id.
// The two also have separate dispatch ids, 14 and 204.
HRESULT TMRProject::setDefShapeFileCSiD()
{
    return Guard([&] { Settings()->SetDefShapeFileCSiD(); });
}

HRESULT TMRProject::backDefShapeFileCSiD()
{
    return Guard([&] { Settings()->BackDefShapeFileCSiD(); });
}

// The DGN counterpart of the shape file command, again separate from the property: the command has
// id 227 and put_defDGNCSID has 206.
HRESULT TMRProject::setDefDGNFileCSiD()
{
    return Guard([&] { Settings()->SetDefDGNFileCSiD(); });
}

HRESULT TMRProject::backDefDGNFileCSiD()
{
    return Guard([&] { Settings()->BackDefDGNFileCSiD(); });
}

HRESULT TMRProject::get_defaultCS(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->DefaultCS(); });
}

HRESULT TMRProject::put_defaultCS(qint32 Value)
{
    // The id is handed on without a check here, as in the other coordinate system puts, so any
    // rule about valid ids has to live in the settings.
    return Guard([&] { Settings()->SetDefaultCS(Value); });
}

HRESULT TMRProject::get_defaultCSForRasters(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->DefaultCSForRasters(); });
}

HRESULT TMRProject::put_defaultCSForRasters(qint32 Value)
{
    return Guard([&] { Settings()->SetDefaultCSForRasters(Value); });
}

HRESULT TMRProject::get_defShapeFileCSID(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->GetDefShapeFileCSID(); });
}

HRESULT TMRProject::put_defShapeFileCSID(qint32 Value)
{
    return Guard([&] { Settings()->SetDefShapeFileCSID(Value); });
}

HRESULT TMRProject::get_defGaussBlockCSID(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->GetDefGaussBlockCSID(); });
}

HRESULT TMRProject::put_defGaussBlockCSID(qint32 Value)
{
    return Guard([&] { Settings()->SetDefGaussBlockCSID(Value); });
}

HRESULT TMRProject::get_defDGNCSID(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->GetDefDGNCSID(); });
}

HRESULT TMRProject::put_defDGNCSID(qint32 Value)
{
    return Guard([&] { Settings()->SetDefDGNCSID(Value); });
}

HRESULT TMRProject::get_defLaserScanCSID(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->GetDefLaserScanCSID(); });
}

HRESULT TMRProject::put_defLaserScanCSID(qint32 Value)
{
    return Guard([&] { Settings()->SetDefLaserScanCSID(Value); });
}

HRESULT TMRProject::get_displaySelectAreas(OleVariant &Value)
{
    // The table selects which look is read; the 20-byte layout is the same for areas, lines,
    // points and texts, so a client can decode all four with one routine.
    return GetValue(Value, [&] { return SelectBytes(*Settings(), SelectAreas); });
}

HRESULT TMRProject::put_displaySelectAreas(const OleVariant &Value)
{
    // Writes the whole look and not a single field. An array of 19 bytes changes nothing, one of
    // 20 is applied, and in a longer one the bytes from 20 on are ignored.
    return Guard([&] { PutSelectBytes(*Settings(), SelectAreas, Value); });
}

HRESULT TMRProject::get_displaySelectLines(OleVariant &Value)
{
    return GetValue(Value, [&] { return SelectBytes(*Settings(), SelectLines); });
}

HRESULT TMRProject::put_displaySelectLines(const OleVariant &Value)
{
    return Guard([&] { PutSelectBytes(*Settings(), SelectLines, Value); });
}

HRESULT TMRProject::get_displaySelectPoints(OleVariant &Value)
{
    return GetValue(Value, [&] { return SelectBytes(*Settings(), SelectPoints); });
}

HRESULT TMRProject::put_displaySelectPoints(const OleVariant &Value)
{
    return Guard([&] { PutSelectBytes(*Settings(), SelectPoints, Value); });
}

HRESULT TMRProject::get_displaySelectTexts(OleVariant &Value)
{
    return GetValue(Value, [&] { return SelectBytes(*Settings(), SelectTexts); });
}

HRESULT TMRProject::put_displaySelectTexts(const OleVariant &Value)
{
    // Texts still need the full 20 bytes although only three fields count. Bytes 0 to 7 and 12 to
    // 15 are used; whatever stands in the two symbol places is skipped because their setters are
    // null.
    return Guard([&] { PutSelectBytes(*Settings(), SelectTexts, Value); });
}

HRESULT TMRProject::get_textDrawScale(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->TextDrawScale(); });
}

HRESULT TMRProject::put_textDrawScale(qint32 Value)
{
    return Guard([&] { Settings()->SetTextDrawScale(Value); });
}

HRESULT TMRProject::get_textDrawRelScale(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->TextDrawRelScale(); });
}

HRESULT TMRProject::put_textDrawRelScale(qint32 Value)
{
    return Guard([&] { Settings()->SetTextDrawRelScale(Value); });
}

HRESULT TMRProject::get_showOtherItemInLegend(qint32 &Value)
{
    // The interface speaks of the legend while the setting behind it is MapWindowShowOtherItem, so
    // look for that name when tracing where the flag takes effect.
    return GetValue(Value, [&] { return BoolToLong(Settings()->MapWindowShowOtherItem()); });
}

HRESULT TMRProject::put_showOtherItemInLegend(qint32 Value)
{
    return Guard([&] { Settings()->SetMapWindowShowOtherItem(Value != 0); });
}

HRESULT TMRProject::get_rastersMinScale(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->MinScale(); });
}

HRESULT TMRProject::put_rastersMinScale(qint32 Value)
{
    // Each of the two scale limits is forwarded on its own and not compared with the other here,
    // so a client can set them in either order.
    return Guard([&] { Settings()->SetMinScale(Value); });
}

HRESULT TMRProject::get_rastersMaxScale(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->MaxScale(); });
}

HRESULT TMRProject::put_rastersMaxScale(qint32 Value)
{
    return Guard([&] { Settings()->SetMaxScale(Value); });
}

HRESULT TMRProject::get_areaUnitsCoef(double &Value)
{
    // The same setting also appears as the first double of autoDBItemsOptions, so a write through
    // either member is visible through the other.
    return GetValue(Value, [&] { return Settings()->GetAreaUnitsCoef(); });
}

HRESULT TMRProject::put_areaUnitsCoef(double Value)
{
    return Guard([&] { Settings()->SetAreaUnitsCoef(Value); });
}

HRESULT TMRProject::get_lengthUnitsCoef(double &Value)
{
    // Also readable at byte 8 of autoDBItemsOptions. Unlike a write of that array, the put below
    // touches this one coefficient and needs no grouping.
    return GetValue(Value, [&] { return Settings()->GetLengthUnitsCoef(); });
}

HRESULT TMRProject::put_lengthUnitsCoef(double Value)
{
    return Guard([&] { Settings()->SetLengthUnitsCoef(Value); });
}

HRESULT TMRProject::get_workingDirectory(QString &Value)
{
    return GetValue(Value, [&] { return Settings()->GetWorkingDirectory(); });
}

HRESULT TMRProject::put_workingDirectory(const QString &Value)
{
    return Guard([&] { Settings()->SetWorkingDirectory(Value); });
}

HRESULT TMRProject::get_HighlightOversize(qint32 &Value)
{
    // The public name and the setting differ: HighlightOversize is stored as HighLightSize. The
    // related settings are also spelled with a capital L, which matters when searching for their
    // uses.
    return GetValue(Value, [&] { return Settings()->HighLightSize(); });
}

HRESULT TMRProject::put_HighlightOversize(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightSize(Value); });
}

HRESULT TMRProject::get_HighlightLinesColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->HighLightLinesColor(); });
}

HRESULT TMRProject::put_HighlightLinesColor(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightLinesColor(Value); });
}

HRESULT TMRProject::get_HighlightLinesSymbol(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->HighLightLinesSymbol(); });
}

HRESULT TMRProject::put_HighlightLinesSymbol(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightLinesSymbol(Value); });
}

HRESULT TMRProject::get_HighlightAreasColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->HighLightAreasColor(); });
}

HRESULT TMRProject::put_HighlightAreasColor(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightAreasColor(Value); });
}

HRESULT TMRProject::get_HighlightAreasSymbol(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->HighLightAreasSymbol(); });
}

HRESULT TMRProject::put_HighlightAreasSymbol(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightAreasSymbol(Value); });
}

HRESULT TMRProject::get_HighlightPointsColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->HighLightPointsColor(); });
}

HRESULT TMRProject::put_HighlightPointsColor(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightPointsColor(Value); });
}

HRESULT TMRProject::get_HighlightPointsSymbol(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->HighLightPointsSymbol(); });
}

HRESULT TMRProject::put_HighlightPointsSymbol(qint32 Value)
{
    return Guard([&] { Settings()->SetHighLightPointsSymbol(Value); });
}

HRESULT TMRProject::get_rasterTransparency(qint32 &Value)
{
    // The switch and the colour are separate settings, and this member reports only the switch.
    return GetValue(Value, [&] { return BoolToLong(Settings()->RasterTransparency()); });
}

HRESULT TMRProject::put_rasterTransparency(qint32 Value)
{
    return Guard([&] { Settings()->SetRasterTransparency(Value != 0); });
}

HRESULT TMRProject::get_rasterTransparencyColor(qint32 &Value)
{
    return GetValue(Value, [&] { return Settings()->RasterTransparencyColor(); });
}

HRESULT TMRProject::put_rasterTransparencyColor(qint32 Value)
{
    // Stores the colour without turning transparency on; a client that wants both has to set
    // rasterTransparency as well.
    return Guard([&] { Settings()->SetRasterTransparencyColor(Value); });
}

// Shape files take no folder of their own: the value reads empty and a write changes nothing.
HRESULT TMRProject::get_folderForShapes(QString &Value)
{
    return GetValue(Value, [&] {
        // The result is unused. The lookup keeps this member in line with the others, which also
        // go through the project before they answer.
        Need(FProject);
        return QString();
    });
}

HRESULT TMRProject::put_folderForShapes(const QString &)
{
    return Guard([&] { Need(FProject); });
}

// ---------------------------------------------------------------------------------------------------------------
// Expressions: the outcome is RetValue (E_INVALIDARG for a Flag other than 0 or 1), the member answers S_OK.

HRESULT TMRProject::expressions_Count(qint32 Flag, qint32 &Count, HRESULT &RetValue)
{
    // Count is written only when the list exists. After an E_INVALIDARG for the Flag it still
    // holds what the caller passed, so RetValue has to be checked first.
    return WithExpressions(Flag, RetValue, [&](TExpressionList_ *list) {
        Count = list->Count();
        RetValue = S_OK;
    });
}

HRESULT TMRProject::expressions_Item(qint32 Flag, qint32 Index, QString &Name, QString &Expression,
                                     QString &Description, HRESULT &RetValue)
{
    Name.clear();
    Expression.clear();
    return WithExpressions(Flag, RetValue, [&](TExpressionList_ *list) {
        // The range is tested here so that a bad index becomes a code in RetValue and does not
        // fail the whole call, as it does for categories. With three entries, 0 to 2 are accepted
        // and -1 or 3 give E_UNEXPECTED.
        if (Index < 0 || Index >= list->Count()) {
            RetValue = E_UNEXPECTED;
            return;
        }
        const TExpressionItem_ *item = list->GetItem(Index);
        Name = item->Name;
        Expression = item->Expression;
        Description = item->Description;
        RetValue = S_OK;
    });
}

HRESULT TMRProject::expressions_IndexOfName(qint32 Flag, const QString &Name, qint32 &Index, HRESULT &RetValue)
{
    return WithExpressions(Flag, RetValue, [&](TExpressionList_ *list) {
        Index = list->IndexOfName(Name);
        // S_FALSE is a success code in COM, so a client that tests only for failure will take a
        // missing name for a found one. The negative Index is the sure sign.
        RetValue = Index >= 0 ? S_OK : S_FALSE;
    });
}

HRESULT TMRProject::expressions_Add(qint32 Flag, const QString &Name, const QString &Expression,
                                    const QString &Description, qint32 &Index, HRESULT &RetValue)
{
    return WithExpressions(Flag, RetValue, [&](TExpressionList_ *list) {
        // The name is looked up before adding, which keeps this member from entering a second
        // expression under a name that IndexOfName already finds.
        const int existing = list->IndexOfName(Name);
        if (existing >= 0) {
            // The client gets the position of the entry that already has the name, together with
            // the refusal. The stored expression and description are left as they were, so this
            // member cannot be used to update an entry.
            Index = existing;
            RetValue = E_INVALIDARG;
            return;
        }
        // Failures of the add are caught here and not left to Guard, because the expression
        // members report their outcome in RetValue. Exceptions of types not derived from Exception
        // still go on to Guard.
        try {
            Index = list->Add(Name, Expression, Description);
            RetValue = Index >= 0 ? S_OK : S_FALSE;
            Modified();
        } catch (const Exception &e) {
            // The message text goes to the log because the client receives only the code
            // E_UNEXPECTED and could not tell the cause from it.
            PlatformLog(16, QStringLiteral("IMRProject"), QStringLiteral("expressions_Add - error: ") + e.Message());
            RetValue = E_UNEXPECTED;
        }
    });
}

HRESULT TMRProject::expressions_Delete(qint32 Flag, qint32 Index, HRESULT &RetValue)
{
    return WithExpressions(Flag, RetValue, [&](TExpressionList_ *list) {
        // Same test as in expressions_Item. It comes before Delete, so a refused index neither
        // changes the list nor marks the project.
        if (Index < 0 || Index >= list->Count()) {
            RetValue = E_UNEXPECTED;
            return;
        }
        list->Delete(Index);
        RetValue = S_OK;
        // Reached only after the deletion went through; the early return above leaves the changed
        // flag alone.
        Modified();
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Categories: an index outside a list fails the member with the list-index error.

HRESULT TMRProject::get_categories_count(qint32 &Value)
{
    return GetValue(Value, [&] { return Need(FProject)->Categories()->Count(); });
}

HRESULT TMRProject::get_categories_name(qint32 Index, QString &Value)
{
    return GetValue(Value, [&] { return Need(FProject)->Categories()->GetItem(Index)->Name; });
}

HRESULT TMRProject::put_categories_name(qint32 Index, const QString &Value)
{
    return Guard([&] {
        TSubcategories_ *category = Need(FProject)->Categories()->GetItem(Index);
        // Writing the name that is already there ends without Modified(), so a client that writes
        // back unchanged values does not cause a question about saving.
        if (category->Name == Value) return;
        category->Name = Value;
        Modified();
    });
}

HRESULT TMRProject::categories_indexOfName(const QString &Name, qint32 &RetValue)
{
    // The index is returned as found, without the S_FALSE that expressions_IndexOfName adds, so
    // the client has to judge the number itself.
    return GetValue(RetValue, [&] { return Need(FProject)->Categories()->IndexOfName(Name); });
}

HRESULT TMRProject::get_categories_subcategory_count(qint32 Index, qint32 &Value)
{
    // Counts the subcategories inside the category at Index, whereas get_categories_count counts
    // the categories themselves.
    return GetValue(Value, [&] { return Need(FProject)->Categories()->GetItem(Index)->Count(); });
}

namespace {
// A subcategory field's put: the project is marked modified only when the value changed.
template<class T, class V> bool ChangeField(T &Field, const V &Value)
{
    // The new value is converted to the field's own type before the comparison. Old and new are
    // then compared in the form in which they are stored, and a difference that the conversion
    // removes does not count as a change.
    if (Field == T(Value)) return false;
    Field = T(Value);
    // True tells the caller to call Modified(). With 1 stored, writing 2 stores it and answers
    // true; writing 2 again answers false and the project's flag is not touched.
    return true;
}
} // namespace

HRESULT TMRProject::get_categories_subcategory_name(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->Name; });
}

HRESULT TMRProject::put_categories_subcategory_name(qint32 catIndex, qint32 subcatIndex, const QString &Value)
{
    return Guard([&] {
        // The subcategory is resolved first, so a bad index fails the call before the field or the
        // changed flag is reached. The other subcategory puts rely on the same order.
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Name, Value)) Modified();
    });
}

// The border members of a subcategory are kept for older clients: they read fixed values and ignore writes (the
// subcategory still has to exist).
HRESULT TMRProject::get_categories_subcategory_borderColor(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    return GetValue(Value, [&] {
        // The result is dropped on purpose: the call stays for its index check, so a bad index
        // fails here just as it does for the members with real data.
        Subcategory(catIndex, subcatIndex);
        return -1;
    });
}

HRESULT TMRProject::put_categories_subcategory_borderColor(qint32 catIndex, qint32 subcatIndex, qint32)
{
    // The value parameter has no name because it is not used. Modified() is not called either,
    // since nothing in the project changes.
    return Guard([&] { Subcategory(catIndex, subcatIndex); });
}

HRESULT TMRProject::get_categories_subcategory_borderSymbolLib(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    return GetValue(Value, [&] {
        Subcategory(catIndex, subcatIndex);
        return QString();
    });
}

HRESULT TMRProject::put_categories_subcategory_borderSymbolLib(qint32 catIndex, qint32 subcatIndex, const QString &)
{
    return Guard([&] { Subcategory(catIndex, subcatIndex); });
}

HRESULT TMRProject::get_categories_subcategory_borderScale(qint32 catIndex, qint32 subcatIndex, double &Value)
{
    return GetValue(Value, [&] {
        Subcategory(catIndex, subcatIndex);
        // Written as a double because the lambda's return type follows from this literal, and the
        // property is a double; the integer border members return a plain -1.
        return -1.0;
    });
}

HRESULT TMRProject::put_categories_subcategory_borderScale(qint32 catIndex, qint32 subcatIndex, double)
{
    return Guard([&] { Subcategory(catIndex, subcatIndex); });
}

HRESULT TMRProject::get_categories_subcategory_borderSymbol(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    return GetValue(Value, [&] {
        Subcategory(catIndex, subcatIndex);
        return -1;
    });
}

HRESULT TMRProject::put_categories_subcategory_borderSymbol(qint32 catIndex, qint32 subcatIndex, qint32)
{
    return Guard([&] { Subcategory(catIndex, subcatIndex); });
}

HRESULT TMRProject::get_categories_subcategory_code(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->Code; });
}

HRESULT TMRProject::put_categories_subcategory_code(qint32 catIndex, qint32 subcatIndex, qint32 Value)
{
    return Guard([&] {
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Code, Value)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_color(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    // The colour is kept unsigned while the interface has only signed 32-bit numbers. The cast
    // keeps the bits, so a stored 0xFFFFFFFF reads as -1.
    return GetValue(Value, [&] { return qint32(Subcategory(catIndex, subcatIndex)->Color); });
}

HRESULT TMRProject::put_categories_subcategory_color(qint32 catIndex, qint32 subcatIndex, qint32 Value)
{
    return Guard([&] {
        // Turns the signed number back into the stored form before comparing, so writing -1 over a
        // stored 0xFFFFFFFF counts as no change.
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Color, quint32(Value))) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_databaseName(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    // Published as databaseName but kept in the field Database.
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->Database; });
}

HRESULT TMRProject::put_categories_subcategory_databaseName(qint32 catIndex, qint32 subcatIndex, const QString &Value)
{
    return Guard([&] {
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Database, Value)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_kind(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->Kind; });
}

HRESULT TMRProject::put_categories_subcategory_kind(qint32 catIndex, qint32 subcatIndex, qint32 Value)
{
    return Guard([&] {
        // Only the Kind field is replaced; table, symbol and the other fields of the subcategory
        // stay as they are, so a client changing the kind has to adjust them itself where needed.
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Kind, Value)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_topological(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    // The stored flag has the opposite sense: Nemirel false reads as 1 and Nemirel true as 0.
    return GetValue(Value, [&] { return BoolToLong(!Subcategory(catIndex, subcatIndex)->Nemirel); });
}

HRESULT TMRProject::put_categories_subcategory_topological(qint32 catIndex, qint32 subcatIndex, qint32 Value)
{
    return Guard([&] {
        // The test for zero performs the inversion on the way in. Writing 5 stores Nemirel as
        // false, and the property then reads 1. Get and put must be changed together, or a value
        // written back would flip the flag.
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Nemirel, Value == 0)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_shortcut(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    // The key is stored as a code and turned into text on each read, so the client may get a
    // different spelling from the one it wrote.
    return GetValue(Value, [&] { return ShortCutToText(Subcategory(catIndex, subcatIndex)->ShortCut); });
}

HRESULT TMRProject::put_categories_subcategory_shortcut(qint32 catIndex, qint32 subcatIndex, const QString &Value)
{
    return Guard([&] {
        // The comparison is made on the 16-bit code and not on the text. Two spellings that parse
        // to the same code are therefore no change, and the project stays unmarked.
        if (ChangeField(Subcategory(catIndex, subcatIndex)->ShortCut, quint16(TextToShortCut(Value)))) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_sololine(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    return GetValue(Value, [&] { return BoolToLong(Subcategory(catIndex, subcatIndex)->SoloLine); });
}

HRESULT TMRProject::put_categories_subcategory_sololine(qint32 catIndex, qint32 subcatIndex, qint32 Value)
{
    return Guard([&] {
        // The number is reduced to a flag before it is compared, so writing 2 where the flag is
        // already set does not mark the project as changed.
        if (ChangeField(Subcategory(catIndex, subcatIndex)->SoloLine, Value != 0)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_symbol(qint32 catIndex, qint32 subcatIndex, qint32 &Value)
{
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->Symbol; });
}

HRESULT TMRProject::put_categories_subcategory_symbol(qint32 catIndex, qint32 subcatIndex, qint32 Value)
{
    return Guard([&] {
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Symbol, Value)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_symbolLib(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    // The interface shortens the name; the library is kept in SymbolLibrary.
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->SymbolLibrary; });
}

HRESULT TMRProject::put_categories_subcategory_symbolLib(qint32 catIndex, qint32 subcatIndex, const QString &Value)
{
    return Guard([&] {
        if (ChangeField(Subcategory(catIndex, subcatIndex)->SymbolLibrary, Value)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_symbolScale(qint32 catIndex, qint32 subcatIndex, double &Value)
{
    return GetValue(Value, [&] {
        // Handled like the border members: the indexes are checked and a fixed value is returned.
        // Here it is 0.0 and not -1.0, so clients cannot use one test for both scales.
        Subcategory(catIndex, subcatIndex);
        return 0.0;
    });
}

HRESULT TMRProject::put_categories_subcategory_symbolScale(qint32 catIndex, qint32 subcatIndex, double)
{
    // The scale is ignored and the project stays unmarked; a bad index still fails the call.
    return Guard([&] { Subcategory(catIndex, subcatIndex); });
}

HRESULT TMRProject::get_categories_subcategory_table(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    // Returns the stored Table field, which is also what the put changes. The name meant for
    // display comes from get_categories_subcategory_mirelTableName.
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->Table; });
}

HRESULT TMRProject::put_categories_subcategory_table(qint32 catIndex, qint32 subcatIndex, const QString &Value)
{
    return Guard([&] {
        if (ChangeField(Subcategory(catIndex, subcatIndex)->Table, Value)) Modified();
    });
}

HRESULT TMRProject::get_categories_subcategory_mirelTableName(qint32 catIndex, qint32 subcatIndex, QString &Value)
{
    // Worked out by the subcategory on each read and not taken from the Table field directly. The
    // property has no put; to influence it a client writes the table itself.
    return GetValue(Value, [&] { return Subcategory(catIndex, subcatIndex)->GetTableDisplayName(); });
}

HRESULT TMRProject::categories_delete(qint32 Index)
{
    return Guard([&] {
        // A bad index throws out of this line, so Modified() is not reached and the project keeps
        // its state.
        Need(FProject)->Categories()->Delete(Index);
        Modified();
    });
}

HRESULT TMRProject::categories_subcategory_delete(qint32 catIndex, qint32 subcatIndex)
{
    return Guard([&] {
        // Two lookups can fail here, the category and the subcategory within it. Both come before
        // Modified().
        Need(FProject)->Categories()->GetItem(catIndex)->Delete(subcatIndex);
        Modified();
    });
}

HRESULT TMRProject::categories_add(const QString &Name, qint32 &RetValue)
{
    return GetValue(RetValue, [&] {
        // The index is held in a local because Modified() has to run between the add and the
        // return. If the add throws, neither the flag nor the returned index is set.
        const qint32 index = Need(FProject)->Categories()->Add(Name);
        Modified();
        return index;
    });
}

HRESULT TMRProject::categories_subcategory_add(qint32 catIndex, qint32 kind, const QString &Name, const QString &Table,
                                               qint32 &RetValue)
{
    return GetValue(RetValue, [&] {
        // Only kind, name and table are given at creation. Code, colour, symbol, database and
        // shortcut are set afterwards through their own puts, using the index returned here
        // together with catIndex.
        const qint32 index = Need(FProject)->Categories()->GetItem(catIndex)->AddSubcategory(kind, Name, Table);
        Modified();
        return index;
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Libraries

HRESULT TMRProject::addSymbolLib(qint32 Flags, const QString &symLib, const QString &libName, const QString &libDescr,
                                 const QString &transferName, const QString &transferDescr, qint32 &RetValue)
{
    return GetValue(RetValue, [&] {
        // The number returned to the client is the project's own answer, passed on without
        // interpretation. Flags and the names also go through as given, and this member does not
        // call Modified() itself.
        return Need(FProject)->AddSymbolLib(Flags, symLib, libName, libDescr, transferName, transferDescr);
    });
}

HRESULT TMRProject::addStyleLib(qint32 Flags, const QString &StyleLib, const QString &libName, const QString &libDescr,
                                const QString &transferName, const QString &transferDescr, qint32 &RetValue)
{
    return GetValue(RetValue, [&] {
        // Same path as addSymbolLib, with its own project method. The argument order is identical
        // in both, and five of the arguments are strings, so the compiler would not notice two
        // that were swapped.
        return Need(FProject)->AddStyleLib(Flags, StyleLib, libName, libDescr, transferName, transferDescr);
    });
}

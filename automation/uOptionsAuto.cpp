/*
 * Exposes the program's system options to automation clients through three objects: a root one
 * that opens the options dialog and hands out the other two, one for editing options and one for
 * common options. The objects keep no option values of their own here; calls go on to the options
 * object behind FOptions, through Guard, GetValue, Read or Write, which give back the HRESULT.
 * Single properties are pairs of accessor pointers, while array properties pack several options
 * into one variant and write them back inside one update of the owning options. Each class also
 * supplies a static factory, needed by its constructor, and a static table that ties dispatch
 * numbers to interface methods.
 */
#include "automation/uOptionsAuto.h"

#include "automation/uSystemOptions.h"
#include "foundation/uVariantTools.h"

#include <QtEndian>

namespace {
// The elements of an array variant of exactly the type VType with at least Count elements, from its low bound;
// false (nothing to take) for anything else.
bool ArrayElements(const OleVariant &Array, quint16 VType, qint32 Count, QList<OleVariant> &Elements)
{
    // The type test is an exact comparison, so an array of variants that merely hold integers is
    // refused even if each element could be converted. Count is a minimum: a longer array passes
    // and its surplus elements are never looked at.
    if (Array.VType() != VType || Array.ElementCount() < Count) return false;
    // The list is cleared only after the check has passed, so a refused array leaves the caller's
    // list as it was. On success the list holds exactly Count items, whatever it held before.
    Elements.clear();
    // Counting starts from the array's own low bound, because an automation array need not begin
    // at 0. With a low bound of 1 and Count 5, elements 1 to 5 are read and land at positions 0 to
    // 4, so callers can use fixed indexes.
    for (qint32 i = 0; i < Count; ++i)
        Elements.append(Array.GetElement(Array.LowBound() + i));
    return true;
}

// The setters run inside one update of the options: the change events, and so the save, come once at its end.
template<class F> void InOneUpdate(TSystemOptions_Edit_ *Options, F &&Body)
{
    // The update is opened on the owner of the edit options, not on the edit part itself, so it is
    // the whole options object whose events are held back. The owner pointer is fetched once and
    // used for both ends of the bracket.
    TSystemOptions_ *root = Options->Owner();
    // This call stands before the try block on purpose of balance: if it throws, no update has
    // been opened here and EndUpdate must not run.
    root->BeginUpdate();
    try {
        // Body may throw half way, for instance when an element does not convert. Setters that ran
        // before that point keep their effect, since nothing here restores the old values.
        Body();
    } catch (...) {
        // Closes the update on the failing path too, since otherwise the owner would stay in its
        // updating state after the call. The exception is then passed on, so that the Guard around
        // the caller still gets to see it.
        root->EndUpdate();
        throw;
    }
    // The normal end lies outside the try block. An exception thrown by this EndUpdate therefore
    // does not reach the handler above, which would call EndUpdate a second time.
    root->EndUpdate();
}

// A VT_ARRAY of VT_I4 with lower bound 0.
OleVariant IntArray(const QList<qint32> &Values)
{
    OleVariant result;
    IntListToVariant(Values, result, false);
    return result;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TMR32Options

TAutoObjectFactory &TMR32Options::ClassFactory()
{
    // A function-local static is built on the first call and shared from then on, and the language
    // makes that first initialization thread-safe. The lambda must not run while the factory is
    // still being constructed: the constructor of TMR32Options calls ClassFactory() again, and
    // re-entering the initialization of a static is undefined behaviour.
    static TAutoObjectFactory factory("MR32Options", [] { return new TMR32Options; });
    return factory;
}

// Hands the shared factory to the base class and attaches no options. The methods below therefore
// go through Need(FOptions) each time they use the options, instead of relying on a pointer set up
// here.
TMR32Options::TMR32Options()
    : TOptionsTwin(ClassFactory(), TSinkMode::Multi)
{
}

// Shorthand for setByDialog2 with Flags 0. Both RetValue and the HRESULT come from that method, so
// the two entry points cannot drift apart.
HRESULT TMR32Options::setByDialog(qint32 &RetValue)
{
    return setByDialog2(0, RetValue);
}

HRESULT TMR32Options::setByDialog2(qint32 Flags, qint32 &RetValue)
{
    // The result is preset to 1 so that it has a defined value if Need or EditByDialog throws
    // before the assignment below. The scale runs opposite to a boolean: EditByDialog returning
    // true gives 0, returning false gives 1, and an exception leaves the 1 set here.
    RetValue = 1;
    return Guard([&] { RetValue = Need(FOptions)->EditByDialog(Flags) ? 0 : 1; });
}

// Hands out the automation object that the edit part already carries in its Automation member,
// asked for its IMR32EditOptions interface. No TMR32EditOptions is created here, so the lifetime
// of the object handed out is a matter of that member and of the reference in Value.
HRESULT TMR32Options::get_editOptions(ComPtr<IMR32EditOptions> &Value)
{
    return GetValue(Value, [&] { return Need(FOptions)->Edit()->Automation.query<IMR32EditOptions>(); });
}

// Works like get_editOptions, but goes through the Common() part and asks for the other interface.
HRESULT TMR32Options::get_commonOptions(ComPtr<IMR32CommonOptions> &Value)
{
    return GetValue(Value, [&] { return Need(FOptions)->Common()->Automation.query<IMR32CommonOptions>(); });
}

// Supplies the table that links dispatch numbers to methods for callers that come in by number.
// The table is a static built on the first call and holds method pointers but no object, so all
// instances share it; callers get a pointer to it and must not delete it.
const TDispatchBinding *TMR32Options::DispatchBinding() const
{
    // The numbers are a contract with clients: one that has stored a number would reach another
    // method if an entry were renumbered. New methods should take an unused number. The list here
    // uses 1 to 3 and 201, and the table order need not follow the order of the methods in the
    // class.
    static const TDispatchBinding binding("IMR32Options",
                                          {
                                              BindFunc<&IMR32Options::setByDialog>(1),
                                              BindGet<&IMR32Options::get_editOptions>(2),
                                              BindGet<&IMR32Options::get_commonOptions>(3),
                                              BindFunc<&IMR32Options::setByDialog2>(201),
                                          });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TMR32EditOptions

TAutoObjectFactory &TMR32EditOptions::ClassFactory()
{
    // Follows the same pattern as the factory of TMR32Options: one shared instance, built on first
    // use, whose lambda may run only once the factory is complete, because the constructor below
    // asks for it again.
    static TAutoObjectFactory factory("MR32EditOptions", [] { return new TMR32EditOptions; });
    return factory;
}

// Passes on this class's own factory. As with the root object, no options are attached at this
// point.
TMR32EditOptions::TMR32EditOptions()
    : TOptionsTwin(ClassFactory(), TSinkMode::Multi)
{
}

// A single property is a pair of names: Read gets a pointer to the getter of the edit options and
// Write, in the next method, a pointer to the setter. A pointer to a wrong option of the same type
// would still compile, so check both halves of the pair and both entries in the table below when
// adding a property.
HRESULT TMR32EditOptions::get_editBoxSize(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::EditBoxSize);
}
HRESULT TMR32EditOptions::put_editBoxSize(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetEditBoxSize);
}
// The colour travels as a plain 32-bit integer. This is the same option as element 3 of the Colors
// array, so a value written by either way is seen by the other.
HRESULT TMR32EditOptions::get_snapPointsColor(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::SnapPointsColor);
}
HRESULT TMR32EditOptions::put_snapPointsColor(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSnapPointsColor);
}
HRESULT TMR32EditOptions::get_defaultSnapPointColor(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::DefaultSnapPointColor);
}
HRESULT TMR32EditOptions::put_defaultSnapPointColor(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetDefaultSnapPointColor);
}
HRESULT TMR32EditOptions::get_objectsColor(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::ObjectsColor);
}
HRESULT TMR32EditOptions::put_objectsColor(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetObjectsColor);
}
// The same option is element 0 of Colors, although its own dispatch number is 5. Positions in the
// array and dispatch numbers follow different orders.
HRESULT TMR32EditOptions::get_circulantColor(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::CirculantColor);
}
HRESULT TMR32EditOptions::put_circulantColor(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetCirculantColor);
}
HRESULT TMR32EditOptions::get_snapCircleColor(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::SnapCircleColor);
}
HRESULT TMR32EditOptions::put_snapCircleColor(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSnapCircleColor);
}
// Each of the eight sound properties is a string handed on as given; no test for an empty text or
// an existing file is made here. The same eight options can be set together through the sounds
// property, which needs one update instead of eight separate writes.
HRESULT TMR32EditOptions::get_sound_insertPointWithSnap(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_InsertPointWithSnap);
}
HRESULT TMR32EditOptions::put_sound_insertPointWithSnap(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_InsertPointWithSnap);
}
HRESULT TMR32EditOptions::get_sound_insertPointWithoutSnap(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_InsertPointWithoutSnap);
}
HRESULT TMR32EditOptions::put_sound_insertPointWithoutSnap(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_InsertPointWithoutSnap);
}
// In the sounds array this option is element 1, ahead of the sound for a point inserted without
// snap, while by dispatch number it comes after it (9 against 8).
HRESULT TMR32EditOptions::get_sound_showSnapWindow(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_ShowSnapWindow);
}
HRESULT TMR32EditOptions::put_sound_showSnapWindow(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_ShowSnapWindow);
}
HRESULT TMR32EditOptions::get_sound_clickOnEditBox(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_ClickOnEditBox);
}
HRESULT TMR32EditOptions::put_sound_clickOnEditBox(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_ClickOnEditBox);
}
HRESULT TMR32EditOptions::get_sound_clickOnDeleteBox(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_ClickOnDeleteBox);
}
HRESULT TMR32EditOptions::put_sound_clickOnDeleteBox(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_ClickOnDeleteBox);
}
HRESULT TMR32EditOptions::get_sound_clickOnInsertBox(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_ClickOnInsertBox);
}
HRESULT TMR32EditOptions::put_sound_clickOnInsertBox(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_ClickOnInsertBox);
}
HRESULT TMR32EditOptions::get_sound_clickOnRotateBox(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_ClickOnRotateBox);
}
HRESULT TMR32EditOptions::put_sound_clickOnRotateBox(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_ClickOnRotateBox);
}
HRESULT TMR32EditOptions::get_sound_clickOnMoveBox(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::Sound_ClickOnMoveBox);
}
HRESULT TMR32EditOptions::put_sound_clickOnMoveBox(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetSound_ClickOnMoveBox);
}
// The four box colours have numbers 17 to 20, in the same order as the elements 0 to 3 of
// editBoxColors.
HRESULT TMR32EditOptions::get_editBoxColor_delete(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::EditBoxColor_Delete);
}
HRESULT TMR32EditOptions::put_editBoxColor_delete(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetEditBoxColor_Delete);
}
HRESULT TMR32EditOptions::get_editBoxColor_edit(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::EditBoxColor_Edit);
}
HRESULT TMR32EditOptions::put_editBoxColor_edit(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetEditBoxColor_Edit);
}
HRESULT TMR32EditOptions::get_editBoxColor_insert(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::EditBoxColor_Insert);
}
HRESULT TMR32EditOptions::put_editBoxColor_insert(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetEditBoxColor_Insert);
}
HRESULT TMR32EditOptions::get_editBoxColor_move(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::EditBoxColor_Move);
}
HRESULT TMR32EditOptions::put_editBoxColor_move(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetEditBoxColor_Move);
}
// This width is also the second 32-bit word of the editOptions block. Here it is written alone,
// without touching the other options in the block.
HRESULT TMR32EditOptions::get_objectsWidth(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::ObjectsWidth);
}
HRESULT TMR32EditOptions::put_objectsWidth(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetObjectsWidth);
}
// An on/off option carried as a 32-bit integer. It is also the first word of the editOptions
// block, where it is reduced to 1 or 0 on reading, and where any nonzero value turns it on.
HRESULT TMR32EditOptions::get_showReadOnlyDBItems(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::ShowReadOnlyDBItems);
}
HRESULT TMR32EditOptions::put_showReadOnlyDBItems(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetShowReadOnlyDBItems);
}
HRESULT TMR32EditOptions::get_useZoomWindow(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::UseZoomWindow);
}
HRESULT TMR32EditOptions::put_useZoomWindow(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetUseZoomWindow);
}
// The interval and the two switches that follow, for data and for the project, are three
// independent options: writing one here does not adjust the others. The interval is passed on as a
// bare integer, with no unit or range applied in this method.
HRESULT TMR32EditOptions::get_autoSaveInterval(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::AutoSaveInterval);
}
HRESULT TMR32EditOptions::put_autoSaveInterval(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetAutoSaveInterval);
}
HRESULT TMR32EditOptions::get_autoSaveData(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::AutoSaveData);
}
HRESULT TMR32EditOptions::put_autoSaveData(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetAutoSaveData);
}
HRESULT TMR32EditOptions::get_autoSaveProject(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::AutoSaveProject);
}
HRESULT TMR32EditOptions::put_autoSaveProject(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetAutoSaveProject);
}
// The one floating-point property in these classes; the other single values are integers or
// strings.
HRESULT TMR32EditOptions::get_zoomWindow_zoomConst(double &Value)
{
    return Read(Value, &TSystemOptions_Edit_::ZoomWindow_ZoomConst);
}
HRESULT TMR32EditOptions::put_zoomWindow_zoomConst(double Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetZoomWindow_ZoomConst);
}
HRESULT TMR32EditOptions::get_editCursor(QString &Value)
{
    return Read(Value, &TSystemOptions_Edit_::EditCursor);
}
HRESULT TMR32EditOptions::put_editCursor(const QString &Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetEditCursor);
}
// The exposed name differs from the option's name: this property reads and writes ShowDBForm. It
// is also the third word of the editOptions block, the one that a block shorter than 12 bytes
// leaves alone.
HRESULT TMR32EditOptions::get_showDBFormNewObject(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::ShowDBForm);
}
HRESULT TMR32EditOptions::put_showDBFormNewObject(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetShowDBForm);
}
// Also the fourth word of the editOptions block, which needs all 16 bytes to be set that way.
HRESULT TMR32EditOptions::get_shortContextMenu(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Edit_::ShortContextMenu);
}
HRESULT TMR32EditOptions::put_shortContextMenu(qint32 Value)
{
    return Write(Value, &TSystemOptions_Edit_::SetShortContextMenu);
}

// Colors: circulant, objects, snap circle, snap points and default snap point colour.
HRESULT TMR32EditOptions::get_Colors(OleVariant &Value)
{
    return GetValue(Value, [&] {
        const TSystemOptions_Edit_ *o = Need(FOptions);
        // The order of the elements is part of the interface and must stay in step with the
        // indexes in put_Colors, or reading the array and writing it back would exchange colours.
        // The casts give the list the plain 32-bit integers that it is declared to hold.
        return IntArray({qint32(o->CirculantColor()), qint32(o->ObjectsColor()), qint32(o->SnapCircleColor()),
                         qint32(o->SnapPointsColor()), qint32(o->DefaultSnapPointColor())});
    });
}
// Sets the five colours from one array of 32-bit integers, using the order that get_Colors
// returns. Need comes first, so the options are asked for even when the array turns out to be
// unusable.
HRESULT TMR32EditOptions::put_Colors(const OleVariant &Value)
{
    return Guard([&] {
        TSystemOptions_Edit_ *o = Need(FOptions);
        QList<OleVariant> e;
        // Returning here leaves the lambda, not by an exception but as a normal end, so a wrong
        // type or a short array changes nothing and raises nothing. With 4 integers no colour is
        // set at all; with 6 the first five are used and the last is ignored.
        if (!ArrayElements(Value, varArray | varInteger, 5, e)) return;
        // The elements are checked and copied before the update is opened, so a refused array does
        // not cause a change event. Inside, the setters work on zero-based positions whatever the
        // low bound of the client's array was.
        InOneUpdate(o, [&] {
            o->SetCirculantColor(TColor(e[0].AsInteger()));
            o->SetObjectsColor(TColor(e[1].AsInteger()));
            o->SetSnapCircleColor(TColor(e[2].AsInteger()));
            o->SetSnapPointsColor(TColor(e[3].AsInteger()));
            o->SetDefaultSnapPointColor(TColor(e[4].AsInteger()));
        });
    });
}

// sounds: insert point with snap, show snap window, insert point without snap, click on the edit, delete, insert,
// rotate and move boxes.
HRESULT TMR32EditOptions::get_sounds(OleVariant &Value)
{
    return GetValue(Value, [&] {
        const TSystemOptions_Edit_ *o = Need(FOptions);
        // The second and third entries are the snap window sound and the sound without snap, in
        // that order, which is the reverse of their dispatch numbers 9 and 8. The list must match
        // the indexes in put_sounds; a swap in one place alone would compile, since all the
        // entries are strings.
        return OleVariant::FromStringList({o->Sound_InsertPointWithSnap(), o->Sound_ShowSnapWindow(),
                                           o->Sound_InsertPointWithoutSnap(), o->Sound_ClickOnEditBox(),
                                           o->Sound_ClickOnDeleteBox(), o->Sound_ClickOnInsertBox(),
                                           o->Sound_ClickOnRotateBox(), o->Sound_ClickOnMoveBox()});
    });
}
// Sets the eight sounds as a group, with the same order of work as put_Colors: get the options,
// check and copy the array, then write inside one update.
HRESULT TMR32EditOptions::put_sounds(const OleVariant &Value)
{
    return Guard([&] {
        TSystemOptions_Edit_ *o = Need(FOptions);
        QList<OleVariant> e;
        // Eight strings are the minimum, so sounds cannot be set in part this way: an array of
        // seven changes nothing, even though its first seven entries could be used. The separate
        // properties are there for changing one sound.
        if (!ArrayElements(Value, varArray | varOleStr, 8, e)) return;
        InOneUpdate(o, [&] {
            // Positions 0, 1 and 2 stand for with snap, snap window and without snap. An empty
            // string is passed on like any other text and is not taken to mean that the old sound
            // be kept.
            o->SetSound_InsertPointWithSnap(e[0].AsString());
            o->SetSound_ShowSnapWindow(e[1].AsString());
            o->SetSound_InsertPointWithoutSnap(e[2].AsString());
            o->SetSound_ClickOnEditBox(e[3].AsString());
            o->SetSound_ClickOnDeleteBox(e[4].AsString());
            o->SetSound_ClickOnInsertBox(e[5].AsString());
            o->SetSound_ClickOnRotateBox(e[6].AsString());
            o->SetSound_ClickOnMoveBox(e[7].AsString());
        });
    });
}

// editBoxColors: delete, edit, insert and move.
HRESULT TMR32EditOptions::get_editBoxColors(OleVariant &Value)
{
    return GetValue(Value, [&] {
        const TSystemOptions_Edit_ *o = Need(FOptions);
        // Four colours as 32-bit integers with low bound 0. This satisfies the type and length
        // test in put_editBoxColors, so the value read can be handed straight back.
        return IntArray({qint32(o->EditBoxColor_Delete()), qint32(o->EditBoxColor_Edit()),
                         qint32(o->EditBoxColor_Insert()), qint32(o->EditBoxColor_Move())});
    });
}
HRESULT TMR32EditOptions::put_editBoxColors(const OleVariant &Value)
{
    return Guard([&] {
        TSystemOptions_Edit_ *o = Need(FOptions);
        QList<OleVariant> e;
        // Four elements are needed here, against five for Colors. A Colors array passed by mistake
        // has the right type and enough elements, so its first four values would be taken as box
        // colours.
        if (!ArrayElements(Value, varArray | varInteger, 4, e)) return;
        InOneUpdate(o, [&] {
            o->SetEditBoxColor_Delete(TColor(e[0].AsInteger()));
            o->SetEditBoxColor_Edit(TColor(e[1].AsInteger()));
            o->SetEditBoxColor_Insert(TColor(e[2].AsInteger()));
            o->SetEditBoxColor_Move(TColor(e[3].AsInteger()));
        });
    });
}

// editOptions: 16 bytes, four little-endian 32-bit integers: read-only items shown (1 or 0), objects width, the
// form for new objects shown (1 or 0), short context menu (1 or 0). A shorter array sets the first two (8 bytes),
// then the third (12 bytes); below 8 bytes it changes nothing.
HRESULT TMR32EditOptions::get_editOptions(OleVariant &Value)
{
    return GetValue(Value, [&] {
        const TSystemOptions_Edit_ *o = Need(FOptions);
        // The buffer has room for four words of 4 bytes at offsets 0, 4, 8 and 12, and the four
        // writes below cover it completely. With read-only items shown, width 3, no form for new
        // objects and the short menu on, the bytes are 01 00 00 00, 03 00 00 00, 00 00 00 00, 01
        // 00 00 00.
        QByteArray bytes(16, '\0');
        // Writing through qToLittleEndian fixes the byte order whatever the processor, so the
        // block means the same to any client. The switches are reduced to 1 or 0, and only the
        // width carries a free number.
        qToLittleEndian<qint32>(o->ShowReadOnlyDBItems() ? 1 : 0, bytes.data());
        qToLittleEndian<qint32>(o->ObjectsWidth(), bytes.data() + 4);
        qToLittleEndian<qint32>(o->ShowDBForm() ? 1 : 0, bytes.data() + 8);
        qToLittleEndian<qint32>(o->ShortContextMenu() ? 1 : 0, bytes.data() + 12);
        return OleVariant::FromBytes(bytes);
    });
}
// Unlike the other array properties this one accepts a partial block, so it does not use
// ArrayElements with its fixed count. It takes the bytes as a whole and lets their number decide
// how many options are set.
HRESULT TMR32EditOptions::put_editOptions(const OleVariant &Value)
{
    return Guard([&] {
        TSystemOptions_Edit_ *o = Need(FOptions);
        // Again an exact type test: an array of 32-bit integers is refused, even if it holds the
        // four right values. As in the other array setters, the refusal is silent and leaves the
        // options unchanged.
        if (Value.VType() != (varArray | varByte)) return;
        const QByteArray bytes = Value.ToBytes();
        // Words 0 and 1 are read below without a further test, so 8 bytes must be there before the
        // update is opened.
        if (bytes.size() < 8) return;
        // Index counts 32-bit words, not bytes: word(1) reads bytes 4 to 7 and word(3) bytes 12 to
        // 15. It makes no length test of its own, so each use has to be covered by a check that at
        // least 4 * Index + 4 bytes are present.
        const auto word = [&](int Index) { return qFromLittleEndian<qint32>(bytes.constData() + 4 * Index); };
        InOneUpdate(o, [&] {
            // Any nonzero word counts as on, so both 1 and the -1 that automation uses for true
            // turn the option on.
            o->SetShowReadOnlyDBItems(word(0) != 0);
            // The width is handed over as the signed number found in the block, without a limit
            // being applied here.
            o->SetObjectsWidth(word(1));
            // The later words are optional, and an incomplete word counts as absent. A block of 14
            // bytes sets three options, because bytes 12 and 13 alone are not enough for the
            // fourth, which keeps its old value. Bytes after the sixteenth are ignored.
            if (bytes.size() >= 12) o->SetShowDBForm(word(2) != 0);
            if (bytes.size() >= 16) o->SetShortContextMenu(word(3) != 0);
        });
    });
}

// No option stands behind these two: they read 0 and take any value without keeping it.
HRESULT TMR32EditOptions::get_autoChangeEditedData(qint32 &Value)
{
    return GetValue(Value, [&] {
        // The result of Need is dropped: the call is there for its own effect, so that this
        // property asks for the options just as the real ones do before it answers 0.
        Need(FOptions);
        return 0;
    });
}
// The parameter has no name because its value is not used. Writing 1 and reading the property
// again still gives 0, so a client cannot use the read to confirm the write.
HRESULT TMR32EditOptions::put_autoChangeEditedData(qint32)
{
    return Guard([&] { Need(FOptions); });
}
HRESULT TMR32EditOptions::get_autoChangeEditedDataMsg(qint32 &Value)
{
    return GetValue(Value, [&] {
        Need(FOptions);
        return 0;
    });
}
HRESULT TMR32EditOptions::put_autoChangeEditedDataMsg(qint32)
{
    return Guard([&] { Need(FOptions); });
}

// Passes four numbers on in one call, in the order of the parameters. They all have the same type,
// so exchanging two of them would not be noticed by the compiler.
HRESULT TMR32EditOptions::set3DOptions(qint32 data3DNew, qint32 data3DNewByProject, qint32 data3DOpen,
                                       qint32 data3DOpenByProject, qint32 &RetValue)
{
    // RetValue is set to 0 here and not changed afterwards. Whether the call worked can therefore
    // show only in the HRESULT, unlike setByDialog2, where RetValue itself tells the outcome.
    RetValue = 0;
    return Guard([&] { Need(FOptions)->Set3DOptions(data3DNew, data3DNewByProject, data3DOpen, data3DOpenByProject); });
}

// The counterpart of set3DOptions: the four references go on to the options, which fill them in
// the same order.
HRESULT TMR32EditOptions::get3DOptions(qint32 &data3DNew, qint32 &data3DNewByProject, qint32 &data3DOpen,
                                       qint32 &data3DOpenByProject, qint32 &RetValue)
{
    // Clears the outputs before the guarded call, so the caller does not find leftover values in
    // them if Need or Get3DOptions fails before filling them. A row of zeros can thus also mean a
    // failed call, and the HRESULT has to be looked at to tell the two apart.
    data3DNew = data3DNewByProject = data3DOpen = data3DOpenByProject = 0;
    RetValue = 0;
    return Guard([&] { Need(FOptions)->Get3DOptions(data3DNew, data3DNewByProject, data3DOpen, data3DOpenByProject); });
}

const TDispatchBinding *TMR32EditOptions::DispatchBinding() const
{
    // A property has one number for both directions, with one entry for reading and one for
    // writing; the last two entries are methods and have a single entry each. The numbers run from
    // 1 to 29 and from 201 to 207. Since the entries are independent, a property with a getter
    // entry alone would be readable but not writable by number.
    static const TDispatchBinding binding("IMR32EditOptions",
                                          {
                                              BindGet<&IMR32EditOptions::get_editBoxSize>(1),
                                              BindPut<&IMR32EditOptions::put_editBoxSize>(1),
                                              BindGet<&IMR32EditOptions::get_snapPointsColor>(2),
                                              BindPut<&IMR32EditOptions::put_snapPointsColor>(2),
                                              BindGet<&IMR32EditOptions::get_defaultSnapPointColor>(3),
                                              BindPut<&IMR32EditOptions::put_defaultSnapPointColor>(3),
                                              BindGet<&IMR32EditOptions::get_objectsColor>(4),
                                              BindPut<&IMR32EditOptions::put_objectsColor>(4),
                                              BindGet<&IMR32EditOptions::get_circulantColor>(5),
                                              BindPut<&IMR32EditOptions::put_circulantColor>(5),
                                              BindGet<&IMR32EditOptions::get_snapCircleColor>(6),
                                              BindPut<&IMR32EditOptions::put_snapCircleColor>(6),
                                              BindGet<&IMR32EditOptions::get_sound_insertPointWithSnap>(7),
                                              BindPut<&IMR32EditOptions::put_sound_insertPointWithSnap>(7),
                                              BindGet<&IMR32EditOptions::get_sound_insertPointWithoutSnap>(8),
                                              BindPut<&IMR32EditOptions::put_sound_insertPointWithoutSnap>(8),
                                              BindGet<&IMR32EditOptions::get_sound_showSnapWindow>(9),
                                              BindPut<&IMR32EditOptions::put_sound_showSnapWindow>(9),
                                              BindGet<&IMR32EditOptions::get_sound_clickOnEditBox>(10),
                                              BindPut<&IMR32EditOptions::put_sound_clickOnEditBox>(10),
                                              BindGet<&IMR32EditOptions::get_sound_clickOnDeleteBox>(11),
                                              BindPut<&IMR32EditOptions::put_sound_clickOnDeleteBox>(11),
                                              BindGet<&IMR32EditOptions::get_sound_clickOnInsertBox>(12),
                                              BindPut<&IMR32EditOptions::put_sound_clickOnInsertBox>(12),
                                              BindGet<&IMR32EditOptions::get_sound_clickOnRotateBox>(13),
                                              BindPut<&IMR32EditOptions::put_sound_clickOnRotateBox>(13),
                                              BindGet<&IMR32EditOptions::get_sound_clickOnMoveBox>(14),
                                              BindPut<&IMR32EditOptions::put_sound_clickOnMoveBox>(14),
                                              BindGet<&IMR32EditOptions::get_Colors>(15),
                                              BindPut<&IMR32EditOptions::put_Colors>(15),
                                              BindGet<&IMR32EditOptions::get_sounds>(16),
                                              BindPut<&IMR32EditOptions::put_sounds>(16),
                                              BindGet<&IMR32EditOptions::get_editBoxColor_delete>(17),
                                              BindPut<&IMR32EditOptions::put_editBoxColor_delete>(17),
                                              BindGet<&IMR32EditOptions::get_editBoxColor_edit>(18),
                                              BindPut<&IMR32EditOptions::put_editBoxColor_edit>(18),
                                              BindGet<&IMR32EditOptions::get_editBoxColor_insert>(19),
                                              BindPut<&IMR32EditOptions::put_editBoxColor_insert>(19),
                                              BindGet<&IMR32EditOptions::get_editBoxColor_move>(20),
                                              BindPut<&IMR32EditOptions::put_editBoxColor_move>(20),
                                              BindGet<&IMR32EditOptions::get_editBoxColors>(21),
                                              BindPut<&IMR32EditOptions::put_editBoxColors>(21),
                                              BindGet<&IMR32EditOptions::get_objectsWidth>(22),
                                              BindPut<&IMR32EditOptions::put_objectsWidth>(22),
                                              BindGet<&IMR32EditOptions::get_showReadOnlyDBItems>(23),
                                              BindPut<&IMR32EditOptions::put_showReadOnlyDBItems>(23),
                                              BindGet<&IMR32EditOptions::get_editOptions>(24),
                                              BindPut<&IMR32EditOptions::put_editOptions>(24),
                                              BindGet<&IMR32EditOptions::get_useZoomWindow>(25),
                                              BindPut<&IMR32EditOptions::put_useZoomWindow>(25),
                                              BindGet<&IMR32EditOptions::get_autoSaveInterval>(26),
                                              BindPut<&IMR32EditOptions::put_autoSaveInterval>(26),
                                              BindGet<&IMR32EditOptions::get_autoSaveData>(27),
                                              BindPut<&IMR32EditOptions::put_autoSaveData>(27),
                                              BindGet<&IMR32EditOptions::get_autoSaveProject>(28),
                                              BindPut<&IMR32EditOptions::put_autoSaveProject>(28),
                                              BindGet<&IMR32EditOptions::get_zoomWindow_zoomConst>(29),
                                              BindPut<&IMR32EditOptions::put_zoomWindow_zoomConst>(29),
                                              BindGet<&IMR32EditOptions::get_editCursor>(201),
                                              BindPut<&IMR32EditOptions::put_editCursor>(201),
                                              BindGet<&IMR32EditOptions::get_showDBFormNewObject>(202),
                                              BindPut<&IMR32EditOptions::put_showDBFormNewObject>(202),
                                              BindGet<&IMR32EditOptions::get_shortContextMenu>(203),
                                              BindPut<&IMR32EditOptions::put_shortContextMenu>(203),
                                              BindGet<&IMR32EditOptions::get_autoChangeEditedData>(204),
                                              BindPut<&IMR32EditOptions::put_autoChangeEditedData>(204),
                                              BindGet<&IMR32EditOptions::get_autoChangeEditedDataMsg>(205),
                                              BindPut<&IMR32EditOptions::put_autoChangeEditedDataMsg>(205),
                                              BindFunc<&IMR32EditOptions::set3DOptions>(206),
                                              BindFunc<&IMR32EditOptions::get3DOptions>(207),
                                          });
    return &binding;
}

// ---------------------------------------------------------------------------------------------------------------
// TMR32CommonOptions

TAutoObjectFactory &TMR32CommonOptions::ClassFactory()
{
    // The third factory of the same pattern, shared by all objects of this class and complete
    // before its lambda may be used.
    static TAutoObjectFactory factory("MR32CommonOptions", [] { return new TMR32CommonOptions; });
    return factory;
}

// Hands its own factory to the base, like the other two constructors, and leaves the options
// unattached.
TMR32CommonOptions::TMR32CommonOptions()
    : TOptionsTwin(ClassFactory(), TSinkMode::Multi)
{
}

// The properties of this class work like the single ones of the edit options, but their accessor
// pointers belong to the common part. Some exposed names differ from the option names, as here
// with AutoLoadLastPrj, so follow the pointer and not the name when tracing a value.
HRESULT TMR32CommonOptions::get_autoLoadLastProject(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::AutoLoadLastPrj);
}
HRESULT TMR32CommonOptions::put_autoLoadLastProject(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetAutoLoadLastPrj);
}
HRESULT TMR32CommonOptions::get_autoPlaceLogFile(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::AutoPlaceLogFile);
}
HRESULT TMR32CommonOptions::put_autoPlaceLogFile(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetAutoPlaceLogFile);
}
HRESULT TMR32CommonOptions::get_clearLogFile(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ClearLogFile);
}
HRESULT TMR32CommonOptions::put_clearLogFile(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetClearLogFile);
}
HRESULT TMR32CommonOptions::get_createLogFile(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::CreateLogFile);
}
HRESULT TMR32CommonOptions::put_createLogFile(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetCreateLogFile);
}
HRESULT TMR32CommonOptions::get_lastProject(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::LastProject);
}
// Project, log file and folder names are handed on as plain text. No check that the path exists,
// and no change to its form, is made in these methods.
HRESULT TMR32CommonOptions::put_lastProject(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetLastProject);
}
HRESULT TMR32CommonOptions::get_logFilePath(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::LogFilePath);
}
HRESULT TMR32CommonOptions::put_logFilePath(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetLogFilePath);
}
HRESULT TMR32CommonOptions::get_projectsFolder(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::ProjectsFolder);
}
HRESULT TMR32CommonOptions::put_projectsFolder(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetProjectsFolder);
}
HRESULT TMR32CommonOptions::get_templatesFolder(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::TemplatesFolder);
}
HRESULT TMR32CommonOptions::put_templatesFolder(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetTemplatesFolder);
}
HRESULT TMR32CommonOptions::get_showShortCutInHints(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ShowShortCutInHint);
}
HRESULT TMR32CommonOptions::put_showShortCutInHints(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetShowShortCutInHint);
}
// The option behind this property is named ToolBarsShowHint, with the words in a different order.
HRESULT TMR32CommonOptions::get_showToolBarHints(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ToolBarsShowHint);
}
HRESULT TMR32CommonOptions::put_showToolBarHints(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetToolBarsShowHint);
}
// Decimal places are kept apart for the two kinds of coordinates, PCS here and GCS in the next
// pair, so setting one leaves the other as it is. The limits on the number, if a caller needs any,
// are not applied here.
HRESULT TMR32CommonOptions::get_coordDecPlaces_PCS(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::DecPlacesPCS);
}
HRESULT TMR32CommonOptions::put_coordDecPlaces_PCS(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetDecPlacesPCS);
}
HRESULT TMR32CommonOptions::get_coordDecPlaces_GCS(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::DecPlacesGCS);
}
HRESULT TMR32CommonOptions::put_coordDecPlaces_GCS(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetDecPlacesGCS);
}
HRESULT TMR32CommonOptions::get_coordFormat_GCS(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::FormatGCS);
}
HRESULT TMR32CommonOptions::put_coordFormat_GCS(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetFormatGCS);
}
HRESULT TMR32CommonOptions::get_angleUnit(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::AngleUnit);
}
HRESULT TMR32CommonOptions::put_angleUnit(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetAngleUnit);
}
// The first of five action properties, for opening vectors and rasters, creating grids and map
// sheets, and closing data. Each has its own option and its own integer code, which these methods
// pass on without interpreting it.
HRESULT TMR32CommonOptions::get_onOpenVectorsAction(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ActionAfterOpenVector);
}
HRESULT TMR32CommonOptions::put_onOpenVectorsAction(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetActionAfterOpenVector);
}
HRESULT TMR32CommonOptions::get_onOpenRastersAction(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ActionAfterOpenRaster);
}
HRESULT TMR32CommonOptions::put_onOpenRastersAction(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetActionAfterOpenRaster);
}
HRESULT TMR32CommonOptions::get_onCreateGridAction(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ActionAfterCreateGrid);
}
HRESULT TMR32CommonOptions::put_onCreateGridAction(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetActionAfterCreateGrid);
}
HRESULT TMR32CommonOptions::get_onCreateMapSheetAction(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ActionAfterCreateMapSheet);
}
HRESULT TMR32CommonOptions::put_onCreateMapSheetAction(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetActionAfterCreateMapSheet);
}
HRESULT TMR32CommonOptions::get_onCloseDataAction(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::ActionAfterCloseData);
}
HRESULT TMR32CommonOptions::put_onCloseDataAction(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetActionAfterCloseData);
}
// This property and the next two, enableWinXPToolbarTheme and flatMenuStyle, have a getter only
// and accordingly a single entry in the table. The options' accessors they use begin with Get,
// unlike those of the writable properties.
HRESULT TMR32CommonOptions::get_toolbarTheme(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GetToolBarsTheme);
}
HRESULT TMR32CommonOptions::get_enableWinXPToolbarTheme(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::GetEnableXPTheme);
}
HRESULT TMR32CommonOptions::get_flatMenuStyle(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::GetFlatMenuStyle);
}
// Separate from deleteAutoDecompressRAS below: turning one of the two on or off does not touch the
// other here.
HRESULT TMR32CommonOptions::get_decompressRAKRasters(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::DecompressRAK);
}
HRESULT TMR32CommonOptions::put_decompressRAKRasters(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetDecompressRAK);
}
HRESULT TMR32CommonOptions::get_deleteAutoDecompressRAS(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::DeleteAutoDecompressRAS);
}
HRESULT TMR32CommonOptions::put_deleteAutoDecompressRAS(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetDeleteAutoDecompressRAS);
}
HRESULT TMR32CommonOptions::get_driveForDBFTables(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::DriveForDBFTable);
}
HRESULT TMR32CommonOptions::put_driveForDBFTables(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetDriveForDBFTable);
}
// The spelling of the exposed name differs from that of the option, OpenGeomediaQuery, and the
// same holds for openQueryForMapfInfo and OpenMapInfoQuery. Search for both spellings when looking
// for the users of an option.
HRESULT TMR32CommonOptions::get_openQueryForGeomedie(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::OpenGeomediaQuery);
}
HRESULT TMR32CommonOptions::put_openQueryForGeomedie(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetOpenGeomediaQuery);
}
HRESULT TMR32CommonOptions::get_openQueryForMapfInfo(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::OpenMapInfoQuery);
}
HRESULT TMR32CommonOptions::put_openQueryForMapfInfo(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetOpenMapInfoQuery);
}
HRESULT TMR32CommonOptions::get_openQueryForOpenGIS(qint32 &Value)
{
    // The doubled word is intended: the accessor's name is made of Open and OpenGIS, in line with
    // OpenSHPQuery and OpenMapInfoQuery.
    return Read(Value, &TSystemOptions_Common_::OpenOpenGISQuery);
}
HRESULT TMR32CommonOptions::put_openQueryForOpenGIS(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetOpenOpenGISQuery);
}
HRESULT TMR32CommonOptions::get_openQueryForSHP(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::OpenSHPQuery);
}
HRESULT TMR32CommonOptions::put_openQueryForSHP(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetOpenSHPQuery);
}
HRESULT TMR32CommonOptions::get_messagesToWindow(qint32 &Value)
{
    return Read(Value, &TSystemOptions_Common_::MessagesToWindow);
}
HRESULT TMR32CommonOptions::put_messagesToWindow(qint32 Value)
{
    return Write(Value, &TSystemOptions_Common_::SetMessagesToWindow);
}
// The seven GPS sounds are strings like the sounds of the edit options, but no array property
// covers them. A client that sets them all makes seven separate writes, with no common update
// around them in this class.
HRESULT TMR32CommonOptions::get_GPSSound_Average(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_Average);
}
HRESULT TMR32CommonOptions::put_GPSSound_Average(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_Average);
}
HRESULT TMR32CommonOptions::get_GPSSound_DGPSOff(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_DGPSOff);
}
HRESULT TMR32CommonOptions::put_GPSSound_DGPSOff(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_DGPSOff);
}
HRESULT TMR32CommonOptions::get_GPSSound_DGPSOn(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_DGPSOn);
}
HRESULT TMR32CommonOptions::put_GPSSound_DGPSOn(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_DGPSOn);
}
HRESULT TMR32CommonOptions::get_GPSSound_Found(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_Found);
}
HRESULT TMR32CommonOptions::put_GPSSound_Found(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_Found);
}
HRESULT TMR32CommonOptions::get_GPSSound_Input(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_Input);
}
HRESULT TMR32CommonOptions::put_GPSSound_Input(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_Input);
}
HRESULT TMR32CommonOptions::get_GPSSound_Lose(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_Lose);
}
HRESULT TMR32CommonOptions::put_GPSSound_Lose(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_Lose);
}
HRESULT TMR32CommonOptions::get_GPSSound_Measure(QString &Value)
{
    return Read(Value, &TSystemOptions_Common_::GPS_Measure);
}
HRESULT TMR32CommonOptions::put_GPSSound_Measure(const QString &Value)
{
    return Write(Value, &TSystemOptions_Common_::SetGPS_Measure);
}

const TDispatchBinding *TMR32CommonOptions::DispatchBinding() const
{
    // The entries are not in numeric order: 14 to 16, for the coordinate settings, stand before 11
    // to 13. Together they fill 1 to 19 and 201 to 218 without gaps, so a new property needs a
    // number outside these ranges. Numbers 201 to 203 have a read entry alone, matching the three
    // properties without a setter.
    static const TDispatchBinding binding("IMR32CommonOptions",
                                          {
                                              BindGet<&IMR32CommonOptions::get_autoLoadLastProject>(1),
                                              BindPut<&IMR32CommonOptions::put_autoLoadLastProject>(1),
                                              BindGet<&IMR32CommonOptions::get_autoPlaceLogFile>(2),
                                              BindPut<&IMR32CommonOptions::put_autoPlaceLogFile>(2),
                                              BindGet<&IMR32CommonOptions::get_clearLogFile>(3),
                                              BindPut<&IMR32CommonOptions::put_clearLogFile>(3),
                                              BindGet<&IMR32CommonOptions::get_createLogFile>(4),
                                              BindPut<&IMR32CommonOptions::put_createLogFile>(4),
                                              BindGet<&IMR32CommonOptions::get_lastProject>(5),
                                              BindPut<&IMR32CommonOptions::put_lastProject>(5),
                                              BindGet<&IMR32CommonOptions::get_logFilePath>(6),
                                              BindPut<&IMR32CommonOptions::put_logFilePath>(6),
                                              BindGet<&IMR32CommonOptions::get_projectsFolder>(7),
                                              BindPut<&IMR32CommonOptions::put_projectsFolder>(7),
                                              BindGet<&IMR32CommonOptions::get_templatesFolder>(8),
                                              BindPut<&IMR32CommonOptions::put_templatesFolder>(8),
                                              BindGet<&IMR32CommonOptions::get_showShortCutInHints>(9),
                                              BindPut<&IMR32CommonOptions::put_showShortCutInHints>(9),
                                              BindGet<&IMR32CommonOptions::get_showToolBarHints>(10),
                                              BindPut<&IMR32CommonOptions::put_showToolBarHints>(10),
                                              BindGet<&IMR32CommonOptions::get_coordDecPlaces_PCS>(14),
                                              BindPut<&IMR32CommonOptions::put_coordDecPlaces_PCS>(14),
                                              BindGet<&IMR32CommonOptions::get_coordDecPlaces_GCS>(15),
                                              BindPut<&IMR32CommonOptions::put_coordDecPlaces_GCS>(15),
                                              BindGet<&IMR32CommonOptions::get_coordFormat_GCS>(16),
                                              BindPut<&IMR32CommonOptions::put_coordFormat_GCS>(16),
                                              BindGet<&IMR32CommonOptions::get_angleUnit>(11),
                                              BindPut<&IMR32CommonOptions::put_angleUnit>(11),
                                              BindGet<&IMR32CommonOptions::get_onOpenVectorsAction>(12),
                                              BindPut<&IMR32CommonOptions::put_onOpenVectorsAction>(12),
                                              BindGet<&IMR32CommonOptions::get_onOpenRastersAction>(13),
                                              BindPut<&IMR32CommonOptions::put_onOpenRastersAction>(13),
                                              BindGet<&IMR32CommonOptions::get_onCreateGridAction>(17),
                                              BindPut<&IMR32CommonOptions::put_onCreateGridAction>(17),
                                              BindGet<&IMR32CommonOptions::get_onCreateMapSheetAction>(18),
                                              BindPut<&IMR32CommonOptions::put_onCreateMapSheetAction>(18),
                                              BindGet<&IMR32CommonOptions::get_onCloseDataAction>(19),
                                              BindPut<&IMR32CommonOptions::put_onCloseDataAction>(19),
                                              BindGet<&IMR32CommonOptions::get_toolbarTheme>(201),
                                              BindGet<&IMR32CommonOptions::get_enableWinXPToolbarTheme>(202),
                                              BindGet<&IMR32CommonOptions::get_flatMenuStyle>(203),
                                              BindGet<&IMR32CommonOptions::get_decompressRAKRasters>(204),
                                              BindPut<&IMR32CommonOptions::put_decompressRAKRasters>(204),
                                              BindGet<&IMR32CommonOptions::get_deleteAutoDecompressRAS>(205),
                                              BindPut<&IMR32CommonOptions::put_deleteAutoDecompressRAS>(205),
                                              BindGet<&IMR32CommonOptions::get_driveForDBFTables>(206),
                                              BindPut<&IMR32CommonOptions::put_driveForDBFTables>(206),
                                              BindGet<&IMR32CommonOptions::get_openQueryForGeomedie>(207),
                                              BindPut<&IMR32CommonOptions::put_openQueryForGeomedie>(207),
                                              BindGet<&IMR32CommonOptions::get_openQueryForMapfInfo>(208),
                                              BindPut<&IMR32CommonOptions::put_openQueryForMapfInfo>(208),
                                              BindGet<&IMR32CommonOptions::get_openQueryForOpenGIS>(209),
                                              BindPut<&IMR32CommonOptions::put_openQueryForOpenGIS>(209),
                                              BindGet<&IMR32CommonOptions::get_openQueryForSHP>(210),
                                              BindPut<&IMR32CommonOptions::put_openQueryForSHP>(210),
                                              BindGet<&IMR32CommonOptions::get_messagesToWindow>(211),
                                              BindPut<&IMR32CommonOptions::put_messagesToWindow>(211),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_Average>(212),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_Average>(212),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_DGPSOff>(213),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_DGPSOff>(213),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_DGPSOn>(214),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_DGPSOn>(214),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_Found>(215),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_Found>(215),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_Input>(216),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_Input>(216),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_Lose>(217),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_Lose>(217),
                                              BindGet<&IMR32CommonOptions::get_GPSSound_Measure>(218),
                                              BindPut<&IMR32CommonOptions::put_GPSSound_Measure>(218),
                                          });
    return &binding;
}

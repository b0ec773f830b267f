// The automation twins of the system options: TMR32Options (IMR32Options) over the model root, TMR32EditOptions
// (IMR32EditOptions) over its editing part and TMR32CommonOptions (IMR32CommonOptions) over its common part. Each
// model object creates its twin, keeps it in its Automation field and clears the twin's back reference before it
// releases it; a twin whose model object is gone answers E_UNEXPECTED.
//
// Every property forwards to the model's getter or setter, so the model's ranges, change events and the save of the
// options apply to clients as to the dialog. Properties that stand for booleans read 1 or 0 and take any value other
// than 0 as true. The array properties take only a variant of exactly their array type and at least their length;
// anything else changes nothing and the call still succeeds.
#pragma once

#include "automation/uAutoObject.h"

// Forward declarations are enough here, because the twins hold a model by pointer and name its
// getters and setters only as template parameters. A source that passes a concrete getter or
// setter to Read or Write needs the full definition of that model class.
class TSystemOptions_;
class TSystemOptions_Common_;
class TSystemOptions_Edit_;
// Named ahead of their definitions because IMR32Options hands both out through ComPtr references.
// The two interfaces can therefore stay below it in the header.
class IMR32EditOptions;
class IMR32CommonOptions;

// IDispatch is a virtual base here and in the two interfaces below, so a class that reaches it by
// several virtual paths holds one IDispatch subobject. The price is that an IDispatch pointer
// cannot be brought back to the interface with static_cast; that takes dynamic_cast or a query.
class IMR32Options : public virtual IDispatch {
public:
    // Being static and constexpr, the name can be read from the type alone, without an object, for
    // instance by a template that takes the interface as its parameter. All three interfaces use
    // the same member name, so a class that implemented two of them would have to qualify it.
    static constexpr const char *InterfaceName = "IMR32Options";
    // The system options dialog on its first page (setByDialog) or on the page Flags names (1 the internet page);
    // RetValue 0 after OK, 1 otherwise.
    virtual HRESULT setByDialog(qint32 &RetValue) = 0;
    // The client receives a separate object with its own link to its own model part. Holding it
    // keeps the twin alive but not the model, so a client can still own the interface when its
    // calls have begun to answer E_UNEXPECTED.
    virtual HRESULT get_editOptions(ComPtr<IMR32EditOptions> &Value) = 0;
    virtual HRESULT get_commonOptions(ComPtr<IMR32CommonOptions> &Value) = 0;
    // RetValue carries the answer of the dialog and the HRESULT the fate of the call, so a client
    // has to look at both. The sense of RetValue is the reverse of the boolean properties: 0 is
    // the positive outcome here, whereas there 1 stands for true.
    virtual HRESULT setByDialog2(qint32 Flags, qint32 &RetValue) = 0;
};

// Results travel through reference parameters because the return value is taken by the HRESULT. A
// new property needs its pure virtual methods here and the matching overrides in TMR32EditOptions;
// without the overrides that class stays abstract and cannot be created.
class IMR32EditOptions : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMR32EditOptions";
    virtual HRESULT get_editBoxSize(qint32 &Value) = 0;
    virtual HRESULT put_editBoxSize(qint32 Value) = 0;
    // Colours cross the interface as signed 32-bit numbers, so one whose top bit is set appears
    // negative to the client: the bits 0xFF000000 read as -16777216. Compare such values as bit
    // patterns and not by size.
    virtual HRESULT get_snapPointsColor(qint32 &Value) = 0;
    virtual HRESULT put_snapPointsColor(qint32 Value) = 0;
    virtual HRESULT get_defaultSnapPointColor(qint32 &Value) = 0;
    virtual HRESULT put_defaultSnapPointColor(qint32 Value) = 0;
    virtual HRESULT get_objectsColor(qint32 &Value) = 0;
    virtual HRESULT put_objectsColor(qint32 Value) = 0;
    virtual HRESULT get_circulantColor(qint32 &Value) = 0;
    virtual HRESULT put_circulantColor(qint32 Value) = 0;
    virtual HRESULT get_snapCircleColor(qint32 &Value) = 0;
    virtual HRESULT put_snapCircleColor(qint32 Value) = 0;
    virtual HRESULT get_sound_insertPointWithSnap(QString &Value) = 0;
    virtual HRESULT put_sound_insertPointWithSnap(const QString &Value) = 0;
    virtual HRESULT get_sound_insertPointWithoutSnap(QString &Value) = 0;
    virtual HRESULT put_sound_insertPointWithoutSnap(const QString &Value) = 0;
    virtual HRESULT get_sound_showSnapWindow(QString &Value) = 0;
    virtual HRESULT put_sound_showSnapWindow(const QString &Value) = 0;
    virtual HRESULT get_sound_clickOnEditBox(QString &Value) = 0;
    virtual HRESULT put_sound_clickOnEditBox(const QString &Value) = 0;
    virtual HRESULT get_sound_clickOnDeleteBox(QString &Value) = 0;
    virtual HRESULT put_sound_clickOnDeleteBox(const QString &Value) = 0;
    virtual HRESULT get_sound_clickOnInsertBox(QString &Value) = 0;
    virtual HRESULT put_sound_clickOnInsertBox(const QString &Value) = 0;
    virtual HRESULT get_sound_clickOnRotateBox(QString &Value) = 0;
    virtual HRESULT put_sound_clickOnRotateBox(const QString &Value) = 0;
    virtual HRESULT get_sound_clickOnMoveBox(QString &Value) = 0;
    virtual HRESULT put_sound_clickOnMoveBox(const QString &Value) = 0;
    // Since an array of the wrong type or length is ignored without an error, success of
    // put_Colors does not prove that the colours changed. A client that must know reads the
    // property back. The same holds for the other array properties.
    virtual HRESULT get_Colors(OleVariant &Value) = 0;
    virtual HRESULT put_Colors(const OleVariant &Value) = 0;
    virtual HRESULT get_sounds(OleVariant &Value) = 0;
    virtual HRESULT put_sounds(const OleVariant &Value) = 0;
    virtual HRESULT get_editBoxColor_delete(qint32 &Value) = 0;
    virtual HRESULT put_editBoxColor_delete(qint32 Value) = 0;
    virtual HRESULT get_editBoxColor_edit(qint32 &Value) = 0;
    virtual HRESULT put_editBoxColor_edit(qint32 Value) = 0;
    virtual HRESULT get_editBoxColor_insert(qint32 &Value) = 0;
    virtual HRESULT put_editBoxColor_insert(qint32 Value) = 0;
    virtual HRESULT get_editBoxColor_move(qint32 &Value) = 0;
    virtual HRESULT put_editBoxColor_move(qint32 Value) = 0;
    virtual HRESULT get_editBoxColors(OleVariant &Value) = 0;
    virtual HRESULT put_editBoxColors(const OleVariant &Value) = 0;
    virtual HRESULT get_objectsWidth(qint32 &Value) = 0;
    virtual HRESULT put_objectsWidth(qint32 Value) = 0;
    // The qint32 in the signature does not tell a flag from a number. Where a property is
    // forwarded by Write, the parameter type of the model's setter decides: with bool, a client's
    // 2 is stored as true and reads back as 1; with an integer type it stays 2.
    virtual HRESULT get_showReadOnlyDBItems(qint32 &Value) = 0;
    virtual HRESULT put_showReadOnlyDBItems(qint32 Value) = 0;
    // Not to be confused with get_editOptions of IMR32Options, which returns the editing twin
    // itself. Here the same name stands for an array property in a variant, so the two differ in
    // parameter type and in meaning.
    virtual HRESULT get_editOptions(OleVariant &Value) = 0;
    virtual HRESULT put_editOptions(const OleVariant &Value) = 0;
    virtual HRESULT get_useZoomWindow(qint32 &Value) = 0;
    virtual HRESULT put_useZoomWindow(qint32 Value) = 0;
    // No limits are checked at this level. The range belongs to the model's setter, so a client
    // that needs to know which interval is in force after a put should read it back.
    virtual HRESULT get_autoSaveInterval(qint32 &Value) = 0;
    virtual HRESULT put_autoSaveInterval(qint32 Value) = 0;
    virtual HRESULT get_autoSaveData(qint32 &Value) = 0;
    virtual HRESULT put_autoSaveData(qint32 Value) = 0;
    virtual HRESULT get_autoSaveProject(qint32 &Value) = 0;
    virtual HRESULT put_autoSaveProject(qint32 Value) = 0;
    // This is the one property in the header that travels as a double. It must not be narrowed to
    // an integer type on the way, because the cast in ConvertOption would drop the fraction.
    virtual HRESULT get_zoomWindow_zoomConst(double &Value) = 0;
    virtual HRESULT put_zoomWindow_zoomConst(double Value) = 0;
    virtual HRESULT get_editCursor(QString &Value) = 0;
    virtual HRESULT put_editCursor(const QString &Value) = 0;
    virtual HRESULT get_showDBFormNewObject(qint32 &Value) = 0;
    virtual HRESULT put_showDBFormNewObject(qint32 Value) = 0;
    virtual HRESULT get_shortContextMenu(qint32 &Value) = 0;
    virtual HRESULT put_shortContextMenu(qint32 Value) = 0;
    virtual HRESULT get_autoChangeEditedData(qint32 &Value) = 0;
    virtual HRESULT put_autoChangeEditedData(qint32 Value) = 0;
    virtual HRESULT get_autoChangeEditedDataMsg(qint32 &Value) = 0;
    virtual HRESULT put_autoChangeEditedDataMsg(qint32 Value) = 0;
    // The four 3D values in this order, each taken only when valid; RetValue 0.
    virtual HRESULT set3DOptions(qint32 data3DNew, qint32 data3DNewByProject, qint32 data3DOpen,
                                 qint32 data3DOpenByProject, qint32 &RetValue)
        = 0;
    // The outputs stand in the same order as the inputs of set3DOptions, so a client can read the
    // four values, change one and pass them all back. All are qint32, so the compiler will not
    // notice two that are swapped.
    virtual HRESULT get3DOptions(qint32 &data3DNew, qint32 &data3DNewByProject, qint32 &data3DOpen,
                                 qint32 &data3DOpenByProject, qint32 &RetValue)
        = 0;
};

// Built like IMR32EditOptions, but not each property here can be written: a few have a getter
// without a matching put method.
class IMR32CommonOptions : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMR32CommonOptions";
    virtual HRESULT get_autoLoadLastProject(qint32 &Value) = 0;
    virtual HRESULT put_autoLoadLastProject(qint32 Value) = 0;
    virtual HRESULT get_autoPlaceLogFile(qint32 &Value) = 0;
    virtual HRESULT put_autoPlaceLogFile(qint32 Value) = 0;
    virtual HRESULT get_clearLogFile(qint32 &Value) = 0;
    virtual HRESULT put_clearLogFile(qint32 Value) = 0;
    virtual HRESULT get_createLogFile(qint32 &Value) = 0;
    virtual HRESULT put_createLogFile(qint32 Value) = 0;
    virtual HRESULT get_lastProject(QString &Value) = 0;
    virtual HRESULT put_lastProject(const QString &Value) = 0;
    virtual HRESULT get_logFilePath(QString &Value) = 0;
    virtual HRESULT put_logFilePath(const QString &Value) = 0;
    virtual HRESULT get_projectsFolder(QString &Value) = 0;
    virtual HRESULT put_projectsFolder(const QString &Value) = 0;
    virtual HRESULT get_templatesFolder(QString &Value) = 0;
    virtual HRESULT put_templatesFolder(const QString &Value) = 0;
    virtual HRESULT get_showShortCutInHints(qint32 &Value) = 0;
    virtual HRESULT put_showShortCutInHints(qint32 Value) = 0;
    virtual HRESULT get_showToolBarHints(qint32 &Value) = 0;
    virtual HRESULT put_showToolBarHints(qint32 Value) = 0;
    virtual HRESULT get_coordDecPlaces_PCS(qint32 &Value) = 0;
    virtual HRESULT put_coordDecPlaces_PCS(qint32 Value) = 0;
    virtual HRESULT get_coordDecPlaces_GCS(qint32 &Value) = 0;
    virtual HRESULT put_coordDecPlaces_GCS(qint32 Value) = 0;
    virtual HRESULT get_coordFormat_GCS(qint32 &Value) = 0;
    virtual HRESULT put_coordFormat_GCS(qint32 Value) = 0;
    virtual HRESULT get_angleUnit(qint32 &Value) = 0;
    virtual HRESULT put_angleUnit(qint32 Value) = 0;
    // The action properties are plain numbers to the client. If the model keeps such a value as an
    // enumeration, the conversion is an unchecked cast, so rejecting a number that names no action
    // is the task of the model's setter.
    virtual HRESULT get_onOpenVectorsAction(qint32 &Value) = 0;
    virtual HRESULT put_onOpenVectorsAction(qint32 Value) = 0;
    virtual HRESULT get_onOpenRastersAction(qint32 &Value) = 0;
    virtual HRESULT put_onOpenRastersAction(qint32 Value) = 0;
    virtual HRESULT get_onCreateGridAction(qint32 &Value) = 0;
    virtual HRESULT put_onCreateGridAction(qint32 Value) = 0;
    virtual HRESULT get_onCreateMapSheetAction(qint32 &Value) = 0;
    virtual HRESULT put_onCreateMapSheetAction(qint32 Value) = 0;
    virtual HRESULT get_onCloseDataAction(qint32 &Value) = 0;
    virtual HRESULT put_onCloseDataAction(qint32 Value) = 0;
    // This property and the next two have no put method, so clients can read the appearance
    // settings through this interface but not change them.
    virtual HRESULT get_toolbarTheme(QString &Value) = 0;
    virtual HRESULT get_enableWinXPToolbarTheme(qint32 &Value) = 0;
    virtual HRESULT get_flatMenuStyle(qint32 &Value) = 0;
    virtual HRESULT get_decompressRAKRasters(qint32 &Value) = 0;
    virtual HRESULT put_decompressRAKRasters(qint32 Value) = 0;
    virtual HRESULT get_deleteAutoDecompressRAS(qint32 &Value) = 0;
    virtual HRESULT put_deleteAutoDecompressRAS(qint32 Value) = 0;
    virtual HRESULT get_driveForDBFTables(qint32 &Value) = 0;
    virtual HRESULT put_driveForDBFTables(qint32 Value) = 0;
    virtual HRESULT get_openQueryForGeomedie(qint32 &Value) = 0;
    virtual HRESULT put_openQueryForGeomedie(qint32 Value) = 0;
    virtual HRESULT get_openQueryForMapfInfo(qint32 &Value) = 0;
    virtual HRESULT put_openQueryForMapfInfo(qint32 Value) = 0;
    virtual HRESULT get_openQueryForOpenGIS(qint32 &Value) = 0;
    virtual HRESULT put_openQueryForOpenGIS(qint32 Value) = 0;
    virtual HRESULT get_openQueryForSHP(qint32 &Value) = 0;
    virtual HRESULT put_openQueryForSHP(qint32 Value) = 0;
    virtual HRESULT get_messagesToWindow(qint32 &Value) = 0;
    virtual HRESULT put_messagesToWindow(qint32 Value) = 0;
    virtual HRESULT get_GPSSound_Average(QString &Value) = 0;
    virtual HRESULT put_GPSSound_Average(const QString &Value) = 0;
    virtual HRESULT get_GPSSound_DGPSOff(QString &Value) = 0;
    virtual HRESULT put_GPSSound_DGPSOff(const QString &Value) = 0;
    virtual HRESULT get_GPSSound_DGPSOn(QString &Value) = 0;
    virtual HRESULT put_GPSSound_DGPSOn(const QString &Value) = 0;
    virtual HRESULT get_GPSSound_Found(QString &Value) = 0;
    virtual HRESULT put_GPSSound_Found(const QString &Value) = 0;
    virtual HRESULT get_GPSSound_Input(QString &Value) = 0;
    virtual HRESULT put_GPSSound_Input(const QString &Value) = 0;
    virtual HRESULT get_GPSSound_Lose(QString &Value) = 0;
    virtual HRESULT put_GPSSound_Lose(const QString &Value) = 0;
    virtual HRESULT get_GPSSound_Measure(QString &Value) = 0;
    virtual HRESULT put_GPSSound_Measure(const QString &Value) = 0;
};

// The base of the three twins: the model object (not owned) and the forwarding of a property to its getter or
// setter, with booleans as 1 or 0 and colours as their 32-bit values.
template<class Model> class TOptionsTwin : public TAutoObject {
public:
    using TAutoObject::TAutoObject;
    // Takes the model without taking ownership. It is called with the model object to connect the
    // twin and with null before that object is released. The null matters: a client may still hold
    // the twin, and a pointer left in place would look valid to the check in Read and Write
    // although its target is gone.
    void SetOptions(Model *Options) { FOptions = Options; }
    // May return null, before the twin is connected as well as after it is cut off, so a caller
    // tests the result. Read and Write do not use this method; they pass the field through Need.
    Model *Options() const { return FOptions; }

protected:
    // Starts as null, so a twin that was created but not yet connected is in the same state as one
    // whose model has gone. The twins declare no other field, which means there is no cached
    // option value that could fall out of step with the model.
    Model *FOptions = nullptr;

    // T is deduced from the client's output variable and R from the getter, so one template serves
    // each pairing of types that ConvertOption can handle. The getter has to be const and take no
    // arguments.
    template<class T, class R> HRESULT Read(T &Value, R (Model::*Getter)() const) const
    {
        // Need stands inside the lambda so that a missing model is met under GetValue, just like a
        // failure in the getter itself. The lambda captures by reference and is therefore valid
        // only until Read returns; it must not be stored for later.
        return GetValue(Value, [&] { return ConvertOption<T>((Need(FOptions)->*Getter)()); });
    }
    // A is deduced from the setter, so the model's parameter type picks the conversion. The method
    // can be const because it changes the model and leaves the twin's own pointer as it is. The
    // setter must return void, so a refusal by the setter cannot come back as a result value.
    template<class T, class A> HRESULT Write(const T &Value, void (Model::*Setter)(A)) const
    {
        // remove_cvref_t strips the reference and const from A: a setter taking const QString &
        // asks ConvertOption for a QString, which matches the client's type and passes unchanged.
        // Without it the types would not compare equal. For a bool setter, a client's 5 becomes
        // true here, and a later Read returns 1.
        return Guard([&] { (Need(FOptions)->*Setter)(ConvertOption<std::remove_cvref_t<A>>(Value)); });
    }
    // The branch is chosen at compile time from the two types, with From deduced and To named by
    // the caller. Branches not chosen are discarded for that instantiation, so a QString needs
    // neither a comparison with 0 nor a cast to a number. The result is returned by value, so the
    // client's variable does not refer into the model.
    template<class To, class From> static To ConvertOption(const From &Value)
    {
        // The order of the tests matters little for numbers but settles the flags: bool to bool
        // leaves here unchanged, bool to another type gives 1 or 0, and another type to bool tests
        // against 0, so -1 and 2 are both true. What remains is an explicit cast, which also
        // converts between integers and scoped enumerations but checks no range; a double 2.9 cast
        // to qint32 would become 2.
        if constexpr (std::is_same_v<To, From>)
            return Value;
        else if constexpr (std::is_same_v<From, bool>)
            return To(Value ? 1 : 0);
        else if constexpr (std::is_same_v<To, bool>)
            return Value != 0;
        else
            return To(Value);
    }
};

// Joins the shared forwarding of TOptionsTwin with the interface that clients see. This is the
// entry point: from here a client reaches the other two twins, each of which has its own model
// pointer. Clearing this twin's pointer does not clear theirs.
class TMR32Options : public TOptionsTwin<TSystemOptions_>, public IMR32Options {
public:
    // Takes no model, so the creator has to call SetOptions before the object can serve a
    // property. The constructors that TOptionsTwin inherits from TAutoObject are not passed on to
    // this class; they remain available to its own initializer list.
    TMR32Options();
    // Static, so it can be called before a twin exists, and it returns a reference, so there is no
    // null result to test for.
    static TAutoObjectFactory &ClassFactory();

    HRESULT setByDialog(qint32 &RetValue) override;
    HRESULT get_editOptions(ComPtr<IMR32EditOptions> &Value) override;
    HRESULT get_commonOptions(ComPtr<IMR32CommonOptions> &Value) override;
    HRESULT setByDialog2(qint32 Flags, qint32 &RetValue) override;

    // Each of the three twins overrides this for itself, because TOptionsTwin knows the model
    // class but not the interface. The result points to const data that callers may read but not
    // alter.
    const TDispatchBinding *DispatchBinding() const override;
};

// Uses TSystemOptions_Edit_ as its model, so Read and Write accept only member functions that fit
// that class. Passing a getter of the common part is a compile error and not a wrong value at run
// time.
class TMR32EditOptions : public TOptionsTwin<TSystemOptions_Edit_>, public IMR32EditOptions {
public:
    TMR32EditOptions();
    static TAutoObjectFactory &ClassFactory();

    HRESULT get_editBoxSize(qint32 &Value) override;
    HRESULT put_editBoxSize(qint32 Value) override;
    HRESULT get_snapPointsColor(qint32 &Value) override;
    HRESULT put_snapPointsColor(qint32 Value) override;
    HRESULT get_defaultSnapPointColor(qint32 &Value) override;
    HRESULT put_defaultSnapPointColor(qint32 Value) override;
    HRESULT get_objectsColor(qint32 &Value) override;
    HRESULT put_objectsColor(qint32 Value) override;
    HRESULT get_circulantColor(qint32 &Value) override;
    HRESULT put_circulantColor(qint32 Value) override;
    HRESULT get_snapCircleColor(qint32 &Value) override;
    HRESULT put_snapCircleColor(qint32 Value) override;
    HRESULT get_sound_insertPointWithSnap(QString &Value) override;
    HRESULT put_sound_insertPointWithSnap(const QString &Value) override;
    HRESULT get_sound_insertPointWithoutSnap(QString &Value) override;
    HRESULT put_sound_insertPointWithoutSnap(const QString &Value) override;
    HRESULT get_sound_showSnapWindow(QString &Value) override;
    HRESULT put_sound_showSnapWindow(const QString &Value) override;
    HRESULT get_sound_clickOnEditBox(QString &Value) override;
    HRESULT put_sound_clickOnEditBox(const QString &Value) override;
    HRESULT get_sound_clickOnDeleteBox(QString &Value) override;
    HRESULT put_sound_clickOnDeleteBox(const QString &Value) override;
    HRESULT get_sound_clickOnInsertBox(QString &Value) override;
    HRESULT put_sound_clickOnInsertBox(const QString &Value) override;
    HRESULT get_sound_clickOnRotateBox(QString &Value) override;
    HRESULT put_sound_clickOnRotateBox(const QString &Value) override;
    HRESULT get_sound_clickOnMoveBox(QString &Value) override;
    HRESULT put_sound_clickOnMoveBox(const QString &Value) override;
    HRESULT get_Colors(OleVariant &Value) override;
    // The length test applies to the array as a whole: one element too few leaves all colours as
    // they were, and the elements that were supplied are not applied in part.
    HRESULT put_Colors(const OleVariant &Value) override;
    HRESULT get_sounds(OleVariant &Value) override;
    HRESULT put_sounds(const OleVariant &Value) override;
    HRESULT get_editBoxColor_delete(qint32 &Value) override;
    HRESULT put_editBoxColor_delete(qint32 Value) override;
    HRESULT get_editBoxColor_edit(qint32 &Value) override;
    HRESULT put_editBoxColor_edit(qint32 Value) override;
    HRESULT get_editBoxColor_insert(qint32 &Value) override;
    HRESULT put_editBoxColor_insert(qint32 Value) override;
    HRESULT get_editBoxColor_move(qint32 &Value) override;
    HRESULT put_editBoxColor_move(qint32 Value) override;
    HRESULT get_editBoxColors(OleVariant &Value) override;
    HRESULT put_editBoxColors(const OleVariant &Value) override;
    HRESULT get_objectsWidth(qint32 &Value) override;
    HRESULT put_objectsWidth(qint32 Value) override;
    HRESULT get_showReadOnlyDBItems(qint32 &Value) override;
    HRESULT put_showReadOnlyDBItems(qint32 Value) override;
    HRESULT get_editOptions(OleVariant &Value) override;
    HRESULT put_editOptions(const OleVariant &Value) override;
    HRESULT get_useZoomWindow(qint32 &Value) override;
    HRESULT put_useZoomWindow(qint32 Value) override;
    HRESULT get_autoSaveInterval(qint32 &Value) override;
    HRESULT put_autoSaveInterval(qint32 Value) override;
    HRESULT get_autoSaveData(qint32 &Value) override;
    HRESULT put_autoSaveData(qint32 Value) override;
    HRESULT get_autoSaveProject(qint32 &Value) override;
    HRESULT put_autoSaveProject(qint32 Value) override;
    HRESULT get_zoomWindow_zoomConst(double &Value) override;
    HRESULT put_zoomWindow_zoomConst(double Value) override;
    HRESULT get_editCursor(QString &Value) override;
    HRESULT put_editCursor(const QString &Value) override;
    HRESULT get_showDBFormNewObject(qint32 &Value) override;
    HRESULT put_showDBFormNewObject(qint32 Value) override;
    HRESULT get_shortContextMenu(qint32 &Value) override;
    HRESULT put_shortContextMenu(qint32 Value) override;
    HRESULT get_autoChangeEditedData(qint32 &Value) override;
    HRESULT put_autoChangeEditedData(qint32 Value) override;
    HRESULT get_autoChangeEditedDataMsg(qint32 &Value) override;
    HRESULT put_autoChangeEditedDataMsg(qint32 Value) override;
    // Each value is judged on its own, so one call can change some of the four and leave the rest,
    // and RetValue is 0 in either case. To find out which were taken, compare the arguments with
    // what get3DOptions reports afterwards.
    HRESULT set3DOptions(qint32 data3DNew, qint32 data3DNewByProject, qint32 data3DOpen, qint32 data3DOpenByProject,
                         qint32 &RetValue) override;
    HRESULT get3DOptions(qint32 &data3DNew, qint32 &data3DNewByProject, qint32 &data3DOpen, qint32 &data3DOpenByProject,
                         qint32 &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;
};

// The template makes a distinct base class for each model type, so the three twins are related
// only through TAutoObject and IDispatch, and a pointer to one TOptionsTwin does not convert to
// another. Code that handles all of them together has to work at the level of TAutoObject.
class TMR32CommonOptions : public TOptionsTwin<TSystemOptions_Common_>, public IMR32CommonOptions {
public:
    TMR32CommonOptions();
    static TAutoObjectFactory &ClassFactory();

    HRESULT get_autoLoadLastProject(qint32 &Value) override;
    HRESULT put_autoLoadLastProject(qint32 Value) override;
    HRESULT get_autoPlaceLogFile(qint32 &Value) override;
    HRESULT put_autoPlaceLogFile(qint32 Value) override;
    HRESULT get_clearLogFile(qint32 &Value) override;
    HRESULT put_clearLogFile(qint32 Value) override;
    HRESULT get_createLogFile(qint32 &Value) override;
    HRESULT put_createLogFile(qint32 Value) override;
    // For text, ConvertOption has nothing to translate when the model also uses QString; the
    // string passes as it is, an empty one included.
    HRESULT get_lastProject(QString &Value) override;
    HRESULT put_lastProject(const QString &Value) override;
    HRESULT get_logFilePath(QString &Value) override;
    HRESULT put_logFilePath(const QString &Value) override;
    HRESULT get_projectsFolder(QString &Value) override;
    HRESULT put_projectsFolder(const QString &Value) override;
    HRESULT get_templatesFolder(QString &Value) override;
    HRESULT put_templatesFolder(const QString &Value) override;
    HRESULT get_showShortCutInHints(qint32 &Value) override;
    HRESULT put_showShortCutInHints(qint32 Value) override;
    HRESULT get_showToolBarHints(qint32 &Value) override;
    HRESULT put_showToolBarHints(qint32 Value) override;
    HRESULT get_coordDecPlaces_PCS(qint32 &Value) override;
    HRESULT put_coordDecPlaces_PCS(qint32 Value) override;
    HRESULT get_coordDecPlaces_GCS(qint32 &Value) override;
    HRESULT put_coordDecPlaces_GCS(qint32 Value) override;
    HRESULT get_coordFormat_GCS(qint32 &Value) override;
    HRESULT put_coordFormat_GCS(qint32 Value) override;
    HRESULT get_angleUnit(qint32 &Value) override;
    HRESULT put_angleUnit(qint32 Value) override;
    HRESULT get_onOpenVectorsAction(qint32 &Value) override;
    HRESULT put_onOpenVectorsAction(qint32 Value) override;
    HRESULT get_onOpenRastersAction(qint32 &Value) override;
    HRESULT put_onOpenRastersAction(qint32 Value) override;
    HRESULT get_onCreateGridAction(qint32 &Value) override;
    HRESULT put_onCreateGridAction(qint32 Value) override;
    HRESULT get_onCreateMapSheetAction(qint32 &Value) override;
    HRESULT put_onCreateMapSheetAction(qint32 Value) override;
    HRESULT get_onCloseDataAction(qint32 &Value) override;
    HRESULT put_onCloseDataAction(qint32 Value) override;
    // The three getters from here have no setter beside them, matching the interface. Making one
    // writable means adding the put method in IMR32CommonOptions as well as its override here.
    HRESULT get_toolbarTheme(QString &Value) override;
    HRESULT get_enableWinXPToolbarTheme(qint32 &Value) override;
    HRESULT get_flatMenuStyle(qint32 &Value) override;
    HRESULT get_decompressRAKRasters(qint32 &Value) override;
    HRESULT put_decompressRAKRasters(qint32 Value) override;
    HRESULT get_deleteAutoDecompressRAS(qint32 &Value) override;
    HRESULT put_deleteAutoDecompressRAS(qint32 Value) override;
    HRESULT get_driveForDBFTables(qint32 &Value) override;
    HRESULT put_driveForDBFTables(qint32 Value) override;
    HRESULT get_openQueryForGeomedie(qint32 &Value) override;
    HRESULT put_openQueryForGeomedie(qint32 Value) override;
    HRESULT get_openQueryForMapfInfo(qint32 &Value) override;
    HRESULT put_openQueryForMapfInfo(qint32 Value) override;
    HRESULT get_openQueryForOpenGIS(qint32 &Value) override;
    HRESULT put_openQueryForOpenGIS(qint32 Value) override;
    HRESULT get_openQueryForSHP(qint32 &Value) override;
    HRESULT put_openQueryForSHP(qint32 Value) override;
    HRESULT get_messagesToWindow(qint32 &Value) override;
    HRESULT put_messagesToWindow(qint32 Value) override;
    HRESULT get_GPSSound_Average(QString &Value) override;
    HRESULT put_GPSSound_Average(const QString &Value) override;
    HRESULT get_GPSSound_DGPSOff(QString &Value) override;
    HRESULT put_GPSSound_DGPSOff(const QString &Value) override;
    HRESULT get_GPSSound_DGPSOn(QString &Value) override;
    HRESULT put_GPSSound_DGPSOn(const QString &Value) override;
    HRESULT get_GPSSound_Found(QString &Value) override;
    HRESULT put_GPSSound_Found(const QString &Value) override;
    HRESULT get_GPSSound_Input(QString &Value) override;
    HRESULT put_GPSSound_Input(const QString &Value) override;
    HRESULT get_GPSSound_Lose(QString &Value) override;
    HRESULT put_GPSSound_Lose(const QString &Value) override;
    HRESULT get_GPSSound_Measure(QString &Value) override;
    HRESULT put_GPSSound_Measure(const QString &Value) override;

    const TDispatchBinding *DispatchBinding() const override;
};

// The automation twin of the open project (TMRProject, interface IMRProject): its file and state, its settings,
// its named expressions, its categories of new objects, the libraries it opens and the twins of its definition
// (projectRes) and its named view ports. Every open or new project has a new project and so a new twin; clients
// fetch currentProject again after the project changed. The project creates its twin through the class registry
// and clears the back reference before it goes; a twin without its project answers E_UNEXPECTED.
//
// Outcomes that the interface reports in RetValue (save, saveAs, the expression members) are codes there with S_OK
// as the member's result; an index outside the categories or subcategories fails the member with the list-index
// error. Writes of expressions, categories and subcategories mark the project modified.
#pragma once

#include "automation/uAutoObject.h"
#include "automation/uINamedViewPorts.h"
#include "automation/uIProjectRes.h"
#include "project/uMRProject.h"

// Lets automation clients read and steer the open project through one wide, reference-counted
// interface. A call enters through IMRProject, lands on a TMRProject object and goes on through
// its single field, a plain pointer to the project, to the settings, an expression list or a
// subcategory, which private helpers look up. The project has to be attached with SetProject
// before calls can reach it, and detached with null before it is destroyed, because a client's
// reference may keep the twin alive longer than the project. RegisterMRProject has to run before
// the first project asks the class registry for its twin.
class TExpressionList_;
// These forward declarations are enough because the header uses the three types only as pointers.
// Code that calls their members must include the full definitions itself.
class TMRProjectSettings_;
class TSubcategory_;

// The project file's DOM as XMLDOMDocument hands it out: the document the project read or wrote last, shared.
class IMRXMLDocument : public virtual IUnknown {
public:
    // Returned by value, but that is no independent copy: QDomDocument objects made by copying
    // refer to the same node tree, so a node changed through the result changes for every other
    // holder too. A caller that wants to edit freely should take a deep clone first.
    virtual QDomDocument Document() = 0;
};

// The order of the virtual members is part of the binary contract. Putting a member in the middle,
// or reordering, moves the table slots of those after it, so every module that calls through this
// interface must be rebuilt together. IDispatch is a virtual base, so that a class joining several
// such interfaces can share one; the price is that an IDispatch pointer cannot be turned back into
// IMRProject by static_cast.
class IMRProject : public virtual IDispatch {
public:
    static constexpr const char *InterfaceName = "IMRProject";
    // Properties follow the COM pattern: the value travels through the reference parameter and the
    // function result is kept for the HRESULT, so Value should be used only after a success code.
    // There is no put_FileName; a client names another file through saveAs.
    virtual HRESULT get_FileName(QString &Value) = 0;
    // Two results have to be tested. Without a project the function itself returns E_UNEXPECTED;
    // with a project whose writing fails it returns S_OK and the failure code is in RetValue. A
    // caller that tests only the function result would therefore take a failed save for a good
    // one. The same holds for save below.
    virtual HRESULT saveAs(const QString &FileName, HRESULT &RetValue) = 0;
    virtual HRESULT save(HRESULT &RetValue) = 0;
    virtual HRESULT get_fileExists(qint32 &Value) = 0;
    virtual HRESULT get_changed(qint32 &Value) = 0;
    // Both parameters are outputs although the name has no get_ prefix: the caller passes two
    // variables and reads the answer from them, one about closing and one about saving. What the
    // variables held before the call is not an input to rely on.
    virtual HRESULT canCloseQuery(qint32 &closeProject, qint32 &saveProject) = 0;
    virtual HRESULT get_saved(qint32 &Value) = 0;
    virtual HRESULT get_canClose(qint32 &Value) = 0;
    virtual HRESULT put_canClose(qint32 Value) = 0;
    virtual HRESULT get_loading(qint32 &Value) = 0;
    virtual HRESULT put_loading(qint32 Value) = 0;
    virtual HRESULT setPropertiesByDialog(qint32 &RetValue) = 0;
    // The static type is only IUnknown. To reach the QDomDocument a client has to ask the returned
    // object for IMRXMLDocument and call Document on it. IUnknown is a virtual base there, so a
    // static_cast does not compile and the interface must be found at run time.
    virtual HRESULT get_XMLDOMDocument(ComPtr<IUnknown> &Value) = 0;
    // OleVariant leaves the real type and layout of the value open, so the compiler cannot catch a
    // wrong one passed to the put_ member. A client that wants to change part of such a value does
    // best to read it, alter it and write it back in the same shape. The displaySelect members
    // below work with the same kind of value.
    virtual HRESULT get_autoDBItemsOptions(OleVariant &Value) = 0;
    virtual HRESULT put_autoDBItemsOptions(const OleVariant &Value) = 0;
    virtual HRESULT get_folderForRasters(QString &Value) = 0;
    virtual HRESULT put_folderForRasters(const QString &Value) = 0;
    // This member and backDefShapeFileCSiD take no argument and hand nothing back but the HRESULT,
    // so a client cannot choose an id through them. An explicit id goes through
    // put_defShapeFileCSID, which is a different member in spite of the similar name.
    virtual HRESULT setDefShapeFileCSiD() = 0;
    virtual HRESULT backDefShapeFileCSiD() = 0;
    virtual HRESULT get_defaultCS(qint32 &Value) = 0;
    virtual HRESULT put_defaultCS(qint32 Value) = 0;
    virtual HRESULT get_displaySelectAreas(OleVariant &Value) = 0;
    virtual HRESULT put_displaySelectAreas(const OleVariant &Value) = 0;
    virtual HRESULT get_displaySelectLines(OleVariant &Value) = 0;
    virtual HRESULT put_displaySelectLines(const OleVariant &Value) = 0;
    virtual HRESULT get_displaySelectPoints(OleVariant &Value) = 0;
    virtual HRESULT put_displaySelectPoints(const OleVariant &Value) = 0;
    virtual HRESULT get_displaySelectTexts(OleVariant &Value) = 0;
    virtual HRESULT put_displaySelectTexts(const OleVariant &Value) = 0;
    virtual HRESULT showLinkedFiles() = 0;
    // The result is a counted reference held by the client's ComPtr. It can live on after the
    // client has dropped this twin, so a client that fetches currentProject again must also fetch
    // projectRes and NamedViewPorts again, or it goes on holding the objects of the earlier
    // project.
    virtual HRESULT get_projectRes(ComPtr<IIMRProjectRes> &Value) = 0;
    virtual HRESULT get_textDrawScale(qint32 &Value) = 0;
    virtual HRESULT put_textDrawScale(qint32 Value) = 0;
    virtual HRESULT get_textDrawRelScale(qint32 &Value) = 0;
    virtual HRESULT put_textDrawRelScale(qint32 Value) = 0;
    virtual HRESULT get_showOtherItemInLegend(qint32 &Value) = 0;
    virtual HRESULT put_showOtherItemInLegend(qint32 Value) = 0;
    virtual HRESULT get_defShapeFileCSID(qint32 &Value) = 0;
    virtual HRESULT put_defShapeFileCSID(qint32 Value) = 0;
    virtual HRESULT get_defGaussBlockCSID(qint32 &Value) = 0;
    virtual HRESULT put_defGaussBlockCSID(qint32 Value) = 0;
    virtual HRESULT get_defDGNCSID(qint32 &Value) = 0;
    virtual HRESULT put_defDGNCSID(qint32 Value) = 0;
    virtual HRESULT get_NamedViewPorts(ComPtr<INamedViewPorts> &Value) = 0;
    virtual HRESULT get_rastersMinScale(qint32 &Value) = 0;
    virtual HRESULT put_rastersMinScale(qint32 Value) = 0;
    virtual HRESULT get_rastersMaxScale(qint32 &Value) = 0;
    virtual HRESULT put_rastersMaxScale(qint32 Value) = 0;
    virtual HRESULT updateColorsSymbolsByEditTables() = 0;
    virtual HRESULT updateColorsSymbolsForTable(qint32 cacheTableID) = 0;
    // The two unit coefficients are doubles, while the scales and ids around them are whole
    // numbers. A caller must not pass them through an integer variable, or a coefficient such as
    // 0.001 would arrive as 0.
    virtual HRESULT get_areaUnitsCoef(double &Value) = 0;
    virtual HRESULT put_areaUnitsCoef(double Value) = 0;
    virtual HRESULT get_lengthUnitsCoef(double &Value) = 0;
    virtual HRESULT put_lengthUnitsCoef(double Value) = 0;
    virtual HRESULT get_workingDirectory(QString &Value) = 0;
    virtual HRESULT put_workingDirectory(const QString &Value) = 0;
    // One oversize value stands beside separate color and symbol pairs for lines, areas and
    // points. Texts have no highlight pair here, although they do have a displaySelect member, so
    // code that loops over the object kinds cannot treat the two groups alike.
    virtual HRESULT get_HighlightOversize(qint32 &Value) = 0;
    virtual HRESULT put_HighlightOversize(qint32 Value) = 0;
    virtual HRESULT get_HighlightLinesColor(qint32 &Value) = 0;
    virtual HRESULT put_HighlightLinesColor(qint32 Value) = 0;
    virtual HRESULT get_HighlightLinesSymbol(qint32 &Value) = 0;
    virtual HRESULT put_HighlightLinesSymbol(qint32 Value) = 0;
    virtual HRESULT get_HighlightAreasColor(qint32 &Value) = 0;
    virtual HRESULT put_HighlightAreasColor(qint32 Value) = 0;
    virtual HRESULT get_HighlightAreasSymbol(qint32 &Value) = 0;
    virtual HRESULT put_HighlightAreasSymbol(qint32 Value) = 0;
    virtual HRESULT get_HighlightPointsColor(qint32 &Value) = 0;
    virtual HRESULT put_HighlightPointsColor(qint32 Value) = 0;
    virtual HRESULT get_HighlightPointsSymbol(qint32 &Value) = 0;
    virtual HRESULT put_HighlightPointsSymbol(qint32 Value) = 0;
    // The DGN counterpart of the argument-free shape file pair. The Gauss block and laser scan ids
    // have no such pair, only their get_ and put_ members.
    virtual HRESULT setDefDGNFileCSiD() = 0;
    virtual HRESULT backDefDGNFileCSiD() = 0;
    virtual HRESULT get_closeQueryPar(qint32 &Value) = 0;
    virtual HRESULT put_closeQueryPar(qint32 Value) = 0;
    virtual HRESULT get_rasterTransparency(qint32 &Value) = 0;
    virtual HRESULT put_rasterTransparency(qint32 Value) = 0;
    virtual HRESULT get_rasterTransparencyColor(qint32 &Value) = 0;
    virtual HRESULT put_rasterTransparencyColor(qint32 Value) = 0;
    virtual HRESULT get_folderForShapes(QString &Value) = 0;
    virtual HRESULT put_folderForShapes(const QString &Value) = 0;
    // Read-only like FileName: there is no put_filePath, so the path cannot be set directly by a
    // client. The folder properties and workingDirectory are separate values with their own put_
    // members.
    virtual HRESULT get_filePath(QString &Value) = 0;
    virtual HRESULT editViewStyles(HRESULT &RetValue) = 0;
    virtual HRESULT get_defaultCSForRasters(qint32 &Value) = 0;
    virtual HRESULT put_defaultCSForRasters(qint32 Value) = 0;
    virtual HRESULT get_defLaserScanCSID(qint32 &Value) = 0;
    virtual HRESULT put_defLaserScanCSID(qint32 Value) = 0;
    // Flag picks one of two separate lists, so an index or count obtained with Flag 0 means
    // nothing with Flag 1. For example, with a project attached, a call with Flag 2 finds no list:
    // the function returns S_OK, RetValue is E_INVALIDARG and Count must not be used.
    virtual HRESULT expressions_Count(qint32 Flag, qint32 &Count, HRESULT &RetValue) = 0;
    // One index yields the name, the expression and the description together. The three strings
    // are outputs and are meaningful only if both the function result and RetValue report success.
    virtual HRESULT expressions_Item(qint32 Flag, qint32 Index, QString &Name, QString &Expression,
                                     QString &Description, HRESULT &RetValue)
        = 0;
    // The place found comes back in Index, while RetValue carries the outcome code. Mixing up the
    // two trailing parameters compiles easily where both are 32-bit integers, so take care with
    // their order.
    virtual HRESULT expressions_IndexOfName(qint32 Flag, const QString &Name, qint32 &Index, HRESULT &RetValue) = 0;
    // The expression group has no put_ member, so a stored expression cannot be altered in place
    // through this interface. A client deletes the entry and adds it again, and should then use
    // the Index returned here and not the one it held before.
    virtual HRESULT expressions_Add(qint32 Flag, const QString &Name, const QString &Expression,
                                    const QString &Description, qint32 &Index, HRESULT &RetValue)
        = 0;
    virtual HRESULT expressions_Delete(qint32 Flag, qint32 Index, HRESULT &RetValue) = 0;
    // Categories report failure differently from expressions: there is no separate outcome
    // parameter, and a bad index makes the function result itself a failure. The usual HRESULT
    // test is therefore enough for them.
    virtual HRESULT get_categories_count(qint32 &Value) = 0;
    virtual HRESULT get_categories_name(qint32 Index, QString &Value) = 0;
    virtual HRESULT put_categories_name(qint32 Index, const QString &Value) = 0;
    virtual HRESULT categories_indexOfName(const QString &Name, qint32 &RetValue) = 0;
    // Index is the position of the category, and Value receives the number of subcategories in
    // that one category, not a total over the project.
    virtual HRESULT get_categories_subcategory_count(qint32 Index, qint32 &Value) = 0;
    // A subcategory is addressed by two positions, first its category and then its place inside
    // that category, so the pair (1, 0) and the pair (0, 1) name different entries. Only
    // categories have an indexOfName member; to find a subcategory by name a client walks the
    // indexes up to the count of its category and compares names.
    virtual HRESULT get_categories_subcategory_name(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    virtual HRESULT put_categories_subcategory_name(qint32 catIndex, qint32 subcatIndex, const QString &Value) = 0;
    virtual HRESULT get_categories_subcategory_borderColor(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_borderColor(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_borderSymbolLib(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    virtual HRESULT put_categories_subcategory_borderSymbolLib(qint32 catIndex, qint32 subcatIndex,
                                                               const QString &Value)
        = 0;
    // Border scale, like symbolScale further down, is a double, whereas the border color and
    // symbol are whole numbers. Keep the types apart when copying the attributes of one
    // subcategory to another.
    virtual HRESULT get_categories_subcategory_borderScale(qint32 catIndex, qint32 subcatIndex, double &Value) = 0;
    virtual HRESULT put_categories_subcategory_borderScale(qint32 catIndex, qint32 subcatIndex, double Value) = 0;
    virtual HRESULT get_categories_subcategory_borderSymbol(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_borderSymbol(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_code(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_code(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_color(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_color(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_databaseName(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    virtual HRESULT put_categories_subcategory_databaseName(qint32 catIndex, qint32 subcatIndex, const QString &Value)
        = 0;
    virtual HRESULT get_categories_subcategory_kind(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_kind(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_topological(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_topological(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_shortcut(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    virtual HRESULT put_categories_subcategory_shortcut(qint32 catIndex, qint32 subcatIndex, const QString &Value) = 0;
    virtual HRESULT get_categories_subcategory_sololine(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_sololine(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_symbol(qint32 catIndex, qint32 subcatIndex, qint32 &Value) = 0;
    virtual HRESULT put_categories_subcategory_symbol(qint32 catIndex, qint32 subcatIndex, qint32 Value) = 0;
    virtual HRESULT get_categories_subcategory_symbolLib(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    virtual HRESULT put_categories_subcategory_symbolLib(qint32 catIndex, qint32 subcatIndex, const QString &Value) = 0;
    virtual HRESULT get_categories_subcategory_symbolScale(qint32 catIndex, qint32 subcatIndex, double &Value) = 0;
    virtual HRESULT put_categories_subcategory_symbolScale(qint32 catIndex, qint32 subcatIndex, double Value) = 0;
    virtual HRESULT get_categories_subcategory_table(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    virtual HRESULT put_categories_subcategory_table(qint32 catIndex, qint32 subcatIndex, const QString &Value) = 0;
    // Has no put_ counterpart, unlike the other subcategory attributes, so code that copies a
    // subcategory attribute by attribute cannot write this one.
    virtual HRESULT get_categories_subcategory_mirelTableName(qint32 catIndex, qint32 subcatIndex, QString &Value) = 0;
    // Entries are addressed by position, so treat indexes held from before a deletion as stale and
    // look them up again. The Index here counts categories; a single subcategory is removed by the
    // next member, which needs both positions.
    virtual HRESULT categories_delete(qint32 Index) = 0;
    virtual HRESULT categories_subcategory_delete(qint32 catIndex, qint32 subcatIndex) = 0;
    // RetValue is declared as qint32, unlike the HRESULT of save and the expression members. It
    // must not be tested as an outcome code; failure shows in the function result.
    virtual HRESULT categories_add(const QString &Name, qint32 &RetValue) = 0;
    // Only the kind, the name and the table are given at creation. Color, symbol, code, scales and
    // the other writable attributes are set afterwards, one call each, through the put_ members,
    // which need the category position and the place of the new subcategory.
    virtual HRESULT categories_subcategory_add(qint32 catIndex, qint32 kind, const QString &Name, const QString &Table,
                                               qint32 &RetValue)
        = 0;
    // Five strings of the same type follow one another, so the compiler does not notice two that
    // are swapped. The order is the library, then its name and description, then the transfer name
    // and description; addStyleLib uses the same order.
    virtual HRESULT addSymbolLib(qint32 Flags, const QString &symLib, const QString &libName, const QString &libDescr,
                                 const QString &transferName, const QString &transferDescr, qint32 &RetValue)
        = 0;
    virtual HRESULT addStyleLib(qint32 Flags, const QString &StyleLib, const QString &libName, const QString &libDescr,
                                const QString &transferName, const QString &transferDescr, qint32 &RetValue)
        = 0;
    // The project the twin serves; nil once it is gone.
    virtual TMRProject_ *Project() = 0;
};

// Joins three roles: the automation object base, the interface that clients call, and the narrow
// IMRProjectTwin side that the project uses to attach itself. Keeping SetProject out of IMRProject
// means a client holding that interface can ask for the project but has no member there to replace
// it.
class TMRProject : public TAutoObject, public IMRProject, public IMRProjectTwin {
public:
    TMRProject();
    static TAutoObjectFactory &ClassFactory();
    // Stores the pointer and does nothing else: no ownership is taken, no reference is counted and
    // the former project is not told. Passing null is the way to detach, and after it Project
    // returns null. The caller has to do so before the project is destroyed, or FProject would
    // point to freed memory.
    void SetProject(TMRProject_ *Project) override { FProject = Project; }
    // Gives C++ code direct access to the project, without an HRESULT. The pointer is borrowed:
    // test it for null, do not delete it and do not keep it beyond the project's life.
    TMRProject_ *Project() override { return FProject; }

    // From here the overrides mirror the interface one by one. A member added to IMRProject must
    // be added here as well, with exactly the same signature; otherwise the class stays abstract
    // and no twin can be created, or the override keyword stops the build.
    HRESULT get_FileName(QString &Value) override;
    HRESULT saveAs(const QString &FileName, HRESULT &RetValue) override;
    HRESULT save(HRESULT &RetValue) override;
    HRESULT get_fileExists(qint32 &Value) override;
    HRESULT get_changed(qint32 &Value) override;
    HRESULT canCloseQuery(qint32 &closeProject, qint32 &saveProject) override;
    HRESULT get_saved(qint32 &Value) override;
    HRESULT get_canClose(qint32 &Value) override;
    HRESULT put_canClose(qint32 Value) override;
    HRESULT get_loading(qint32 &Value) override;
    HRESULT put_loading(qint32 Value) override;
    HRESULT setPropertiesByDialog(qint32 &RetValue) override;
    HRESULT get_XMLDOMDocument(ComPtr<IUnknown> &Value) override;
    HRESULT get_autoDBItemsOptions(OleVariant &Value) override;
    HRESULT put_autoDBItemsOptions(const OleVariant &Value) override;
    HRESULT get_folderForRasters(QString &Value) override;
    HRESULT put_folderForRasters(const QString &Value) override;
    HRESULT setDefShapeFileCSiD() override;
    HRESULT backDefShapeFileCSiD() override;
    HRESULT get_defaultCS(qint32 &Value) override;
    HRESULT put_defaultCS(qint32 Value) override;
    HRESULT get_displaySelectAreas(OleVariant &Value) override;
    HRESULT put_displaySelectAreas(const OleVariant &Value) override;
    HRESULT get_displaySelectLines(OleVariant &Value) override;
    HRESULT put_displaySelectLines(const OleVariant &Value) override;
    HRESULT get_displaySelectPoints(OleVariant &Value) override;
    HRESULT put_displaySelectPoints(const OleVariant &Value) override;
    HRESULT get_displaySelectTexts(OleVariant &Value) override;
    HRESULT put_displaySelectTexts(const OleVariant &Value) override;
    HRESULT showLinkedFiles() override;
    HRESULT get_projectRes(ComPtr<IIMRProjectRes> &Value) override;
    HRESULT get_textDrawScale(qint32 &Value) override;
    HRESULT put_textDrawScale(qint32 Value) override;
    HRESULT get_textDrawRelScale(qint32 &Value) override;
    HRESULT put_textDrawRelScale(qint32 Value) override;
    HRESULT get_showOtherItemInLegend(qint32 &Value) override;
    HRESULT put_showOtherItemInLegend(qint32 Value) override;
    HRESULT get_defShapeFileCSID(qint32 &Value) override;
    HRESULT put_defShapeFileCSID(qint32 Value) override;
    HRESULT get_defGaussBlockCSID(qint32 &Value) override;
    HRESULT put_defGaussBlockCSID(qint32 Value) override;
    HRESULT get_defDGNCSID(qint32 &Value) override;
    HRESULT put_defDGNCSID(qint32 Value) override;
    HRESULT get_NamedViewPorts(ComPtr<INamedViewPorts> &Value) override;
    HRESULT get_rastersMinScale(qint32 &Value) override;
    HRESULT put_rastersMinScale(qint32 Value) override;
    HRESULT get_rastersMaxScale(qint32 &Value) override;
    HRESULT put_rastersMaxScale(qint32 Value) override;
    HRESULT updateColorsSymbolsByEditTables() override;
    HRESULT updateColorsSymbolsForTable(qint32 cacheTableID) override;
    HRESULT get_areaUnitsCoef(double &Value) override;
    HRESULT put_areaUnitsCoef(double Value) override;
    HRESULT get_lengthUnitsCoef(double &Value) override;
    HRESULT put_lengthUnitsCoef(double Value) override;
    HRESULT get_workingDirectory(QString &Value) override;
    HRESULT put_workingDirectory(const QString &Value) override;
    HRESULT get_HighlightOversize(qint32 &Value) override;
    HRESULT put_HighlightOversize(qint32 Value) override;
    HRESULT get_HighlightLinesColor(qint32 &Value) override;
    HRESULT put_HighlightLinesColor(qint32 Value) override;
    HRESULT get_HighlightLinesSymbol(qint32 &Value) override;
    HRESULT put_HighlightLinesSymbol(qint32 Value) override;
    HRESULT get_HighlightAreasColor(qint32 &Value) override;
    HRESULT put_HighlightAreasColor(qint32 Value) override;
    HRESULT get_HighlightAreasSymbol(qint32 &Value) override;
    HRESULT put_HighlightAreasSymbol(qint32 Value) override;
    HRESULT get_HighlightPointsColor(qint32 &Value) override;
    HRESULT put_HighlightPointsColor(qint32 Value) override;
    HRESULT get_HighlightPointsSymbol(qint32 &Value) override;
    HRESULT put_HighlightPointsSymbol(qint32 Value) override;
    HRESULT setDefDGNFileCSiD() override;
    HRESULT backDefDGNFileCSiD() override;
    HRESULT get_closeQueryPar(qint32 &Value) override;
    HRESULT put_closeQueryPar(qint32 Value) override;
    HRESULT get_rasterTransparency(qint32 &Value) override;
    HRESULT put_rasterTransparency(qint32 Value) override;
    HRESULT get_rasterTransparencyColor(qint32 &Value) override;
    HRESULT put_rasterTransparencyColor(qint32 Value) override;
    HRESULT get_folderForShapes(QString &Value) override;
    HRESULT put_folderForShapes(const QString &Value) override;
    HRESULT get_filePath(QString &Value) override;
    HRESULT editViewStyles(HRESULT &RetValue) override;
    HRESULT get_defaultCSForRasters(qint32 &Value) override;
    HRESULT put_defaultCSForRasters(qint32 Value) override;
    HRESULT get_defLaserScanCSID(qint32 &Value) override;
    HRESULT put_defLaserScanCSID(qint32 Value) override;
    // These five members share the list lookup and the check of Flag through WithExpressions, so a
    // rule about valid flags belongs there and not in the single members.
    HRESULT expressions_Count(qint32 Flag, qint32 &Count, HRESULT &RetValue) override;
    HRESULT expressions_Item(qint32 Flag, qint32 Index, QString &Name, QString &Expression, QString &Description,
                             HRESULT &RetValue) override;
    HRESULT expressions_IndexOfName(qint32 Flag, const QString &Name, qint32 &Index, HRESULT &RetValue) override;
    HRESULT expressions_Add(qint32 Flag, const QString &Name, const QString &Expression, const QString &Description,
                            qint32 &Index, HRESULT &RetValue) override;
    HRESULT expressions_Delete(qint32 Flag, qint32 Index, HRESULT &RetValue) override;
    HRESULT get_categories_count(qint32 &Value) override;
    HRESULT get_categories_name(qint32 Index, QString &Value) override;
    HRESULT put_categories_name(qint32 Index, const QString &Value) override;
    HRESULT categories_indexOfName(const QString &Name, qint32 &RetValue) override;
    HRESULT get_categories_subcategory_count(qint32 Index, qint32 &Value) override;
    // This member and the other subcategory accessors need the same lookup by two positions, which
    // Subcategory does for them. A new put_ member also has to call Modified after its change, or
    // the project would not be marked as changed by it.
    HRESULT get_categories_subcategory_name(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    HRESULT put_categories_subcategory_name(qint32 catIndex, qint32 subcatIndex, const QString &Value) override;
    HRESULT get_categories_subcategory_borderColor(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_borderColor(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_borderSymbolLib(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    HRESULT put_categories_subcategory_borderSymbolLib(qint32 catIndex, qint32 subcatIndex,
                                                       const QString &Value) override;
    HRESULT get_categories_subcategory_borderScale(qint32 catIndex, qint32 subcatIndex, double &Value) override;
    HRESULT put_categories_subcategory_borderScale(qint32 catIndex, qint32 subcatIndex, double Value) override;
    HRESULT get_categories_subcategory_borderSymbol(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_borderSymbol(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_code(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_code(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_color(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_color(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_databaseName(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    HRESULT put_categories_subcategory_databaseName(qint32 catIndex, qint32 subcatIndex, const QString &Value) override;
    HRESULT get_categories_subcategory_kind(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_kind(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_topological(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_topological(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_shortcut(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    HRESULT put_categories_subcategory_shortcut(qint32 catIndex, qint32 subcatIndex, const QString &Value) override;
    HRESULT get_categories_subcategory_sololine(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_sololine(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_symbol(qint32 catIndex, qint32 subcatIndex, qint32 &Value) override;
    HRESULT put_categories_subcategory_symbol(qint32 catIndex, qint32 subcatIndex, qint32 Value) override;
    HRESULT get_categories_subcategory_symbolLib(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    HRESULT put_categories_subcategory_symbolLib(qint32 catIndex, qint32 subcatIndex, const QString &Value) override;
    HRESULT get_categories_subcategory_symbolScale(qint32 catIndex, qint32 subcatIndex, double &Value) override;
    HRESULT put_categories_subcategory_symbolScale(qint32 catIndex, qint32 subcatIndex, double Value) override;
    HRESULT get_categories_subcategory_table(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    HRESULT put_categories_subcategory_table(qint32 catIndex, qint32 subcatIndex, const QString &Value) override;
    HRESULT get_categories_subcategory_mirelTableName(qint32 catIndex, qint32 subcatIndex, QString &Value) override;
    // A deletion changes the project just as a write does, so it too has to mark it modified. Any
    // TSubcategory_ pointer obtained before a deletion should be looked up again and not used
    // further.
    HRESULT categories_delete(qint32 Index) override;
    HRESULT categories_subcategory_delete(qint32 catIndex, qint32 subcatIndex) override;
    HRESULT categories_add(const QString &Name, qint32 &RetValue) override;
    HRESULT categories_subcategory_add(qint32 catIndex, qint32 kind, const QString &Name, const QString &Table,
                                       qint32 &RetValue) override;
    HRESULT addSymbolLib(qint32 Flags, const QString &symLib, const QString &libName, const QString &libDescr,
                         const QString &transferName, const QString &transferDescr, qint32 &RetValue) override;
    HRESULT addStyleLib(qint32 Flags, const QString &StyleLib, const QString &libName, const QString &libDescr,
                        const QString &transferName, const QString &transferDescr, qint32 &RetValue) override;

    const TDispatchBinding *DispatchBinding() const override;

private:
    // The only data the twin itself keeps; names, settings and lists are reached through it. It
    // starts as null, so a twin that has been created but not yet attached is in the same state as
    // one whose project is gone. Members must check it before following it.
    TMRProject_ *FProject = nullptr;
    // The twin has no field for the settings, so there is no second copy here to keep in step with
    // the project. As it is const but returns a plain pointer, a const member can still change the
    // settings through it; const covers only the twin's own field.
    TMRProjectSettings_ *Settings() const;
    // The expression list of Flag 0 or 1; nil for any other Flag.
    TExpressionList_ *Expressions(qint32 Flag) const;
    // Runs an expression member's body on the list of Flag; E_INVALIDARG in RetValue for any other Flag.
    HRESULT WithExpressions(qint32 Flag, HRESULT &RetValue, const std::function<void(TExpressionList_ *)> &Body) const;
    // Expects the category position first. The pointer is for use within the current call: it must
    // not be stored in the twin, since a later deletion could leave it pointing to an entry that
    // no longer exists.
    TSubcategory_ *Subcategory(qint32 catIndex, qint32 subcatIndex) const;
    // Marks the project modified after a client's change.
    void Modified() const;
};

// Enters the class in the class registry under PROGID_MRPROJECT, through which each project makes its twin (not
// counted among the server's objects; clients cannot create it).
void RegisterMRProject();

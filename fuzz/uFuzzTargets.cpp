/*
 * Joins the fuzz targets into one table and looks a target up in it by name. The target objects
 * are only declared here, so a new target needs both an extern declaration and an entry in the
 * list; a listed target without a definition fails at link time.
 */
#include "fuzz/uFuzzTarget.h"

// The targets, each defined in its own file.
extern const TFuzzTarget FuzzXmlTokenizer, FuzzFormixParser, FuzzSymLibrary, FuzzSymLibraryXml, FuzzProjectFile,
    FuzzProjectSections, FuzzRegistry, FuzzBusFrame, FuzzBusValues, FuzzLanguage, FuzzCategoriesText,
    FuzzImportMappings, FuzzViewPorts, FuzzIniPaths, FuzzCartodiagram, FuzzProjectDef, FuzzTransfersExchange, FuzzTextStyles, FuzzWmsCapabilities,
    FuzzTableSelection, FuzzNativeBlock, FuzzDbfTables, FuzzWavHeader, FuzzEventLog, FuzzMirelCtl, FuzzAtlasBlock,
    FuzzUpdateReply, FuzzDataFile, FuzzXmlSplit, FuzzWmsMapAnswer, FuzzWfsAnswer;

const QList<const TFuzzTarget *> &FuzzTargets()
{
    // Built on the first call and holding addresses only, so it does not depend on whether the
    // target objects are initialized yet.
    static const QList<const TFuzzTarget *> targets = {
        &FuzzXmlTokenizer,   &FuzzFormixParser, &FuzzSymLibrary, &FuzzSymLibraryXml,  &FuzzProjectFile,
        &FuzzProjectSections, &FuzzRegistry,    &FuzzBusFrame,   &FuzzBusValues,      &FuzzLanguage,
        &FuzzCategoriesText, &FuzzImportMappings, &FuzzViewPorts, &FuzzIniPaths,      &FuzzCartodiagram,
        &FuzzProjectDef,     &FuzzTransfersExchange, &FuzzTextStyles, &FuzzWmsCapabilities, &FuzzTableSelection,
        &FuzzNativeBlock,    &FuzzDbfTables,    &FuzzWavHeader,  &FuzzEventLog,       &FuzzMirelCtl,
        &FuzzAtlasBlock,     &FuzzUpdateReply,  &FuzzDataFile,   &FuzzXmlSplit,   &FuzzWmsMapAnswer,
        &FuzzWfsAnswer,
    };
    return targets;
}

const TFuzzTarget *FindFuzzTarget(const QString &Name)
{
    // The comparison is exact and case-sensitive; an unknown name gives null, which the caller
    // must check.
    for (const TFuzzTarget *target : FuzzTargets())
        if (Name == QLatin1String(target->Name))
            return target;
    return nullptr;
}

// The project's default colour and symbol of each geometry kind taken from the definitions of the tables being
// edited.
#include "project/uProjectDataTree.h"
#include "platform/uSysUtils.h"
#include "project/uColorSymbolSett.h"
#include "project/uMRProject.h"
#include "projectdef/uProjectDef.h"
#include "transfers/uSymbolLibs.h"

#include <QFileInfo>

// Refreshes the three default settings from the tables being edited, one lookup per geometry kind.
// Without a tree, while the project closes or with nothing edited, the defaults stay as they are.
void TMRProject_::UpdateColorsSymbolsByEditTables()
{
    IProjectHost *host = Application();
    IProjectDataTree *tree = host ? host->ProjectDataTree() : nullptr;
    if (!tree || host->IsProjectClosing() || !tree->GetEditedItem())
        return;
    // Ties a geometry type to the setting it updates and the image to repaint. Types 1 to 3 are
    // asked for here, while UpdateColorsSymbolsForTable also accepts 4 to 6.
    const struct {
        qint32 Geometry;
        TColorSymbolSett_ *Setting;
        const char *Image;
    } kinds[] = {
        {3, DefaultArea(), "imageDefaultArea"},
        {2, DefaultLine(), "imageDefaultLine"},
        {1, DefaultPoint(), "imageDefaultPoint"},
    };
    // A kind with no edited table is skipped and does not stop the others.
    for (const auto &k : kinds)
        if (IProjectDataItem *table = tree->GetEditedTable(k.Geometry))
            UpdateColorSymbolFromTableDef(table, k.Setting, QLatin1String(k.Image));
}

void TMRProject_::UpdateColorsSymbolsForTable(qint32 CacheTableID)
{
    IProjectHost *host = Application();
    IProjectDataTree *tree = host ? host->ProjectDataTree() : nullptr;
    IProjectDataItem *table = tree ? tree->FindTableByCacheID(CacheTableID) : nullptr;
    if (!table)
        return;
    // Types 4, 5 and 6 share the defaults of 1, 2 and 3: a table of type 5 updates the default
    // line.
    switch (table->GetGeometryType()) {
    case 1:
    case 4: UpdateColorSymbolFromTableDef(table, DefaultPoint(), QStringLiteral("imageDefaultPoint")); break;
    case 2:
    case 5: UpdateColorSymbolFromTableDef(table, DefaultLine(), QStringLiteral("imageDefaultLine")); break;
    case 3:
    case 6: UpdateColorSymbolFromTableDef(table, DefaultArea(), QStringLiteral("imageDefaultArea")); break;
    default: break;
    }
}

void TMRProject_::UpdateColorSymbolFromTableDef(IProjectDataItem *Table, TColorSymbolSett_ *Setting,
                                                const QString &ImageName)
{
    if (!Table || !Setting || !ProjectDef)
        return;
    IProjectHost *host = Application();
    // Without a host, the table's own tree serves to find the database name.
    IProjectDataTree *tree = host ? host->ProjectDataTree() : Table->GetTree();
    const QString tableName = Table->GetTableName();
    // The definition is looked up by file name without the folder, so D:/data/town.db becomes
    // town.db. The path comes from the edited item, and the name is empty when nothing is edited.
    const QString database =
        tree && tree->GetEditedItem() ? QFileInfo(tree->GetEditedItem()->GetDatabasePath()).fileName() : QString();
    const TTableDef_ *def = ProjectDef->FindTableDef(database, tableName, Table->GetGeometryType());
    if (!def)
        return;
    // Colour and symbol are decided apart; a definition that sets neither changes and repaints
    // nothing.
    const bool definesColor = def->ViewColorByDef > 0;
    const bool definesSymbol = def->UseSymbol || def->ViewSymbolByDef > 0;
    if (!definesColor && !definesSymbol)
        return;
    if (definesColor)
        Setting->Color = def->Color;
    if (definesSymbol) {
        TSymbolLibsList *libs = host ? host->SymbolLibs() : nullptr;
        const int index = libs ? libs->IndexOfFile(def->SymbolLibrary) : -1;
        // A library that is not open costs only the symbol: Symbol and SymbolLibrary keep their
        // former pair, and the colour set above stays.
        if (index < 0) {
            if (host)
                host->ShowErrorMsg(
                    host->ProjectLangText(QStringLiteral("txError"), QStringLiteral("Error")),
                    FormatMessage(host->ProjectLangText(QStringLiteral("msZDBFSymLibNotFound"),
                                                        QStringLiteral("The symbol library %s of the table %s is "
                                                                       "not open.")),
                                  {def->SymbolLibrary, database + QLatin1Char('.') + tableName}));
        } else {
            Setting->Symbol = def->Symbol;
            // Stores the library's ID, not its index in the list.
            Setting->SymbolLibrary = quint32(libs->GetItem(index)->ID);
        }
    }
    // Repaints after the setting is final, also when the library was not found, since the colour
    // may have changed.
    if (host)
        host->RedrawOwnerDrawImage(ImageName);
}

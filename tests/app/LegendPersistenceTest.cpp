// The legend in the project file: the layers' order, flags, entries and references written and read back, damaged
// elements skipped one by one, and the panel's attributes.
#include "LegendFixture.h"

#include "colour/uColorTransfers.h"
#include "outside/uMRTransfers.h"
#include "transfers/uSymbolLibs.h"
#include "outside/uMRFormixIntf.h"
#include "project/uExpressionList.h"
#include "outside/uMRKDGIntf.h"
#include "project/uKDGList.h"
#include "project/uMRProject.h"
#include "transfers/uSymbolTransfers.h"

#include "foundation/uDOMUtils.h"
#include "foundation/uMessagesList.h"
#include "foundation/uXmlNodes.h"

#include "support/EnglishTexts.h"
#include "support/ModalScript.h"

#include <QDir>
#include <QDockWidget>
#include <QTextStream>
#include <QToolBar>

namespace {

// Names come back sorted because QDomNamedNodeMap promises no order, so a caller can compare the
// result with a literal list written alphabetically.
QStringList AttributeNames(const QDomElement &E)
{
    QStringList names;
    const QDomNamedNodeMap map = E.attributes();
    for (int i = 0; i < map.count(); ++i)
        names << map.item(i).nodeName();
    names.sort();
    return names;
}

// Looks at direct children alone and keeps document order, which the order checks rely on. The
// list holds QDomElement handles to the same nodes, so a change made through one changes the
// document.
QList<QDomElement> Children(const QDomElement &E, const QString &Name)
{
    QList<QDomElement> list;
    for (QDomElement c = E.firstChildElement(Name); !c.isNull(); c = c.nextSiblingElement(Name))
        list << c;
    return list;
}

// A connected table that fails once Fail is set.
class TFailingTable : public TSimpleFeatureTable {
public:
    // The base class's connected flag is set by hand, so the table can serve a layer without any
    // connecting step in the test.
    TFailingTable(TSimpleFeatureEntry *Database, const TFoundTable &Found)
        : TSimpleFeatureTable(Database, Found, 0)
    {
        FConnected = true;
    }
    // Read anew at every call of the two overrides below, so a test can let a layer be made first
    // and break its source afterwards.
    bool Fail = false;
    // The text "source gone" is what the failure test later searches the log for; the same text is
    // thrown by isTextTable, so either call leaves the same trace.
    qint32 geometryType() override
    {
        if (Fail)
            throw EOleError(QStringLiteral("source gone"), E_FAIL);
        return TSimpleFeatureTable::geometryType();
    }
    bool isTextTable() override
    {
        if (Fail)
            throw EOleError(QStringLiteral("source gone"), E_FAIL);
        return TSimpleFeatureTable::isTextTable();
    }
};

class LegendPersistenceTest : public LegendFixture {
protected:
    // Owns the elements that Save and Parse hand out, and is the document in which further
    // elements for them have to be created.
    QDomDocument Doc;

    // Lets the legend write itself below a new MapWindow element, as it would in a project, and
    // returns the MapLegend element found there. The result is a null element if the legend wrote
    // none.
    QDomElement Save(TMapLegend_ *L)
    {
        QDomElement window = Doc.createElement(QStringLiteral("MapWindow"));
        Doc.appendChild(window);
        EXPECT_TRUE(L->SaveToXML(Doc, window));
        return window.firstChildElement(QStringLiteral("MapLegend"));
    }

    // A legend element made of the texts of its items.
    QDomElement Parse(const QString &Items, const QString &Attributes = QString())
    {
        // Parsed into a local document first and then assigned. Doc is replaced as a whole, so
        // elements of an earlier Parse or Save no longer belong to it.
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(QStringLiteral("<MapLegend %1>%2</MapLegend>").arg(Attributes, Items)));
        Doc = doc;
        return Doc.documentElement();
    }
};

} // namespace

// Runs the whole round trip: three layers get differing flags, the saved element is checked
// attribute by attribute, and a second window reads it and is compared with the first, in its
// legend, its control and its tree.
TEST_F(LegendPersistenceTest, LayersAreWrittenLowestFirstAndReadBackInTheirOrderWithTheirFlags)
{
    // Areas on top: the automatic order would put the points first.
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Areas, Lines, Points});
    ASSERT_EQ(Order(Legend), QStringList({"areas", "lines", "points"}));
    // The returned layers follow the order in which the data was passed, so the index here is the
    // one in the AddLayers call.
    TMapLegendItem_ *areas = layers[0], *lines = layers[1], *points = layers[2];
    // The areas get values that differ from the defaults and must therefore appear as attributes,
    // whereas the lines below are set to the default values on purpose and must write none of
    // them.
    areas->DefaultVisible = 0;
    areas->ShowColItem = false;
    areas->Supplement = 8;
    lines->SetDescription(QStringLiteral("Roads of the town"));
    lines->ShowColItem = lines->ShowSymItem = lines->ShowInPreviewWin = true;
    lines->DefaultVisible = 1;
    lines->Supplement = 0;
    // Hiding goes through SetVisible and not through a field of the layer: it ends up in the
    // entry's Shown property, which is read back as 0 further down.
    points->SetVisible(false);
    // The areas are coloured and drawn by a column through the project's transfers: their node shows a colour
    // group and a symbol group, each with its classes.
    const auto use = [&](const char *Mode, const char *Value, const char *Transfer, const ComPtr<IUnknown> &Object) {
        // The property names carry the number of their group: the call with suffix 1 sets the
        // colouring and the one with suffix 2 the symbols. Both take their values from the column
        // CNT.
        areas->MainEntry->setProperty(QLatin1String(Mode), OleVariant(qint32(smColumnTransfer)));
        areas->MainEntry->setProperty(QLatin1String(Value), OleVariant(QStringLiteral("CNT")));
        areas->MainEntry->setProperty(QLatin1String(Transfer), OleVariant::FromUnknown(Object));
    };
    const ComPtr<ITableColorTransferByVariant> colours = CoTableColorTransferByVariant::Create();
    colours->addEntry(OleVariant(qint32(1)), TColor(0x0000FF));
    colours->addEntry(OleVariant(qint32(2)), TColor(0x00FF00));
    // The transfer has to be in the application's list before the legend is saved, because the
    // file refers to it by the ID of its list item. Add returns an index, so a negative result
    // means it was not taken.
    ASSERT_GE(App->ColorTransfers->Add(QStringLiteral("Counts"), QString(), ComPtr<IColorTransfer>(colours)), 0);
    const ComPtr<ITableSymbolTransferByVariant> symbols = CoTableSymbolTransferByVariant::Create();
    // Both symbol rows draw from the first symbol library, so the test cannot go on without one.
    ASSERT_GT(App->SymbolLibs()->Count(), 0);
    const OleVariant library = LibraryVariant(App->SymbolLibs()->GetItem(0)->LibraryObject.get());
    ASSERT_EQ(symbols->addRow(GEOMETRY_AREA, OleVariant(qint32(1)), 1, library), S_OK);
    ASSERT_EQ(symbols->addRow(GEOMETRY_AREA, OleVariant(qint32(2)), 2, library), S_OK);
    ASSERT_GE(App->SymbolTransfers->AddTransfer(QStringLiteral("Counts"), QString(), false,
                                                ComPtr<ISymbolTransfer>(symbols)), 0);
    use("Mode1", "Value1", "Transfer1", ComPtr<IUnknown>(colours));
    use("Mode2", "Value2", "Transfer2", ComPtr<IUnknown>(symbols));
    // The node is rebuilt after the properties are set; its two children are then the colour group
    // at 0 and the symbol group at 1, which the expansion below addresses by these indexes.
    areas->RefreshNode(true, true);
    ASSERT_EQ(areas->Node->Count(), 2);
    ASSERT_GT(areas->Node->GetChild(1)->Count(), 0);
    // Three levels are opened: the node, its child 1, and child 0 of that one, which first gets a
    // line of its own so that it has something to show. Child 0 of the node stays closed. In the
    // file this gives Expanded, Expanded_1 and Expanded_1_0, but no Expanded_0.
    areas->Node->SetExpanded(true);
    areas->Node->GetChild(1)->SetExpanded(true);
    areas->Node->GetChild(1)->GetChild(0)->AddChild(QStringLiteral("deep"));
    areas->Node->GetChild(1)->GetChild(0)->SetExpanded(true);

    // The file runs from the lowest layer to the uppermost, so items[0] is the last layer of the
    // legend and items[2] the first.
    const QDomElement legend = Save(Legend);
    const QList<QDomElement> items = Children(legend, QStringLiteral("MapLegendItem"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].attribute("Data"), "points");
    EXPECT_EQ(items[1].attribute("Data"), "lines");
    EXPECT_EQ(items[2].attribute("Data"), "areas");
    // A layer with default flags writes only what is always written.
    EXPECT_EQ(AttributeNames(items[1]), QStringList({"Data", "Description", "Locatable", "Parent", "Type"}));
    // Data names the table and Parent the database that holds it; reading needs both to find the
    // layer's data again.
    EXPECT_EQ(items[1].attribute("Parent"), "shp");
    EXPECT_EQ(items[2].attribute("DefaultVisible"), "0");
    EXPECT_EQ(items[2].attribute("ShowColItem"), "0");
    EXPECT_EQ(items[2].attribute("Supplement"), "8");
    EXPECT_EQ(items[2].attribute("Expanded"), "1");
    EXPECT_FALSE(items[2].hasAttribute("Expanded_0"));
    EXPECT_EQ(items[2].attribute("Expanded_1"), "1");
    EXPECT_EQ(items[2].attribute("Expanded_1_0"), "1");
    // Each item carries its main entry's own element, its transfer references marked as texts.
    int references = 0;
    for (const QDomElement &item : items) {
        const QDomElement entry = item.firstChildElement(QStringLiteral("ViewEntry"));
        ASSERT_FALSE(entry.isNull());
        // Either reference may be absent from an entry, which is why a null element is passed over
        // and not reported.
        for (const char *name : {"ColorTrf", "SymbolTrf"})
            if (const QDomElement ref = entry.firstChildElement(QLatin1String(name)); !ref.isNull()) {
                EXPECT_EQ(ref.attribute("dtv"), "8");
                ++references;
            }
    }
    EXPECT_GT(references, 0);
    // A panel nobody has touched still writes its dock place, while the full screen status and the
    // areas' state stay out. The test of the panel's attributes sets those two and finds them
    // written.
    EXPECT_EQ(legend.attribute("CurrentDock"), "3");
    EXPECT_FALSE(legend.hasAttribute("FullScreenStatus"));
    EXPECT_FALSE(legend.hasAttribute("VisibleAreas"));

    // A window of its own for the copy, so that nothing of the first legend can make up for
    // something the reading left out.
    TMapWindow_ *other = NewWindow();
    TMapLegend_ *copy = other->Legend.get();
    EXPECT_TRUE(copy->LoadFromXML(legend));
    EXPECT_FALSE(copy->Loading);
    // Compared with a legend that has read nothing: a count left raised by the reading would show
    // here.
    EXPECT_EQ(copy->UpdateCount, Legend->UpdateCount);
    ASSERT_EQ(Order(copy), QStringList({"areas", "lines", "points"}));
    // Legend indexes run from the top, the reverse of the file: 0 is the areas, 1 the lines, 2 the
    // points.
    const TMapLegendItem_ *a = copy->GetItemByIndex(0), *l = copy->GetItemByIndex(1), *p = copy->GetItemByIndex(2);
    EXPECT_EQ(a->DefaultVisible, 0);
    EXPECT_FALSE(a->ShowColItem);
    EXPECT_EQ(a->Supplement, 8);
    EXPECT_EQ(l->Description, "Roads of the town");
    EXPECT_TRUE(l->ShowColItem && l->ShowSymItem && l->ShowInPreviewWin);
    EXPECT_EQ(l->DefaultVisible, 1);
    // The shown state comes from the entry as it was stored.
    EXPECT_EQ(EntryInt(p->MainEntry, "Shown"), 0);
    EXPECT_FALSE(p->NodeChecked);
    EXPECT_EQ(EntryInt(a->MainEntry, "Shown"), 1);
    // The control draws the uppermost layer last.
    const ComPtr<TViewColl> coll = Control(other)->Coll;
    // With three layers, legend index i stands at collection index 2 - i: the areas go from 0 to 2
    // and the points from 2 to 0.
    ASSERT_EQ(coll->Count(), 3);
    EXPECT_EQ(coll->Item(OleVariant(2)).get(), a->MainEntry.get());
    EXPECT_EQ(coll->Item(OleVariant(0)).get(), p->MainEntry.get());
    // The tree shows them in the same order.
    ASSERT_EQ(copy->Tree->Root()->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy->Tree->Root()->GetChild(i), copy->GetItemByIndex(i)->Node);

    // The node: rebuilt with its content, its expansion and its first two children's, and the check mark by the
    // stored shown flag.
    const TNodePoint *node = copy->GetItemByIndex(0)->Node;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Level, 0);
    ASSERT_EQ(node->Count(), 2);
    // Compared with the first legend's node and not with a fixed number, because the count of
    // classes follows from the transfer.
    EXPECT_EQ(node->GetChild(1)->Count(), areas->Node->GetChild(1)->Count());
    EXPECT_TRUE(node->Expanded);
    // No Expanded_0 was written, and its absence reads as collapsed.
    EXPECT_FALSE(node->GetChild(0)->Expanded);
    EXPECT_TRUE(node->GetChild(1)->Expanded);
    EXPECT_TRUE(node->Checked);
    EXPECT_FALSE(copy->GetItemByIndex(2)->Node->Checked);
    EXPECT_FALSE(copy->GetItemByIndex(2)->Node->Expanded);

    // A layer stored collapsed is read with a placeholder line only; expanding its node makes the samples.
    TMapLegendItem_ *collapsed = copy->GetItemByIndex(1);
    ASSERT_EQ(collapsed->Node->Count(), 1);
    EXPECT_TRUE(collapsed->Node->GetChild(0)->Name.isEmpty());
    EXPECT_TRUE(collapsed->Node->GetChild(0)->BitmapBits.isNull());
    // Expanding is what builds the samples. Child 0 is looked at again afterwards: it now has a
    // picture, so the placeholder has been replaced and not just added to.
    collapsed->Node->SetExpanded(true);
    EXPECT_TRUE(collapsed->Node->Expanded);
    ASSERT_GE(collapsed->Node->Count(), 1);
    EXPECT_FALSE(collapsed->Node->GetChild(0)->BitmapBits.isNull()) << "the sample";
    EXPECT_TRUE(copy->Tree->Root()->VisibleLines().contains(collapsed->Node->GetChild(0))) << "shown in the tree";
}

// Nine elements are read, eight of them damaged or incomplete in their own way or repeating data,
// to show that one element's trouble does not reach its neighbours and that what cannot be shown
// is not lost on saving.
TEST_F(LegendPersistenceTest, DamagedElementsAreKeptOneByOne)
{
    // The places are type, data, database, description and content. The arg call below takes all
    // five at once, which replaces them in a single pass, so a percent sign in one text is not
    // taken for a place of the next.
    const QString item = QStringLiteral("<MapLegendItem Type=\"%1\" Data=\"%2\" Parent=\"%3\" Description=\"%4\">%5</MapLegendItem>");
    // Each description element has a Visible text that is no number; the layer itself is otherwise
    // sound and must be made.
    const QString descriptions = QStringLiteral(
        "<Description Visible=\"abc\"><ViewEntry/></Description><Description2 Visible=\"abc\"><ViewEntry/></Description2>"
        "<Description3 Visible=\"x\"><ViewEntry/></Description3>");
    // The Kind is readable while the three transfer references are not hexadecimal, so a layer
    // must result that simply lacks those transfers.
    const QString badTransfer = QStringLiteral(
        "<ViewEntry><Kind dtv=\"3\" Value=\"2\"/><ColorTrf dtv=\"8\">zz!</ColorTrf><SymbolTrf dtv=\"8\">-g</SymbolTrf>"
        "<ColorTrf2 dtv=\"8\">$$</ColorTrf2></ViewEntry>");
    // The descriptions serve as names of the cases: they are what Order shows in brackets for a
    // kept element and what the written file is compared by.
    const struct {
        QString Type, Data, Parent, Description, Content;
    } cases[] = {
        {"x", "points", "shp", "type no number", ""},
        {"-1", "points", "shp", "negative type", ""},
        {"1", "", "shp", "empty data", ""},
        {"1", "nothing", "shp", "unknown data", ""},
        {"1", "points", "gone", "database gone", ""},
        {"1", "points", "shp", "no entry", ""},
        {"1", "points", "shp", "second element of the same data", ""},
        {"1", "lines", "shp", "descriptions not numbers", descriptions},
        {"1", "areas", "shp", "transfers not hexadecimal", badTransfer},
    };
    QString items;
    for (const auto &c : cases)
        items += item.arg(c.Type, c.Data, c.Parent, c.Description, c.Content);
    // The elements stand in the file's order, lowest first, so the last case, the areas, becomes
    // the uppermost layer.
    const QDomElement legend = Parse(items);
    Legend->LoadFromXML(legend);
    EXPECT_FALSE(Legend->Loading);
    // An element that gives no layer stays as read, unavailable, at its place; the second element of data that
    // has its layer only switches that layer on.
    ASSERT_EQ(Order(Legend), QStringList({"areas", "lines", "points", "(database gone)", "(unknown data)",
                                          "(empty data)", "(negative type)", "(type no number)"}));
    // The reason depends on where the reading stopped. Data that was not found is named as
    // database and table, such as "gone.points"; with the negative type the points' table was
    // found, so the message names its source path.
    const struct {
        int Index;
        QString Reason;
    } reasons[] = {
        {3, EnglishMessage(QStringLiteral("shLegendLayerNoData"), {QStringLiteral("gone.points")})},
        {4, EnglishMessage(QStringLiteral("shLegendLayerNoData"), {QStringLiteral("shp.nothing")})},
        {6, EnglishMessage(QStringLiteral("shLegendLayerNotMade"), {Points->GetSourcePath()})},
    };
    for (const auto &r : reasons)
        EXPECT_EQ(Legend->GetItemByIndex(r.Index)->KeptReason, r.Reason) << r.Index;
    // Written back: every element but the second one of the points, in the file's order.
    QDomDocument doc;
    // Written to a document of its own, apart from the parsed one, so that the texts read below
    // can only come from this saving.
    QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
    doc.appendChild(window);
    ASSERT_TRUE(Legend->SaveToXML(doc, window));
    QStringList written;
    for (QDomElement e = window.firstChildElement().firstChildElement(QStringLiteral("MapLegendItem")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("MapLegendItem")))
        written << e.attribute(QStringLiteral("Description"));
    // "second element of the same data" is the one description that does not come back; the other
    // eight keep their places relative to each other.
    EXPECT_EQ(written, QStringList({"type no number", "negative type", "empty data", "unknown data", "database gone",
                                    "no entry", "descriptions not numbers", "transfers not hexadecimal"}));
    // The layer took its description from the element that made it, not from the later element
    // with the same data.
    EXPECT_EQ(Legend->GetItemByIndex(2)->Description, "no entry");
    EXPECT_EQ(Legend->GetItemByIndex(1)->Description, "descriptions not numbers");
    EXPECT_EQ(Legend->GetItemByIndex(0)->Description, "transfers not hexadecimal");
    // The description flags keep what the layer had before.
    const TMapLegendItem_ *lines = Legend->GetItemByIndex(1);
    // A layer made from the same table without reading anything supplies the expected flags, so
    // the test holds whatever the defaults for such data are.
    TMapLegendItem_ fresh(Legend);
    ASSERT_TRUE(fresh.Init(Lines->Entry));
    EXPECT_EQ(lines->DescriptionShown, fresh.DescriptionShown);
    EXPECT_EQ(lines->Description2Shown, fresh.Description2Shown);
    EXPECT_EQ(lines->Description3Shown, fresh.Description3Shown);
}

// The first element's table breaks while its layer is being read. The second element must still
// become a layer, and the failure must be in the log.
TEST_F(LegendPersistenceTest, AFailureInsideOneElementSkipsOnlyThatElement)
{
    // The database is put together by hand and hung into the data tree, so that its single table
    // can be the one that fails on demand.
    ComPtr<TSimpleFeatureEntry> db = MakeCom<TSimpleFeatureEntry>();
    db->setProvider(PROVIDER_SHP);
    db->setItemPath(Dir.filePath(QStringLiteral("shp")));
    // This is the name the element's Parent attribute refers to, as "fragile" below is the one for
    // Data.
    db->setName(QStringLiteral("failing"));
    TFoundTable found;
    found.Name = QStringLiteral("fragile");
    found.Caption = found.Name;
    found.GeometryType = 3;
    ComPtr<TFailingTable> table(new TFailingTable(db.get(), found));
    // Reading looks the data up in the tree by names, so the database item has to exist with the
    // table as its child before the legend is read.
    TDataItem_ *dbItem =
        App->DataTree->ProjectItem()->AddChild(di_database, ComPtr<IUnknown>(static_cast<ITSimpleFeatureEntry *>(db.get())));
    dbItem->AddChild(di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(table.get())));
    // The table fails once its layer has been made.
    Legend->OnModified = [&] { table->Fail = true; };
    // The failing element stands first on purpose: if the error ended the reading, the points
    // behind it would not be there.
    Legend->LoadFromXML(Parse(QStringLiteral(
        "<MapLegendItem Type=\"1\" Data=\"fragile\" Parent=\"failing\" Description=\"f\"><ViewEntry/></MapLegendItem>"
        "<MapLegendItem Type=\"1\" Data=\"points\" Parent=\"shp\" Description=\"p\"><ViewEntry/></MapLegendItem>")));
    // Switched off again so that the checks below do not meet the same error.
    table->Fail = false;
    EXPECT_FALSE(Legend->Loading);
    EXPECT_TRUE(Legend->ItemByData(Points));
    // The failure is logged as an error of the legend.
    const QStringList lines = LogText().split(QLatin1Char('\n')).filter(QStringLiteral("source gone"));
    ASSERT_FALSE(lines.isEmpty()) << LogText().toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("16\t"))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("\tTMapLegend_\t"))) << lines.first().toStdString();
}

// Two open databases hold tables of the same names. A layer whose database is not open must stay
// unavailable, even though another database could offer a table called "points".
TEST_F(LegendPersistenceTest, ATableOfADatabaseThatIsGoneIsNotTakenFromAnotherDatabase)
{
    QDir().mkpath(Dir.filePath(QStringLiteral("copy")));
    // The second folder gets test data of its own; its shapefiles are opened under the name
    // "other" beside the fixture's "shp".
    TTestDataBuilder copyBuilder(Dir.filePath(QStringLiteral("copy")));
    OpenDatabase(copyBuilder.ShapeFolder(), QStringLiteral("other"));
    // The second element writes the name in capitals: "OTHER" has to find the database "other", so
    // the case of the letters does not count.
    Legend->LoadFromXML(Parse(QStringLiteral("<MapLegendItem Type=\"1\" Data=\"points\" Parent=\"gone\" Description=\"x\"/>"
                                             "<MapLegendItem Type=\"1\" Data=\"lines\" Parent=\"OTHER\" Description=\"y\"/>")));
    ASSERT_EQ(Order(Legend), QStringList({"lines", "(x)"}));
    // There is a table "lines" in both databases, so the parent's name is what shows that the
    // right one was taken.
    EXPECT_EQ(Legend->GetItemByIndex(0)->DataItem->GetParentItem()->GetEntryName(), "other");
}

// The reading of references is called directly on bare entries, which lets each property be
// checked without a file or a second legend.
TEST_F(LegendPersistenceTest, TransferReferencesResolveInTheirOwnLists)
{
    ASSERT_GT(App->ColorTransfers->Count(), 0);
    ASSERT_GT(App->SymbolTransfers->Count(), 0);
    ASSERT_GT(App->StyleTransfers->Count(), 0);
    Legend->AddDataItem(Points);
    TMapLegendItem_ *points = Legend->ItemByData(Points);
    ASSERT_NE(points, nullptr);
    const auto *colour = App->ColorTransfers->GetItem(App->ColorTransfers->Count() - 1);
    const auto *symbols = App->SymbolTransfers->GetItem(App->SymbolTransfers->Count() - 1);
    const auto *styles = App->StyleTransfers->GetItem(App->StyleTransfers->Count() - 1);
    // IDs are written as upper-case hexadecimal. The cast to unsigned keeps a negative ID free of
    // a minus sign: -1 becomes FFFFFFFF.
    const auto hex = [](qint32 Id) { return QString::number(quint32(Id), 16).toUpper(); };
    QDomDocument doc;
    // Colours and symbols share one row of properties: ColorTrf goes to Transfer1 and SymbolTrf to
    // Transfer2, ColorTrf3 to Transfer5 and SymbolTrf4 to Transfer8. The third text is no
    // hexadecimal number; the fourth is one, but no item has that ID.
    ASSERT_TRUE(doc.setContent(QStringLiteral("<ViewEntry><ColorTrf dtv=\"8\">%1</ColorTrf><SymbolTrf>%2</SymbolTrf>"
                                              "<ColorTrf3>nothex</ColorTrf3><SymbolTrf4>7FFFFFF0</SymbolTrf4></ViewEntry>")
                                   .arg(hex(colour->ID), hex(symbols->ID))));
    const ComPtr<IViewEntry> entry = CoViewEntry::Create();
    // A known object put into Transfer5 and Transfer8 beforehand, so that a property left alone
    // can be told from one that was emptied.
    const OleVariant before = OleVariant::FromUnknown(ComPtr<IUnknown>(App->ColorTransfers->GetItem(0)->Transfer));
    entry->setProperty(QStringLiteral("Transfer5"), before);
    entry->setProperty(QStringLiteral("Transfer8"), before);
    points->ReadTransferRefs(entry, doc.documentElement(), false);
    EXPECT_TRUE(SameComObject(entry->getProperty("Transfer1").AsUnknown(), ComPtr<IUnknown>(colour->Transfer)));
    EXPECT_TRUE(SameComObject(entry->getProperty("Transfer2").AsUnknown(), ComPtr<IUnknown>(symbols->Transfer)));
    // A text the converter refuses and an ID no item has leave the property as it was.
    EXPECT_EQ(entry->getProperty("Transfer5"), before);
    EXPECT_EQ(entry->getProperty("Transfer8"), before);

    // Descriptions (the style flag) look their symbol transfer up among the text styles.
    doc.documentElement().firstChildElement("SymbolTrf").firstChild().setNodeValue(hex(styles->ID));
    const ComPtr<IViewEntry> description = CoViewEntry::Create();
    points->ReadTransferRefs(description, doc.documentElement(), true);
    EXPECT_TRUE(SameComObject(description->getProperty("Transfer2").AsUnknown(), ComPtr<IUnknown>(styles->Transfer)));
}

// An expression handler is an object of the running program and cannot be stored. Its tag carries
// the ID of the named expression, the file gets that ID as P06, and reading makes a new handler
// from the project's list.
TEST_F(LegendPersistenceTest, AnAreaBorderByNamedExpressionWritesItsIDAndGetsItsHandlerBack)
{
    TExpressionList_ *expressions = App->GetProject()->Expressions1();
    // Add returns the index, which Delete takes later on, while the file and the tag use the
    // item's ID; the two must not be mixed up.
    const int index = expressions->Add(QStringLiteral("count"), QStringLiteral("[CNT]"), QString());
    const qint32 id = expressions->GetItem(index)->ID;
    Legend->AddDataItem(Areas);
    TMapLegendItem_ *areas = Legend->ItemByData(Areas);
    ASSERT_NE(areas, nullptr);
    const auto table = Areas->Entry.query<ITSimpleFeatureTable>();
    ComPtr<IFormixHandler> handler;
    ASSERT_EQ(PrepareFormixHandlerForTable(App.get(), table, QStringLiteral("[CNT]"), handler), S_OK);
    // Without this tag the handler would hold nothing but its text, and there would be no ID to
    // write.
    handler->setTag(OleVariant(id));
    areas->MainEntry->setProperty(QStringLiteral("Mode3"), OleVariant(qint32(2)));
    areas->MainEntry->setProperty(QStringLiteral("Value3"), OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));

    const QDomElement legend = Save(Legend);
    const QDomElement entry = legend.firstChildElement("MapLegendItem").firstChildElement("ViewEntry");
    // Written as a decimal number, unlike the transfers' IDs, which are hexadecimal.
    EXPECT_EQ(entry.firstChildElement("P06").text(), QString::number(id));

    TMapLegend_ *copy = NewWindow()->Legend.get();
    copy->LoadFromXML(legend);
    ASSERT_EQ(copy->Count(), 1);
    const OleVariant value = copy->GetItemByIndex(0)->MainEntry->getProperty(QStringLiteral("Value3"));
    ASSERT_TRUE(value.IsInterface());
    const auto loaded = value.AsUnknown().query<IFormixHandler>();
    // The handler is asked for both its tag and its text: the tag shows that it can be saved
    // again, the text that it was built from the right expression.
    ASSERT_TRUE(loaded);
    OleVariant tag;
    loaded->tag(tag);
    EXPECT_EQ(tag.AsInteger(), id);
    QString text;
    loaded->expression(text);
    EXPECT_EQ(text, "[CNT]");

    // Without the named expression the value stays Null.
    expressions->Delete(index);
    TMapLegend_ *third = NewWindow()->Legend.get();
    third->LoadFromXML(legend);
    ASSERT_EQ(third->Count(), 1);
    EXPECT_TRUE(third->GetItemByIndex(0)->MainEntry->getProperty(QStringLiteral("Value3")).IsNull());
}

// A layer's reference to a named expression the project does not hold is kept: written back as read, named once in
// the message pane at the reading; the layer that draws with an expression is found as its user.
TEST_F(LegendPersistenceTest, AReferenceToNoNamedExpressionIsKeptWrittenBackAndNamedOnce)
{
    TExpressionList_ *expressions = App->GetProject()->Expressions1();
    const int index = expressions->Add(QStringLiteral("count"), QStringLiteral("[CNT]"), QString());
    const qint32 id = expressions->GetItem(index)->ID;
    Legend->AddDataItem(Areas);
    TMapLegendItem_ *areas = Legend->ItemByData(Areas);
    ASSERT_NE(areas, nullptr);
    // This caption is what the list of users and the message text name the layer by.
    areas->Description = QStringLiteral("Parcels");
    const auto table = Areas->Entry.query<ITSimpleFeatureTable>();
    ComPtr<IFormixHandler> handler;
    ASSERT_EQ(PrepareFormixHandlerForTable(App.get(), table, QStringLiteral("[CNT]"), handler), S_OK);
    handler->setTag(OleVariant(id));
    areas->MainEntry->setProperty(QStringLiteral("Mode3"), OleVariant(qint32(2)));
    areas->MainEntry->setProperty(QStringLiteral("Value3"), OleVariant::FromUnknown(ComPtr<IUnknown>(handler)));
    EXPECT_TRUE(areas->UsesExpression(id));
    // The neighbouring ID is the counter-check: having some expression is not enough, it must be
    // the one asked for.
    EXPECT_FALSE(areas->UsesExpression(id + 1));
    EXPECT_EQ(App->MapWindows->LayersUsingExpression(id), QStringList{QStringLiteral("Parcels")});
    const QDomElement legend = Save(Legend);

    // Collects the texts of the message pane that name this layer together with this ID; other
    // messages of the run do not disturb the count.
    const auto messages = [&] {
        QStringList texts;
        // The message list may not exist, in which case the loop does not run and the count is 0.
        for (int i = 0; App->MessageList && i < App->MessageList->Count(); ++i)
            texts << App->MessageList->GetItem(i)->Text;
        return texts.filter(QStringLiteral("\"Parcels\" (%1)").arg(id));
    };
    // Counted before the expression is deleted and the legend read, so the difference of exactly
    // one shows that the reading reports the reference, and does so once.
    const int before = messages().size();
    // Deleted after saving: the element has to hold an ID that the project no longer knows.
    expressions->Delete(index);
    TMapLegend_ *copy = NewWindow()->Legend.get();
    copy->LoadFromXML(legend);
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(messages().size(), before + 1);
    // The ID is kept for writing back, but a layer without a working handler does not count as a
    // user of the expression.
    EXPECT_FALSE(copy->GetItemByIndex(0)->UsesExpression(id));

    // Written back as read, and again after a second reading of what was written.
    QDomDocument doc;
    QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
    doc.appendChild(window);
    ASSERT_TRUE(copy->SaveToXML(doc, window));
    const QDomElement again = window.firstChildElement(QStringLiteral("MapLegend"));
    EXPECT_EQ(again.firstChildElement("MapLegendItem").firstChildElement("ViewEntry").firstChildElement("P06").text(),
              QString::number(id));
    // Whether the mode is written at all is left open here; what matters is that the second file
    // agrees with the first on it.
    EXPECT_EQ(again.firstChildElement("MapLegendItem").firstChildElement("ViewEntry").firstChildElement("Mode3").isNull(),
              legend.firstChildElement("MapLegendItem").firstChildElement("ViewEntry").firstChildElement("Mode3").isNull());
}

// An entry stores the number of its cartodiagram, and ReadKDG turns that into a definition from
// the project's list. The first half runs while the list has no such number, the second after it
// was added.
TEST_F(LegendPersistenceTest, CartodiagramsAreFoundInTheProjectsList)
{
    Legend->AddDataItem(Areas);
    TMapLegendItem_ *areas = Legend->ItemByData(Areas);
    ASSERT_NE(areas, nullptr);
    areas->MainEntry->setProperty(QStringLiteral("KDGNumber"), OleVariant(qint32(77)));
    areas->MainEntry->setProperty(QStringLiteral("KDGShown"), OleVariant(qint32(1)));
    // A number without a definition is not left standing: it becomes -1 and the cartodiagram is
    // switched off, so the layer does not claim to show one.
    areas->ReadKDG();
    EXPECT_EQ(EntryInt(areas->MainEntry, "KDGNumber"), -1);
    EXPECT_EQ(EntryInt(areas->MainEntry, "KDGShown"), 0);

    // A cartodiagram of the project: the layer gets its own copy of the definition.
    auto item = std::make_unique<TKDGItem_>();
    // The same number as in the first half, so the added definition is the only difference between
    // the two calls.
    item->Definition->setKdgId(77);
    item->Definition->setName(QStringLiteral("population"));
    // The list takes the item over; the local pointer is empty from here on.
    App->GetProject()->KDGList()->Append(std::move(item));
    // Both properties have to be set again because the first ReadKDG reset them.
    areas->MainEntry->setProperty(QStringLiteral("KDGNumber"), OleVariant(qint32(77)));
    areas->MainEntry->setProperty(QStringLiteral("KDGShown"), OleVariant(qint32(1)));
    areas->ReadKDG();
    EXPECT_EQ(EntryInt(areas->MainEntry, "KDGNumber"), 77);
    ASSERT_TRUE(areas->KDGDefinition);
    EXPECT_EQ(areas->KDGDefinition->kdgId(), 77);
    EXPECT_EQ(areas->KDGDefinition->name(), "population");
    // The entry's property and the layer's field must hold the same object, otherwise a change
    // made through one would not be seen through the other.
    const OleVariant object = areas->MainEntry->getProperty(QStringLiteral("KDGObject"));
    ASSERT_TRUE(object.IsInterface());
    EXPECT_TRUE(SameObject(object.AsUnknown().get(), ComPtr<IUnknown>(areas->KDGDefinition).get()));
}

// First checks which attributes a changed panel writes, then reads several attribute sets into the
// same legend and compares the panel with the expected row.
TEST_F(LegendPersistenceTest, PanelAttributesAreReadBackWithoutSwitchingLayers)
{
    Legend->AddDataItem(Areas);
    TMapLegendItem_ *areas = Legend->ItemByData(Areas);
    ASSERT_NE(areas, nullptr);
    auto *dock = qobject_cast<QDockWidget *>(Legend->Panel.data());
    ASSERT_NE(dock, nullptr);
    TMapWindowF *form = Window->GetForm();

    Legend->VisibleAreas = -1;
    Legend->FullScreenStatus = 2;
    // A hidden toolbar is stored as a Visible_ST attribute with an empty text, so its presence and
    // its value are checked apart. The layers' toolbar is still shown and writes nothing.
    Legend->SetVisibleToolBar(false);
    const QDomElement saved = Save(Legend);
    EXPECT_EQ(saved.attribute("VisibleAreas"), "-1");
    EXPECT_EQ(saved.attribute("FullScreenStatus"), "2");
    EXPECT_TRUE(saved.hasAttribute("Visible_ST"));
    EXPECT_EQ(saved.attribute("Visible_ST"), "");
    EXPECT_FALSE(saved.hasAttribute("Visible_LT"));

    // The rows mix good, unknown and absent attributes. Dock 0 floats and 1 is the left side; the
    // unknown number 7 also goes left, while a text that is no number goes right. An unreadable or
    // absent status or areas' state gives 0. An empty Visible_ST hides the toolbar, but "Y" or no
    // attribute shows it.
    const struct {
        const char *Attributes;
        bool Floating;
        QWidget *Parent;
        qint32 Areas, Status;
        bool Toolbar;
    } cases[] = {
        {"CurrentDock=\"0\"", true, nullptr, 0, 0, true},
        {"CurrentDock=\"1\" VisibleAreas=\"1\" Visible_ST=\"\"", false, form->DockLeft, 1, 0, false},
        {"CurrentDock=\"7\" FullScreenStatus=\"q\" Visible_ST=\"Y\"", false, form->DockLeft, 0, 0, true},
        {"CurrentDock=\"x\" VisibleAreas=\"-1\" FullScreenStatus=\"2\"", false, form->DockRight, -1, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Attributes);
        TMapLegend_ *legend = Legend;
        // The rows are read one after the other into the same legend, so an absent attribute has
        // to reset what came before: the second row leaves VisibleAreas at 1, and the third, which
        // has none, must bring it to 0. The elements hold no layers, and the one added above stays
        // in the legend.
        legend->LoadFromXML(Parse(QString(), QLatin1String(c.Attributes)));
        EXPECT_EQ(dock->isFloating(), c.Floating);
        // A floating panel has no dock to compare, so its row leaves the parent out.
        if (c.Parent) {
            EXPECT_EQ(dock->parentWidget(), c.Parent);
        }
        EXPECT_EQ(legend->VisibleAreas, c.Areas);
        EXPECT_EQ(legend->FullScreenStatus, c.Status);
        EXPECT_EQ(legend->GetVisibleToolBar(), c.Toolbar);
        EXPECT_TRUE(legend->GetVisibleLayersToolbar());
        // The states are taken as they are: the layer stays on.
        EXPECT_EQ(EntryInt(areas->MainEntry, "Shown"), 1);
    }
}

// Goes through the application's own saving and opening instead of calling the legend directly, so
// the data tree and the windows are rebuilt as well.
TEST_F(LegendPersistenceTest, AProjectSavedAndOpenedAgainKeepsItsLegend)
{
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Points, Areas, Lines});
    layers[1]->MainEntry->setProperty(QStringLiteral("Mode1"), OleVariant(qint32(0)));
    layers[1]->MainEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(0x00FF80)));
    layers[1]->SaveViewEntryCopy();
    layers[2]->SetVisible(false);
    layers[0]->DefaultVisible = 0;
    const QString path = Dir.filePath(QStringLiteral("legend.xml"));
    // Noted before the project is opened again. The window is looked up by this ID afterwards, and
    // the old Window pointer is not used any more.
    const qint32 windowID = Window->ID;
    ASSERT_TRUE(App->Project->SaveAs(path));

    ModalScript script;
    // Prepares a yes for a question the opening may ask, since nobody is there to answer it.
    script.answer(mrYes);
    App->PostOpenProject(path, false);
    // The opening is only posted, so events and idle work have to run before the reopened project
    // can be looked at.
    QCoreApplication::processEvents();
    RunIdle();
    ASSERT_EQ(App->Project->FileName, path);
    const qint32 id = windowID;
    TMapLegend_ *legend = nullptr;
    for (int i = 0; i < App->MapWindows->Count(); ++i)
        if (App->MapWindows->Items(i)->ID == id)
            legend = App->MapWindows->Items(i)->Legend.get();
    ASSERT_NE(legend, nullptr);
    ASSERT_EQ(Order(legend), QStringList({"points", "areas", "lines"})) << LogText().toStdString();
    EXPECT_EQ(legend->GetItemByIndex(0)->DefaultVisible, 0);
    EXPECT_EQ(EntryInt(legend->GetItemByIndex(1)->MainEntry, "Value1"), 0x00FF80);
    EXPECT_EQ(EntryInt(legend->GetItemByIndex(1)->MainEntry, "Shown"), 1);
    EXPECT_EQ(EntryInt(legend->GetItemByIndex(2)->MainEntry, "Shown"), 0);
    // Each layer's table is the one of the reopened data tree.
    for (int i = 0; i < legend->Count(); ++i)
        EXPECT_EQ(legend->GetItemByIndex(i)->DataItem->GetParentItem()->GetEntryName(), "shp");
}

// The middle element gives no layer and is kept as it was read. Commands that go over the
// selection or all layers, a click in the tree and the automation calls must pass it by without a
// change or a message.
TEST_F(LegendPersistenceTest, TheLegendsCommandsLeaveAnUnavailableLayerAsItWasRead)
{
    Legend->LoadFromXML(Parse(QStringLiteral(
        "<MapLegendItem Type=\"1\" Data=\"points\" Parent=\"shp\" Description=\"p\"><ViewEntry/></MapLegendItem>"
        "<MapLegendItem Type=\"3\" Data=\"fields\" Parent=\"shp\" Description=\"kept\" DefaultVisible=\"0\">"
        "<ViewEntry><Kind dtv=\"3\" Value=\"2\"/><GeometryType dtv=\"3\" Value=\"3\"/><Shown dtv=\"3\" Value=\"0\"/>"
        "</ViewEntry></MapLegendItem>"
        "<MapLegendItem Type=\"1\" Data=\"lines\" Parent=\"shp\" Description=\"l\"><ViewEntry/></MapLegendItem>")));
    // The file has the points lowest, so the kept element stays in the middle, at index 1 from
    // either end.
    ASSERT_EQ(Order(Legend), QStringList({"lines", "(kept)", "points"}));
    TMapLegendItem_ *kept = Legend->GetItemByIndex(1);
    ASSERT_TRUE(kept->Unavailable());
    EXPECT_FALSE(kept->Node->Checked) << "the check mark it was stored with";
    EXPECT_FALSE(kept->Node->CheckEnabled);
    // A deep copy, since a plain QDomElement would refer to the same nodes and change along with
    // the kept element, which would make the comparison below say nothing.
    const QDomElement element = kept->KeptElement.cloneNode(true).toElement();

    // Every layer selected, the commands that act on the selection, the kinds' visibility and the automation.
    for (TMapLegendItem_ *layer : Legend->Items)
        layer->Node->SetSelected(true);
    ModalScript script;
    Legend->SetVisibleForSelection(false);
    Legend->SetVisibleForSelection(true);
    Legend->ViewSelectedByDefaultSettings();
    Legend->ViewSelectedByZnackyDBF();
    Legend->ZoomToSelectedInLegend();
    // The two layers of other kinds get the dialog for several layers; the unavailable one is not among them.
    script.form([&](QDialog &D) {
        EXPECT_EQ(D.objectName(), QStringLiteral("MLItemsMinMaxScaleF"));
        D.reject();
    });
    Legend->SetSelectedPropertiesByDialog();
    for (qint32 state : {1, -1, 0})
        Legend->SetViewAreas(state);
    // A click that asks for the check mark, although the node does not allow checking.
    Legend->TreeNodeClickCheck(kept->Node, true);
    const ComPtr<IMapLegendItem> twin = kept->AutomationTwin;
    ASSERT_TRUE(twin);
    // Starts at a value that is neither shown nor hidden, so the 0 expected below must have been
    // put there by get_visible. Setting the visibility returns S_OK but changes nothing.
    qint32 visible = -1;
    EXPECT_EQ(twin->put_visible(1), S_OK);
    EXPECT_EQ(twin->get_visible(visible), S_OK);
    EXPECT_EQ(visible, 0);
    // The call itself succeeds, and its refusal is found in the second value: it begins as S_OK
    // and must come back as 1.
    HRESULT result = S_OK;
    EXPECT_EQ(twin->setColor(255, result), S_OK);
    EXPECT_EQ(result, 1) << "not for this layer";
    // No answers were prepared, and none of the commands may have shown a message.
    EXPECT_TRUE(script.messages().isEmpty());

    // Written back as read.
    QDomDocument doc;
    QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
    doc.appendChild(window);
    ASSERT_TRUE(Legend->SaveToXML(doc, window));
    const auto text = [](const QDomNode &Node) {
        QString out;
        QTextStream stream(&out);
        Node.save(stream, 1);
        return out.toStdString();
    };
    // Item 1 is the middle element of the file, here compared as text with the copy taken before
    // the commands.
    EXPECT_EQ(text(window.firstChildElement().childNodes().item(1)), text(element));
    // Renamed, it is written with its new caption.
    EXPECT_EQ(twin->put_Description(QStringLiteral("renamed")), S_OK);
    EXPECT_EQ(kept->KeptElement.attribute(QStringLiteral("Description")), QStringLiteral("renamed"));
}

namespace {
// A table that counts as connected without reading data (layers are made of connected data only).
class TConnectedTable : public TSimpleFeatureTable {
public:
    using TSimpleFeatureTable::TSimpleFeatureTable;
    bool connected() override { return true; }
};
} // namespace

// A legend of 300 layers (of one database's tables, some with a description of their own, some hidden) is read
// into another map window in the same order with the same settings, and written again to the same element.
TEST_F(LegendPersistenceTest, ALegendOfThreeHundredLayersReadsBackEqual)
{
    // The layers are hung into the data tree without files behind them, so that their number tests
    // the reading and writing of the legend and not the loading of data.
    constexpr int kLayers = 300;
    ComPtr<TSimpleFeatureEntry> db = MakeCom<TSimpleFeatureEntry>();
    db->setProvider(PROVIDER_SHP);
    db->setItemPath(Dir.filePath(QStringLiteral("many")));
    db->setName(QStringLiteral("many"));
    TDataItem_ *database = App->DataTree->ProjectItem()->AddChild(
        di_database, ComPtr<IUnknown>(static_cast<ITSimpleFeatureEntry *>(db.get())));
    ASSERT_NE(database, nullptr);
    // Holds a reference to each table for the length of the test.
    std::vector<ComPtr<TConnectedTable>> tables;
    for (int i = 0; i < kLayers; ++i) {
        TFoundTable found;
        found.Name = QStringLiteral("T%1").arg(i);
        found.Caption = found.Name;
        // Runs through 1, 2 and 3 in turn: table 0 gets 1, table 2 gets 3 and table 3 begins again
        // with 1.
        found.GeometryType = 1 + i % 3;
        tables.emplace_back(new TConnectedTable(db.get(), found, 0));
        TDataItem_ *item = database->AddChild(di_table, ComPtr<IUnknown>(static_cast<ITSimpleFeatureTable *>(tables.back().get())));
        Legend->AddDataItem(item);
        TMapLegendItem_ *layer = Legend->ItemByData(item);
        ASSERT_NE(layer, nullptr);
        // Numbers divisible by 7 get a description (0, 7 up to 294, 43 layers) and those divisible
        // by 5 are hidden (60 layers). Nine of them, such as 0 and 35, have both, so the two
        // settings also occur together.
        if (i % 7 == 0)
            layer->SetDescription(QStringLiteral("Layer number %1").arg(i));
        if (i % 5 == 0)
            layer->SetVisible(false);
    }
    ASSERT_EQ(Legend->Count(), kLayers);
    // One line for each layer in legend order, so a single comparison of the lists covers order,
    // data, description and visibility. A layer without data gives an empty name.
    const auto settings = [](TMapLegend_ *L) {
        QStringList lines;
        for (int i = 0; i < L->Count(); ++i) {
            const TMapLegendItem_ *layer = L->GetItemByIndex(i);
            lines << QStringLiteral("%1|%2|%3").arg(layer->DataItem ? layer->DataItem->GetEntryName() : QString(),
                                                    layer->Description, layer->NodeChecked ? "on" : "off");
        }
        return lines;
    };
    const QStringList before = settings(Legend);
    const QDomElement saved = Save(Legend);
    EXPECT_EQ(Children(saved, QStringLiteral("MapLegendItem")).size(), kLayers);

    TMapWindow_ *other = App->MapWindows->Add(0);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->Legend->LoadFromXML(saved));
    EXPECT_EQ(settings(other->Legend.get()), before);
    // Each layer's element written again holds the same attributes (what reading adds to the entries, the
    // cartodiagram's defaults, aside), and reading that back and writing it once more changes nothing.
    const auto written = [](TMapLegend_ *L, QDomDocument &Doc) {
        QDomElement window = Doc.createElement(QStringLiteral("MapWindow"));
        Doc.appendChild(window);
        EXPECT_TRUE(L->SaveToXML(Doc, window));
        return window.firstChildElement(QStringLiteral("MapLegend"));
    };
    // Looks at the attributes of the layer elements alone, in sorted order, and leaves out the
    // entries inside them.
    const auto attributes = [](const QDomElement &Legend) {
        QStringList lines;
        for (const QDomElement &item : Children(Legend, QStringLiteral("MapLegendItem"))) {
            QStringList pairs;
            for (const QString &name : AttributeNames(item))
                pairs << name + QLatin1Char('=') + item.attribute(name);
            lines << pairs.join(QLatin1Char(' '));
        }
        return lines;
    };
    // Two separate documents, so that the second and the third writing can be compared without one
    // being added to the other.
    QDomDocument secondDoc, thirdDoc;
    const QDomElement second = written(other->Legend.get(), secondDoc);
    EXPECT_EQ(attributes(second), attributes(saved));
    TMapWindow_ *third = App->MapWindows->Add(0);
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(third->Legend->LoadFromXML(second));
    EXPECT_EQ(settings(third->Legend.get()), before);
    // Unlike the attribute comparison, this takes each layer element with everything inside it.
    const auto text = [](const QDomElement &E) {
        QString out;
        QTextStream stream(&out);
        for (const QDomElement &item : Children(E, QStringLiteral("MapLegendItem")))
            item.save(stream, 1);
        return out;
    };
    // The first reading may add defaults to the entries, so the full text is compared between the
    // second and the third writing, where nothing may change any more.
    EXPECT_EQ(text(written(third->Legend.get(), thirdDoc)), text(second));
}

namespace {

// The window's legend as the project file writes it (through the light writer) and as the DOM writes it.
QByteArray LegendFileText(TMapWindow_ *Window, bool Light)
{
    QDomDocument doc;
    QDomElement window = doc.createElement(QStringLiteral("MapWindow"));
    doc.appendChild(window);
    // The indent of 1 is the same as the one given to XMLDocumentBytes below, so both ways of
    // writing can give equal text.
    TXmlSplices splices(1);
    {
        // The scope covers the writing of the legend and ends before the document is turned into
        // bytes. The splices themselves live on, because that last step still needs them.
        const TXmlSplices::TScope scope(Light ? &splices : nullptr);
        EXPECT_TRUE(Window->Legend->SaveToXML(doc, window));
    }
    return XMLDocumentBytes(doc, 1, &splices);
}

// The legends' text in a project file: each "MapLegend" element with all it holds, as the file has it.
QByteArray LegendsOfFile(const QString &Path)
{
    QFile file(Path);
    // A file that cannot be opened gives an empty text and thus an empty result, which the
    // caller's count of layers then reports.
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QByteArray legends;
    // The blank after the name keeps the search from stopping at MapLegendItem elements.
    for (qsizetype at = text.indexOf("<MapLegend "); at >= 0; at = text.indexOf("<MapLegend ", at + 1)) {
        const qsizetype tagEnd = text.indexOf('>', at);
        // An element closed in its own tag ends one place behind its ">"; otherwise it ends behind
        // the closing tag, whose 12 characters are added to the place where it begins.
        const qsizetype end = text[tagEnd - 1] == '/' ? tagEnd + 1 : text.indexOf("</MapLegend>", at) + 12;
        legends += text.mid(at, end - at) + '\n';
    }
    return legends;
}

} // namespace

// Takes a legend with five layers of different kinds through saving, opening and saving again, and
// compares the two files. The light writer is checked against the DOM before the saving and once
// more after the opening.
TEST_F(LegendPersistenceTest, AProjectOfEveryKindOfLayerSavedOpenedAndSavedAgainWritesTheSameLegend)
{
    // Feature layers with their selection and description entries, a raster and the text table of a drawing.
    TTestDataBuilder builder(Dir.path());
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Points, Areas, Lines});
    ASSERT_EQ(layers.size(), 3);
    for (TMapLegendItem_ *layer : layers)
        ASSERT_TRUE(layer->SelectEntry && layer->UnSelectEntry && layer->DescriptionEntry);
    layers[0]->DescriptionShown = true;
    layers[1]->MainEntry->setProperty(QStringLiteral("SelectionMode"), OleVariant(qint32(1)));
    layers[1]->SelectEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(0x0000FF)));
    // Ampersand, quotes and angle brackets have to be escaped in the attribute, so this caption
    // also checks that both writers do it alike.
    layers[2]->SetDescription(QStringLiteral("Roads & \"paths\" <main>"));
    layers[2]->Supplement = 4;
    ComPtr<IUnknown> rasterEntry;
    TDataItem_ *raster = App->DataTree->OpenRaster(builder.GeoTiff(), true, rasterEntry, -1);
    ASSERT_NE(raster, nullptr);
    Legend->AddDataItem(raster);
    ASSERT_NE(Legend->ItemByData(raster), nullptr);
    ComPtr<IUnknown> drawing;
    App->DataTree->OpenDGNFile(builder.Dgn(), true, QString(), drawing);
    ASSERT_TRUE(drawing);
    TDataItem_ *drawingItem = App->DataTree->AddDataEntry(drawing, true, false);
    ASSERT_NE(drawingItem, nullptr);
    TDataItem_ *texts = nullptr;
    // The loop ends at the first text table. A child without an entry gets an empty table pointer
    // and is passed over.
    for (int i = 0; i < drawingItem->GetChildCount() && !texts; ++i) {
        TDataItem_ *item = drawingItem->GetChildItem(i);
        const auto table = item->Entry ? item->Entry.query<ITSimpleFeatureTable>() : ComPtr<ITSimpleFeatureTable>();
        if (table && table->isTextTable())
            texts = item;
    }
    ASSERT_NE(texts, nullptr) << "the drawing has a text table";
    Legend->AddDataItem(texts);
    ASSERT_NE(Legend->ItemByData(texts), nullptr);
    // Three feature layers, the raster and the drawing's texts; the number also serves below to
    // recognise the window after the opening.
    ASSERT_EQ(Legend->Count(), 5);
    // The light writer writes what the DOM writes.
    EXPECT_EQ(LegendFileText(Window, true).toStdString(), LegendFileText(Window, false).toStdString());

    const QString first = Dir.filePath(QStringLiteral("every-kind.xml"));
    ASSERT_TRUE(App->Project->SaveAs(first));
    ModalScript script;
    script.answer(mrYes);
    App->PostOpenProject(first, false);
    QCoreApplication::processEvents();
    RunIdle();
    ASSERT_EQ(App->Project->FileName, first);
    const QString second = Dir.filePath(QStringLiteral("every-kind-again.xml"));
    ASSERT_TRUE(App->Project->SaveAs(second));
    // The layers read back with their own attributes (the entries' numbers of this run, such as the tables' IDs,
    // are given anew by the opening), and the file holds the legend as the DOM writes it.
    const QByteArray before = LegendsOfFile(first), after = LegendsOfFile(second);
    // Picks out the opening tags of the layers, one to a line, and so leaves the entries' contents
    // aside.
    const auto itemTags = [](const QByteArray &Legends) {
        QList<QByteArray> tags;
        for (const QByteArray &line : Legends.split('\n'))
            if (line.trimmed().startsWith("<MapLegendItem "))
                tags << line.trimmed();
        return tags;
    };
    // Makes sure that the comparison after it is between five tags each and not between two empty
    // lists.
    ASSERT_EQ(itemTags(before).size(), 5) << before.toStdString();
    EXPECT_EQ(itemTags(after), itemTags(before));
    // The old window pointer is not used after the opening; the window is found by its five
    // layers.
    TMapWindow_ *reopened = nullptr;
    for (int i = 0; i < App->MapWindows->Count(); ++i)
        if (App->MapWindows->Items(i)->Legend->Count() == 5)
            reopened = App->MapWindows->Items(i);
    ASSERT_NE(reopened, nullptr);
    // (the DOM's legend stands one level higher: the lines without their indent)
    const auto unindented = [](const QByteArray &Text) {
        QByteArray out;
        for (const QByteArray &line : Text.split('\n'))
            out += line.trimmed() + '\n';
        return out;
    };
    const QByteArray dom = LegendFileText(reopened, false);
    const qsizetype start = dom.indexOf("<MapLegend "), end = dom.indexOf("</MapLegend>") + 12;
    // The legend stands inside the MapWindow element, so it cannot begin at 0, and a search
    // without result gives -1.
    ASSERT_GT(start, 0);
    // Looks for the legend within the file's text rather than asking for equality, as the file may
    // hold legends of further windows.
    EXPECT_TRUE(unindented(after).contains(unindented(dom.mid(start, end - start)))) << dom.toStdString();
}

// Puts settings with unknown names into a saved entry, has another window read it and expects them
// in its written text, unchanged and from both writers.
TEST_F(LegendPersistenceTest, WhatALayersEntryHoldsThatThisVersionDoesNotKnowIsWrittenBack)
{
    AddLayers(Legend, {Areas});
    const QDomElement saved = Save(Legend);
    // These elements are handles into the saved legend, so what is appended to the entry below is
    // part of what the other window reads.
    QDomElement item = saved.firstChildElement(QStringLiteral("MapLegendItem"));
    QDomElement entry = item.firstChildElement(QStringLiteral("ViewEntry"));
    ASSERT_FALSE(entry.isNull());
    // A setting of a later version in the entry: typed values of each kind this one reads.
    for (const auto &[name, dtv, value] : {std::tuple{"FutureText", "8", "kept & \"sound\""},
                                           std::tuple{"FutureNumber", "5", "2.5"},
                                           std::tuple{"FutureCount", "3", "-7"}, std::tuple{"FutureFlag", "11", "True"}}) {
        // Created by Doc because that is the document the saved legend belongs to.
        QDomElement future = Doc.createElement(QLatin1String(name));
        future.setAttribute(QStringLiteral("dtv"), QLatin1String(dtv));
        future.setAttribute(QStringLiteral("Value"), QLatin1String(value));
        entry.appendChild(future);
    }
    TMapWindow_ *other = App->MapWindows->Add(0);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->Legend->LoadFromXML(saved));
    ASSERT_EQ(other->Legend->Count(), 1);
    const QByteArray text = LegendFileText(other, true);
    EXPECT_EQ(text.toStdString(), LegendFileText(other, false).toStdString());
    // The expected lines show the escaped form: the ampersand and the quotes of the text must be
    // written as entities, and the type stands before the value.
    for (const char *line : {"<FutureText dtv=\"8\" Value=\"kept &amp; &quot;sound&quot;\"/>",
                             "<FutureNumber dtv=\"5\" Value=\"2.5\"/>", "<FutureCount dtv=\"3\" Value=\"-7\"/>",
                             "<FutureFlag dtv=\"11\" Value=\"True\"/>"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
}

namespace {

// What a legend holds after reading, layer by layer: the layer's own settings and every property of its entries
// (objects only as there or not: each reading makes its own).
QStringList LegendState(TMapLegend_ *L)
{
    // The names of the properties can be listed only through the program's own entry class. An
    // absent entry, or one of another class, is noted as "none".
    const auto entry = [](const ComPtr<IViewEntry> &E) {
        const auto *own = dynamic_cast<TViewEntry *>(E.get());
        if (!own)
            return QStringLiteral("none");
        QStringList values;
        for (const QString &name : own->PropertyNames()) {
            const OleVariant v = E->getProperty(name);
            // The type's number is put before the value, so that an integer 12 and a text "12" do
            // not pass as equal.
            values << name + QLatin1Char('=')
                          + (v.IsInterface() ? QString::fromLatin1(v.AsUnknown() ? "object" : "nil")
                                             : QString::number(VarType(v)) + QLatin1Char(':') + VarToStr(v));
        }
        return values.join(QLatin1Char(' '));
    };
    QStringList lines;
    for (int i = 0; i < L->Count(); ++i) {
        const TMapLegendItem_ *layer = L->GetItemByIndex(i);
        // The reason for keeping an element and the settings that were not understood are part of
        // the line, so layers that could not be made are compared as well.
        lines << QStringLiteral("%1|%2|%3%4%5%6|%7|%8|%9")
                     .arg(layer->Description, layer->KeptReason)
                     .arg(int(layer->ShowColItem))
                     .arg(int(layer->ShowSymItem))
                     .arg(int(layer->Locatable))
                     .arg(int(layer->NodeChecked))
                     .arg(layer->Supplement)
                     .arg(layer->DefaultVisible)
                     .arg(layer->UnknownSettings.join(QLatin1Char(',')));
        // The entries are listed in a fixed order, and an absent one still yields its line, so the
        // two legends' lines stay side by side.
        for (const ComPtr<IViewEntry> &e : {layer->MainEntry, layer->SelectEntry, layer->UnSelectEntry,
                                            layer->DescriptionEntry, layer->Description2Entry,
                                            layer->Description3Entry, layer->SavedEntry})
            lines << entry(e);
    }
    return lines;
}

} // namespace

TEST_F(LegendPersistenceTest, ALegendReadFromTheLightTreeEqualsTheOneReadFromTheDom)
{
    // The program's open reads each layer from the light tree the file is read into; other readers give a DOM
    // element. Both give the same legend, which writes the same text.
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Points, Areas, Lines});
    ASSERT_EQ(layers.size(), 3);
    layers[0]->DescriptionShown = true;
    layers[1]->MainEntry->setProperty(QStringLiteral("SelectionMode"), OleVariant(qint32(1)));
    layers[1]->SelectEntry->setProperty(QStringLiteral("Value1"), OleVariant(qint32(0x0000FF)));
    layers[2]->SetDescription(QStringLiteral("Roads & \"paths\" <main>"));
    layers[2]->Supplement = 4;
    const QByteArray written = LegendFileText(Window, true);
    // Cuts the legend out of the window's text. The first match is the legend's own tag, since its
    // layers come after it, and the 12 added at the end are the length of the closing tag.
    const qsizetype start = written.indexOf("<MapLegend"), end = written.indexOf("</MapLegend>") + 12;
    ASSERT_GT(start, 0);
    const QString saved = QString::fromUtf8(written.mid(start, end - start));
    // The third place takes further attributes of the layer, the fourth the content of its entry,
    // and the fifth whatever follows the entry.
    const QString item = QStringLiteral("<MapLegendItem Type=\"1\" Data=\"%1\" Parent=\"shp\" Description=\"%2\"%3>"
                                        "<ViewEntry>%4</ViewEntry>%5</MapLegendItem>");
    // Typed values in every form the number converter reads, and some it refuses.
    const QString numbers = QStringLiteral(
        "<Kind dtv=\"3\" Value=\"2\"/><Value1 dtv=\"3\" Value=\"65280\"/><GeometryType dtv=\" 3 \" Value=\"3\"/><MinScale dtv=\"3\" Value=\" 12 \"/>"
        "<MaxScale dtv=\"5\" Value=\"1E3\"/><Transparency dtv=\"3\" Value=\"$1F\"/><HaloColor dtv=\"3\" Value=\"+5\"/>"
        "<ViewExtra5 dtv=\"5\" Value=\".5\"/><ViewExtra6 dtv=\"5\" Value=\"-0.25\"/>"
        "<ViewExtra7 dtv=\"3\" Value=\"-2147483648\"/><ViewExtra8 dtv=\"3\" Value=\"x\"/>"
        "<ViewExtra9 dtv=\"3\" Value=\"0012\"/><ViewExtra10 dtv=\"5\" Value=\"7.\"/>"
        "<ViewExtra11 dtv=\"3\" Value=\"2147483648\"/><ViewExtra12 dtv=\"5\" Value=\"1e999\"/>"
        "<ViewExtra13 dtv=\"11\" Value=\"false\"/><ViewExtra14 dtv=\"8\" Value=\"\"/><ViewExtra15 dtv=\"9\" Value=\"1\"/>");
    // Names in another case, comments and blanks between elements, settings of a later version. (Each case sets
    // the colour: a new layer's own colour is the next of a sequence.)
    const QString mixed = QStringLiteral(
        "<!-- a comment --> <kind dtv=\"3\" Value=\"2\"/>\n <colortrf dtv=\"8\">1</colortrf>"
        "<FutureCount dtv=\"3\" Value=\"-7\"/><minscale dtv=\"3\" Value=\"4\"/><VALUE1 dtv=\"3\" Value=\"7\"/>");
    // From a legend as the program writes it to ones it would not write itself. In the last row
    // the points get another database name by replacing the text after it was filled in, and a
    // third element has a type that is no number.
    const struct {
        const char *Name;
        QString Legend;
    } cases[] = {
        {"as written", saved},
        {"number forms", QStringLiteral("<MapLegend>%1</MapLegend>").arg(item.arg("areas", "numbers", "", numbers, ""))},
        {"names, comments and later settings",
         QStringLiteral("<MapLegend CurrentDock=\"2\"> %1 </MapLegend>")
             .arg(item.arg("lines", "mixed", " Future=\"1\" Expanded=\"1\"", mixed,
                           "<Select><ViewEntry><Value1 dtv=\"3\" Value=\"255\"/></ViewEntry></Select>"
                           "<FutureElement A=\"1\"><Inner>text</Inner></FutureElement>"
                           "<Description Visible=\" 1 \"><ViewEntry><Shown dtv=\"11\" Value=\"True\"/></ViewEntry>"
                           "</Description>"))},
        {"kept and damaged layers",
         QStringLiteral("<MapLegend>%1%2%3</MapLegend>")
             .arg(item.arg("nothing", "no data", "", "", ""), item.arg("points", "gone", "", "", "").replace("\"shp\"", "\"gone\""),
                  QStringLiteral("<MapLegendItem Type=\"x\" Data=\"areas\" Parent=\"shp\" Description=\"bad type\"/>"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The same text goes through both parsers, so any difference found below comes from the
        // way the legend reads the two trees.
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(c.Legend)) << c.Legend.toStdString();
        TXmlDocument light;
        ASSERT_TRUE(light.Parse(c.Legend.toUtf8()));
        // New windows for each case, so that no layer of an earlier reading is found by its data
        // and merely switched on.
        TMapWindow_ *fromDom = App->MapWindows->Add(0);
        TMapWindow_ *fromLight = App->MapWindows->Add(0);
        ASSERT_TRUE(fromDom && fromLight);
        ASSERT_TRUE(fromDom->Legend->LoadFromXML(doc.documentElement()));
        ASSERT_TRUE(fromLight->Legend->LoadFromXML(light.DocumentElement()));
        // Two empty legends would be equal as well, so there must be layers to compare.
        ASSERT_GT(fromDom->Legend->Count(), 0);
        EXPECT_EQ(LegendState(fromLight->Legend.get()), LegendState(fromDom->Legend.get()));
        // Both texts come from the light writer, so a difference can only stem from what was read.
        EXPECT_EQ(LegendFileText(fromLight, true).toStdString(), LegendFileText(fromDom, true).toStdString());
        if (QLatin1String(c.Name) == QLatin1String("number forms")) {
            // What each form reads as (the refused ones leave the layer's own value).
            const ComPtr<IViewEntry> main = fromLight->Legend->GetItemByIndex(0)->MainEntry;
            // The areas layer of the fixture's legend never read these numbers, so it shows the
            // value a refused form must leave in place.
            const ComPtr<IViewEntry> fresh = layers[1]->MainEntry;
            // Blanks around a number, a plus sign, leading zeros and a bare decimal point are
            // accepted, and "$1F" is hexadecimal: 16 + 15 = 31. Refused are "x", 2147483648, which
            // is one more than a qint32 holds, 1e999, which is beyond a double, and the type 9.
            const struct {
                const char *Name;
                OleVariant Value;
            } values[] = {{"MinScale", OleVariant(qint32(12))},
                          {"MaxScale", OleVariant(1000.0)},
                          {"Transparency", OleVariant(qint32(31))},
                          {"HaloColor", OleVariant(qint32(5))},
                          {"ViewExtra5", OleVariant(0.5)},
                          {"ViewExtra6", OleVariant(-0.25)},
                          {"ViewExtra7", OleVariant(qint32(-2147483647 - 1))},
                          {"ViewExtra8", fresh->getProperty(QStringLiteral("ViewExtra8"))},
                          {"ViewExtra9", OleVariant(qint32(12))},
                          {"ViewExtra10", OleVariant(7.0)},
                          {"ViewExtra11", fresh->getProperty(QStringLiteral("ViewExtra11"))},
                          {"ViewExtra12", fresh->getProperty(QStringLiteral("ViewExtra12"))},
                          {"ViewExtra13", OleVariant(false)},
                          {"ViewExtra14", OleVariant(QString())},
                          {"ViewExtra15", fresh->getProperty(QStringLiteral("ViewExtra15"))}};
            for (const auto &v : values) {
                const OleVariant read = main->getProperty(QLatin1String(v.Name));
                // The type is compared besides the text, because 7.0 read as a real and 7 read as
                // an integer may look the same as text.
                EXPECT_EQ(VarType(read), VarType(v.Value)) << v.Name;
                EXPECT_EQ(VarToStr(read), VarToStr(v.Value)) << v.Name;
            }
        }
    }
}

// Reads four elements into a legend that already shows the points. Known data must not get a
// second layer, whether the first one was there before or came from the same reading.
TEST_F(LegendPersistenceTest, ReadingIntoALegendThatShowsTheDataSwitchesItsLayerOnAndAddsTheRest)
{
    // The layers read are found by their data while the legend is read: a layer the legend had before, one read
    // earlier from the same element list, and one moved in between.
    const QList<TMapLegendItem_ *> layers = AddLayers(Legend, {Points});
    ASSERT_EQ(layers.size(), 1);
    // Hidden beforehand, so that the switching on by the reading can be seen.
    layers[0]->SetVisible(false);
    const QString item = QStringLiteral("<MapLegendItem Type=\"1\" Data=\"%1\" Parent=\"shp\" Description=\"%2\"/>");
    TXmlDocument light;
    // The lines occur twice: the points are there already and the second lines element makes
    // nothing new, so four elements lead to three layers.
    ASSERT_TRUE(light.Parse(QStringLiteral("<MapLegend>%1%2%3%4</MapLegend>")
                                .arg(item.arg("points", "again"), item.arg("lines", "first"),
                                     item.arg("lines", "second"), item.arg("areas", "third"))
                                .toUtf8()));
    ASSERT_TRUE(Legend->LoadFromXML(light.DocumentElement()));
    ASSERT_EQ(Legend->Count(), 3);
    EXPECT_TRUE(Legend->ItemByData(Points)->IsEntryShown());
    // The same object as before: the layer was switched on, not replaced.
    EXPECT_EQ(Legend->ItemByData(Points), layers[0]);
    // The first element made the layer and gave it its description; the second did not overwrite
    // it.
    EXPECT_EQ(Legend->ItemByData(Lines)->Description, "first");
    EXPECT_EQ(Legend->ItemByData(Areas)->Description, "third");
    // After reading, the lookups go through the list again: a moved or removed layer is found where it is.
    TMapLegendItem_ *lines = Legend->ItemByData(Lines);
    // Moving changes the layer's index, so a lookup that still used a place remembered from the
    // reading would give another layer.
    lines->MoveToIndex(0, false);
    EXPECT_EQ(Legend->ItemByData(Lines), lines);
    Legend->DeleteItem(lines);
    // The data item itself still exists in the tree, yet the legend must no longer find a layer
    // for it.
    EXPECT_EQ(Legend->ItemByData(Lines), nullptr);
    EXPECT_EQ(Legend->Count(), 2);
}

// The type description of the automation server: the library, its coclasses, interfaces and enumerations, the
// member counts and the spellings that clients rely on.
#include "automation/uMirelTypeLib.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// The tests keep pointers into the library across several calls and compare descriptors by
// address, so they rely on each call handing out the same library object.
const TTypeLibDesc &Lib() { return MirelTypeLib(); }

// Counts only the members an interface declares itself, without those of its base. An unknown name
// gives -1, which no expected count equals, so a misspelt name in a table fails instead of passing
// as an empty interface.
int CountOf(const char *Interface)
{
    const TInterfaceDesc *intf = Lib().FindInterface(QLatin1String(Interface));
    return intf ? int(intf->Members.size()) : -1;
}
} // namespace

TEST(TypeLibTest, LibraryAttributesAndTypeInfos)
{
    EXPECT_STREQ(Lib().Name, "Mirel");
    EXPECT_STREQ(Lib().HelpString, "Mirel Library");
    EXPECT_EQ(Lib().VersionText(), QStringLiteral("1.0"));
    EXPECT_EQ(Lib().LCID, 0u);
    // The totals hang together: each of the 33 coclasses has a default and an events interface,
    // which makes 66, and with the 3 enumerations 33 + 66 + 3 = 102 type infos. A new coclass
    // therefore moves three of these numbers at once.
    EXPECT_EQ(Lib().CoClasses.size(), 33u);
    EXPECT_EQ(Lib().Interfaces.size(), 66u);
    EXPECT_EQ(Lib().Enums.size(), 3u);
    EXPECT_EQ(Lib().TypeInfoCount(), 102);
}

TEST(TypeLibTest, EveryGuidIsFixedAndUnique)
{
    // Seeded with the library's own id, so a type that reuses it is caught as a duplicate too.
    QSet<QUuid> seen{Lib().LIBID};
    // The lookup must come before the insert, otherwise every id would find itself. The name is
    // streamed out because a bare GUID would not tell which descriptor clashes.
    const auto add = [&](const QUuid &Id, const char *Name) {
        EXPECT_FALSE(Id.isNull()) << Name;
        EXPECT_FALSE(seen.contains(Id)) << Name;
        seen.insert(Id);
    };
    for (const TCoClassDesc &c : Lib().CoClasses)
        add(c.CLSID, c.Name);
    for (const TInterfaceDesc &i : Lib().Interfaces)
        add(i.IID, i.Name);
    for (const TEnumDesc &e : Lib().Enums)
        add(e.GUID, e.Name);
    // One library id and the 102 type infos make 103. A repeated id would leave the set smaller.
    EXPECT_EQ(seen.size(), 103);
    // Chosen once: the value a registered client knows stays.
    EXPECT_EQ(MirelTypeLib().LIBID, Lib().LIBID);
}

// The own members of every default interface, each getter and setter counted, as the coclass table gives them.
TEST(TypeLibTest, OwnMemberCountsOfTheDefaultInterfaces)
{
    // Own members only; a property with both a getter and a setter counts as two. A member added
    // to an interface must be added to its number here.
    const struct {
        const char *Interface;
        int Count;
    } expected[] = {
        {"IWindow", 14},           {"IMirel32", 231},           {"IMapWindow", 75},
        {"IMapWindows", 34},       {"IHint", 12},               {"IMRDataTree", 118},
        {"IMRDataItem", 66},       {"IMapLegend", 62},          {"IMapLegendItem", 29},
        {"IViewPorts", 4},         {"IMRProject", 135},         {"IZoomWindow", 6},
        {"IDBWindows", 11},        {"IDBWindow", 1},            {"IMR32Options", 4},
        {"IMR32EditOptions", 70},  {"IMR32CommonOptions", 71},  {"IMRColorTransfers", 8},
        {"IMRColorTransferItem", 6}, {"IMRSymbolTransfers", 7}, {"IMRSymbolTransferItem", 9},
        {"IMRStyleTransfers", 5},  {"IMRStyleTransferItem", 7}, {"IMRStyleLibs", 4},
        {"IMRStyleLibsItem", 3},   {"IMirelAtlas", 4},          {"IIMRProjectRes", 19},
        {"INamedViewPorts", 4},    {"INamedViewPort", 14},      {"IMRShell", 55},
        {"IMirelPellin", 15},      {"IMRMapWindowTools", 21},   {"IMRCartoConnector", 3},
    };
    // The table has one row for each of the 33 coclasses. This stops the test when a coclass is
    // added without a row, which the loop below could not notice since it walks only the table.
    ASSERT_EQ(std::size(expected), Lib().CoClasses.size());
    for (const auto &e : expected)
        EXPECT_EQ(CountOf(e.Interface), e.Count) << e.Interface;
    // The three window interfaces begin with the fourteen members of IWindow.
    for (const char *name : {"IMirel32", "IMapWindow", "IDBWindow"}) {
        const TInterfaceDesc *intf = Lib().FindInterface(QLatin1String(name));
        // The assertions end the test here on a missing interface or base, because the next lines
        // dereference both pointers.
        ASSERT_TRUE(intf);
        ASSERT_TRUE(intf->BaseInterface()) << name;
        EXPECT_STREQ(intf->BaseInterface()->Name, "IWindow");
        // AllMembers() joins the inherited members to the own ones: IMirel32 has 231 + 14 = 245,
        // IDBWindow 1 + 14 = 15.
        EXPECT_EQ(intf->AllMembers().size(), intf->Members.size() + 14) << name;
    }
    // An interface without a base in the library answers null, so callers that walk up the bases
    // have to test for it.
    EXPECT_EQ(Lib().FindInterface(QStringLiteral("IMR32Options"))->BaseInterface(), nullptr);
}

TEST(TypeLibTest, CoClassesWithTheirInterfacesHelpStringsAndInstancing)
{
    for (const TCoClassDesc &c : Lib().CoClasses) {
        const QString name = QLatin1String(c.Name);
        // The texts follow from the coclass name alone: Window gives "Mirel.Window", "Window
        // Object" and "Dispatch interface for Window Object".
        EXPECT_EQ(QLatin1String(c.ProgID), QStringLiteral("Mirel.") + name);
        EXPECT_EQ(QLatin1String(c.HelpString), name + QStringLiteral(" Object"));
        const TInterfaceDesc *def = Lib().FindInterface(QLatin1String(c.DefaultInterface));
        const TInterfaceDesc *events = Lib().FindInterface(QLatin1String(c.EventsInterface));
        // Both interfaces must be in the library before the checks below read through the
        // pointers.
        ASSERT_TRUE(def && events) << c.Name;
        EXPECT_EQ(QLatin1String(def->HelpString), QStringLiteral("Dispatch interface for %1 Object").arg(name));
        EXPECT_EQ(QLatin1String(events->HelpString), QStringLiteral("Events interface for %1 Object").arg(name));
        // The flags are compared as a whole, so an extra flag fails as well as a missing one. The
        // default interface can be called both through its table and by name, the events interface
        // through dispatch only.
        EXPECT_EQ(def->Flags, ifDual | ifOleAutomation | ifDispatchable) << def->Name;
        EXPECT_EQ(events->Flags, ifDispatchable) << events->Name;
        EXPECT_TRUE(events->IsDispInterface());
    }
    // One coclass with its texts written out in full, so that the rule used in the loop is also
    // checked against literal strings.
    const TCoClassDesc *window = Lib().FindCoClass(QStringLiteral("Window"));
    ASSERT_TRUE(window);
    EXPECT_STREQ(window->HelpString, "Window Object");
    EXPECT_STREQ(Lib().FindInterface(QStringLiteral("IWindow"))->HelpString, "Dispatch interface for Window Object");
    EXPECT_STREQ(Lib().FindInterface(QStringLiteral("IWindowEvents"))->HelpString,
                 "Events interface for Window Object");

    // The names are gathered in the order of the coclass table and compared as whole lists, so
    // moving a coclass in the table can fail here too. Coclasses with another instancing are
    // passed over: 33 - 1 - 5 leaves 27 of them.
    QStringList single, multi;
    for (const TCoClassDesc &c : Lib().CoClasses) {
        if (c.Instancing == TInstancing::SingleInstance)
            single << QLatin1String(c.Name);
        else if (c.Instancing == TInstancing::MultiInstance)
            multi << QLatin1String(c.Name);
    }
    EXPECT_EQ(single, QStringList{QStringLiteral("Mirel32")});
    EXPECT_EQ(multi, (QStringList{QStringLiteral("MirelAtlas"), QStringLiteral("MRShell"), QStringLiteral("MirelPellin"),
                                  QStringLiteral("MRMapWindowTools"), QStringLiteral("MRCartoConnector")}));
    // A ProgID is matched without regard to case, and both lookups must lead to the same
    // descriptor, not just to an equal one.
    EXPECT_EQ(Lib().FindCoClassByProgID(QStringLiteral("mirel.mrshell")), Lib().FindCoClass(QStringLiteral("MRShell")));
    EXPECT_EQ(Lib().FindCoClassByProgID(QStringLiteral("Mirel.Nothing")), nullptr);
}

TEST(TypeLibTest, SpellingsKeptAsTheLibraryWritesThem)
{
    const TCoClassDesc *res = Lib().FindCoClass(QStringLiteral("IMRProjectRes"));
    ASSERT_TRUE(res);
    // The coclass name itself begins with an I, and the interface name puts another before it. The
    // doubled letter is part of the name clients look up.
    EXPECT_STREQ(res->DefaultInterface, "IIMRProjectRes");
    qint32 id = 0;
    // The name is looked up exactly as the library spells it. Correcting the spelling in the table
    // would break clients that call the member by this name.
    EXPECT_TRUE(Lib().FindInterface(QStringLiteral("IMapLegend"))->FindDispID(QStringLiteral("desriptionForSelectedByDialog"), id));
    EXPECT_EQ(id, 236);
    EXPECT_TRUE(Lib().FindInterface(QStringLiteral("IMR32CommonOptions"))->FindDispID(QStringLiteral("openQueryForMapfInfo"), id));
    EXPECT_EQ(id, 208);
    EXPECT_TRUE(Lib().FindInterface(QStringLiteral("IMR32EditOptions"))->FindDispID(QStringLiteral("OBJECTSWIDTH"), id));
    EXPECT_EQ(id, 22);
    // The corrected spelling must stay unknown. Only the returned flag counts here; the id is not
    // looked at after a failed lookup.
    EXPECT_FALSE(Lib().FindInterface(QStringLiteral("IMapLegend"))->FindDispID(QStringLiteral("descriptionForSelectedByDialog"), id));
    // Members of the base are found from the derived interface.
    EXPECT_TRUE(Lib().FindInterface(QStringLiteral("IMirel32"))->FindDispID(QStringLiteral("clientHeight"), id));
    // The member belongs to IWindow and keeps its dispatch id 7 when it is reached through
    // IMirel32.
    EXPECT_EQ(id, 7);
}

// Every member is well formed: one (dispatch id, kind) per interface and its bases, a getter ends with its retval,
// a setter with its in-value, the retval is always last, types name what the library holds.
TEST(TypeLibTest, MembersAreWellFormed)
{
    for (const TInterfaceDesc &intf : Lib().Interfaces) {
        QSet<QPair<qint32, int>> ids;
        for (const TMemberDesc *m : intf.AllMembers()) {
            // The id alone is not unique, since the getter and the setter of a property share it;
            // the kind tells them apart. As AllMembers() includes the bases, a derived member that
            // reuses an inherited id with the same kind is caught as well.
            const QPair<qint32, int> key{m->DispID, int(m->Kind)};
            EXPECT_FALSE(ids.contains(key)) << intf.Name << "." << m->Name;
            ids.insert(key);
            for (size_t i = 0; i < m->Params.size(); ++i) {
                const TParamDesc &p = m->Params[i];
                if (p.Dir == TParamDir::RetVal) {
                    // The subtraction cannot wrap below zero, because the loop body runs only when
                    // there is at least one parameter.
                    EXPECT_EQ(i, m->Params.size() - 1) << intf.Name << "." << m->Name;
                }
                // A type of this kind refers to another interface by name only, so the name has to
                // resolve inside the library; the same goes for enumerations below.
                if (p.Type.Kind == TVarKind::Interface) {
                    EXPECT_TRUE(Lib().FindInterface(QLatin1String(p.Type.Name))) << p.Type.Name;
                }
                if (p.Type.Kind == TVarKind::Enum) {
                    EXPECT_TRUE(Lib().FindEnum(QLatin1String(p.Type.Name))) << p.Type.Name;
                }
                // A default stands in for a value the caller left out, so it makes sense only on a
                // parameter that is purely passed in.
                if (p.Default) {
                    EXPECT_EQ(p.Dir, TParamDir::In) << m->Name;
                }
            }
            if (m->Kind == TInvokeKind::PropertyGet) {
                // Together with the position check above this means that a getter's result is its
                // last parameter.
                EXPECT_TRUE(m->RetVal()) << intf.Name << "." << m->Name;
            }
            if (m->Kind == TInvokeKind::PropertyPut) {
                // An assertion, since back() on an empty list is undefined.
                ASSERT_FALSE(m->Params.empty()) << intf.Name << "." << m->Name;
                EXPECT_EQ(m->Params.back().Dir, TParamDir::In) << intf.Name << "." << m->Name;
            }
        }
    }
    // Defaults of optional parameters, as clients get them when they leave the parameter out.
    const TMemberDesc *param = Lib().FindInterface(QStringLiteral("IMirel32"))->FindMember(53, TInvokeKind::Func);
    ASSERT_TRUE(param);
    // Defaults are held as text: here two quote characters, and further down the characters -1 for
    // a number. Params[1] is the second parameter.
    EXPECT_STREQ(param->Params[1].Default, "''");
    const TMemberDesc *block = Lib().FindInterface(QStringLiteral("IMRDataTree"))->FindMember(8, TInvokeKind::Func);
    ASSERT_TRUE(block);
    EXPECT_STREQ(block->Name, "addMirelBlock");
    EXPECT_STREQ(block->Params[1].Default, "-1");
}

TEST(TypeLibTest, EventInterfacesAndEnumerations)
{
    // The two interfaces counted are the ones looked at below; the other events interfaces exist
    // but declare no member.
    int withMembers = 0;
    for (const TInterfaceDesc &intf : Lib().Interfaces)
        if (intf.IsDispInterface() && !intf.Members.empty())
            ++withMembers;
    EXPECT_EQ(withMembers, 2);
    const TInterfaceDesc *window = Lib().FindInterface(QStringLiteral("IWindowEvents"));
    ASSERT_EQ(window->Members.size(), 1u);
    EXPECT_STREQ(window->Members[0].Name, "onResize");
    EXPECT_EQ(window->Members[0].DispID, 1);
    EXPECT_TRUE(window->Members[0].Params.empty());
    const TInterfaceDesc *colors = Lib().FindInterface(QStringLiteral("IMRColorTransfersEvents"));
    ASSERT_EQ(colors->Members.size(), 1u);
    EXPECT_STREQ(colors->Members[0].Name, "onAddItem");
    ASSERT_EQ(colors->Members[0].Params.size(), 1u);
    EXPECT_STREQ(colors->Members[0].Params[0].Type.Name, "IMRColorTransferItem");

    const TEnumDesc *kinds = Lib().FindEnum(QStringLiteral("MRDataItemKind"));
    ASSERT_TRUE(kinds);
    // Twelve values ending at 11 fit a numbering from 0 in steps of one. A value inserted before
    // the last one would shift it and change what clients have stored.
    EXPECT_EQ(kinds->Values.size(), 12u);
    EXPECT_STREQ(kinds->Values.back().Name, "di_folderInDB");
    EXPECT_EQ(kinds->Values.back().Value, 11);
    const TEnumDesc *restrictions = Lib().FindEnum(QStringLiteral("MRDataRestriction"));
    ASSERT_TRUE(restrictions);
    EXPECT_STREQ(restrictions->Values.back().Name, "di_noCloseEditItem");
    EXPECT_EQ(restrictions->Values.back().Value, 1);
    const TEnumDesc *senders = Lib().FindEnum(QStringLiteral("MRSenderID"));
    ASSERT_TRUE(senders);
    EXPECT_EQ(senders->Values.size(), 6u);
    // A getter without arguments has its retval as Params[0]. An enumeration type is written as
    // its bare name.
    EXPECT_EQ(TypeRefText(Lib().FindInterface(QStringLiteral("IMRDataItem"))->FindMember(30, TInvokeKind::PropertyGet)->Params[0].Type),
              QStringLiteral("MRDataItemKind"));
}

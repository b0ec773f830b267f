// Hatches and pens in their three forms: payload layouts, versions, XML attributes and children, the readers'
// checks, scaling and copying.
#include "SymListTestUtil.h"

namespace {
// None of these values is the one a new pen has (caps 0, join 2, black, flag 0, width 0), so a
// field that a writer, reader or copy drops shows up as different bytes.
void SetSolid(TSolidLineElement_ &p)
{
    p.LineEndCap = 2;
    p.LineJoin = 0;
    p.LineStartCap = 3;
    p.Color = 0x80FF0000u;
    p.ColorEx = 1;
    p.Width = 0.5f;
}

// The payload that belongs to SetSolid: end cap, join, start cap, colour, width and, last, the
// colour flag, six values of 4 bytes or 24 in all. The flag closes the record, so the version
// 80004 form is simply the first 20 bytes. Both functions must change together.
B SolidBytes()
{
    return B().I(2).I(0).I(3).U(0x80FF0000u).F(0.5f).U(1);
}

// Relies on a new hatched pen already holding a hatch, since p.Hatch is written through without a
// check. LineStartCap is left at 0, and HatchedBytes expects that 0 as its third value.
void SetHatched(THatchLineElement_ &p)
{
    p.LineEndCap = 1;
    p.LineJoin = 3;
    p.Hatch->BcgColor = 0x11223344u;
    p.Hatch->FrgColor = 0x55667788u;
    p.Hatch->Hatch = 7;
    p.Hatch->BcgColorEx = 2;
    p.Hatch->FrgColorEx = 3;
    p.Width = 1.5f;
}

// The payload that belongs to SetHatched: 12 bytes of caps and join, the 20 bytes of the hatch,
// then the width, 36 in all. The hatch's two flags stand before the width, so an 80004 record is
// not a prefix of this one, unlike the solid pen's.
B HatchedBytes()
{
    return B().I(1).I(3).I(0).U(0x11223344u).U(0x55667788u).I(7).U(2).U(3).F(1.5f);
}

// A pen class: a new pen, and the same with every field away from its default.
struct TPenCase {
    const char *Name;
    // Makes a separate pen on each call, so one case can supply a source and several targets that
    // share nothing.
    std::function<std::unique_ptr<TSymElement_>()> Empty;
    // Takes the base class so that pens of different classes fit in one list. The object passed in
    // must be of the class that Empty makes.
    std::function<void(TSymElement_ &)> Fill;
    std::unique_ptr<TSymElement_> Full() const
    {
        auto p = Empty();
        Fill(*p);
        return p;
    }
};

// The static_cast is unchecked; it holds because Empty and Fill are built here from the same T.
// The inner lambda captures fill by value, since the returned case outlives the parameter.
template<class T> TPenCase PenCase(const char *name, std::function<void(T &)> fill)
{
    return {name, [] { return std::make_unique<T>(); }, [fill](TSymElement_ &e) { fill(static_cast<T &>(e)); }};
}

// One case for each of the eight combinations of solid or hatched with a dash pattern, a compound
// array, both or neither. T has to be named in each call, because it cannot be deduced from a
// lambda that is converted to std::function. A pen class added here is covered by the round trip,
// cut and copy tests without further work.
std::vector<TPenCase> FullPens()
{
    return {
        PenCase<TSolidLineElement_>("solid", [](auto &p) { SetSolid(p); }),
        PenCase<TCustomDashLineElement_>("dashed",
                                         [](auto &p) {
                                             SetSolid(p);
                                             p.Dash = {5, 3, 1, 3};
                                             p.DashCap = 2;
                                             p.DashOffset = 0.25f;
                                         }),
        PenCase<TCompoundLineElement_>("compound",
                                       [](auto &p) {
                                           SetSolid(p);
                                           p.Compound = {0, 0.25f, 0.75f, 1};
                                       }),
        PenCase<TCompoundDashLineElement_>("compound dashed",
                                           [](auto &p) {
                                               SetSolid(p);
                                               p.Dash = {2, 1};
                                               p.DashCap = 3;
                                               p.Compound = {0, 1};
                                           }),
        PenCase<THatchLineElement_>("hatched", [](auto &p) { SetHatched(p); }),
        PenCase<THatchDashLineElement_>("hatched dashed",
                                        [](auto &p) {
                                            SetHatched(p);
                                            p.Dash = {4, 2};
                                            p.DashOffset = 1;
                                        }),
        PenCase<THatchCompoundLineElement_>("hatched compound",
                                            [](auto &p) {
                                                SetHatched(p);
                                                p.Compound = {0, 0.5f};
                                            }),
        PenCase<THatchDashCompoundLineElement_>("hatched dashed compound",
                                                [](auto &p) {
                                                    SetHatched(p);
                                                    p.Dash = {4, 2, 1, 2};
                                                    p.DashCap = 2;
                                                    p.DashOffset = 1;
                                                    // 0.3f and 0.6f have no short exact decimal form, so
                                                    // this pen also shows whether the XML text carries
                                                    // enough digits to give back the same float bits.
                                                    p.Compound = {0, 0.3f, 0.6f, 1};
                                                }),
    };
}

// Reads the text as Latin-1, which is enough for the ASCII literals passed to it; tests that build
// their XML as a QString call TXmlDoc::Parse themselves.
QDomElement Parse(QDomDocument &doc, const char *xml)
{
    return TXmlDoc::Parse(doc, QString::fromLatin1(xml));
}
} // namespace

class Hatches : public SymModelTest { };

TEST_F(Hatches, PayloadAndVersions)
{
    THatchElement_ hatch;
    EXPECT_EQ(hatch.BcgColor, White);
    EXPECT_EQ(hatch.FrgColor, Black);
    EXPECT_EQ(hatch.GetHatch(), 0);
    hatch.SetHatch(12);
    hatch.BcgColor = 0x01020304u;
    hatch.BcgColorEx = 1;
    hatch.FrgColorEx = 2;
    // FrgColor was not set above, so the second value is still the Black of a new hatch.
    const QByteArray payload = B().U(0x01020304u).U(Black).I(12).U(1).U(2);
    EXPECT_EQ(FileBytes(hatch), payload);
    EXPECT_EQ(ComBytes(hatch), payload);
    EXPECT_EQ(hatch.GetSize(), 20u);

    THatchElement_ back;
    EXPECT_EQ(ReadComBytes(back, payload), S_OK);
    EXPECT_EQ(FileBytes(back), payload);

    // Version 80004 holds 12 bytes: the colour flags stay 0 and the stream stands after the twelfth byte.
    LibraryVersion = SYM_VERSION_80004;
    // The version is 80004 from here to the end of the test, for the writes as well as for this
    // read.
    THatchElement_ old;
    // Starts at -1, a value no count of remaining bytes can have, so a helper that failed to set
    // it would be noticed.
    qint64 rest = -1;
    // The full 20-byte payload is offered on purpose: 12 bytes are taken and 8 remain. A reader
    // that went by the data available instead of the version would take all 20 and set the flags
    // to 1 and 2.
    EXPECT_EQ(ReadFileBytes(old, payload, &rest), S_OK);
    EXPECT_EQ(rest, 8);
    EXPECT_EQ(old.BcgColorEx, 0u);
    EXPECT_EQ(old.FrgColorEx, 0u);
    EXPECT_EQ(old.GetHatch(), 12);
    EXPECT_EQ(old.GetSize(), 20u) << "the size counts what is written, whatever was read";

    // LibraryVersion is still 80004 here, and the 20 bytes compared below include both flags: the
    // version governs reading, while writing keeps the current layout.
    hatch.Scale(3);
    EXPECT_EQ(FileBytes(hatch), payload) << "a hatch has no lengths";
}

TEST_F(Hatches, Xml)
{
    TXmlDoc out;
    THatchElement_ fresh;
    QDomElement node = fresh.WriteToXML(out.Root);
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node.nodeName(), "Hatch");
    // The two colours and the style are written even at their defaults, whereas the flags, both 0
    // here, are left out. The flagged hatch below shows them once they are not 0.
    EXPECT_EQ(AttributeNames(node), QStringList({"BcgColor", "FrgColor", "Hatch"}));
    // Colours are written as unsigned decimal numbers: 0xFFFFFFFF gives 4294967295, and 0xFF000000
    // gives 4278190080.
    EXPECT_EQ(node.attribute("BcgColor"), "4294967295");
    EXPECT_EQ(node.attribute("FrgColor"), "4278190080");
    EXPECT_EQ(node.attribute("Hatch"), "0");

    THatchElement_ flagged;
    flagged.BcgColorEx = 3;
    flagged.FrgColorEx = 1;
    node = flagged.WriteToXML(out.Root);
    EXPECT_EQ(node.attribute("BcgColorEx"), "3");
    EXPECT_EQ(node.attribute("FrgColorEx"), "1");
    THatchElement_ back;
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_EQ(FileBytes(back), FileBytes(flagged));

    QDomDocument doc;
    THatchElement_ five;
    // Moved away from White so that the next read has something to reset: a missing attribute
    // gives the default, not the value the object held before.
    five.BcgColor = 1;
    EXPECT_EQ(five.ReadFromXML(Parse(doc, "<Hatch Hatch=\"5\"/>")), S_OK);
    EXPECT_EQ(five.BcgColor, White);
    EXPECT_EQ(five.FrgColor, Black);
    EXPECT_EQ(five.GetHatch(), 5);
    // An attribute that is present but unreadable differs from a missing one. Hatch stays 5, the
    // value of the previous read, where a missing attribute would have brought back 0.
    EXPECT_EQ(five.ReadFromXML(Parse(doc, "<Hatch Hatch=\"x\" FrgColor=\"red\"/>")), S_OK);
    EXPECT_EQ(five.GetHatch(), 5) << "a value that does not convert leaves the field";
    EXPECT_EQ(five.FrgColor, Black);

    // Without a converter the read is refused as a whole. "9" is a plain number, yet the style
    // stays 5.
    NumberConverter = nullptr;
    EXPECT_EQ(five.ReadFromXML(Parse(doc, "<Hatch Hatch=\"9\"/>")), SYM_E_NO_CONVERTER);
    EXPECT_EQ(five.GetHatch(), 5);
}

class LineElements : public SymModelTest { };

TEST_F(LineElements, PayloadLayoutsAndSizes)
{
    TSolidLineElement_ solid;
    SetSolid(solid);
    EXPECT_EQ(FileBytes(solid), SolidBytes().data());
    EXPECT_EQ(ComBytes(solid), SolidBytes().data());

    TCompoundDashLineElement_ compoundDash;
    SetSolid(compoundDash);
    compoundDash.DashCap = 2;
    compoundDash.Dash = {5, 3};
    compoundDash.DashOffset = 1;
    compoundDash.Compound = {0, 0.25f};
    // Traced after the 24 solid bytes: dash cap 2, count 2, the values 5 and 3, offset 1; then
    // compound count 2 with 0 and 0.25. The count comes directly before its values, and the dash
    // offset comes after them.
    EXPECT_EQ(FileBytes(compoundDash),
              SolidBytes().I(2).I(2).F(5).F(3).F(1).I(2).F(0).F(0.25f).data())
        << "the dash part, then the compound array";

    // The hatched dashed compound pen holds its compound array before its dash part.
    THatchDashCompoundLineElement_ hatched;
    // Here the bytes after the hatched part are compound count 2 with 0 and 1, then dash cap 3,
    // count 2, the values 4 and 2, and offset 0.5. Reader and writer must agree on this order,
    // because nothing in the data marks where a part begins.
    SetHatched(hatched);
    hatched.Compound = {0, 1};
    hatched.DashCap = 3;
    hatched.Dash = {4, 2};
    hatched.DashOffset = 0.5f;
    EXPECT_EQ(FileBytes(hatched), HatchedBytes().I(2).F(0).F(1).I(3).I(2).F(4).F(2).F(0.5f).data());

    // The table has to be a plain array: std::vector would copy the entries out of its initializer
    // list, and a unique_ptr cannot be copied.
    struct TSize {
        const char *Name;
        std::unique_ptr<TSymElement_> Pen;
        quint32 Size;
    };
    // The sizes depend on the counts alone, so the arrays are given a length here and their values
    // do not matter.
    auto dashed = std::make_unique<TCustomDashLineElement_>();
    dashed->SetDashCount(2);
    auto compound = std::make_unique<TCompoundLineElement_>();
    compound->SetCompoundCount(3);
    auto bothSolid = std::make_unique<TCompoundDashLineElement_>();
    bothSolid->SetDashCount(2);
    bothSolid->SetCompoundCount(2);
    auto hatchDash = std::make_unique<THatchDashLineElement_>();
    hatchDash->SetDashCount(2);
    auto hatchCompound = std::make_unique<THatchCompoundLineElement_>();
    hatchCompound->SetCompoundCount(2);
    auto hatchBoth = std::make_unique<THatchDashCompoundLineElement_>();
    hatchBoth->SetDashCount(4);
    hatchBoth->SetCompoundCount(2);
    // A dash part adds 12 bytes (cap, count, offset) plus 4 for each value, and a compound part
    // adds 4 plus 4 for each value. Two dashes make 24 + 12 + 8 = 44 for the solid pen; the last
    // row is 36 + (12 + 16) + (4 + 8) = 76.
    TSize sizes[] = {
        {"simple", std::make_unique<TSimpleLineElement_>(), 12},
        {"solid", std::make_unique<TSolidLineElement_>(), 24},
        {"dashed with 2 values", std::move(dashed), 44},
        {"compound with 3 values", std::move(compound), 40},
        {"compound dashed with 2 + 2 values", std::move(bothSolid), 56},
        {"plain hatched", std::make_unique<THatchLineElement_>(), 36},
        {"hatched dashed with 2 values", std::move(hatchDash), 56},
        {"hatched compound with 2 values", std::move(hatchCompound), 48},
        {"hatched dashed compound with 4 + 2 values", std::move(hatchBoth), 76},
    };
    for (auto &s : sizes) {
        EXPECT_EQ(s.Pen->GetSize(), s.Size) << s.Name;
        // Ties the computed size to the real output, so a field added to the writer but not to
        // GetSize fails here.
        EXPECT_EQ(quint32(FileBytes(*s.Pen).size()), s.Size) << s.Name << ": the size is what is written";
    }
}

TEST_F(LineElements, OlderVersionsHoldNoColorFlags)
{
    LibraryVersion = SYM_VERSION_80004;
    // Each pass makes new pens, so the IStream reader cannot pass on values that the file reader
    // left behind.
    for (bool com : {false, true}) {
        TSolidLineElement_ solid;
        // The text "next" plays the part of whatever follows the pen in a library. A reader that
        // still expected the colour flag would swallow these 4 bytes, leaving 0 instead of 4 and a
        // flag other than 0.
        const QByteArray v80004 = B().I(2).I(0).I(3).U(0x80FF0000u).F(0.5f).Bytes("next");
        qint64 fileRest = -1;
        quint64 comRest = 0;
        EXPECT_EQ(com ? ReadComBytes(solid, v80004, &comRest) : ReadFileBytes(solid, v80004, &fileRest), S_OK);
        // The two counters have different types, so the unsigned one is converted first; otherwise
        // a fileRest of -1 would turn into a huge unsigned number.
        EXPECT_EQ(com ? qint64(comRest) : fileRest, 4) << "a version-80004 solid pen takes 20 bytes";
        EXPECT_EQ(solid.ColorEx, 0u);
        EXPECT_EQ(solid.Width, 0.5f);
        EXPECT_EQ(solid.GetSize(), 24u);

        // A plain hatched pen of 80004 takes 28 bytes, the hatch's 12 among them.
        THatchLineElement_ hatched;
        // The missing flags lie in the middle of this record: 12 bytes of caps and join, 12 of the
        // hatch, 4 of the width. If the hatch reader ignored the version, it would take the width
        // 1.5 as the background flag and the pen would lose its width.
        const QByteArray hatched80004 = B().I(1).I(3).I(0).U(1).U(2).I(7).F(1.5f).Bytes("next");
        EXPECT_EQ(com ? ReadComBytes(hatched, hatched80004, &comRest)
                      : ReadFileBytes(hatched, hatched80004, &fileRest),
                  S_OK);
        EXPECT_EQ(com ? qint64(comRest) : fileRest, 4);
        EXPECT_EQ(hatched.Width, 1.5f);
        EXPECT_EQ(hatched.Hatch->GetHatch(), 7);
        EXPECT_EQ(hatched.Hatch->BcgColorEx, 0u);
        EXPECT_EQ(hatched.GetSize(), 36u);
    }
}

// Comparisons go through the file bytes, which hold the whole payload of a pen, so no
// field-by-field equality is needed and a new field is covered as soon as it is written.
TEST_F(LineElements, EveryPenSurvivesEachForm)
{
    for (const auto &pen : FullPens()) {
        auto source = pen.Full();
        const QByteArray file = FileBytes(*source);
        // A boolean takes one byte in the file form and four in the IStream form. Pens have none,
        // so both forms must give identical bytes, and the same array can feed both readers below.
        EXPECT_EQ(ComBytes(*source), file) << pen.Name << ": pens hold no booleans";
        EXPECT_EQ(quint32(file.size()), source->GetSize()) << pen.Name;

        auto fromFile = pen.Empty();
        EXPECT_EQ(ReadFileBytes(*fromFile, file), S_OK) << pen.Name;
        EXPECT_EQ(FileBytes(*fromFile), file) << pen.Name;
        auto fromCom = pen.Empty();
        EXPECT_EQ(ReadComBytes(*fromCom, file), S_OK) << pen.Name;
        EXPECT_EQ(FileBytes(*fromCom), file) << pen.Name;

        TXmlDoc out;
        QDomElement node = source->WriteToXML(out.Root);
        // An assertion, because reading from a null node would tell nothing; it ends the test for
        // the remaining pens too. The other checks let the loop go on.
        ASSERT_FALSE(node.isNull()) << pen.Name;
        EXPECT_EQ(node.nodeName(), "LineElement") << pen.Name;
        auto fromXml = pen.Empty();
        EXPECT_EQ(fromXml->ReadFromXML(node), S_OK) << pen.Name << XmlText(node);
        EXPECT_EQ(FileBytes(*fromXml), file) << pen.Name << XmlText(node);
    }
}

TEST_F(LineElements, NewPensInXml)
{
    // A new solid pen is an empty "LineElement" and reads back with every default.
    TXmlDoc out;
    TSolidLineElement_ solid;
    QDomElement node = solid.WriteToXML(out.Root);
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(XmlString(node), "<LineElement/>");
    TSolidLineElement_ back;
    // Filled with other values first, so that the defaults checked below must come from the reader
    // and not from the constructor.
    SetSolid(back);
    EXPECT_EQ(back.ReadFromXML(node), S_OK);
    EXPECT_EQ(back.LineEndCap, 0);
    EXPECT_EQ(back.LineJoin, 2);
    EXPECT_EQ(back.LineStartCap, 0);
    EXPECT_EQ(back.Color, Black);
    EXPECT_EQ(back.ColorEx, 0u);
    EXPECT_EQ(back.Width, 0.0f);

    // Join 0 differs from the default 2 and is written.
    solid.LineJoin = 0;
    solid.Width = 0.5f;
    solid.Color = 0x80FF0000u;
    node = solid.WriteToXML(out.Root);
    // Attributes equal to their default are left out: both caps are still 0 and the colour flag is
    // 0, so three names remain.
    EXPECT_EQ(AttributeNames(node), QStringList({"Color", "LineJoin", "Width"}));
    EXPECT_EQ(node.attribute("LineJoin"), "0");
    EXPECT_EQ(node.attribute("Width"), "0.5");
    // 0x80FF0000 written as an unsigned decimal: 2147483648 + 16711680 = 2164195328.
    EXPECT_EQ(node.attribute("Color"), "2164195328");

    // A new hatched pen: no attributes and one "Hatch" child of style 29.
    THatchLineElement_ hatched;
    // The style a pen gives its hatch differs from that of a hatch made on its own, which starts
    // at 0.
    EXPECT_EQ(hatched.Hatch->GetHatch(), HATCH_STYLE_DARK_HORIZONTAL);
    node = hatched.WriteToXML(out.Root);
    EXPECT_TRUE(AttributeNames(node).isEmpty());
    EXPECT_EQ(ChildNames(node), QStringList({"Hatch"}));
    EXPECT_EQ(node.firstChildElement("Hatch").attribute("Hatch"), "29");

    // The empty arrays are written; children of the hatched pens come in the order Hatch, Compound, Dash.
    TCustomDashLineElement_ dashed;
    // DashCap is written even for a new pen, unlike the caps and join of the solid part. The empty
    // "Dash" element must be written as well, because a dashed pen read without it reports
    // SYM_S_INCOMPLETE.
    node = dashed.WriteToXML(out.Root);
    EXPECT_EQ(AttributeNames(node), QStringList({"DashCap"}));
    EXPECT_EQ(ChildNames(node), QStringList({"Dash"}));
    TCustomDashLineElement_ dashedBack;
    // Two values to lose: ReadSingleArrayXML on its own keeps the old array when it accepts no
    // item, but a pen given an empty "Dash" must end up with no pattern.
    dashedBack.Dash = {1, 1};
    EXPECT_EQ(dashedBack.ReadFromXML(node), S_OK);
    EXPECT_TRUE(dashedBack.Dash.empty()) << "an empty \"Dash\" element is an empty pattern";
    THatchDashCompoundLineElement_ all;
    EXPECT_EQ(ChildNames(all.WriteToXML(out.Root)), QStringList({"Hatch", "Compound", "Dash"}));
    TCompoundDashLineElement_ solidBoth;
    // For solid pens the dash part comes first, for hatched ones the compound array, the same
    // orders as in the binary payloads.
    EXPECT_EQ(ChildNames(solidBoth.WriteToXML(out.Root)), QStringList({"Dash", "Compound"}));
}

TEST_F(LineElements, XmlReadersCheckTheirChildren)
{
    const char *item = "<Item Value=\"1\"/>";
    auto items = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QLatin1String(item);
        return s;
    };
    // The rules behind the table: a missing "Dash" or "Hatch" gives SYM_S_INCOMPLETE; a missing
    // "Compound" does so for the solid pens, while the hatched ones accept it. An element that is
    // present but empty counts as found, the number of items is not checked, and names are
    // case-sensitive, so "dash" is not "Dash".
    struct TCase {
        const char *Name;
        std::function<std::unique_ptr<TSymElement_>()> Make;
        QString Xml;
        HRESULT Result;
    } cases[] = {
        {"dashed without Dash", [] { return std::make_unique<TCustomDashLineElement_>(); }, "<LineElement/>",
         SYM_S_INCOMPLETE},
        {"dashed with two values", [] { return std::make_unique<TCustomDashLineElement_>(); },
         "<LineElement><Dash>" + items(2) + "</Dash></LineElement>", S_OK},
        {"compound with one value", [] { return std::make_unique<TCompoundLineElement_>(); },
         "<LineElement><Compound>" + items(1) + "</Compound></LineElement>", S_OK},
        {"compound with no value", [] { return std::make_unique<TCompoundLineElement_>(); },
         "<LineElement><Compound/></LineElement>", S_OK},
        {"compound with two values", [] { return std::make_unique<TCompoundLineElement_>(); },
         "<LineElement><Compound>" + items(2) + "</Compound></LineElement>", S_OK},
        {"compound without Compound", [] { return std::make_unique<TCompoundLineElement_>(); }, "<LineElement/>",
         SYM_S_INCOMPLETE},
        {"compound dashed without Dash", [] { return std::make_unique<TCompoundDashLineElement_>(); },
         "<LineElement><Compound>" + items(2) + "</Compound></LineElement>", SYM_S_INCOMPLETE},
        {"compound dashed without Compound", [] { return std::make_unique<TCompoundDashLineElement_>(); },
         "<LineElement><Dash/></LineElement>", SYM_S_INCOMPLETE},
        {"hatched without Hatch", [] { return std::make_unique<THatchLineElement_>(); }, "<LineElement/>",
         SYM_S_INCOMPLETE},
        {"hatched dashed without Hatch", [] { return std::make_unique<THatchDashLineElement_>(); },
         "<LineElement><Dash/></LineElement>", SYM_S_INCOMPLETE},
        {"hatched dashed without Dash", [] { return std::make_unique<THatchDashLineElement_>(); },
         "<LineElement><Hatch/></LineElement>", SYM_S_INCOMPLETE},
        {"hatched compound without Compound", [] { return std::make_unique<THatchCompoundLineElement_>(); },
         "<LineElement><Hatch/></LineElement>", S_OK},
        {"hatched compound with one value", [] { return std::make_unique<THatchCompoundLineElement_>(); },
         "<LineElement><Hatch/><Compound>" + items(1) + "</Compound></LineElement>", S_OK},
        {"hatched dashed compound without Compound",
         [] { return std::make_unique<THatchDashCompoundLineElement_>(); },
         "<LineElement><Hatch/><Dash/></LineElement>", S_OK},
        {"lower-case dash child", [] { return std::make_unique<TCustomDashLineElement_>(); },
         "<LineElement><dash/></LineElement>", SYM_S_INCOMPLETE},
    };
    QDomDocument doc;
    for (const auto &c : cases) {
        auto pen = c.Make();
        // Compares the exact code, since a test for success or failure alone could not be relied
        // on to tell S_OK from SYM_S_INCOMPLETE.
        EXPECT_EQ(pen->ReadFromXML(TXmlDoc::Parse(doc, c.Xml)), c.Result) << c.Name;
    }
}

TEST_F(LineElements, ArraysOfAnyLengthSurviveEveryForm)
{
    // Three dash values, and fewer than two compound values (a new pen's), survive the binary forms and XML alike.
    const TPenCase pens[] = {
        PenCase<TCustomDashLineElement_>("dashed", [](auto &p) { p.Dash = {5, 3, 1}; }),
        PenCase<THatchDashLineElement_>("hatched dashed", [](auto &p) { p.Dash = {5, 3, 1}; }),
        PenCase<THatchDashCompoundLineElement_>("hatched dashed compound", [](auto &p) { p.Dash = {5, 3, 1}; }),
        PenCase<TCompoundLineElement_>("new compound", [](auto &) {}),
        PenCase<TCompoundDashLineElement_>("compound dashed with one stripe value", [](auto &p) { p.Compound = {1}; }),
        PenCase<THatchCompoundLineElement_>("new hatched compound", [](auto &) {}),
    };
    // Each source differs from a new pen in one array at most, so a failure here points at the
    // handling of array lengths.
    for (const auto &pen : pens) {
        auto source = pen.Full();
        const QByteArray file = FileBytes(*source);
        auto fromFile = pen.Empty();
        EXPECT_EQ(ReadFileBytes(*fromFile, file), S_OK) << pen.Name;
        EXPECT_EQ(FileBytes(*fromFile), file) << pen.Name;
        auto fromCom = pen.Empty();
        // Reads what the IStream writer itself produced, not the file bytes, so this path is
        // checked from end to end; the result is still compared with the file form.
        EXPECT_EQ(ReadComBytes(*fromCom, ComBytes(*source)), S_OK) << pen.Name;
        EXPECT_EQ(FileBytes(*fromCom), file) << pen.Name;
        TXmlDoc out;
        auto fromXml = pen.Empty();
        EXPECT_EQ(fromXml->ReadFromXML(source->WriteToXML(out.Root)), S_OK) << pen.Name;
        EXPECT_EQ(FileBytes(*fromXml), file) << pen.Name;
    }

    // Items whose value is no number are passed over; what remains is the pattern.
    QDomDocument doc;
    // The item "x" leaves no gap and no zero: 4, x, 2 becomes a pattern of two values.
    TCustomDashLineElement_ pen;
    EXPECT_EQ(pen.ReadFromXML(TXmlDoc::Parse(
                  doc, "<LineElement><Dash><Item Value=\"4\"/><Item Value=\"x\"/><Item Value=\"2\"/></Dash>"
                       "</LineElement>")),
              S_OK);
    EXPECT_EQ(pen.Dash, TSingleArray_({4, 2}));

    NumberConverter = nullptr;
    // With a converter this empty "Dash" would clear the pattern. The array still holds 4 and 2,
    // so the refusal comes before the pen is touched.
    EXPECT_EQ(pen.ReadFromXML(TXmlDoc::Parse(doc, "<LineElement><Dash/></LineElement>")), SYM_E_NO_CONVERTER);
    EXPECT_EQ(pen.Dash, TSingleArray_({4, 2}));
}

TEST_F(LineElements, DamagedCountsFailBeforeAnythingIsAllocated)
{
    // In the dash cases the first value after the solid bytes is the cap and the next one the
    // count. The large counts matter because of their byte size: 0x40000000 values of 4 bytes are
    // 2^32 bytes, which is 0 in 32 bits, so a check done in 32-bit arithmetic would let that count
    // pass.
    struct TCase {
        const char *Name;
        std::function<std::unique_ptr<TSymElement_>()> Make;
        QByteArray Data;
    } cases[] = {
        {"negative dash count", [] { return std::make_unique<TCustomDashLineElement_>(); },
         SolidBytes().I(0).I(-1).F(1).F(0)},
        {"huge dash count", [] { return std::make_unique<TCustomDashLineElement_>(); },
         SolidBytes().I(0).I(0x7FFFFFFF).F(1).F(0)},
        {"dash count one beyond the data", [] { return std::make_unique<TCustomDashLineElement_>(); },
         SolidBytes().I(0).I(3).F(1).F(2)},
        {"negative compound count", [] { return std::make_unique<TCompoundLineElement_>(); },
         SolidBytes().I(-2)},
        {"huge hatched compound count", [] { return std::make_unique<THatchCompoundLineElement_>(); },
         HatchedBytes().I(0x40000000).F(0)},
        {"hatched dashed compound cut in the dash part",
         [] { return std::make_unique<THatchDashCompoundLineElement_>(); }, HatchedBytes().I(0).I(0).I(2).F(1)},
    };
    // The arrays of a pen, all of them in a row.
    auto arrays = [](TSymElement_ &e) {
        TSingleArray_ all;
        auto append = [&](const TSingleArray_ &a) { all.insert(all.end(), a.begin(), a.end()); };
        if (auto *p = dynamic_cast<TCustomDashLineElement_ *>(&e)) append(p->Dash);
        if (auto *p = dynamic_cast<TCompoundLineElement_ *>(&e)) append(p->Compound);
        if (auto *p = dynamic_cast<THatchCompoundLineElement_ *>(&e)) append(p->Compound);
        if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(&e)) {
            append(p->Compound);
            append(p->Dash);
        }
        return all;
    };
    for (const auto &c : cases) {
        for (bool com : {false, true}) {
            auto pen = c.Make();
            // Puts a recognisable value into the array whose count is damaged. The hatched dashed
            // compound pen gets it in Dash alone: its compound count of 0 is valid and is read
            // before the dash part fails, so Compound is empty by the time of the check.
            if (auto *p = dynamic_cast<TCustomDashLineElement_ *>(pen.get())) p->Dash = {7};
            if (auto *p = dynamic_cast<TCompoundLineElement_ *>(pen.get())) p->Compound = {7};
            if (auto *p = dynamic_cast<THatchCompoundLineElement_ *>(pen.get())) p->Compound = {7};
            if (auto *p = dynamic_cast<THatchDashCompoundLineElement_ *>(pen.get())) p->Dash = {7};
            EXPECT_EQ(com ? ReadComBytes(*pen, c.Data) : ReadFileBytes(*pen, c.Data), E_UNEXPECTED)
                << c.Name << (com ? " (IStream)" : " (file)");
            EXPECT_EQ(arrays(*pen), TSingleArray_({7})) << c.Name << ": a refused count changes no array";
        }
    }

    // Cut anywhere, every pen fails in both forms.
    for (const auto &pen : FullPens()) {
        const QByteArray file = FileBytes(*pen.Full());
        // Stops one byte short of the full payload, which would succeed; cut 0 is an empty stream.
        // A solid pen cut at 20 bytes would be complete in version 80004 but must fail here,
        // because the version decides the length and not the data.
        for (qsizetype cut = 0; cut < file.size(); ++cut) {
            auto target = pen.Empty();
            EXPECT_EQ(ReadFileBytes(*target, file.left(cut)), E_UNEXPECTED) << pen.Name << " cut at " << cut;
            // Uses the same pen that the failed file read left behind, so a partly filled target
            // must not change the outcome.
            EXPECT_EQ(ReadComBytes(*target, file.left(cut)), E_UNEXPECTED) << pen.Name << " cut at " << cut;
        }
    }
}

// The results are compared exactly, without a tolerance, which works because the numbers chosen
// are all exact in binary floating point.
TEST_F(LineElements, ScaleMultipliesLengthsOnly)
{
    TCustomDashLineElement_ dashed;
    dashed.Width = 1;
    dashed.Dash = {5, 3};
    dashed.DashOffset = 2;
    // 2 would become 4 if the cap were scaled along with the lengths.
    dashed.DashCap = 2;
    dashed.Scale(2);
    EXPECT_EQ(dashed.Width, 2.0f);
    EXPECT_EQ(dashed.Dash, TSingleArray_({10, 6}));
    EXPECT_EQ(dashed.DashOffset, 4.0f);
    EXPECT_EQ(dashed.DashCap, 2);

    TSolidLineElement_ solid;
    solid.Width = 3;
    solid.LineJoin = 1;
    // A factor below 1 shrinks the pen: 3 * 0.5 = 1.5.
    solid.Scale(0.5f);
    EXPECT_EQ(solid.Width, 1.5f);
    EXPECT_EQ(solid.LineJoin, 1);
    EXPECT_EQ(solid.Color, Black);

    TCompoundLineElement_ compound;
    compound.Compound = {0, 0.5f};
    compound.Scale(7);
    EXPECT_EQ(compound.Compound, TSingleArray_({0, 0.5f})) << "fractions of the width";

    THatchDashCompoundLineElement_ hatched;
    hatched.Width = 1.5f;
    hatched.Dash = {4, 2};
    hatched.DashOffset = 1;
    hatched.Compound = {0, 1};
    hatched.Scale(2);
    EXPECT_EQ(hatched.Width, 3.0f);
    EXPECT_EQ(hatched.Dash, TSingleArray_({8, 4}));
    EXPECT_EQ(hatched.DashOffset, 2.0f);
    // Width, dashes and offset have doubled while the stripe positions still run from 0 to 1; they
    // are relative to the width and so follow it without being scaled.
    EXPECT_EQ(hatched.Compound, TSingleArray_({0, 1}));
    EXPECT_EQ(hatched.Hatch->GetHatch(), HATCH_STYLE_DARK_HORIZONTAL);
}

TEST_F(LineElements, CopiesOwnTheirArraysAndHatch)
{
    for (const auto &pen : FullPens()) {
        auto source = pen.Full();
        const QByteArray before = FileBytes(*source);
        auto copy = pen.Empty();
        copy->Assign(*source);
        EXPECT_EQ(FileBytes(*copy), before) << pen.Name;
        // Changes the width and the dash values of the copy. If Assign shared the dash array
        // instead of copying it, the bytes of the source would change as well.
        copy->Scale(3);
        // Scaling does not touch a hatch, so a hatch shared between the two pens has to be exposed
        // by changing a colour through the copy. The cast passes over pens without a hatch.
        if (auto *h = dynamic_cast<THatchLineElement_ *>(copy.get())) h->Hatch->BcgColor = 0x01010101u;
        EXPECT_EQ(FileBytes(*source), before) << pen.Name << ": changing the copy leaves the source";
    }
}

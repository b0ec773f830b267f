// The automation twins of the system options over a started application: the dialog members, scalar and array
// properties with the model's ranges and one save per array, late binding by dispatch id, the object paths and the
// twins that outlive their model objects.
#include "StartedAppTest.h"

#include "app/fSystemOptions.h"
#include "automation/uOptionsAuto.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QStackedWidget>
#include <QtEndian>

namespace {
// Fixture that holds the three automation objects as a client would: the root from the options
// model, and the editing and common objects asked from the root. Tests write through these and
// read the model directly, or the other way round, so both directions are checked against each
// other.
class OptionsAutomationTest : public StartedAppTest {
protected:
    ComPtr<IMR32Options> Root;
    ComPtr<IMR32EditOptions> EditTwin;
    ComPtr<IMR32CommonOptions> CommonTwin;

    void SetUp() override
    {
        StartedAppTest::SetUp();
        StartApp(LogArgument() + QStringLiteral("_newProject"));
        ComPtr<IDispatch> options;
        Root = App->Options->Automation.query<IMR32Options>();
        ASSERT_TRUE(Root);
        // The two twins are fetched through the root's own getters, so these getters are tested
        // before every test of the fixture.
        ASSERT_EQ(Root->get_editOptions(EditTwin), S_OK);
        ASSERT_EQ(Root->get_commonOptions(CommonTwin), S_OK);
        ASSERT_TRUE(EditTwin && CommonTwin);
        // The start may already have fired change events. Forgetting them lets Saves count from
        // zero for the test.
        RecKernel->ClearCalls();
    }
    // The references are dropped before the base class ends the application, so no client still
    // holds a twin while the options model is taken down.
    void TearDown() override
    {
        Root = nullptr;
        EditTwin = nullptr;
        CommonTwin = nullptr;
        StartedAppTest::TearDown();
    }

    TSystemOptions_Edit_ *Edit() { return App->Options->Edit(); }
    // The options are saved once for every change event of the whole model.
    int Saves() const { return RecKernel->CallsOf(QStringLiteral("fireEvent")).count(QStringLiteral("fireEvent(onChangeOptions)")); }

    // Builds an array of longs with the bounds 0 to n - 1, the form the colour properties expect.
    // Tests also use it with a wrong length, or where bytes are wanted, to see that such a value
    // is ignored.
    static OleVariant Ints(const QList<qint32> &Values)
    {
        OleVariant a = OleVariant::CreateArray(0, qint32(Values.size()) - 1, varInteger);
        for (qsizetype i = 0; i < Values.size(); ++i)
            a.PutElement(qint32(i), OleVariant::FromI4(Values[i]));
        return a;
    }
    // Packs each value as four bytes, lowest byte first, whatever the byte order of the machine.
    // Words({0, 6}) gives eight bytes: four zeros, then 6, 0, 0, 0.
    static OleVariant Words(const QList<qint32> &Values)
    {
        QByteArray bytes(4 * Values.size(), '\0');
        for (qsizetype i = 0; i < Values.size(); ++i)
            qToLittleEndian<qint32>(Values[i], bytes.data() + 4 * i);
        return OleVariant::FromBytes(bytes);
    }
};
} // namespace

TEST_F(OptionsAutomationTest, SetByDialogAnswersOKAndCancelAndOpensTheAskedPage)
{
    // Starts at -1, a value neither answer uses, so the 0 after OK must have been written by the
    // call.
    qint32 ret = -1;
    {
        // Each script lives in a block of its own, so it answers just the one dialog opened inside
        // the block and is gone before the next is set up.
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btOK")); });
        EXPECT_EQ(Root->setByDialog(ret), S_OK);
    }
    EXPECT_EQ(ret, 0);
    {
        ModalScript script([](QDialog &form) { click(form, QStringLiteral("btCancel")); });
        EXPECT_EQ(Root->setByDialog(ret), S_OK);
    }
    EXPECT_EQ(ret, 1) << "cancelled: S_OK and 1";
    {
        // The page is checked while the dialog is open, as the form is only reachable from inside
        // the script. Index 1 must bring up the Internet page.
        ModalScript script([](QDialog &form) {
            auto &f = static_cast<TSystemOptionsF &>(form);
            EXPECT_EQ(f.pgO->currentWidget(), f.tsInternet);
            click(form, QStringLiteral("btCancel"));
        });
        EXPECT_EQ(Root->setByDialog2(1, ret), S_OK);
    }
    EXPECT_EQ(ret, 1);
}

TEST_F(OptionsAutomationTest, ColorsArrayChangesFiveColoursWithOneSave)
{
    ASSERT_EQ(EditTwin->put_Colors(Ints({0x000001, 0x000002, 0x000003, 0x000004, 0x000005})), S_OK);
    EXPECT_EQ(Edit()->CirculantColor(), 1u);
    EXPECT_EQ(Edit()->ObjectsColor(), 2u);
    EXPECT_EQ(Edit()->SnapCircleColor(), 3u);
    EXPECT_EQ(Edit()->SnapPointsColor(), 4u);
    EXPECT_EQ(Edit()->DefaultSnapPointColor(), 5u);
    // Five colours are set by one assignment, yet only one change event is fired. Firing one per
    // colour would save the options five times.
    EXPECT_EQ(Saves(), 1);
    OleVariant colors;
    ASSERT_EQ(EditTwin->get_Colors(colors), S_OK);
    EXPECT_EQ(colors, Ints({1, 2, 3, 4, 5}));

    // A single long, a shorter array or another element type change nothing and succeed.
    RecKernel->ClearCalls();
    EXPECT_EQ(EditTwin->put_Colors(OleVariant::FromI4(0x0000FF)), S_OK);
    EXPECT_EQ(EditTwin->put_Colors(Ints({9, 9, 9, 9})), S_OK);
    // The five strings could be read as numbers, and the length is right, but the element type
    // alone makes the property ignore them.
    EXPECT_EQ(EditTwin->put_Colors(OleVariant::FromStringList({"1", "2", "3", "4", "5"})), S_OK);
    EXPECT_EQ(Edit()->CirculantColor(), 1u);
    EXPECT_EQ(Saves(), 0);
}

TEST_F(OptionsAutomationTest, ArraysOfSoundsAndEditBoxColours)
{
    const QStringList sounds{"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav", "g.wav", "h.wav"};
    ASSERT_EQ(EditTwin->put_sounds(OleVariant::FromStringList(sounds)), S_OK);
    EXPECT_EQ(Edit()->Sound_InsertPointWithSnap(), QStringLiteral("a.wav"));
    EXPECT_EQ(Edit()->Sound_ShowSnapWindow(), QStringLiteral("b.wav"));
    EXPECT_EQ(Edit()->Sound_InsertPointWithoutSnap(), QStringLiteral("c.wav"));
    // The eighth position is checked as well as the first three, since it is the one a short array
    // would miss.
    EXPECT_EQ(Edit()->Sound_ClickOnMoveBox(), QStringLiteral("h.wav"));
    OleVariant value;
    ASSERT_EQ(EditTwin->get_sounds(value), S_OK);
    EXPECT_EQ(value.ToStringList(), sounds);
    // Seven names are one too few, so none is taken. The call still succeeds, and the last sound
    // keeps its name.
    EXPECT_EQ(EditTwin->put_sounds(OleVariant::FromStringList(sounds.mid(0, 7))), S_OK);
    EXPECT_EQ(Edit()->Sound_ClickOnMoveBox(), QStringLiteral("h.wav"));

    // The first element is the colour for deleting and the fourth the one for moving. As with the
    // sounds, a shorter array is ignored as a whole.
    ASSERT_EQ(EditTwin->put_editBoxColors(Ints({11, 12, 13, 14})), S_OK);
    EXPECT_EQ(Edit()->EditBoxColor_Delete(), 11u);
    EXPECT_EQ(Edit()->EditBoxColor_Move(), 14u);
    ASSERT_EQ(EditTwin->get_editBoxColors(value), S_OK);
    EXPECT_EQ(value, Ints({11, 12, 13, 14}));
    EXPECT_EQ(EditTwin->put_editBoxColors(Ints({1, 2, 3})), S_OK);
    EXPECT_EQ(Edit()->EditBoxColor_Delete(), 11u);
}

TEST_F(OptionsAutomationTest, EditOptionsBytes)
{
    // The fourth value is set to true so that the shorter blocks below can show that they leave it
    // alone. At false, a block that wrongly cleared it would pass unnoticed.
    Edit()->SetShortContextMenu(true);
    OleVariant bytes;
    ASSERT_EQ(EditTwin->get_editOptions(bytes), S_OK);
    EXPECT_EQ(bytes.VType(), varArray | varByte);
    // Four values of four bytes each, in the order read-only items, objects width, database form,
    // short context menu.
    EXPECT_EQ(bytes.ToBytes().size(), 16);
    RecKernel->ClearCalls();
    // Read and written back: nothing changes.
    const qint32 before[] = {qint32(Edit()->ShowReadOnlyDBItems()), Edit()->ObjectsWidth(),
                             qint32(Edit()->ShowDBForm()), qint32(Edit()->ShortContextMenu())};
    ASSERT_EQ(EditTwin->put_editOptions(bytes), S_OK);
    EXPECT_EQ(qint32(Edit()->ShowReadOnlyDBItems()), before[0]);
    EXPECT_EQ(Edit()->ObjectsWidth(), before[1]);
    EXPECT_EQ(qint32(Edit()->ShowDBForm()), before[2]);
    EXPECT_EQ(qint32(Edit()->ShortContextMenu()), before[3]);

    // Twelve bytes leave the short context menu; eight set the first two; fewer change nothing.
    ASSERT_EQ(EditTwin->put_editOptions(Words({1, 4, 0})), S_OK);
    EXPECT_TRUE(Edit()->ShowReadOnlyDBItems());
    EXPECT_EQ(Edit()->ObjectsWidth(), 4);
    EXPECT_FALSE(Edit()->ShowDBForm());
    EXPECT_TRUE(Edit()->ShortContextMenu());
    // Eight bytes carry the first two values only: the flag becomes false and the width 6.
    ASSERT_EQ(EditTwin->put_editOptions(Words({0, 6})), S_OK);
    EXPECT_FALSE(Edit()->ShowReadOnlyDBItems());
    EXPECT_EQ(Edit()->ObjectsWidth(), 6);
    // Seven bytes are one short of the two values that the smallest accepted block holds, so the
    // width stays 6.
    ASSERT_EQ(EditTwin->put_editOptions(OleVariant::FromBytes(QByteArray(7, '\1'))), S_OK);
    EXPECT_EQ(Edit()->ObjectsWidth(), 6);
    // The four numbers would fill the block exactly, but they come as longs and not as bytes. The
    // call succeeds and changes nothing.
    ASSERT_EQ(EditTwin->put_editOptions(Ints({1, 2, 3, 4})), S_OK) << "not a byte array";
    EXPECT_EQ(Edit()->ObjectsWidth(), 6);
}

TEST_F(OptionsAutomationTest, ScalarPropertiesKeepTheModelsRules)
{
    qint32 value = -1;
    // The setter answers S_OK but stores nothing, so the value reads 0 after writing 1.
    EXPECT_EQ(EditTwin->put_autoChangeEditedData(1), S_OK);
    EXPECT_EQ(EditTwin->get_autoChangeEditedData(value), S_OK);
    EXPECT_EQ(value, 0);

    // Known start values, chosen so that a rejected argument can be told from an accepted one
    // below.
    Edit()->SetData3DNew(0);
    Edit()->SetData3DOpen(1);
    Edit()->SetData3DNewByProject(false);
    Edit()->SetData3DOpenByProject(true);
    qint32 ret = -1;
    // The arguments are judged one by one. The modes 2 and 5 are not accepted, so the model keeps
    // 0 and 1, while the two project flags, 1 and 0, are taken. The call as a whole still returns
    // success.
    ASSERT_EQ(EditTwin->set3DOptions(2, 1, 5, 0, ret), S_OK);
    EXPECT_EQ(ret, 0);
    qint32 n = -1, np = -1, o = -1, op = -1;
    ASSERT_EQ(EditTwin->get3DOptions(n, np, o, op, ret), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(np, 1);
    EXPECT_EQ(o, 1);
    EXPECT_EQ(op, 0);

    const qint32 size = Edit()->EditBoxSize();
    // A size of 50 is not taken over, and the caller gets no error. The earlier size is read first
    // because the test does not depend on what it is.
    EXPECT_EQ(EditTwin->put_editBoxSize(50), S_OK);
    EXPECT_EQ(Edit()->EditBoxSize(), size);
    EXPECT_EQ(EditTwin->put_showDBFormNewObject(7), S_OK);
    EXPECT_EQ(EditTwin->get_showDBFormNewObject(value), S_OK);
    EXPECT_EQ(value, 1) << "any value other than 0 is true; true reads 1";
    EXPECT_EQ(EditTwin->put_editCursor(QStringLiteral("cur_editcross3")), S_OK);
    QString text;
    EXPECT_EQ(EditTwin->get_editCursor(text), S_OK);
    // The cursor name is given back in capitals whatever the case it was written in.
    EXPECT_EQ(text, QStringLiteral("CUR_EDITCROSS3"));
    double zoom = 0;
    EXPECT_EQ(EditTwin->put_zoomWindow_zoomConst(7.5), S_OK);
    EXPECT_EQ(EditTwin->get_zoomWindow_zoomConst(zoom), S_OK);
    EXPECT_DOUBLE_EQ(zoom, 7.5);

    EXPECT_EQ(CommonTwin->put_openQueryForMapfInfo(1), S_OK);
    EXPECT_TRUE(App->Options->Common()->OpenMapInfoQuery());
    EXPECT_EQ(CommonTwin->put_lastProject(QStringLiteral("/data/Roads.xml")), S_OK);
    EXPECT_EQ(App->Options->Common()->LastProject(), QStringLiteral("/data/Roads.xml"));
    EXPECT_EQ(CommonTwin->get_toolbarTheme(text), S_OK);
    EXPECT_EQ(text, App->Options->Common()->GetToolBarsTheme());
}

// Through Invoke by dispatch id, as a late-binding client calls: objectsWidth has the id 22 and the model's
// lower bound 1.
TEST_F(OptionsAutomationTest, LateBoundObjectsWidth)
{
    IDispatch *dispatch = EditTwin.get();
    QList<qint32> ids;
    ASSERT_EQ(dispatch->GetIDsOfNames({QStringLiteral("objectsWidth")}, ids), S_OK);
    EXPECT_EQ(ids.value(0), 22);
    // Zero lies below the lower bound. It is raised to 1 and not refused, as the read below shows,
    // whereas the edit box size keeps its old value when given one it does not accept.
    QList<OleVariant> args{OleVariant::FromI4(0)};
    ASSERT_EQ(dispatch->Invoke(22, DISPATCH_PROPERTYPUT, args, nullptr), S_OK);
    // The same list serves as input and output of Invoke, so it is emptied before a call that
    // takes no arguments.
    args.clear();
    OleVariant result;
    ASSERT_EQ(dispatch->Invoke(22, DISPATCH_PROPERTYGET, args, &result), S_OK);
    EXPECT_EQ(result, OleVariant::FromI4(1));

    // The root hands out the editing twin as an interface.
    ASSERT_EQ(static_cast<IDispatch *>(Root.get())->Invoke(2, DISPATCH_PROPERTYGET, args, &result), S_OK);
    ASSERT_EQ(result.VType(), varDispatch);
    // Both ways to the twin, by dispatch id and by the getter used in SetUp, must end at one and
    // the same object, not at two with equal contents.
    EXPECT_TRUE(SameObject(result.AsUnknown().get(), EditTwin.get()));
    // Out parameters come back in their places.
    args.clear();
    // The list goes in empty and comes back with four values, which are the out parameters. The
    // return value of the method arrives separately in result.
    ASSERT_EQ(dispatch->Invoke(207, DISPATCH_METHOD, args, &result), S_OK);
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], OleVariant::FromI4(Edit()->Data3DNew()));
    EXPECT_EQ(result, OleVariant::FromI4(0));
}

TEST_F(OptionsAutomationTest, ObjectPathsReachTheThreeTwins)
{
    // The application resolves a dotted path step by step from the root name. The objects must be
    // the very ones the fixture holds, so scripts and typed clients share them.
    EXPECT_TRUE(SameObject(App->GetObjectByName(QStringLiteral("options")).get(), Root.get()));
    EXPECT_TRUE(SameObject(App->GetObjectByName(QStringLiteral("options.editOptions")).get(), EditTwin.get()));
    EXPECT_TRUE(SameObject(App->GetObjectByName(QStringLiteral("options.commonOptions")).get(), CommonTwin.get()));
}

// A client may hold a twin longer than the options live: its calls then fail with E_UNEXPECTED.
TEST(OptionsTwinLifetimeTest, TwinsOutliveTheirModel)
{
    // The model stands alone here, without an application, and is held by a unique_ptr so that the
    // test can destroy it while the client references stay.
    auto options = std::make_unique<TSystemOptions_>();
    const ComPtr<IMR32Options> root = options->Automation.query<IMR32Options>();
    ComPtr<IMR32EditOptions> edit;
    ASSERT_EQ(root->get_editOptions(edit), S_OK);
    const ComPtr<IMR32CommonOptions> common = options->Common()->Automation.query<IMR32CommonOptions>();
    qint32 value = 0;
    EXPECT_EQ(edit->get_objectsWidth(value), S_OK);
    EXPECT_EQ(value, 1);
    options.reset();
    EXPECT_EQ(edit->get_objectsWidth(value), E_UNEXPECTED);
    // The failed call also writes its out parameter: the value was 1 from the read before and is
    // now 0.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(edit->put_Colors(OleVariant()), E_UNEXPECTED);
    QString text;
    EXPECT_EQ(common->get_lastProject(text), E_UNEXPECTED);
    qint32 ret = 0;
    EXPECT_EQ(root->setByDialog(ret), E_UNEXPECTED);
    // The answer began at 0 and comes back as 1, the same as after Cancel, so a client that looks
    // only at this value does not take the failure for OK.
    EXPECT_EQ(ret, 1);
    ComPtr<IMR32EditOptions> none;
    EXPECT_EQ(root->get_editOptions(none), E_UNEXPECTED);
    EXPECT_FALSE(none);
}

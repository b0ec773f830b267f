// The dialogs of several layers of mixed kinds: visibility and scale range, and the raster edges.
#include "LayerPropertiesFixture.h"

#include "layerdialogs/fMLItemsMinMaxScale.h"
#include "layerdialogs/fMLItemsRasterEdges.h"
#include "project/uMRProjectSettings.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

// Runs the scale range and raster edge dialogs over two layers at once and checks what they write
// into the layers' main entries. Two holds the fixture's layer and an added lines layer, and
// SetBoth, Ints and the dialogs share that order. A test presets both entries, lets RunScale or
// RunEdges open the modal dialog with a script that inspects the controls and presses a button,
// then reads the entries back. Where the two layers' values differ, the control opens undecided,
// and OK must then leave each layer its own value.
class LayerScaleEdgesTest : public LayerPropertiesTest {
protected:
    QList<TMapLegendItem_ *> Two;

    void SetUp() override
    {
        LayerPropertiesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this test
        // the code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // value(0) yields null for an empty list, so a failed AddLayers ends at the assertion
        // below instead of an out-of-range access.
        Two = {Layer, AddLayers(Legend, {Lines}).value(0)};
        ASSERT_NE(Two[1], nullptr);
    }

    bool RunScale(std::function<void(TMLItemsMinMaxScaleF &)> Script)
    {
        // The script must exist before the dialog opens, because the next call returns only once
        // the dialog is closed: true after OK, false after Cancel. The cast is unchecked, so this
        // helper fits this one dialog class.
        ModalScript script([Script](QDialog &F) { Script(static_cast<TMLItemsMinMaxScaleF &>(F)); });
        return ItemsMinMaxScaleByDialog(nullptr, App->LayerDialogsHost(), Two);
    }
    bool RunEdges(std::function<void(TMLItemsRasterEdgesF &)> Script)
    {
        ModalScript script([Script](QDialog &F) { Script(static_cast<TMLItemsRasterEdgesF &>(F)); });
        return ItemsRasterEdgesByDialog(nullptr, App->LayerDialogsHost(), Two);
    }
    QList<qint32> Ints(const char *Name) const
    {
        return {Value(Two[0]->MainEntry, Name).AsInteger(), Value(Two[1]->MainEntry, Name).AsInteger()};
    }
    void SetBoth(const char *Name, qint32 A, qint32 B)
    {
        Set(Two[0]->MainEntry, Name, OleVariant(A));
        Set(Two[1]->MainEntry, Name, OleVariant(B));
    }
};

} // namespace

TEST_F(LayerScaleEdgesTest, DifferentMinimumScalesStartGrayedAndWriteOnlyWhenSet)
{
    SetBoth("MinScale", 1000, 2000);
    SetBoth("MaxScale", 0, 0);
    // Left grayed: both keep theirs; a common maximum 0 starts cleared and two-state and is written again.
    EXPECT_TRUE(RunScale([](TMLItemsMinMaxScaleF &F) {
        EXPECT_EQ(F.cbMinScale->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(F.cbMinScale->isTristate());
        EXPECT_EQ(F.cbMaxScale->checkState(), Qt::Unchecked);
        EXPECT_FALSE(F.cbMaxScale->isTristate());
        EXPECT_TRUE(F.cbLocatable->isEnabled());
        EXPECT_EQ(F.cbVisible->checkState(), Qt::Checked);
        click(F, "btOK");
    }));
    EXPECT_EQ(Ints("MinScale"), QList<qint32>({1000, 2000}));
    EXPECT_EQ(Ints("MaxScale"), QList<qint32>({0, 0}));

    // A grayed box cycles ticked, cleared, grayed; ticked writes the spin value to both.
    EXPECT_TRUE(RunScale([](TMLItemsMinMaxScaleF &F) {
        F.cbMinScale->click();
        EXPECT_EQ(F.cbMinScale->checkState(), Qt::Checked);
        F.cbMinScale->click();
        EXPECT_EQ(F.cbMinScale->checkState(), Qt::Unchecked);
        F.cbMinScale->click();
        EXPECT_EQ(F.cbMinScale->checkState(), Qt::PartiallyChecked);
        // The fourth click, from grayed back to ticked; left grayed, OK would keep 1000 and 2000
        // and ignore the 5000.
        F.cbMinScale->click();
        F.seMinScale->setValue(5000);
        click(F, "btOK");
    }));
    EXPECT_EQ(Ints("MinScale"), QList<qint32>({5000, 5000}));

    // Cleared writes 0; Cancel writes nothing.
    EXPECT_FALSE(RunScale([](TMLItemsMinMaxScaleF &F) {
        F.cbMinScale->setCheckState(Qt::Unchecked);
        click(F, "btCancel");
    }));
    EXPECT_EQ(Ints("MinScale"), QList<qint32>({5000, 5000}));
    EXPECT_TRUE(RunScale([](TMLItemsMinMaxScaleF &F) {
        F.cbMinScale->setCheckState(Qt::Unchecked);
        click(F, "btOK");
    }));
    EXPECT_EQ(Ints("MinScale"), QList<qint32>({0, 0}));
}

TEST_F(LayerScaleEdgesTest, TextsAndRastersOnlyLeaveLocatableAlone)
{
    SetBoth("Kind", VIEWKIND_TEXT, VIEWKIND_RASTER);
    // The two values differ on purpose: if OK wrote the ticked box, the second layer would turn
    // true.
    Two[0]->Locatable = true;
    Two[1]->Locatable = false;
    EXPECT_TRUE(RunScale([](TMLItemsMinMaxScaleF &F) {
        EXPECT_FALSE(F.cbLocatable->isEnabled());
        // Enabling and ticking the box by hand shows that OK does not rely on its enabled state to
        // leave these kinds alone.
        F.cbLocatable->setEnabled(true);
        F.cbLocatable->setCheckState(Qt::Checked);
        click(F, "btOK");
    }));
    EXPECT_TRUE(Two[0]->Locatable);
    EXPECT_FALSE(Two[1]->Locatable);
}

TEST_F(LayerScaleEdgesTest, RasterEdgesWithOneModeAndDifferentColours)
{
    App->Project->Settings()->SetRasterEdgeColor(0x123456);
    SetBoth("Value2", 1, 1);
    SetBoth("Mode3", 0x0000FF, 0x00FF00);
    EXPECT_TRUE(RunEdges([](TMLItemsRasterEdgesF &F) {
        EXPECT_TRUE(F.rbRasE2->isChecked());
        EXPECT_FALSE(F.cbSetRasEC->isChecked());
        // With two different colours the button shows the project's colour, not that of either
        // layer.
        EXPECT_EQ(qint32(F.cbRasEC->Color()), 0x123456);
        // The button number is one above the stored mode: rbRasE2 stands for 1, rbRasE3 writes 2.
        F.rbRasE3->setChecked(true);
        click(F, "btOK");
    }));
    EXPECT_EQ(Ints("Value2"), QList<qint32>({2, 2}));
    EXPECT_EQ(Ints("Mode3"), QList<qint32>({0x0000FF, 0x00FF00}));

    // Ticked colour goes to both; a ticked symbol box without a current item writes no symbol.
    SetBoth("Value3", 3, 4);
    EXPECT_TRUE(RunEdges([](TMLItemsRasterEdgesF &F) {
        EXPECT_TRUE(F.rbRasE3->isChecked());
        EXPECT_FALSE(F.cbSetRasES->isChecked());
        // rbRasE0 keeps the stored modes, so Value2 stays 2 for both.
        F.rbRasE0->setChecked(true);
        F.cbSetRasEC->setChecked(true);
        F.cbRasEC->SetColor(TColor(0x00AA00));
        F.cbSetRasES->setChecked(true);
        F.cbRasES->setCurrentIndex(-1);
        click(F, "btOK");
    }));
    EXPECT_EQ(Ints("Value2"), QList<qint32>({2, 2}));
    EXPECT_EQ(Ints("Mode3"), QList<qint32>({0x00AA00, 0x00AA00}));
    EXPECT_EQ(Ints("Value3"), QList<qint32>({3, 4}));
}

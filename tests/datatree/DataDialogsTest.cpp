// The small data dialogs driven as a user would: the grid dialog's checks and values, the map-sheet series, the
// question for a partly connected node and the raster coordinate systems.
#include "datatree/uDataDialogs.h"
#include "foundation/uStringList.h"
#include "foundation/uTreeNodeView.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRVrtKey.h"
#include "platform/uProgramInfo.h"
#include "platform/uSysUtils.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The manager is built on the first call and kept in a function static, so the tests in this file
// share one set of texts. It is filled from the *.en files in the languages folder under the
// program folder, and later calls hand out another reference to the same object.
ComPtr<IMRLanguageManager> Language()
{
    static ComPtr<IMRLanguageManager> lm = [] {
        ComPtr<IMRLanguageManager> result = CoMRLanguageManager::Create();
        result->addFromFolder(ProgramFolder() + QStringLiteral("/languages"), QStringLiteral("*.en"));
        return result;
    }();
    return lm;
}

// Expected texts are looked up by key instead of being written out, so a rewording in the language
// files does not break the tests. The key is read as Latin-1.
QString Lang(const char *Key) { return Language()->getText(QString::fromLatin1(Key)); }

} // namespace

TEST(GridDialog, RefusesBadValuesFieldByFieldAndKeepsTheDialogOpen)
{
    // Two refusals are covered. Text that gives no usable number is quoted back as typed,
    // including the empty text and 1e999, which is beyond the range of a double. A size that is a
    // number but not above zero is reported by the name of the field instead, so 0 in eVSize names
    // the height and -2 in eHSize the width.
    const struct {
        const char *Field;
        QString Text;
        QString Message;
    } cases[] = {
        {"eVOrigin", QString(), FormatMessage(Lang("msBadNumberValue"), {QString()})},
        {"eHOrigin", QStringLiteral("abc"), FormatMessage(Lang("msBadNumberValue"), {QStringLiteral("abc")})},
        {"eVSize", QStringLiteral("1e999"), FormatMessage(Lang("msBadNumberValue"), {QStringLiteral("1e999")})},
        {"eVSize", QStringLiteral("0"), FormatMessage(Lang("msGFBadPlusNumber"), {Lang("msGFHeight")})},
        {"eHSize", QStringLiteral("-2"), FormatMessage(Lang("msGFBadPlusNumber"), {Lang("msGFWidth")})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Field);
        // The starting values are valid, so the case's own field is the one thing wrong. byCursor
        // starts as true to show that OK clears it.
        double h = 1, v = 2, hs = 10, vs = 20;
        qint32 cs = 0;
        bool byCursor = true;
        QString focused;
        // The script acts while the modal dialog is open. The first OK must be refused with the
        // form still visible. The second follows after the same field gets 5, which is valid for
        // origins and sizes alike, and closes the dialog.
        ModalScript script([&](QDialog &form) {
            setText(form, QString::fromLatin1(c.Field), c.Text);
            click(form, "btOK");
            EXPECT_TRUE(form.isVisible());
            focused = form.focusWidget() ? form.focusWidget()->objectName() : QString();
            setText(form, QString::fromLatin1(c.Field), QStringLiteral("5"));
            click(form, "btOK");
        });
        EXPECT_TRUE(ShowNewGridDialog(nullptr, nullptr, h, v, hs, vs, cs, byCursor, Language().get()));
        EXPECT_FALSE(byCursor);
        // One message for two clicks on OK: the first stops at the bad field and the second passes
        // without a word.
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().at(0).Text, c.Message);
        EXPECT_GE(script.beeps(), 1);
    }
    // A vertical size of 0 is refused before the horizontal one is looked at.
    double h = 0, v = 0, hs = 0, vs = 0;
    qint32 cs = 0;
    bool byCursor = false;
    // OK is clicked once and refused, so the dialog is not accepted and the call must give false.
    // Both sizes are 0 here, yet one message appears and it names the height.
    ModalScript script([](QDialog &form) { click(form, "btOK"); });
    EXPECT_FALSE(ShowNewGridDialog(nullptr, nullptr, h, v, hs, vs, cs, byCursor, Language().get()));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, FormatMessage(Lang("msGFBadPlusNumber"), {Lang("msGFHeight")}));
}

TEST(GridDialog, ShowsSizesAsAbsoluteValuesAndGivesThemBackPositive)
{
    // The sizes go in negative to show that the sign is dropped on display: -250 appears as
    // 250.000. The origin 1000.5 appears as 1,000.500, with three decimals and a comma between
    // thousands.
    double h = 1000.5, v = -20, hs = -250, vs = -50;
    qint32 cs = 5514;
    bool byCursor = true;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(text(form, "eHSize"), QStringLiteral("250.000"));
        EXPECT_EQ(text(form, "eVSize"), QStringLiteral("50.000"));
        EXPECT_EQ(text(form, "eHOrigin"), QStringLiteral("1,000.500"));
        EXPECT_EQ(form.windowTitle(), Lang("caGFCaptionNewGrid"));
        EXPECT_FALSE(isEnabled(form, "btCur")); // no active map window
        // Just this field is edited. The others are read back from their formatted text, so
        // 1,000.500 must parse to 1000.5 again, comma included.
        setText(form, "eVOrigin", QStringLiteral("7"));
        click(form, "btOK");
    });
    ASSERT_TRUE(ShowNewGridDialog(nullptr, nullptr, h, v, hs, vs, cs, byCursor, Language().get()));
    EXPECT_DOUBLE_EQ(h, 1000.5);
    EXPECT_DOUBLE_EQ(v, 7);
    EXPECT_DOUBLE_EQ(hs, 250);
    EXPECT_DOUBLE_EQ(vs, 50);
    EXPECT_EQ(cs, 5514);
    EXPECT_FALSE(byCursor);

    // Cancel leaves everything.
    ModalScript cancel([](QDialog &form) {
        setText(form, "eVOrigin", QStringLiteral("99"));
        click(form, "btCancel");
    });
    // The values are passed by reference and written on OK alone, so v keeps the 7 from the first
    // dialog although 99 was typed.
    EXPECT_FALSE(ShowNewGridDialog(nullptr, nullptr, h, v, hs, vs, cs, byCursor, Language().get()));
    EXPECT_DOUBLE_EQ(v, 7);
}

TEST(GridDialog, TheEditVariantKeepsTheCoordinateSystemAndHasNoCursorButton)
{
    double h = 0, v = 0, hs = 10, vs = 10;
    qint32 cs = 5514;
    ModalScript script([](QDialog &form) {
        EXPECT_FALSE(isVisible(form, "btCur"));
        EXPECT_FALSE(isEnabled(form, "eCoord"));
        EXPECT_FALSE(isEnabled(form, "btCoord"));
        EXPECT_FALSE(isEnabled(form, "laCS"));
        EXPECT_TRUE(findControl<QLineEdit>(form, "eCoord")->isReadOnly());
        // The keyboard buttons focus their edits.
        const std::pair<const char *, const char *> pairs[] = {
            {"sb1", "eVOrigin"}, {"SpeedButton1", "eHOrigin"}, {"SpeedButton2", "eVSize"}, {"SpeedButton3", "eHSize"}};
        // Each button must both move the focus to its own edit and leave the keyboard in mode 2.
        // The ASSERT comes first because Mode() is called through the pointer.
        for (const auto &[button, edit] : pairs) {
            click(form, button);
            EXPECT_EQ(form.focusWidget() ? form.focusWidget()->objectName() : QString(), QString::fromLatin1(edit));
            ASSERT_NE(VrtKeyboardOf(&form), nullptr);
            EXPECT_EQ(VrtKeyboardOf(&form)->Mode(), 2);
        }
        setText(form, "eHSize", QStringLiteral("30"));
        click(form, "btOK");
    });
    // This variant has no byCursor argument. The coordinate system still passes through the call
    // and must come out as it went in, since its controls are disabled.
    EXPECT_TRUE(ShowEditGridDialog(nullptr, nullptr, h, v, hs, vs, cs, Language().get()));
    EXPECT_DOUBLE_EQ(hs, 30);
    EXPECT_EQ(cs, 5514);
}

TEST(MapSheetDialog, GroupNodesDisableOKAndLeavesGiveTheirSeries)
{
    QString description, name, subType;
    qint32 scale = 0;
    ModalScript script([](QDialog &form) {
        auto *tree = findControl<TTreeView>(form, "tvMapSheet");
        ASSERT_EQ(tree->topLevelItemCount(), 5);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), Lang("caBaseMap"));
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        // A group stands for no single series, so selecting it must disable OK. Selecting a leaf
        // afterwards has to enable it again.
        tree->SetSelected(static_cast<TTreeNode *>(tree->topLevelItem(1)));
        EXPECT_FALSE(isEnabled(form, "btOK"));
        // JTSK 1:2 000.
        tree->SetSelected(static_cast<TTreeNode *>(tree->topLevelItem(1)->child(2)));
        EXPECT_TRUE(isEnabled(form, "btOK"));
        click(form, "btOK");
    });
    ASSERT_TRUE(ShowMapSheetDialog(nullptr, Language(), description, name, subType, scale));
    EXPECT_EQ(name, QStringLiteral("JTSK"));
    EXPECT_EQ(subType, QString());
    EXPECT_EQ(scale, 2000);
    // The description is the series text followed by the scale with its digits grouped by spaces,
    // so 2000 becomes " 2 000".
    EXPECT_EQ(description, Lang("caJTSKDescr") + QStringLiteral(" 2 000"));

    // A cadastral sub-group leaf and a forest series.
    const struct {
        // Indexes into the tree, counted from 0. Sub is -1 where the leaves hang directly under
        // the group, so {3, 1, 1} means group 3, its second child and that child's second leaf.
        int Group, Sub, Leaf;
        QString Name, SubType;
        qint32 Scale;
        QString Description;
    } cases[] = {
        {3, 1, 1, "Cadastral", "S", 2880, Lang("caCadastralSDescr") + QStringLiteral(" 2 880")},
        {4, -1, 1, "JTSK_OPRL", "", 25000, Lang("caOPRLDescr") + QStringLiteral(" 25 000")},
        {2, -1, 4, "Gauss", "", 1000000, Lang("caGaussDescr") + QStringLiteral(" 1 000 000")},
    };
    for (const auto &c : cases) {
        ModalScript pick([&](QDialog &form) {
            auto *tree = findControl<TTreeView>(form, "tvMapSheet");
            QTreeWidgetItem *node = tree->topLevelItem(c.Group);
            if (c.Sub >= 0)
                node = node->child(c.Sub);
            tree->SetSelected(node->child(c.Leaf));
            click(form, "btOK");
        });
        // The same four variables are reused from case to case, so the dialog must overwrite each
        // of them. The sub-type "S" of the cadastral case has to become empty again for the next
        // one.
        ASSERT_TRUE(ShowMapSheetDialog(nullptr, Language(), description, name, subType, scale));
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(subType, c.SubType);
        EXPECT_EQ(scale, c.Scale);
        EXPECT_EQ(description, c.Description);
    }
    ModalScript cancel([](QDialog &form) { click(form, "btCancel"); });
    EXPECT_FALSE(ShowMapSheetDialog(nullptr, Language(), description, name, subType, scale));
}

TEST(GrayedQuery, AnswersByButtonAndChoice)
{
    // The answer is -1 for Cancel, 1 for rb1 and 0 for rb2. The last row touches no radio button
    // and expects 1, which shows that rb1's answer is the default.
    const struct {
        const char *Radio;
        const char *Button;
        qint8 Result;
    } cases[] = {{nullptr, "btCancel", -1}, {"rb1", "btOK", 1}, {"rb2", "btOK", 0}, {nullptr, "btOK", 1}};
    for (const auto &c : cases) {
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(text(form, "laQuery"), Lang("caGDQLabel"));
            if (c.Radio)
                check(form, c.Radio);
            click(form, c.Button);
        });
        EXPECT_EQ(ShowGrayedQueryDialog(nullptr, Language().get()), c.Result) << c.Button;
    }
    // Without a language manager the form keeps its own texts.
    ModalScript plain([](QDialog &form) {
        EXPECT_TRUE(text(form, "rb1").endsWith(QLatin1Char(' ')));
        click(form, "btOK");
    });
    EXPECT_EQ(ShowGrayedQueryDialog(nullptr, nullptr), 1);
}

TEST(RasterCSDialog, ListsTheMarkedRastersAndSetsTheChosenSystemOnTheSelectedRows)
{
    // The object slot of a line carries a number, not an address. A non-null slot marks the raster
    // for the list, so three of the four lines are shown and c.tif is left out.
    TStringList rasters;
    rasters.AddObject(QStringLiteral("b.tif"), reinterpret_cast<void *>(intptr_t(1)));
    rasters.AddObject(QStringLiteral("a.tif"), reinterpret_cast<void *>(intptr_t(1)));
    rasters.AddObject(QStringLiteral("c.tif"), nullptr);
    rasters.AddObject(QStringLiteral("d.tif"), reinterpret_cast<void *>(intptr_t(1)));
    ModalScript script([&](QDialog &form) {
        auto *list = findControl<QTreeWidget>(form, "lvRas");
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("a.tif")); // sorted
        // No kernel: the chooser changes nothing.
        list->topLevelItem(0)->setSelected(true);
        list->topLevelItem(2)->setSelected(true);
        // The form behind the QDialog reference is the raster form itself, so the cast lets the
        // script call the chooser directly. Rows 0 and 2 are selected, which are a.tif and d.tif
        // after sorting.
        static_cast<TSelrasCSIDF &>(form).SelectCS();
        click(form, "btClose");
    });
    ShowSelRasCSIDForm(&rasters, Language().get(), 5514, nullptr, nullptr);
    // Indexes here follow the string list, not the sorted view: 2 is c.tif, added with a null
    // slot, and 0 is b.tif, which keeps its 1.
    EXPECT_EQ(RasterListCSID(rasters, 2), 5514); // a line marked 0 gets the default
    EXPECT_EQ(RasterListCSID(rasters, 0), 1);
}

// The subcategory editor: the OK tests in order, numbered tables, the line options and the preview background.
#include "ProjectTestSupport.h"

#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "project/fGetSubCat.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The texts keep the order in which the messages were shown, so comparing the whole list checks
// their wording, number and order at once.
QStringList Texts(const ModalScript &Script)
{
    QStringList out;
    for (const TMessageCall &m : Script.messages())
        out << m.Text;
    return out;
}

} // namespace

TEST(SubcategoryEditorTest, RefusalsInOrderThenANumberedLineTable)
{
    TSubcategory_ sub(nullptr);
    // Both flags start as false here, so the true values checked at the end come from confirming a
    // line and not from the starting state.
    sub.SoloLineStored = false;
    sub.NemirelStored = false;
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(form.windowTitle(), EnglishMessage("caCatEditCatSubcat"));
        EXPECT_EQ(text(form, "eCode"), QStringLiteral("-1"));
        EXPECT_FALSE(isVisible(form, "cbSoloLine"));
        click(form, "btOK"); // no name
        setText(form, "eName", QStringLiteral("Road"));
        click(form, "btOK"); // no table
        setText(form, "eTable", QStringLiteral("7"));
        setText(form, "eCode", QStringLiteral("1a"));
        click(form, "btOK"); // code no number
        auto *code = findControl<QLineEdit>(form, "eCode");
        // A refused code gets the focus with its whole text selected, so that typing replaces it.
        EXPECT_EQ(form.focusWidget(), code);
        EXPECT_EQ(code->selectedText(), QStringLiteral("1a"));
        setText(form, "eCode", QStringLiteral("12"));
        click(form, "rbL");
        EXPECT_TRUE(isVisible(form, "cbSoloLine"));
        EXPECT_TRUE(isChecked(form, "cbMirel"));
        check(form, "cbSoloLine");
        // cbMirel is the reverse of the stored field: clearing the box must give Nemirel true.
        check(form, "cbMirel", false);
        click(form, "btOK");
    });
    ASSERT_TRUE(EditSubcategory(nullptr, nullptr, &sub, nullptr, EnglishTexts()));
    EXPECT_EQ(Texts(script), (QStringList{EnglishMessage("msCatEditEmptySubcatName"), EnglishMessage("msCatEditEmptyTableName"),
                                          EnglishMessage("msBadIntegerValue", {QStringLiteral("1a")})}));
    EXPECT_EQ(sub.Name, QStringLiteral("Road"));
    // A numbered table is stored with a letter for its kind and padded to four digits: 7 with rbL
    // becomes L0007.
    EXPECT_EQ(sub.Table, QStringLiteral("L0007"));
    EXPECT_EQ(sub.Kind, 1);
    EXPECT_EQ(sub.Code, 12);
    EXPECT_TRUE(sub.SoloLine);
    EXPECT_TRUE(sub.Nemirel);
    EXPECT_TRUE(sub.SoloLineStored && sub.NemirelStored) << "a line defines both options";
}

TEST(SubcategoryEditorTest, PointKeepsStoredFlagsAndCancelChangesNothing)
{
    TSubcategory_ sub(nullptr);
    sub.Name = QStringLiteral("Well");
    sub.Table = QStringLiteral("Wells");
    sub.Color = 0xFFFFFF;
    sub.SoloLineStored = false;
    ModalScript script([](QDialog &form) {
        // White is previewed on black.
        const QImage image = findControl<QLabel>(form, "imSym")->pixmap().toImage();
        EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::black));
        setText(form, "eName", QStringLiteral("Spring"));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditSubcategory(nullptr, nullptr, &sub, nullptr, EnglishTexts()));
    EXPECT_EQ(sub.Name, QStringLiteral("Spring"));
    // A table name that is no number passes unchanged, without letter or padding.
    EXPECT_EQ(sub.Table, QStringLiteral("Wells"));
    // Confirming a point leaves this flag at the false set above, where the line in the test
    // before turned it to true.
    EXPECT_FALSE(sub.SoloLineStored);
    EXPECT_TRUE(sub.NemirelStored);

    ModalScript cancel([](QDialog &form) {
        setText(form, "eName", QStringLiteral("Other"));
        click(form, "rbT");
        click(form, "btCancel");
    });
    // The new name and rbT were already in the controls when Cancel was clicked, so the unchanged
    // Name and Kind show that edits reach sub through OK alone.
    EXPECT_FALSE(EditSubcategory(nullptr, nullptr, &sub, nullptr, EnglishTexts()));
    EXPECT_EQ(sub.Name, QStringLiteral("Spring"));
    EXPECT_EQ(sub.Kind, 0);
}

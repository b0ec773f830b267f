// The subcategory code dialog and the target category chooser, driven by their controls.
#include "outside/uMRCoClasses.h"
#include "platform/uProgramInfo.h"
#include "project/fSubcategoryDialogs.h"
#include "project/uCategories.h"
#include "support/EnglishTexts.h"
#include "support/ModalScript.h"
#include "support/TestUi.h"

#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

// Two categories: a point with code 5, a line with code 7, a text with code 5.
struct TTwoCategories {
    TCategories_ Categories{nullptr};
    TTwoCategories()
    {
        // The first argument of AddSubcategory is the kind: 0 for the point, 1 for the line, 3 for
        // the text. No entry has kind 2, which a test below relies on.
        TSubcategories_ *a = Categories.GetItem(Categories.Add(QStringLiteral("A")));
        a->GetItem(a->AddSubcategory(0, QStringLiteral("Well"), QStringLiteral("1")))->Code = 5;
        a->GetItem(a->AddSubcategory(1, QStringLiteral("Road"), QStringLiteral("1")))->Code = 7;
        TSubcategories_ *b = Categories.GetItem(Categories.Add(QStringLiteral("B")));
        // Code 5 occurs in both categories on purpose, so that a lookup by code alone finds two
        // entries.
        b->GetItem(b->AddSubcategory(3, QStringLiteral("Label"), QStringLiteral("2")))->Code = 5;
    }
};

} // namespace

// A code is accepted if a subcategory of the asked kind has it: kind 1 refuses 5, which belongs to
// a point and a text, and takes 7. Kind -1 asks for no particular kind. Text such as "x1" is
// refused with a message of its own.
TEST(SubcategoryDialogsTest, CodeIsCheckedAgainstTheKind)
{
    struct Case {
        qint32 Kind;
        QStringList Typed;       // the last one is accepted unless Result is -1
        QStringList Refusals;    // messages in order
        qint32 Result;
    } cases[] = {
        {1, {"5", "7"}, {EnglishMessage("msGetSubCodeInvalidCode", {"5"})}, 7},
        {-1, {"x1", "5"}, {EnglishMessage("msBadIntegerValue", {"x1"})}, 5},
        {3, {"5"}, {}, 5},
        {2, {"5"}, {EnglishMessage("msGetSubCodeInvalidCode", {"5"})}, -1},
    };
    TTwoCategories data;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Kind);
        // The script has to exist before the dialog function is called, because that call does not
        // return until the dialog closes.
        ModalScript script([&](QDialog &form) {
            EXPECT_EQ(text(form, "eSub"), QStringLiteral("0"));
            for (const QString &t : c.Typed) {
                setText(form, "eSub", t);
                click(form, "btOK");
            }
            // Still open means that the last code was refused, as for kind 2. The whole text must
            // then be selected so that typing replaces it. Cancel ends the modal call, which gives
            // -1.
            if (form.isVisible()) {
                auto *edit = findControl<QLineEdit>(form, "eSub");
                EXPECT_EQ(form.focusWidget(), edit);
                EXPECT_EQ(edit->selectedText(), c.Typed.last());
                click(form, "btCancel");
            }
        });
        EXPECT_EQ(InputSubcategoryCode(nullptr, &data.Categories, c.Kind, nullptr, EnglishTexts()), c.Result);
        QStringList shown;
        for (const TMessageCall &m : script.messages())
            shown << m.Text;
        EXPECT_EQ(shown, c.Refusals);
    }
}

TEST(SubcategoryDialogsTest, TargetCategoryListsTheOthers)
{
    TTwoCategories data;
    data.Categories.Add(QStringLiteral("C"));
    // Category B, at index 1, is the one to leave out, so the list shows A and C. Row 1 is
    // therefore C, whose index among the categories is 2; taking the row for an index would give B
    // again.
    TSubcategories_ *category = data.Categories.GetItem(1);
    ModalScript script([&](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lbCat"), 2);
        EXPECT_EQ(itemText(form, "lbCat", 1), QStringLiteral("C"));
        selectItem(form, "lbCat", 1);
        click(form, "btOK");
    });
    // The pointer works both ways: it names the category to leave out and receives the chosen one
    // on OK.
    ASSERT_TRUE(SelectTargetCategory(nullptr, &data.Categories, category, EnglishTexts()));
    EXPECT_EQ(category, data.Categories.GetItem(2));

    // With a single category the list is empty and OK does nothing.
    TCategories_ single(nullptr);
    TSubcategories_ *only = single.GetItem(single.Add(QStringLiteral("Only")));
    // A second pointer goes into the call, so that the original remains for checking that
    // cancelling changes nothing.
    TSubcategories_ *chosen = only;
    ModalScript cancel([](QDialog &form) {
        EXPECT_EQ(itemCount(form, "lbCat"), 0);
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        click(form, "btCancel");
    });
    EXPECT_FALSE(SelectTargetCategory(nullptr, &single, chosen, EnglishTexts()));
    EXPECT_EQ(chosen, only);
}

TEST(SubcategoryDialogsTest, CategoryNameMustNotBeEmpty)
{
    // The name is shown for editing and replaced on OK. An empty one is refused with a single
    // message, and the dialog stays open with the focus back in the field.
    QString name = QStringLiteral("Old");
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(text(form, "eName"), QStringLiteral("Old"));
        setText(form, "eName", QString());
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.focusWidget(), findControl<QLineEdit>(form, "eName"));
        setText(form, "eName", QStringLiteral("Roads"));
        click(form, "btOK");
    });
    ASSERT_TRUE(EditCategoryName(nullptr, name, nullptr, EnglishTexts()));
    EXPECT_EQ(name, QStringLiteral("Roads"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishTexts()->getText(QStringLiteral("msCatEditEmptyCatName")));

    ModalScript cancel([](QDialog &form) {
        setText(form, "eName", QStringLiteral("Other"));
        click(form, "btCancel");
    });
    EXPECT_FALSE(EditCategoryName(nullptr, name, nullptr, EnglishTexts()));
    // "Other" was typed but cancelled, so the name accepted before must remain.
    EXPECT_EQ(name, QStringLiteral("Roads"));
}

TEST(SubcategoryDialogsTest, ChoiceAmongSubcategoriesOfOneCode)
{
    TTwoCategories data;
    QList<TSubcategory_ *> shared;
    // With -1 no kind is asked for, so the point "Well" and the text "Label" are both collected,
    // in the order of their categories.
    ASSERT_EQ(data.Categories.CollectSubcategoriesByCode(shared, 5, -1), 2);
    ModalScript script([](QDialog &form) {
        EXPECT_EQ(text(form, "laSub"), EnglishMessage("caGetSubcategoryByCodeInfo", {"5"}));
        EXPECT_EQ(itemCount(form, "lbSub"), 2);
        EXPECT_EQ(itemText(form, "lbSub", 1), QStringLiteral("Label"));
        // OK without a selected row must give a message and keep the dialog open, since there is
        // no index to return yet.
        click(form, "btOK");
        EXPECT_TRUE(form.isVisible());
        selectItem(form, "lbSub", 1);
        click(form, "btOK");
    });
    // The result is the position in the list passed in, here 1 for "Label", and not a code.
    // Cancelling gives -1.
    EXPECT_EQ(SelectSubcategoryByCode(nullptr, 5, shared, EnglishTexts()), 1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).Text, EnglishTexts()->getText(QStringLiteral("msGetSubcategoryByCodeNoSel")));

    ModalScript cancel([](QDialog &form) { click(form, "btCancel"); });
    EXPECT_EQ(SelectSubcategoryByCode(nullptr, 5, shared, EnglishTexts()), -1);
}

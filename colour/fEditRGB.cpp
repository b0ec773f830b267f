/*
 * Runs the modal editing of a list of random colours: the bounds of each channel, an option that
 * ties two channels together, and a preview. The dialog works on its own list, FWorking, which is
 * loaded from the caller's list at opening. TakeControls moves the settings from the controls into
 * it, and UpdatePreview then has it make new colours and shows them. After OK, Apply takes the
 * controls once more and assigns the working list to the caller's list.
 */
#include "colour/fEditRGB.h"

#include "colour/uColorListTools.h"
#include "colour/uColorLists.h"
#include "foundation/uConvertTools.h"
#include "foundation/uOwnerDraw.h"
#include "platform/uModalRunner.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int RgbRowHeight = 18;
// The index of a text is the value of Options and also the combo box index, so the order must not
// change.
const char *const OptionTexts[4] = {"R, G, B independent", "G = R, B independent", "B = R, G independent",
                                    "B = G, R independent"};
} // namespace

// Builds the controls, loads the working list into them and shows a first preview. List, Lists and
// LanguageManager are kept as plain pointers and must outlive the dialog.
TEditRGBF::TEditRGBF(QWidget *Owner, TRandomColors_ *AList, TColorLists_ *ALists,
                     IMRLanguageManager *ALanguageManager, bool ANewForm)
    : QDialog(Owner)
    , Lists(ALists)
    , List(AList)
    , LanguageManager(ALanguageManager)
    , NewForm(ANewForm)
    , FWorking(std::make_unique<TRandomColors_>())
{
    setObjectName(QStringLiteral("EditRGBF"));
    // Hands the control back with its own type, so that it can be created, named and assigned in
    // one expression.
    auto named = [this](auto *Control, const char *Name) {
        Control->setObjectName(QLatin1String(Name));
        return Control;
    };
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *names = new QGridLayout;
    laName = named(new QLabel(this), "laName");
    eName = named(new QLineEdit(this), "eName");
    laDescription = named(new QLabel(this), "laDescription");
    eDescription = named(new QLineEdit(this), "eDescription");
    laName->setBuddy(eName);
    laDescription->setBuddy(eDescription);
    names->addWidget(laName, 0, 0);
    names->addWidget(eName, 0, 1);
    names->addWidget(laDescription, 1, 0);
    names->addWidget(eDescription, 1, 1);
    left->addLayout(names);

    auto *bounds = new QGridLayout;
    laMin = named(new QLabel(QStringLiteral("min."), this), "laMin");
    laMax = named(new QLabel(QStringLiteral("max."), this), "laMax");
    bounds->addWidget(laMin, 0, 1);
    bounds->addWidget(laMax, 0, 2);
    // Makes one row of the grid. The pointers are taken by reference because the lambda fills the
    // members themselves.
    auto channel = [&](int Row, QLabel *&Label, const char *LabelName, QSpinBox *&Min, const char *MinName,
                       QSpinBox *&Max, const char *MaxName) {
        Label = named(new QLabel(this), LabelName);
        Min = named(new QSpinBox(this), MinName);
        Max = named(new QSpinBox(this), MaxName);
        Min->setRange(0, 255);
        Max->setRange(0, 255);
        Max->setValue(255);
        bounds->addWidget(Label, Row, 0);
        bounds->addWidget(Min, Row, 1);
        bounds->addWidget(Max, Row, 2);
        // A minimum never exceeds its maximum.
        connect(Min, &QSpinBox::valueChanged, Max, [Max](int Value) { Max->setMinimum(Value); });
        // The other half of the pair: lowering a maximum to 100 stops the minimum at 100.
        connect(Max, &QSpinBox::valueChanged, Min, [Min](int Value) { Min->setMaximum(Value); });
    };
    channel(1, laRed, "laRed", eMinR, "eMinR", eMaxR, "eMaxR");
    channel(2, laGreen, "laGreen", eMinG, "eMinG", eMaxG, "eMaxG");
    channel(3, laBlue, "laBlue", eMinB, "eMinB", eMaxB, "eMaxB");
    left->addLayout(bounds);
    auto *options = new QGridLayout;
    laOptions = named(new QLabel(this), "laOptions");
    cbOptions = named(new QComboBox(this), "cbOptions");
    // Empty entries for now; SetCaptions only replaces the texts of entries that exist.
    for (int i = 0; i < 4; ++i)
        cbOptions->addItem(QString());
    laOptions->setBuddy(cbOptions);
    laCount = named(new QLabel(this), "laCount");
    eCount = named(new QSpinBox(this), "eCount");
    // The count belongs to the preview and starts at 30; it is not loaded from the edited list.
    eCount->setRange(1, 30000);
    eCount->setValue(30);
    laCount->setBuddy(eCount);
    options->addWidget(laOptions, 0, 0);
    options->addWidget(cbOptions, 0, 1);
    options->addWidget(laCount, 1, 0);
    options->addWidget(eCount, 1, 1);
    left->addLayout(options);
    left->addStretch(1);
    layout->addLayout(left);

    auto *preview = new QVBoxLayout;
    laPreview = named(new QLabel(this), "laPreview");
    lbPreview = named(new QListWidget(this), "lbPreview");
    // Lets the view measure one row for all, which matters with up to 30000 of them.
    lbPreview->setUniformItemSizes(true);
    lbPreview->setMinimumSize(180, 240);
    auto *delegate = new TOwnerDrawDelegate(lbPreview, RgbRowHeight);
    delegate->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
        // The rows and the working list are not changed at the same moment: UpdatePreview empties
        // the list while the old rows still stand. A row without a colour is therefore drawn with
        // a null colour instead of reading past the end.
        const bool shown = Index >= 0 && Index < FWorking->Count();
        const TColor colour = shown ? FWorking->GetColor(Index) : 0;
        DrawColorRow(Canvas, Rect, Index, shown ? &colour : nullptr, Selected, QStringLiteral(" 99999."));
    };
    lbPreview->setItemDelegate(delegate);
    laPreview->setBuddy(lbPreview);
    btUpdatePreview = named(new QPushButton(this), "btUpdatePreview");
    preview->addWidget(laPreview);
    preview->addWidget(lbPreview, 1);
    preview->addWidget(btUpdatePreview);
    layout->addLayout(preview, 1);

    layout->addLayout(CreateDialogButtons(this, btOK, btCancel, btHelp));

    SetCaptions();
    // Opening: the working list takes the edited list's settings, the controls show them, the preview is built.
    FWorking->Assign(*List);
    eName->setText(FWorking->Name());
    // The name can be typed for a new list only, and Apply leaves it alone otherwise.
    eName->setEnabled(NewForm);
    eDescription->setText(FWorking->Description());
    // Each minimum comes before its maximum, and setting it raises the lower limit of the maximum
    // box. Stored bounds of 200 and 100 would thus be shown as 200 and 200.
    const std::pair<QSpinBox *, quint8> values[] = {{eMinR, FWorking->MinR}, {eMaxR, FWorking->MaxR},
                                                    {eMinG, FWorking->MinG}, {eMaxG, FWorking->MaxG},
                                                    {eMinB, FWorking->MinB}, {eMaxB, FWorking->MaxB}};
    for (const auto &[box, value] : values)
        box->setValue(value);
    // An option outside 0 to 3 is shown as 0, the independent channels.
    cbOptions->setCurrentIndex(FWorking->Options >= 0 && FWorking->Options <= 3 ? FWorking->Options : 0);
    // Called directly because the combo box is connected only further down, and selecting the
    // entry that is already current would give no signal anyway.
    EnableOptions();
    UpdatePreview();

    connect(cbOptions, &QComboBox::currentIndexChanged, this, [this] { EnableOptions(); });
    // Only this button renews the preview; changing a bound, the option or the count leaves the
    // shown colours as they are.
    connect(btUpdatePreview, &QPushButton::clicked, this, [this] { UpdatePreview(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
}

// Defined here, where uColorLists.h is included, because the unique_ptr FWorking can only delete a
// complete TRandomColors_.
TEditRGBF::~TEditRGBF() = default;

void TEditRGBF::SetCaptions()
{
    IMRLanguageManager *lm = LanguageManager;
    setWindowTitle(ColorListText(lm, QStringLiteral("caEditRGBCaption"), QStringLiteral("Random colors")));
    btOK->setText(ColorListText(lm, QStringLiteral("btOK"), QStringLiteral("OK")));
    btCancel->setText(ColorListText(lm, QStringLiteral("btCancel"), QStringLiteral("Cancel")));
    btHelp->setText(ColorListText(lm, QStringLiteral("btHelp"), QStringLiteral("Help")));
    laName->setText(ColorListText(lm, QStringLiteral("caName"), QStringLiteral("Name:")));
    laDescription->setText(ColorListText(lm, QStringLiteral("caDescription"), QStringLiteral("Description:")));
    laPreview->setText(ColorListText(lm, QStringLiteral("caColorListsPreview"), QStringLiteral("Preview:")));
    laRed->setText(ColorListText(lm, QStringLiteral("clRed"), QStringLiteral("Red")));
    laGreen->setText(ColorListText(lm, QStringLiteral("clGreen"), QStringLiteral("Green")));
    laBlue->setText(ColorListText(lm, QStringLiteral("clBlue"), QStringLiteral("Blue")));
    laOptions->setText(ColorListText(lm, QStringLiteral("caEditRGBOptions"), QStringLiteral("Options:")));
    // The keys end in the option's number, caEditRGBOptions0 to caEditRGBOptions3, with the text
    // of the same index as the built-in one.
    for (int i = 0; i < 4; ++i)
        cbOptions->setItemText(i, ColorListText(lm, QStringLiteral("caEditRGBOptions%1").arg(i),
                                                QLatin1String(OptionTexts[i])));
    laCount->setText(ColorListText(lm, QStringLiteral("caEditRGBCount"), QStringLiteral("Count:")));
    btUpdatePreview->setText(
        ColorListText(lm, QStringLiteral("caEditRGBUpdatePreview"), QStringLiteral("Update preview")));
}

// Switches off the bounds of a channel that copies another one: green for option 1 (G = R), blue
// for option 2 (B = R) and option 3 (B = G). The boxes keep their values, so going back to option
// 0 brings the old bounds into use again.
void TEditRGBF::EnableOptions()
{
    const int option = cbOptions->currentIndex();
    for (QWidget *w : {static_cast<QWidget *>(laGreen), static_cast<QWidget *>(eMinG), static_cast<QWidget *>(eMaxG)})
        w->setEnabled(option != 1);
    for (QWidget *w : {static_cast<QWidget *>(laBlue), static_cast<QWidget *>(eMinB), static_cast<QWidget *>(eMaxB)})
        w->setEnabled(option == 0 || option == 1);
}

// Reads the disabled boxes as well, so their bounds are stored with the rest. The casts lose
// nothing, as the boxes are limited to 0 to 255, and a combo box without a selection counts as
// option 0.
void TEditRGBF::TakeControls()
{
    FWorking->MinR = quint8(eMinR->value());
    FWorking->MaxR = quint8(eMaxR->value());
    FWorking->MinG = quint8(eMinG->value());
    FWorking->MaxG = quint8(eMaxG->value());
    FWorking->MinB = quint8(eMinB->value());
    FWorking->MaxB = quint8(eMaxB->value());
    FWorking->Options = std::max(cbOptions->currentIndex(), 0);
}

void TEditRGBF::UpdatePreview()
{
    const int count = eCount->value();
    // Emptied first and refilled only after the new settings are in, so that no colour made with
    // the old bounds stays in the list.
    FWorking->SetCount(0);
    TakeControls();
    FWorking->SetCount(count);
    // Keeps the view from repainting while its rows are replaced.
    lbPreview->setUpdatesEnabled(false);
    lbPreview->clear();
    QStringList rows;
    rows.reserve(count);
    // One row per colour in list order: the delegate uses the row number as the index into
    // FWorking, so rows must not be sorted or left out. The HTML text is the item's text, while
    // the painted colour comes from the list.
    for (int i = 0; i < count; ++i)
        rows << ColorToHTML(FWorking->GetColor(i));
    lbPreview->addItems(rows);
    lbPreview->setUpdatesEnabled(true);
}

// The modal result is set only after a new list's name has been accepted; until then the dialog
// stays open.
void TEditRGBF::btOKClick()
{
    if (NewForm && !CheckColorListName(this, eName, Lists, LanguageManager, QStringLiteral("msEditRGBNoName"),
                                       QStringLiteral("msEditRGBDuplicateName")))
        return;
    SetModalResult(this, mrOk);
}

// The caller's list is changed by the last statement alone, after the working list is complete.
// The count box is not read here, so a count typed after the last preview has no effect.
void TEditRGBF::Apply()
{
    if (NewForm)
        FWorking->SetName(eName->text());
    FWorking->SetDescription(eDescription->text());
    // The bounds and the option as the controls show them, also when they changed after the last preview.
    TakeControls();
    List->Assign(*FWorking);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
// The form must still exist when Apply runs, because the settings are read from its controls. On
// any other result than mrOk the caller's list stays as it was.
bool EditList(QWidget *Owner, TRandomColors_ &List, TColorLists_ *Lists, IMRLanguageManager *LanguageManager,
              bool NewForm)
{
    TEditRGBF form(Owner, &List, Lists, LanguageManager, NewForm);
    if (ShowModal(&form) != mrOk)
        return false;
    form.Apply();
    return true;
}
} // namespace

bool NewRandomColorsByDialog(QWidget *Owner, TRandomColors_ &List, TColorLists_ *Lists,
                             IMRLanguageManager *LanguageManager)
{
    return EditList(Owner, List, Lists, LanguageManager, true);
}

bool EditRandomColorsByDialog(QWidget *Owner, TRandomColors_ &List, TColorLists_ *Lists,
                              IMRLanguageManager *LanguageManager)
{
    return EditList(Owner, List, Lists, LanguageManager, false);
}

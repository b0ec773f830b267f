/*
 * The dialog edits a private copy of a subcategory and hands it back only after OK.
 * EditSubcategory makes the copy, sets converter and captions, and calls ShowSubcategory to fill
 * the controls. Kind and colour go into the copy as soon as they change, because the preview is
 * drawn from it; the other values stay in the controls until Accept has tested them. Cancel drops
 * the copy, so the caller's object remains as it was.
 */
#include "project/fGetSubCat.h"

#include "project/uProjectDataTree.h"
#include "foundation/uActions.h"
#include "foundation/uConvertTools.h"
#include "foundation/uHTMLHelpHook.h"
#include "outside/uMRCoClasses.h"
#include "outside/uMRDataMgrIntf.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "project/fGetTable.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr qint32 GetSubCatHelpContext = 5929;

// Default is used only when there is no language manager; a manager's answer is taken as it comes.
QString Text(IMRLanguageManager *LanguageManager, const char *Key, const QString &Default)
{
    return LanguageManager ? LanguageManager->getText(QLatin1String(Key)) : Default;
}

// Hands the widget back with its own type, so that creating, naming and assigning fit in one
// expression.
template<class W>
W *Named(W *Widget, const char *Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

} // namespace

// Subcategory, Converter and LanguageManager are not set here. EditSubcategory supplies them
// before the form is shown, and ShowSubcategory and the handlers dereference Subcategory without a
// test.
TGetSubCatF::TGetSubCatF(QWidget *Owner, IProjectHost *Application)
    : TFormEx(Owner ? Owner->window() : nullptr), Application(Application)
{
    setObjectName(QStringLiteral("GetSubCatF"));
    SetHelpContext(this, GetSubCatHelpContext);
    laName = Named(new QLabel(QStringLiteral("Name"), this), "laName");
    laDB = Named(new QLabel(QStringLiteral("Database"), this), "laDB");
    laTable = Named(new QLabel(QStringLiteral("Table"), this), "laTable");
    laColSym = Named(new QLabel(QStringLiteral("Colour and symbol"), this), "laColSym");
    laKind = Named(new QLabel(QStringLiteral("Kind"), this), "laKind");
    laSC = Named(new QLabel(QStringLiteral("Shortcut"), this), "laSC");
    laCode = Named(new QLabel(QStringLiteral("Code"), this), "laCode");
    eName = Named(new QLineEdit(this), "eName");
    eDB = Named(new QLineEdit(this), "eDB");
    eTable = Named(new QLineEdit(this), "eTable");
    eSC = Named(new QLineEdit(this), "eSC");
    eCode = Named(new QLineEdit(this), "eCode");
    rbP = Named(new QRadioButton(QStringLiteral("Point"), this), "rbP");
    rbL = Named(new QRadioButton(QStringLiteral("Line"), this), "rbL");
    rbA = Named(new QRadioButton(QStringLiteral("Area"), this), "rbA");
    rbT = Named(new QRadioButton(QStringLiteral("Text"), this), "rbT");
    imSym = Named(new QLabel(this), "imSym");
    imSym->setFixedSize(100, 40);
    imSym->setFrameShape(QFrame::Box);
    btColSym = Named(new QPushButton(QStringLiteral("Change..."), this), "btColSym");
    btData = Named(new QPushButton(QStringLiteral("From data..."), this), "btData");
    btBlock = Named(new QPushButton(QStringLiteral("From data..."), this), "btBlock");
    btBlock->setVisible(false);
    btOK = Named(new QPushButton(QStringLiteral("OK"), this), "btOK");
    btOK->setDefault(true);
    btCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btCancel");
    cbSoloLine = Named(new QCheckBox(QStringLiteral("Solo line"), this), "cbSoloLine");
    cbMirel = Named(new QCheckBox(QStringLiteral("Node network"), this), "cbMirel");

    auto *grid = new QGridLayout;
    grid->addWidget(laName, 0, 0);
    grid->addWidget(eName, 0, 1, 1, 2);
    grid->addWidget(laKind, 1, 0);
    auto *kinds = new QHBoxLayout;
    // The four buttons share the form as parent, so Qt makes them exclude one another without a
    // button group.
    for (QRadioButton *rb : {rbP, rbL, rbA, rbT})
        kinds->addWidget(rb);
    grid->addLayout(kinds, 1, 1, 1, 2);
    grid->addWidget(laTable, 2, 0);
    grid->addWidget(eTable, 2, 1);
    grid->addWidget(btData, 2, 2);
    grid->addWidget(laDB, 3, 0);
    grid->addWidget(eDB, 3, 1, 1, 2);
    grid->addWidget(laColSym, 4, 0);
    grid->addWidget(imSym, 4, 1);
    grid->addWidget(btColSym, 4, 2);
    grid->addWidget(laSC, 5, 0);
    grid->addWidget(eSC, 5, 1, 1, 2);
    grid->addWidget(laCode, 6, 0);
    grid->addWidget(eCode, 6, 1, 1, 2);
    grid->addWidget(cbSoloLine, 7, 1, 1, 2);
    grid->addWidget(cbMirel, 8, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btBlock);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);

    // These kind numbers are the ones in Subcategory->Kind: 0 point, 1 line, 2 area, 3 text.
    // ChosenKind, ShowSubcategory and the Geometry table in Accept rely on the same numbering. The
    // signal is clicked, which setChecked does not send, so code that checks a button must call
    // KindClick itself.
    const QList<std::pair<QRadioButton *, qint32>> radios = {{rbP, 0}, {rbL, 1}, {rbA, 2}, {rbT, 3}};
    for (const auto &[rb, kind] : radios)
        connect(rb, &QRadioButton::clicked, this, [this, kind = kind] { KindClick(kind); });
    connect(btColSym, &QPushButton::clicked, this, [this] { btColSymClick(); });
    connect(btData, &QPushButton::clicked, this, [this] { btDataClick(); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        // A failed test leaves the dialog open, with the focus on the field at fault.
        if (Accept())
            SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// Point is the fallback: the result is 0 when none of the other three is checked, so it stays
// within 0..3.
qint32 TGetSubCatF::ChosenKind() const
{
    return rbL->isChecked() ? 1 : rbA->isChecked() ? 2 : rbT->isChecked() ? 3 : 0;
}

// Needs Subcategory to be set. A Kind outside 1..3 checks the point button, and Accept then stores
// it as 0.
void TGetSubCatF::ShowSubcategory()
{
    const TSubcategory_ &s = *Subcategory;
    eName->setText(s.Name);
    eTable->setText(s.Table);
    eDB->setText(s.Database);
    QRadioButton *rb = s.Kind == 1 ? rbL : s.Kind == 2 ? rbA : s.Kind == 3 ? rbT : rbP;
    rb->setChecked(true);
    eSC->setText(ShortCutToText(s.ShortCut));
    // The code is shown with thousands separators, which the converter has to read back in Accept.
    eCode->setText(FormatFloat(QStringLiteral("#,##0"), s.Code).trimmed());
    cbSoloLine->setChecked(s.SoloLine);
    // The box shows the opposite of the stored flag; Accept inverts it again.
    cbMirel->setChecked(!s.Nemirel);
    // Text, kind 3, has no colour sample in the preview, so its colour cannot be changed either.
    btColSym->setEnabled(ChosenKind() <= 2);
    // Hiding the boxes for other kinds does not clear them: Accept stores their state whatever the
    // kind, and it reappears when the user goes back to a line.
    cbSoloLine->setVisible(rbL->isChecked());
    cbMirel->setVisible(rbL->isChecked());
    DrawSymbolPreview();
}

void TGetSubCatF::KindClick(qint32 Kind)
{
    // Stored before the redraw, because DrawSymbolPreview looks at the copy's Kind and not at the
    // radio buttons.
    Subcategory->Kind = Kind;
    btColSym->setEnabled(Kind <= 2);
    cbSoloLine->setVisible(Kind == 1);
    cbMirel->setVisible(Kind == 1);
    DrawSymbolPreview();
}

void TGetSubCatF::DrawSymbolPreview()
{
    QPixmap pixmap(imSym->size());
    const TColor c = Subcategory->Color;
    // Red is the lowest byte, then green, then blue, and all three must exceed 240. 0xFFFFFF is
    // light and gets a black ground, so the sample stands out; 0x00FFFF (255, 255, 0) has no blue
    // and keeps the white one.
    const bool light = (c & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && ((c >> 16) & 0xFF) > 240;
    pixmap.fill(Subcategory->Kind <= 2 && light ? Qt::black : Qt::white);
    if (Subcategory->Kind <= 2) {
        // The colour as a sample inside the preview, inset by 5 pixels.
        QPainter p(&pixmap);
        // In the 100 by 40 label the sample measures 90 by 30.
        p.fillRect(pixmap.rect().adjusted(5, 5, -5, -5),
                   QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
    }
    imSym->setPixmap(pixmap);
}

void TGetSubCatF::btColSymClick()
{
    TColorDialogCall call;
    call.Color = Subcategory->Color;
    if (!ExecuteColorDialog(call))
        return;
    Subcategory->Color = call.Color;
    DrawSymbolPreview();
}

// Takes over table name, kind and, on request, database from a table the user picks. These go into
// the controls, and only the kind reaches the copy at once.
void TGetSubCatF::btDataClick()
{
    IProjectDataItem *table = nullptr;
    bool withDatabase = false;
    if (!SelectDataTableWithOption(this, Application, QString(), false, table, withDatabase,
                                   Text(LanguageManager, "caCatEditCatDBName", QStringLiteral("Database"))) ||
        !table)
        return;
    eTable->setText(table->GetEntryName());
    // A name already typed is kept; the table's name only fills an empty field.
    if (eName->text().isEmpty())
        eName->setText(table->GetEntryName());
    // An entry that is no feature table leaves kind and database as they were.
    if (ComPtr<ITSimpleFeatureTable> t = table->GetEntry().query<ITSimpleFeatureTable>()) {
        const qint32 geometry = t->geometryType();
        // The text test comes first, so a text table becomes kind 3 whatever its geometry type.
        // Single and multiple geometries count alike, and a type that is neither line nor area
        // becomes a point.
        QRadioButton *rb = t->isTextTable() ? rbT
                           : (geometry == GEOMTYPE_LINE || geometry == GEOMTYPE_MULTILINE) ? rbL
                           : (geometry == GEOMTYPE_AREA || geometry == GEOMTYPE_MULTIAREA) ? rbA
                                                                                            : rbP;
        rb->setChecked(true);
        // setChecked sends no clicked signal, so the copy, the line options and the preview are
        // brought up to date by hand.
        KindClick(ChosenKind());
        // Only the file name is kept, without its folder. When the option is off, the field
        // retains its text.
        if (withDatabase)
            if (ComPtr<ITSimpleFeatureEntry> db = t->database())
                eDB->setText(QFileInfo(db->itemPath()).fileName());
    }
}

// Answers false in every case, so Accept can return it directly. Without a language manager no
// message appears and only the focus shows which field is meant.
bool TGetSubCatF::Refuse(const QString &Key, const QStringList &Args, QLineEdit *Focus, bool Select)
{
    if (LanguageManager)
        MessageBox(this, FormatMessage(LanguageManager->getText(Key), Args), QString(), MB_ICONERROR);
    Focus->setFocus();
    if (Select)
        Focus->selectAll();
    return false;
}

// All tests come before the first write to the copy, so a refusal stores none of the fields. The
// order of the tests decides which field is reported when several are wrong.
bool TGetSubCatF::Accept()
{
    if (eName->text().isEmpty())
        return Refuse(QStringLiteral("msCatEditEmptySubcatName"), {}, eName, false);
    if (eTable->text().isEmpty())
        return Refuse(QStringLiteral("msCatEditEmptyTableName"), {}, eTable, false);
    qint32 code = 0;
    // Past this test Converter is known to be set, which the second conversion below relies on.
    if (!Converter || Converter->TextToInteger(eCode->text(), code) != DC_OK)
        return Refuse(QStringLiteral("msBadIntegerValue"), {eCode->text()}, eCode, true);
    const qint32 kind = ChosenKind();
    qint32 number = 0;
    // A table name that reads as a whole number is taken as a symbol number and replaced by its
    // symbol code. For a line, kind 1, with "25" the call is FormatSymbolCode(2, 25). The new text
    // goes through the edit, from which s.Table is read below; any other name stays as typed.
    if (Converter->TextToInteger(eTable->text(), number) == DC_OK) {
        // Indexed by kind, so it needs one entry for each of the four values ChosenKind can
        // return.
        static const int Geometry[] = {1, 2, 3, 17};
        eTable->setText(FormatSymbolCode(Geometry[kind], number));
    }
    TSubcategory_ &s = *Subcategory;
    s.Name = eName->text();
    s.Table = eTable->text();
    s.Database = eDB->text();
    s.Kind = kind;
    s.ShortCut = quint16(TextToShortCut(eSC->text()));
    s.Code = code;
    s.SoloLine = cbSoloLine->isChecked();
    s.Nemirel = !cbMirel->isChecked();
    return true;
}

bool EditSubcategory(QWidget *Owner, IProjectHost *Application, TSubcategory_ *Subcategory,
                     IDataConvertMR *Converter, IMRLanguageManager *LanguageManager)
{
    if (!Subcategory)
        return false;
    TGetSubCatF form(Owner, Application);
    // A converter from the caller is shared; one is created only when none was passed.
    form.Converter = Converter ? ComPtr<IDataConvertMR>(Converter) : CoDataConvertMR::Create();
    form.LanguageManager = LanguageManager;
    form.Subcategory = std::make_unique<TSubcategory_>(nullptr);
    // From here on the form works on the copy, and the caller's object is not written before OK.
    form.Subcategory->Assign(*Subcategory);
    if (LanguageManager) {
        // QLabel and QAbstractButton have no common setText, so the cast finds the right one. The
        // button branch serves push buttons, radio buttons and check boxes alike.
        const auto caption = [LanguageManager](QWidget *W, const char *Key) {
            const QString text = LanguageManager->getText(QLatin1String(Key));
            if (auto *l = qobject_cast<QLabel *>(W))
                l->setText(text);
            else if (auto *b = qobject_cast<QAbstractButton *>(W))
                b->setText(text);
        };
        form.setWindowTitle(LanguageManager->getText(QStringLiteral("caCatEditCatSubcat")));
        caption(form.btOK, "btOK");
        caption(form.btCancel, "btCancel");
        caption(form.rbP, "txPoint");
        caption(form.rbL, "txLine");
        caption(form.rbA, "txArea");
        caption(form.rbT, "txText");
        caption(form.laName, "txName");
        caption(form.laDB, "txDatabase");
        caption(form.laTable, "txTable");
        caption(form.laColSym, "caCatEditCatColSym");
        caption(form.laKind, "caCatEditCatKind");
        caption(form.btColSym, "caCatEditCatColSymChange");
        caption(form.btData, "caCatEditCatFromData");
        caption(form.laSC, "caCatEditCatShortcut");
        caption(form.laCode, "caCatEditCatCode");
        caption(form.cbSoloLine, "caCatEdutCatSoloLine");
        caption(form.cbMirel, "caCatEdutCatMirel");
        caption(form.btBlock, "caCatEditCatFromData");
    }
    // Must follow the filling of the copy, since it reads every value from there.
    form.ShowSubcategory();
    if (ShowModal(&form) != mrOk)
        return false;
    Subcategory->Assign(*form.Subcategory);
    // Set after Assign, so both flags are true for a line whatever the copy carried. For the other
    // kinds they stay as Assign left them.
    if (form.Subcategory->Kind == 1) {
        Subcategory->SoloLineStored = true;
        Subcategory->NemirelStored = true;
    }
    return true;
}

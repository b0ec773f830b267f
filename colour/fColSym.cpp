/*
 * Lets the user choose a colour, a library symbol or both in one modal dialog, and wraps it in an
 * entry function for each use. An entry function builds the form through TColSymBuild, fills the
 * lists, sets the starting selection and runs it. Choosing a library reloads the symbol list,
 * whose rows match SymbolNumbers by index. FFilling mutes the handlers while the code itself
 * changes the library box, the list or the number box. On OK, FormCloseQuery checks the visible
 * pages and stores the choice in the fields the entry functions read.
 */
#include "colour/fColSym.h"

#include "foundation/uHTMLHelpHook.h"
#include "foundation/uOwnerDraw.h"
#include "foundation/uSysColors.h"
#include "outside/uMRLanguageIntf.h"
#include "outside/uMRTransfers.h"
#include "platform/uModalRunner.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <limits>

namespace {

// The parent owns the new control, so the form's plain pointers need no delete.
template<class W> W *MakeControl(QWidget *Parent, const char *Name)
{
    auto *w = new W(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

QLineEdit *ReadOnlyField(QWidget *Parent, const char *Name)
{
    auto *e = MakeControl<QLineEdit>(Parent, Name);
    e->setReadOnly(true);
    return e;
}

constexpr int SymbolRowHeight = 42;
constexpr QSize PreviewSize(237, 45);

} // namespace

// Folds the kinds 4 to 6 onto 1 to 3 and passes the rest through: 5 gives 2, while 0 and 7 stay as
// they are. Callers must still check the range.
qint32 BaseGeometryKind(qint32 Kind)
{
    return Kind >= 4 && Kind <= 6 ? Kind - 3 : Kind;
}

// Builds the controls first, then the palette and painter that work on them, then the signals, and
// the captions last. Kind and the mode flags are set only after construction, so nothing here may
// depend on them. Application may be null.
TColSymF::TColSymF(QWidget *Owner, IColSymApplication *AApplication) : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("ColSymF"));
    auto *layout = new QVBoxLayout(this);
    pcColSym = MakeControl<QTabWidget>(this, "pcColSym");
    layout->addWidget(pcColSym, 1);

    tsColor = MakeControl<QWidget>(pcColSym, "tsColor");
    {
        auto *grid = new QGridLayout(tsColor);
        laColDef = MakeControl<QLabel>(tsColor, "laColDef");
        cbColDef = CreatePaletteTable(tsColor, "cbColDef");
        cbColDef->setMinimumSize(180, 130);
        tbColors = MakeControl<QToolBar>(tsColor, "tbColors");
        acAdd = new QAction(this);
        acAdd->setObjectName(QStringLiteral("acAdd"));
        acDel = new QAction(this);
        acDel->setObjectName(QStringLiteral("acDel"));
        tbColors->addAction(acAdd);
        tbColors->addAction(acDel);
        // The commands are the table's context menu as well.
        cbColDef->addAction(acAdd);
        cbColDef->addAction(acDel);
        cbColDef->setContextMenuPolicy(Qt::ActionsContextMenu);
        laColValue = MakeControl<QLabel>(tsColor, "laColValue");
        eColValue = ReadOnlyField(tsColor, "eColValue");
        laColDes = MakeControl<QLabel>(tsColor, "laColDes");
        eColDes = ReadOnlyField(tsColor, "eColDes");
        laRGB = MakeControl<QLabel>(tsColor, "laRGB");
        eRGB = ReadOnlyField(tsColor, "eRGB");
        laColByMirel = MakeControl<QLabel>(tsColor, "laColByMirel");
        eColByMirel = ReadOnlyField(tsColor, "eColByMirel");
        grid->addWidget(laColDef, 0, 0, 1, 2);
        grid->addWidget(cbColDef, 1, 0, 1, 2);
        grid->addWidget(tbColors, 2, 0, 1, 2);
        int row = 3;
        // Places the four label and field pairs in the grid rows 3 to 6, below the table and the
        // toolbar. The buddy link lets a label's mnemonic move the focus to its field.
        for (auto [label, field] : {std::pair<QLabel *, QLineEdit *>{laColValue, eColValue}, {laColDes, eColDes},
                                    {laRGB, eRGB}, {laColByMirel, eColByMirel}}) {
            label->setBuddy(field);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row++, 1);
        }
    }
    tsSymbol = MakeControl<QWidget>(pcColSym, "tsSymbol");
    {
        auto *grid = new QGridLayout(tsSymbol);
        laLibs = MakeControl<QLabel>(tsSymbol, "laLibs");
        cbLibs = MakeControl<QComboBox>(tsSymbol, "cbLibs");
        laSymDef = MakeControl<QLabel>(tsSymbol, "laSymDef");
        lbSymDef = MakeControl<QListWidget>(tsSymbol, "lbSymDef");
        // All rows share SymbolRowHeight, so the view need not measure each of a large library's
        // items.
        lbSymDef->setUniformItemSizes(true);
        auto *delegate = new TOwnerDrawDelegate(lbSymDef, SymbolRowHeight);
        // Library and geometry kind are read at paint time, since both can change after the
        // delegate is made. Index is the row, which is also the position in the application's
        // symbol list. Without a library nothing is drawn.
        delegate->OnDrawItem = [this](QPainter &Canvas, int Index, const QRect &Rect, bool Selected) {
            if (Application && SelectedLibrary() >= 0)
                Application->DrawLibrarySymbol(lbSymDef, Canvas, SelectedLibrary(), GeometryKind(), Index, Rect,
                                               Selected);
        };
        lbSymDef->setItemDelegate(delegate);
        laSymbolID = MakeControl<QLabel>(tsSymbol, "laSymbolID");
        seID = MakeControl<QSpinBox>(tsSymbol, "seID");
        // Allows only 0 until SelectLibrary knows the numbers of a library.
        seID->setRange(0, 0);
        laLibs->setBuddy(cbLibs);
        laSymDef->setBuddy(lbSymDef);
        laSymbolID->setBuddy(seID);
        grid->addWidget(laLibs, 0, 0);
        grid->addWidget(cbLibs, 0, 1);
        grid->addWidget(laSymDef, 1, 0, 1, 2);
        grid->addWidget(lbSymDef, 2, 0, 1, 2);
        grid->addWidget(laSymbolID, 3, 0);
        grid->addWidget(seID, 3, 1);
    }
    pcColSym->addTab(tsColor, QString());
    pcColSym->addTab(tsSymbol, QString());

    pnPreview = MakeControl<QWidget>(this, "pnPreview");
    {
        auto *box = new QHBoxLayout(pnPreview);
        box->setContentsMargins(0, 0, 0, 0);
        imPreview = MakeControl<QLabel>(pnPreview, "imPreview");
        imPreview->setFixedSize(PreviewSize);
        box->addWidget(imPreview);
        box->addStretch(1);
    }
    layout->addWidget(pnPreview);

    auto *buttons = new QHBoxLayout;
    btOK = MakeControl<QPushButton>(this, "btOK");
    btOK->setDefault(true);
    btCancel = MakeControl<QPushButton>(this, "btCancel");
    // Without auto-default, Enter on this button's focus still goes to OK, the dialog's default
    // button.
    btCancel->setAutoDefault(false);
    btHelp = MakeControl<QPushButton>(this, "btHelp");
    btHelp->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    buttons->addWidget(btHelp);
    layout->addLayout(buttons);

    Palette = std::make_unique<TColorPalette>(cbColDef, acAdd, acDel);
    Palette->LanguageManager = Application ? Application->LanguageManager() : nullptr;
    Palette->OnSelect = [this](TColorItem *Item) { cbColDefChangeSelect(Item); };
    Palette->OnColorsChanged = [this] {
        // The user colours belong to the project: without the mark they would be lost without a question.
        if (Application)
            Application->MarkProjectModified();
    };
    // Asked anew on each call, because the standard colour transfer may change. Deleting is
    // allowed only when its index lies inside the transfer list and the transfer offers the
    // IMirelColorTransfer interface.
    Palette->CanDelete = [this] {
        TColorTransfersList *list = Application ? Application->ColorTransfers() : nullptr;
        const qint32 index = Application ? Application->StdColorTransferIndex() : -1;
        return list && index >= 0 && index < list->Count()
            && list->GetItem(index)->Transfer.query<IMirelColorTransfer>();
    };
    // The shortcut works while the table or the toolbar, or a child of either, has the focus.
    acAdd->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    acAdd->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Limited to the focused widget itself, so that Delete pressed in the number box edits the
    // text there and does not remove a colour.
    acDel->setShortcut(QKeySequence(Qt::Key_Delete));
    acDel->setShortcutContext(Qt::WidgetShortcut);
    Palette->UpdateCommands();

    // A painter that cannot be created is only logged. Painter then stays null, UpdatePreview
    // returns early, and the choice itself still works.
    try {
        Painter = CoSymbolPaint::Create();
    } catch (const std::exception &e) {
        qDebug() << "TColSymF - symbol painter - error:" << e.what();
    }

    // Only OK runs the checks and stores the results. Cancel sets its modal result directly, so
    // the result fields stay untouched.
    connect(btOK, &QPushButton::clicked, this, [this] {
        bool canClose = true;
        FormCloseQuery(canClose);
        if (canClose)
            SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btHelp, &QPushButton::clicked, this, [this] { btHelpClick(); });
    connect(cbLibs, &QComboBox::currentIndexChanged, this, [this] { cbLibsChange(); });
    connect(lbSymDef, &QListWidget::currentRowChanged, this, [this] { lbSymDefClick(); });
    connect(lbSymDef, &QListWidget::itemDoubleClicked, this, [this] { lbSymDefDblClick(); });
    // The typed text, also while it is no number (the box's own signal waits for a valid value).
    connect(seID->findChild<QLineEdit *>(), &QLineEdit::textChanged, this, [this] { seIDChange(); });
    // Needs the controls, the two tabs and the actions above to exist already.
    SetCaptions();
}

// The child widgets are deleted by the base class, after Palette and the other members are gone,
// so a late selection event would call into a destroyed palette.
TColSymF::~TColSymF()
{
    // The table's events must not reach a half-destroyed form.
    cbColDef->OnChangeSelect = nullptr;
}

// Takes the text from the language manager when there is one, and the built-in English text only
// when there is none.
QString TColSymF::Text(const char *Key, const char *BuiltIn) const
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    return lm ? lm->getText(QLatin1String(Key)) : QString::fromLatin1(BuiltIn);
}

void TColSymF::SetCaptions()
{
    setWindowTitle(Text("caDCSFCaption", "Color and symbol"));
    btOK->setText(Text("btOK", "OK"));
    btCancel->setText(Text("btCancel", "Cancel"));
    btHelp->setText(Text("btHelp", "Help"));
    pcColSym->setTabText(0, Text("caDCSFColor", "Color"));
    pcColSym->setTabText(1, Text("caDCSFSymbol", "Symbol"));
    laColDef->setText(Text("caDCSFColDef", "Colors"));
    laColValue->setText(Text("caDCSFColValue", "Value"));
    laColDes->setText(Text("caDCSFColDescription", "Name"));
    laRGB->setText(QStringLiteral("RGB"));
    laColByMirel->setText(Text("caDCSFColByMirel", "Code"));
    acAdd->setText(Text("miAdd", "Add"));
    acAdd->setToolTip(Text("shAdd", "Add"));
    acAdd->setStatusTip(Text("lhcaColSym_AddColor", "Adds a user color"));
    acDel->setText(Text("miDelete", "Delete"));
    acDel->setToolTip(Text("shDelete", "Delete"));
    acDel->setStatusTip(Text("lhcaColSym_DelColor", "Deletes the selected user color"));
    laLibs->setText(Text("caColSym_SymLibs", "Libraries"));
    laSymDef->setText(Text("caDCSFSymDef", "Symbols"));
    laSymbolID->setText(Text("caNSTISymbolID", "Symbol number"));
}

// Returns the base kind 1 to 3, or 0 when the dialog has no usable kind: Kind 6 gives 3, Kind 7
// gives 0. The symbol list, preview and help treat 0 as nothing to show.
qint32 TColSymF::GeometryKind() const
{
    const qint32 kind = BaseGeometryKind(Kind);
    return kind >= 1 && kind <= 3 ? kind : 0;
}

// Hides the other page and the preview. This also decides what OK demands, as FormCloseQuery asks
// for a selection only on visible tabs, and a hidden panel stops UpdatePreview.
void TColSymF::ShowSinglePage(QWidget *Page)
{
    pnPreview->hide();
    pcColSym->setTabVisible(0, Page == tsColor);
    pcColSym->setTabVisible(1, Page == tsSymbol);
    pcColSym->setCurrentWidget(Page);
    adjustSize();
}

void TColSymF::FillColors()
{
    Palette->Fill(UserColorsOf(Application, Application ? Application->StdColorTransferIndex() : -1));
}

// Combo positions equal the application's library indexes, so the order must not be changed here.
// The symbols are not loaded, because FFilling silences cbLibsChange; a caller has to go on with
// SelectLibraryByFile or SelectLibrary.
void TColSymF::FillLibraries()
{
    FFilling = true;
    cbLibs->clear();
    if (Application)
        for (int i = 0; i < Application->LibraryCount(); ++i)
            cbLibs->addItem(Application->LibraryName(i));
    cbLibs->setCurrentIndex(cbLibs->count() > 0 ? 0 : -1);
    FFilling = false;
}

// Selects the first library whose file matches, ignoring case. An unknown path falls back to
// library 0, and an empty list gives -1, for which SelectLibrary empties the symbols.
void TColSymF::SelectLibraryByFile(const QString &Path)
{
    int index = -1;
    for (int i = 0; Application && i < Application->LibraryCount() && index < 0; ++i)
        if (Application->LibraryFile(i).compare(Path, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        index = cbLibs->count() > 0 ? 0 : -1;
    FFilling = true;
    cbLibs->setCurrentIndex(index);
    // FFilling is a plain flag without nesting. It is cleared before the call because
    // SelectLibrary sets and clears it itself.
    FFilling = false;
    SelectLibrary(index);
}

// Loads the symbols of one library and selects the first. LastLibrary makes a repeated call for
// the same index free, so callers may call it after the combo's signal has already done the work.
void TColSymF::SelectLibrary(int Index)
{
    if (Index == LastLibrary)
        return;
    LastLibrary = Index;
    FFilling = true;
    lbSymDef->clear();
    SymbolNumbers.clear();
    if (Application && Index >= 0 && GeometryKind() != 0)
        SymbolNumbers = Application->LibrarySymbols(Index, GeometryKind());
    // Adds one row per number in the same order, which lets RowOfSymbol and SelectedSymbol convert
    // by index alone.
    for (qint32 number : SymbolNumbers)
        new QListWidgetItem(QString::number(number), lbSymDef);
    if (SymbolNumbers.isEmpty())
        seID->setRange(0, 0);
    else
        seID->setRange(SymbolNumbers.first(), SymbolNumbers.last());
    FFilling = false;
    // For an empty library value(0) yields 0, no row is found, and the list is left without a
    // current row.
    SelectSymbol(SymbolNumbers.value(0), true);
}

// Gives the first row with the number, or -1 when the library lacks it.
int TColSymF::RowOfSymbol(qint32 Number) const
{
    return int(SymbolNumbers.indexOf(Number));
}

// Moves the list and the number box together to a symbol. For an unknown number, FirstWhenNone
// picks row 0; otherwise the list loses its current row and the box keeps its old value, so OK is
// refused until a symbol is chosen.
void TColSymF::SelectSymbol(qint32 Number, bool FirstWhenNone)
{
    int row = RowOfSymbol(Number);
    if (row < 0 && FirstWhenNone && !SymbolNumbers.isEmpty())
        row = 0;
    FFilling = true;
    lbSymDef->setCurrentRow(row);
    if (row >= 0)
        seID->setValue(SymbolNumbers.at(row));
    FFilling = false;
    UpdatePreview();
}

qint32 TColSymF::SelectedLibrary() const
{
    return cbLibs->count() > 0 ? cbLibs->currentIndex() : -1;
}

// Number is written only on success. A row can be current without being selected, so both are
// tested; the range test guards the index into SymbolNumbers.
bool TColSymF::SelectedSymbol(qint32 &Number) const
{
    const int row = lbSymDef->currentRow();
    if (row < 0 || row >= SymbolNumbers.size() || !lbSymDef->item(row)->isSelected())
        return false;
    Number = SymbolNumbers.at(row);
    return true;
}

bool TColSymF::SelectedColor(TColor &Value) const
{
    if (const TColorItem *item = cbColDef->SelectedItem()) {
        Value = item->Color();
        return true;
    }
    return false;
}

// Draws the chosen symbol in the chosen colour into a fresh image and puts that into the label.
// When a colour, symbol, library or the painter is missing it returns early, and the previous
// picture stays.
void TColSymF::UpdatePreview()
{
    // isVisibleTo asks whether the panel would show along with the dialog, so this also works
    // while the dialog is being filled and is not yet on screen.
    if (!HasPreview() || !pnPreview->isVisibleTo(this))
        return;
    TColor color = 0;
    qint32 number = 0;
    const int library = SelectedLibrary();
    if (!Application || !Painter || GeometryKind() == 0 || library < 0 || !SelectedColor(color)
        || !SelectedSymbol(number))
        return;
    const qint32 kind = GeometryKind();
    // Near-white colours would vanish on white. All three channels must exceed 240: 0xF5F5F5 has
    // 245 in each and gets a black background, 0x00FFFF has one channel at 0 and keeps white.
    const bool bright = (color & 0xFF) > 240 && ((color >> 8) & 0xFF) > 240 && ((color >> 16) & 0xFF) > 240;
    const TColor background = bright ? clBlack : clWhite;
    QImage image(PreviewSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(ColorToQColor(background));
    QPainter canvas(&image);
    canvas.setPen(ColorToQColor(bright ? cl3DLight : cl3DDkShadow));
    canvas.drawRect(QRect(QPoint(4, 4), QPoint(PreviewSize.width() - 5, PreviewSize.height() - 5)));
    try {
        OleCheck(Painter->setGeometryKind(kind));
        Painter->setColor(color);
        Painter->setBackColor(background);
        OleCheck(Painter->setLibrary(LibraryVariant(Application->LibraryObject(library).get())));
        Painter->setSymbolNumber(number);
        Painter->setSampleForm(SAMPLE_FORM_PLAIN);
        Painter->setPainterOption(-1);
        Painter->setPaintMode(-1);
        Painter->setPointMode(kind == 1 ? 0 : -1);
        // The symbol gets the area from (5, 5) to (231, 39), one pixel inside the frame's corner
        // points (4, 4) and (232, 40).
        Painter->paint(canvas, QRect(QPoint(5, 5), QPoint(PreviewSize.width() - 6, PreviewSize.height() - 6)));
    } catch (const std::exception &e) {
        // An exception from the painter is only logged; the background and frame drawn so far
        // still go into the label.
        qDebug() << "TColSymF preview - error:" << e.what();
    }
    // Painting has to end before the image is converted to a pixmap.
    canvas.end();
    imPreview->setPixmap(QPixmap::fromImage(image));
}

// Shows the data of the selected colour, or clears the fields for a null item. The code field is
// filled only if the standard transfer offers IMirelColorTransfer.
void TColSymF::cbColDefChangeSelect(TColorItem *Item)
{
    if (!Item) {
        for (QLineEdit *e : {eColValue, eColDes, eRGB, eColByMirel})
            e->clear();
    } else {
        eColValue->setText(Item->Caption());
        eColDes->setText(Item->UserStrProp);
        eRGB->setText(ColorChannelsText(Item->Color()));
        const ComPtr<IMirelColorTransfer> standard =
            Application ? Application->StdColorTransfer().query<IMirelColorTransfer>() : nullptr;
        eColByMirel->setText(standard ? QString::number(standard->codeOfColor(Item->Color())) : QString());
    }
    UpdatePreview();
}

void TColSymF::cbLibsChange()
{
    if (!FFilling)
        SelectLibrary(SelectedLibrary());
}

// Passes the row's number on to the box, with FFilling set so that seIDChange does not answer by
// setting the row again.
void TColSymF::lbSymDefClick()
{
    if (FFilling)
        return;
    qint32 number = 0;
    if (!SelectedSymbol(number))
        return;
    FFilling = true;
    seID->setValue(number);
    FFilling = false;
    UpdatePreview();
    if (Application && Application->IsSymbolPreviewVisible())
        lbSymDefDblClick();
}

// Opens the preview window, and also refreshes it: the selection handlers call this while that
// window is visible. It needs a colour as well as a symbol.
void TColSymF::lbSymDefDblClick()
{
    TColor color = 0;
    qint32 number = 0;
    if (!Application || !HasPreview() || !SelectedColor(color) || !SelectedSymbol(number))
        return;
    Application->ShowSymbolPreview(this, GeometryKind(), SelectedLibrary(), number, color);
}

// Follows the text on each keystroke. With symbols 5 and 12, typing 1 clears the list's row and
// typing the 2 then selects symbol 12. The box itself is never written here, so the typing is not
// disturbed.
void TColSymF::seIDChange()
{
    if (FFilling)
        return;
    bool ok = false;
    const qint32 number = seID->locale().toInt(seID->text().trimmed(), &ok);
    const int row = ok ? RowOfSymbol(number) : -1;
    // Without the flag lbSymDefClick would write the number back into the box being edited.
    FFilling = true;
    lbSymDef->setCurrentRow(row);
    FFilling = false;
    if (row < 0)
        return;
    UpdatePreview();
    if (Application && Application->IsSymbolPreviewVisible())
        lbSymDefDblClick();
}

void TColSymF::btHelpClick()
{
    static const qint32 Topics[] = {5919, 5920, 5921};
    // Kinds 1, 2 and 3 open topics 5919, 5920 and 5921; kind 0 opens none, which also keeps the
    // index from becoming -1.
    if (const qint32 kind = GeometryKind())
        ApplicationHelpContext(Topics[kind - 1]);
}

// Reports a missing choice, then brings up the page before focusing the control, since a control
// on a hidden page cannot take the focus at once.
void TColSymF::Refuse(const char *Key, const char *BuiltIn, QWidget *Page, QWidget *Control)
{
    Beep();
    MessageBox(this, Text(Key, BuiltIn), QString(), MB_OK | MB_ICONERROR);
    pcColSym->setCurrentWidget(Page);
    Control->setFocus();
}

// Checks everything first and stores afterwards, so a refused OK leaves Color, Symbol and
// LibraryFile as they were. CanClose stays false on each early return.
void TColSymF::FormCloseQuery(bool &CanClose)
{
    TColor color = 0;
    qint32 number = 0;
    const bool colorPage = pcColSym->isTabVisible(0);
    // A symbol is demanded in symbol mode or for a valid kind. The default-setting dialog runs
    // without symbol mode, so for an unknown kind it asks for a colour only.
    const bool symbolPage = pcColSym->isTabVisible(1) && (SymbolMode || GeometryKind() != 0);
    CanClose = false;
    if (colorPage && !SelectedColor(color))
        return Refuse("lhcaColSym_NoColor", "Choose a color.", tsColor, cbColDef);
    if (symbolPage && !SelectedSymbol(number))
        return Refuse("msNSTINoSelSymbol", "Choose a symbol.", tsSymbol, lbSymDef);
    CanClose = true;
    if (colorPage)
        Color = color;
    if (symbolPage) {
        Symbol = number;
        LibraryFile = Application ? Application->LibraryFile(SelectedLibrary()) : QString();
    }
}

// The preview window belongs to this choice, so it is closed whenever the dialog hides, after OK
// and Cancel alike.
void TColSymF::hideEvent(QHideEvent *Event)
{
    if (Application)
        Application->CloseSymbolPreview();
    QDialog::hideEvent(Event);
}

// ---------------------------------------------------------------------------------------------------------------
// Entry functions

namespace {

// The dialog of a mode with its captions, the hourglass shown while the caller fills it.
class TColSymBuild {
public:
    TColSymBuild(QWidget *Owner, IColSymApplication *Application, bool ColorMode, bool SymbolMode, qint32 Kind)
        : FApplication(Application)
    {
        // Pushed before the form is built, so the hourglass covers construction as well as
        // filling.
        if (FApplication)
            FApplication->PushCursor(PaletteHourGlassCursor);
        Form = std::make_unique<TColSymF>(Owner, Application);
        Form->ColorMode = ColorMode;
        Form->SymbolMode = SymbolMode;
        Form->Kind = Kind;
    }
    // Covers the paths on which Execute is not reached, such as an exception while the form is
    // being filled.
    ~TColSymBuild() { PopCursor(); }
    // Pops the cursor and shows the dialog; true on OK.
    bool Execute()
    {
        // Must come before the modal loop, or the user would work under the hourglass.
        PopCursor();
        return ShowModal(Form.get()) == mrOk;
    }
    std::unique_ptr<TColSymF> Form;

private:
    IColSymApplication *FApplication;
    void PopCursor()
    {
        if (FApplication)
            FApplication->PopCursor();
        // Clearing the pointer marks the cursor as popped, so the destructor after Execute does
        // not pop a second one.
        FApplication = nullptr;
    }
};

// Accepts 1 to 6, as 4 to 6 fold onto 1 to 3.
bool ValidKind(qint32 Kind)
{
    const qint32 kind = BaseGeometryKind(Kind);
    return kind >= 1 && kind <= 3;
}

} // namespace

// Returns the chosen colour, or -1 when the dialog is cancelled. Kind 0 and the hidden symbol page
// leave only the colour to be checked on OK.
qint32 PickColorByDialog(QWidget *Owner, IColSymApplication *Application, TColor Color)
{
    TColSymBuild build(Owner, Application, true, false, 0);
    TColSymF &form = *build.Form;
    form.FillColors();
    form.Palette->SelectColor(Color, true);
    form.ShowSinglePage(form.tsColor);
    if (!build.Execute())
        return -1;
    return qint32(form.Color);
}

namespace {
// Shared by the two colour and symbol functions. The references are written only after OK; an
// invalid geometry returns false before a dialog is built.
bool PickColorSymbol(QWidget *Owner, IColSymApplication *Application, qint32 &Color, QString &LibraryFile,
                     qint32 &Symbol, qint32 Geometry, bool StandardLibrary)
{
    if (!ValidKind(Geometry))
        return false;
    TColSymBuild build(Owner, Application, true, true, Geometry);
    TColSymF &form = *build.Form;
    form.FillColors();
    form.FillLibraries();
    form.Palette->SelectColor(TColor(Color), true);
    form.SelectLibraryByFile(StandardLibrary ? QStringLiteral("STDLIB") : LibraryFile);
    // Loading the library has already selected its first symbol; this moves on to the caller's
    // symbol if the library has it. The library must therefore be chosen first.
    form.SelectSymbol(Symbol, true);
    // The library is fixed in this case, so its box is shown but cannot be changed.
    form.cbLibs->setEnabled(!StandardLibrary);
    form.laLibs->setEnabled(!StandardLibrary);
    if (!build.Execute())
        return false;
    Color = qint32(form.Color);
    LibraryFile = form.LibraryFile;
    Symbol = form.Symbol;
    return true;
}
} // namespace

bool PickColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, QString &LibraryFile,
                             qint32 &Symbol, qint32 Geometry)
{
    return PickColorSymbol(Owner, Application, Color, LibraryFile, Symbol, Geometry, false);
}

bool PickStdLibColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, qint32 &Symbol,
                                   qint32 Geometry)
{
    // Receives the library's file, which this caller has no use for.
    QString file;
    return PickColorSymbol(Owner, Application, Color, file, Symbol, Geometry, true);
}

bool PickSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 Geometry, qint32 &Symbol,
                        QString &LibraryFile)
{
    if (!ValidKind(Geometry))
        return false;
    TColSymBuild build(Owner, Application, false, true, Geometry);
    TColSymF &form = *build.Form;
    form.FillLibraries();
    form.SelectLibraryByFile(LibraryFile);
    form.SelectSymbol(Symbol, true);
    // With the colour page hidden, OK does not ask for a colour, which was never filled in here.
    form.ShowSinglePage(form.tsSymbol);
    if (!build.Execute())
        return false;
    LibraryFile = form.LibraryFile;
    Symbol = form.Symbol;
    return true;
}

// Loads the stored default of a kind, lets the user change it and saves it on OK. An unknown kind
// still shows the dialog and returns true on OK, but stores nothing.
bool EditDefaultColorSymbolByDialog(QWidget *Owner, qint32 Kind, IColSymApplication *Application)
{
    TColor color = 0;
    int library = -1;
    qint32 symbol = 0;
    const qint32 kind = BaseGeometryKind(Kind);
    const bool known = ValidKind(Kind);
    // The setting of a kind; another kind edits nothing, but the dialog still needs a project.
    if (!Application || !Application->GetDefault(known ? kind : 1, color, library, symbol))
        return false;
    TColSymBuild build(Owner, Application, false, false, known ? kind : Kind);
    TColSymF &form = *build.Form;
    form.FillColors();
    form.FillLibraries();
    if (known) {
        if (!form.cbColDef->Items()->FindByColor(color)) {
            // The default colour becomes a user colour (at once, whatever closes the dialog).
            if (QList<TColor> *colors = UserColorsOf(Application, Application->StdColorTransferIndex())) {
                // Changes the project's own list through the pointer, hence the modified mark; a
                // null pointer means there is no list to extend.
                colors->prepend(color);
                Application->MarkProjectModified();
            }
        }
        form.Palette->SelectColor(color, true);
        // The stored library index may no longer exist; the other branch then loads the library
        // the combo already shows, with its first symbol.
        if (library >= 0 && library < form.cbLibs->count()) {
            form.cbLibs->setCurrentIndex(library);
            // The line above loads the symbols only if the combo's index really changes. For
            // library 0, already current after FillLibraries, no signal comes and this call does
            // the loading; otherwise LastLibrary makes it return at once.
            form.SelectLibrary(library);
            // No fallback here: if the default symbol is gone, none is selected, and the user has
            // to choose one instead of silently saving the first.
            form.SelectSymbol(symbol, false);
        } else {
            form.SelectLibrary(form.SelectedLibrary());
        }
    }
    if (!build.Execute())
        return false;
    // Saved under the base kind, so kind 5 updates the setting of kind 2. The library is stored by
    // index, not by file.
    if (known)
        Application->SetDefault(kind, form.Color, form.SelectedLibrary(), form.Symbol);
    return true;
}

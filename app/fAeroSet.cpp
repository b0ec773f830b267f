/*
 * Edits the application's AeroMirel settings on three tabs and stores them only when the user
 * confirms. AeroSetByDialog gives the order: construct, Localize, Fill, show, and Apply after OK.
 * Fill copies the settings into the controls and, for the coordinate system, colours and symbols,
 * into members of the form. The selection buttons change those members and refresh what is shown,
 * while the application's own values stay as they were until Apply. Localize manages without an
 * application, but Fill and Apply need one.
 */
#include "app/fAeroSet.h"

#include "app/uMirel32.h"
#include "colour/fColSym.h"
#include "outside/uMRTransfers.h"
#include "platform/uMessageBus.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uSysUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Creates a control owned by its parent and sets its object name; W needs a constructor that takes
// the parent widget.
template<class W> W *Make(QWidget *Parent, const char *Name)
{
    auto *w = new W(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}
constexpr int PreviewWidth = 140, PreviewHeight = 40;
} // namespace

TAeroSetF::TAeroSetF(QWidget *Owner, TMirel32_ *AApplication) : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("AeroSetF"));
    auto *layout = new QVBoxLayout(this);
    pgAero = Make<QTabWidget>(this, "pgAero");
    layout->addWidget(pgAero);

    tsPage1 = Make<QWidget>(pgAero, "tsPage1");
    {
        auto *grid = new QGridLayout(tsPage1);
        laFolder = Make<QLabel>(tsPage1, "laFolder");
        eFolder = Make<QLineEdit>(tsPage1, "eFolder");
        btBrowse = Make<QPushButton>(tsPage1, "btBrowse");
        laName = Make<QLabel>(tsPage1, "laName");
        eName = Make<QLineEdit>(tsPage1, "eName");
        laCS = Make<QLabel>(tsPage1, "laCS");
        eCS = Make<QLineEdit>(tsPage1, "eCS");
        // The field only displays the name that belongs to CSTag. The value itself changes through
        // btCSClick, so typing here would have no effect.
        eCS->setReadOnly(true);
        btCS = Make<QPushButton>(tsPage1, "btCS");
        grid->addWidget(laFolder, 0, 0, 1, 2);
        grid->addWidget(eFolder, 1, 0);
        grid->addWidget(btBrowse, 1, 1);
        grid->addWidget(laName, 2, 0, 1, 2);
        grid->addWidget(eName, 3, 0, 1, 2);
        grid->addWidget(laCS, 4, 0, 1, 2);
        grid->addWidget(eCS, 5, 0);
        grid->addWidget(btCS, 5, 1);
        grid->setRowStretch(6, 1);
    }
    tsPage2 = Make<QWidget>(pgAero, "tsPage2");
    {
        auto *grid = new QGridLayout(tsPage2);
        laTransparent = Make<QLabel>(tsPage2, "laTransparent");
        seTransparent = Make<QSpinBox>(tsPage2, "seTransparent");
        seTransparent->setRange(0, 100);
        laSize = Make<QLabel>(tsPage2, "laSize");
        seSize = Make<QSpinBox>(tsPage2, "seSize");
        // Fill and seSizeChange use the same limits of 1 and 10; a change of the range has to be
        // made in all three places.
        seSize->setRange(1, 10);
        Shape1 = Make<QFrame>(tsPage2, "Shape1");
        Shape1->setAutoFillBackground(true);
        QPalette palette = Shape1->palette();
        palette.setColor(QPalette::Window, Qt::black);
        Shape1->setPalette(palette);
        // A sample line whose height follows the chosen width; it starts at 1, the lowest value of
        // seSize.
        Shape1->setFixedSize(113, 1);
        cb3D = Make<QCheckBox>(tsPage2, "cb3D");
        grid->addWidget(laTransparent, 0, 0);
        grid->addWidget(seTransparent, 0, 1);
        grid->addWidget(laSize, 1, 0);
        grid->addWidget(seSize, 1, 1);
        grid->addWidget(Shape1, 1, 2);
        grid->addWidget(cb3D, 2, 0, 1, 3);
        grid->setRowStretch(3, 1);
    }
    tsPage3 = Make<QWidget>(pgAero, "tsPage3");
    {
        auto *box = new QVBoxLayout(tsPage3);
        // Builds one panel with label, picture and button in a row. The pointers come in by
        // reference, so the call also sets the form's members.
        const auto row = [&](const char *Panel, QWidget *&Pa, const char *Label, QLabel *&La, const char *Button,
                             QPushButton *&Bt, const char *Image, QLabel *&Im) {
            Pa = Make<QWidget>(tsPage3, Panel);
            auto *h = new QHBoxLayout(Pa);
            La = Make<QLabel>(Pa, Label);
            Im = Make<QLabel>(Pa, Image);
            // DrawPreview takes the picture's size from the label, so the size must be fixed
            // before the first drawing.
            Im->setFixedSize(PreviewWidth, PreviewHeight);
            Bt = Make<QPushButton>(Pa, Button);
            h->addWidget(La);
            h->addWidget(Im);
            h->addWidget(Bt);
            box->addWidget(Pa);
        };
        row("paPoint", paPoint, "laPoint", laPoint, "btPoint", btPoint, "imPoint", imPoint);
        row("paLine", paLine, "laLine", laLine, "btLine", btLine, "imLine", imLine);
        row("paArea", paArea, "laArea", laArea, "btArea", btArea, "imArea", imArea);
        box->addStretch(1);
    }
    // Localize sets the tab captions by index 0 to 2, so the pages must be added in this order.
    pgAero->addTab(tsPage1, QString());
    pgAero->addTab(tsPage2, QString());
    pgAero->addTab(tsPage3, QString());

    auto *buttons = new QHBoxLayout;
    btOK = Make<QPushButton>(this, "btOK");
    btOK->setDefault(true);
    btCancel = Make<QPushButton>(this, "btCancel");
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(btBrowse, &QPushButton::clicked, this, [this] { btBrowseClick(); });
    connect(btCS, &QPushButton::clicked, this, [this] { btCSClick(); });
    connect(btPoint, &QPushButton::clicked, this, [this] { btPointClick(); });
    connect(btLine, &QPushButton::clicked, this, [this] { btLineClick(); });
    connect(btArea, &QPushButton::clicked, this, [this] { btAreaClick(); });
    connect(seSize, &QSpinBox::valueChanged, this, [this] { seSizeChange(); });
}

void TAeroSetF::Localize()
{
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    // Without a language manager the captions stay empty, but the controls work.
    if (!lm)
        return;
    const auto t = [&lm](const char *Key) { return lm->getText(QString::fromLatin1(Key)); };
    setWindowTitle(t("caAeroSetCaption"));
    btOK->setText(t("btOK"));
    btCancel->setText(t("btCancel"));
    pgAero->setTabText(0, t("caAeroSetPage1"));
    pgAero->setTabText(1, t("caAeroSetPage2"));
    pgAero->setTabText(2, t("caAeroSetPage3"));
    laFolder->setText(t("caAeroSetFolder"));
    btBrowse->setText(t("caAeroSetBrowse"));
    laName->setText(t("caAeroSetProjectName"));
    laCS->setText(t("caAeroSetCS"));
    btCS->setText(t("caAeroSetSelectCS"));
    laTransparent->setText(t("caAeroSetTransparency"));
    laSize->setText(t("caAeroSetSize"));
    cb3D->setText(t("caAeroSet3D"));
    btPoint->setText(t("caAeroSetPoints"));
    btLine->setText(t("caAeroSetLines"));
    btArea->setText(t("caAeroSetAreas"));
    laPoint->setText(lm->getFormText(QStringLiteral("txPoints"), 4));
    laLine->setText(lm->getFormText(QStringLiteral("txLines"), 4));
    laArea->setText(lm->getFormText(QStringLiteral("txAreas"), 4));
}

void TAeroSetF::Fill()
{
    TMirel32_ *app = Application;
    eFolder->setText(app->AeroMirelProjectsFolder);
    eName->setText(app->AeroMirelProjectName);
    // CSTag holds the setting and the field shows only its name. If no name can be obtained the
    // field is empty, yet Apply still writes the same CSTag back.
    CSTag = app->AeroMirelDefaultCS;
    const ComPtr<IMRCSManager> cs = app->Kernel() ? app->Kernel()->csManager() : nullptr;
    eCS->setText(cs ? cs->csName(CSTag) : QString());
    seTransparent->setValue(app->AeroMirelTransparency);
    // A stored width outside the range is pulled to its nearest end, 0 to 1 and 15 to 10, and
    // Apply then stores the corrected value.
    seSize->setValue(qBound(1, app->AeroMirelEditWidth, 10));
    cb3D->setChecked(app->AeroMirel3DData);
    // Working copies: the pickers change these, so cancelling leaves the application's colours and
    // symbols untouched.
    PointsColor = app->AeroMirelPointsColor;
    PointsSymbol = app->AeroMirelPointsSymbol;
    LinesColor = app->AeroMirelLinesColor;
    LinesSymbol = app->AeroMirelLinesSymbol;
    AreasColor = app->AeroMirelAreasColor;
    AreasSymbol = app->AeroMirelAreasSymbol;
    // Set directly because the spin box emits no valueChanged when it is given the value it
    // already holds.
    Shape1->setFixedHeight(seSize->value());
    // The kinds are 1 for points, 2 for lines and 3 for areas, the numbering DrawPreview and
    // PickKind share.
    for (qint32 g = 1; g <= 3; ++g)
        DrawPreview(g);
}

// Stores the settings first and calls the two ApplyAeroMirel methods after the setters, so that
// they run with the new values in place. The line width goes to two places, the application's own
// setting and, if there are options, the width of edited objects.
void TAeroSetF::Apply()
{
    TMirel32_ *app = Application;
    app->SetAeroMirelProjectsFolder(eFolder->text());
    app->SetAeroMirelProjectName(eName->text());
    app->SetAeroMirelDefaultCS(CSTag);
    app->SetAeroMirelTransparency(seTransparent->value());
    app->SetAeroMirelEditWidth(seSize->value());
    app->SetAeroMirel3DData(cb3D->isChecked());
    app->SetAeroMirelAreasColor(AreasColor);
    app->SetAeroMirelAreasSymbol(AreasSymbol);
    app->SetAeroMirelLinesColor(LinesColor);
    app->SetAeroMirelLinesSymbol(LinesSymbol);
    app->SetAeroMirelPointsColor(PointsColor);
    app->SetAeroMirelPointsSymbol(PointsSymbol);
    app->ApplyAeroMirel3DData();
    if (app->Options)
        app->Options->Edit()->SetObjectsWidth(seSize->value());
    app->ApplyAeroMirelTransparency();
}

// Picks a background that a colour stands out from. The lowest byte is red, then green, then blue.
// Only when all three exceed 240 is the result black: 0xFFFFFF gives black, while 0xF0F0F0,
// exactly 240 in each, and yellow 0x00FFFF, with no blue, give white.
TColor TAeroSetF::PreviewBackground(TColor Color)
{
    const quint32 r = Color & 0xFF, g = (Color >> 8) & 0xFF, b = (Color >> 16) & 0xFF;
    return r > 240 && g > 240 && b > 240 ? 0x000000 : 0xFFFFFF;
}

// Paints a sample of the kind's current colour and symbol into an image and puts it on the kind's
// label. A kind other than 1 or 2 is treated as area.
void TAeroSetF::DrawPreview(qint32 Geometry)
{
    QLabel *image = Geometry == 1 ? imPoint : Geometry == 2 ? imLine : imArea;
    const TColor color = TColor(Geometry == 1 ? PointsColor : Geometry == 2 ? LinesColor : AreasColor);
    const qint32 symbol = Geometry == 1 ? PointsSymbol : Geometry == 2 ? LinesSymbol : AreasSymbol;
    const TColor back = PreviewBackground(color);
    QImage picture(image->width(), image->height(), QImage::Format_ARGB32_Premultiplied);
    // Filled before painting starts, so a failure further down still leaves a plain picture to
    // show.
    picture.fill(ColorToQColor(back));
    try {
        const ComPtr<ISymbolPaint> painter = CoSymbolPaint::Create();
        if (painter) {
            // OleCheck turns a failed result into an exception, which the handler below logs; the
            // dialog stays usable without the sample.
            OleCheck(painter->setGeometryKind(Geometry));
            painter->setColor(color);
            painter->setSampleForm(-1);
            ISymbolLibrary *library = nullptr;
            // The first library entry with flag 0x40 is used. If there is none, the painter is
            // given a null library.
            if (Application)
                for (int i = 0; i < Application->SymbolLibs()->Count(); ++i)
                    if (TSymbolLibsItem *entry = Application->SymbolLibs()->GetItem(i); entry->Flags & 0x40) {
                        library = GetSymLibLibrary(entry).get();
                        break;
                    }
            OleCheck(painter->setLibrary(LibraryVariant(library)));
            painter->setPainterOption(-1);
            painter->setSymbolNumber(symbol);
            painter->setPointMode(-1);
            painter->setBackColor(back);
            // The canvas lives only to the end of this block, so painting is finished before the
            // image is turned into a pixmap.
            QPainter canvas(&picture);
            // A rectangle made from two points includes both corners: for the 140 by 40 picture it
            // runs from (5, 5) to (135, 35), which is 131 by 31 pixels.
            painter->paint(canvas, QRect(QPoint(5, 5), QPoint(picture.width() - 5, picture.height() - 5)));
        }
    } catch (...) {
        DebugLogException(QStringLiteral("TAeroSetF.DrawPreview"));
    }
    image->setPixmap(QPixmap::fromImage(picture));
    // Keeps the chosen background readable on the label as a dynamic property, next to the pixmap.
    image->setProperty("BackColor", quint32(back));
}

// Only the folder is checked, and it must exist. On failure no modal result is set, so the dialog
// stays open for a correction. On success the result alone is set; the values are stored by
// AeroSetByDialog after the dialog has closed.
void TAeroSetF::btOKClick()
{
    const QString folder = eFolder->text();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // The page is brought to the front first, because a field on a hidden tab cannot take the
        // focus.
        pgAero->setCurrentWidget(tsPage1);
        eFolder->setFocus();
        eFolder->selectAll();
        const QString text = Application ? Application->GetLangText(QStringLiteral("msFolderNotExist"))
                                         : QStringLiteral("The folder %s does not exist.");
        MessageBox(this, FormatMessage(text, {folder}), QString(), MB_OK | MB_ICONERROR);
        return;
    }
    SetModalResult(this, mrOk);
}

void TAeroSetF::btBrowseClick()
{
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Folder;
    const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr;
    call.Title = lm ? lm->getFormText(QStringLiteral("caAeroSetFolder"), 1) : QString();
    // The dialog starts in the typed folder only if it exists; otherwise no starting folder is
    // given.
    if (QFileInfo(eFolder->text()).isDir()) {
        call.InitialDir = eFolder->text();
        call.FileName = eFolder->text();
    }
    if (ExecuteFileDialog(call))
        eFolder->setText(call.FileName);
}

void TAeroSetF::btCSClick()
{
    IMirelKernel *kernel = Application ? Application->Kernel() : nullptr;
    if (!kernel)
        return;
    // Starting from 0 makes an untouched result count as no choice. On failure or a value of 0 or
    // less, CSTag and the shown name both stay as they were.
    qint32 chosen = 0;
    if (FAILED(kernel->coordSysDialog(WidgetHandle(this), CSTag, chosen)) || chosen <= 0)
        return;
    CSTag = chosen;
    const ComPtr<IMRCSManager> cs = kernel->csManager();
    eCS->setText(cs ? cs->csName(chosen) : QString());
}

void TAeroSetF::seSizeChange()
{
    const int value = seSize->value();
    if (value >= 1 && value <= 10)
        Shape1->setFixedHeight(value);
}

// The references name the members of the given kind, so a colour or symbol written to them is what
// DrawPreview paints and Apply later stores. The preview is redrawn only when the picker reports a
// choice.
void TAeroSetF::PickKind(qint32 Geometry)
{
    qint32 &color = Geometry == 1 ? PointsColor : Geometry == 2 ? LinesColor : AreasColor;
    qint32 &symbol = Geometry == 1 ? PointsSymbol : Geometry == 2 ? LinesSymbol : AreasSymbol;
    if (Application && PickStdLibColorSymbolByDialog(this, Application->ColSymApplication(), color, symbol, Geometry))
        DrawPreview(Geometry);
}

// Returns true only when the user confirmed and the settings were stored. On any other result the
// edits are lost with the form, as they exist nowhere else.
bool AeroSetByDialog(QWidget *Owner, TMirel32_ *Application)
{
    TAeroSetF form(Owner, Application);
    form.Localize();
    form.Fill();
    if (ShowModal(&form) != mrOk)
        return false;
    form.Apply();
    return true;
}

#include "colour/fColSym.h"

#include "outside/uMRLanguageIntf.h"
#include "platform/uModalRunner.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

struct TNamedColor {
    TColor Color;
    const char *Key;
};

const TNamedColor NamedColors[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"},   {0x008080, "clOlive"},
    {0x800000, "clNavy"},  {0x800080, "clPurple"}, {0x808000, "clTeal"},    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},   {0x00FF00, "clLime"},    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},   {0xFFFFFF, "clWhite"},
};

} // namespace

QString GetColorName(TColor Color, IMRLanguageManager *LanguageManager)
{
    if (LanguageManager)
        for (const TNamedColor &c : NamedColors)
            if (c.Color == Color)
                return LanguageManager->getText(QLatin1String(c.Key));
    const TColor rgb = Color & 0xFFFFFF;
    const TColor red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    return QStringLiteral("#%1").arg((red << 16) | (green << 8) | blue, 6, 16, QLatin1Char('0')).toUpper();
}

QList<TColor> StandardColors()
{
    return {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
            0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}

// ---------------------------------------------------------------------------------------------------------------
// The dialog

namespace {
template<class W> W *MakeControl(QWidget *Parent, const char *Name)
{
    auto *w = new W(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

QIcon ColorIcon(TColor Color)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(ColorToQColor(Color));
    return QIcon(pixmap);
}

qint32 BaseKind(qint32 Kind)
{
    return Kind >= 4 && Kind <= 6 ? Kind - 3 : Kind;
}
} // namespace

TColSymF::TColSymF(QWidget *Owner, IColSymApplication *AApplication) : QDialog(Owner), Application(AApplication)
{
    setObjectName(QStringLiteral("ColSymF"));
    auto *layout = new QVBoxLayout(this);
    pcColSym = MakeControl<QTabWidget>(this, "pcColSym");
    layout->addWidget(pcColSym);
    tsColor = MakeControl<QWidget>(pcColSym, "tsColor");
    {
        auto *grid = new QGridLayout(tsColor);
        laColDef = MakeControl<QLabel>(tsColor, "laColDef");
        lvColors = MakeControl<QListWidget>(tsColor, "lvColors");
        lvColors->setViewMode(QListView::IconMode);
        lvColors->setIconSize(QSize(20, 20));
        laColValue = MakeControl<QLabel>(tsColor, "laColValue");
        eColValue = MakeControl<QLabel>(tsColor, "eColValue");
        btOtherColor = MakeControl<QPushButton>(tsColor, "btOtherColor");
        btOtherColor->setText(QStringLiteral("..."));
        grid->addWidget(laColDef, 0, 0, 1, 2);
        grid->addWidget(lvColors, 1, 0, 1, 2);
        grid->addWidget(laColValue, 2, 0);
        grid->addWidget(eColValue, 2, 1);
        grid->addWidget(btOtherColor, 3, 1);
    }
    tsSymbol = MakeControl<QWidget>(pcColSym, "tsSymbol");
    {
        auto *grid = new QGridLayout(tsSymbol);
        laLibs = MakeControl<QLabel>(tsSymbol, "laLibs");
        cbLibs = MakeControl<QComboBox>(tsSymbol, "cbLibs");
        laSymDef = MakeControl<QLabel>(tsSymbol, "laSymDef");
        lbSymbols = MakeControl<QListWidget>(tsSymbol, "lbSymbols");
        lbSymbols->setIconSize(QSize(80, 24));
        laSymbolID = MakeControl<QLabel>(tsSymbol, "laSymbolID");
        seSymbol = MakeControl<QSpinBox>(tsSymbol, "seSymbol");
        seSymbol->setRange(0, 0x7FFFFFFF);
        grid->addWidget(laLibs, 0, 0);
        grid->addWidget(cbLibs, 0, 1);
        grid->addWidget(laSymDef, 1, 0, 1, 2);
        grid->addWidget(lbSymbols, 2, 0, 1, 2);
        grid->addWidget(laSymbolID, 3, 0);
        grid->addWidget(seSymbol, 3, 1);
    }
    pcColSym->addTab(tsColor, QString());
    pcColSym->addTab(tsSymbol, QString());
    imPreview = MakeControl<QLabel>(this, "imPreview");
    imPreview->setFixedSize(237, 45);
    layout->addWidget(imPreview);
    auto *buttons = new QHBoxLayout;
    btOK = MakeControl<QPushButton>(this, "btOK");
    btOK->setDefault(true);
    btCancel = MakeControl<QPushButton>(this, "btCancel");
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    if (const ComPtr<IMRLanguageManager> lm = Application ? Application->LanguageManager() : nullptr) {
        const auto t = [&lm](const char *Key) { return lm->getText(QString::fromLatin1(Key)); };
        setWindowTitle(t("caDCSFCaption"));
        btOK->setText(t("btOK"));
        btCancel->setText(t("btCancel"));
        pcColSym->setTabText(0, t("caDCSFColor"));
        pcColSym->setTabText(1, t("caDCSFSymbol"));
        laColDef->setText(t("caDCSFColDef"));
        laColValue->setText(t("caDCSFColValue"));
        laLibs->setText(t("caColSym_SymLibs"));
        laSymDef->setText(t("caDCSFSymDef"));
        laSymbolID->setText(t("caNSTISymbolID"));
    }

    connect(btOK, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = lvColors->currentItem())
            Color = TColor(item->data(Qt::UserRole).toUInt());
        Symbol = seSymbol->value();
        const int lib = SelectedLibrary();
        if (lib >= 0 && Application)
            LibraryFile = Application->LibraryFile(lib);
        SetModalResult(this, mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
    connect(lvColors, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *Item) {
        if (!Item)
            return;
        Color = TColor(Item->data(Qt::UserRole).toUInt());
        eColValue->setText(GetColorName(Color, Application ? Application->LanguageManager().get() : nullptr));
        UpdatePreview();
    });
    connect(btOtherColor, &QPushButton::clicked, this, [this] {
        TColorDialogCall call;
        call.Color = Color;
        if (ExecuteColorDialog(call))
            SelectColor(call.Color);
    });
    connect(cbLibs, &QComboBox::currentIndexChanged, this, [this](int Index) { SelectLibrary(Index); });
    connect(lbSymbols, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *Item) {
        if (Item)
            seSymbol->setValue(Item->data(Qt::UserRole).toInt());
    });
    connect(seSymbol, &QSpinBox::valueChanged, this, [this](int Value) {
        Symbol = Value;
        UpdatePreview();
    });
}

void TColSymF::AddColorItem(TColor Value)
{
    auto *item = new QListWidgetItem(ColorIcon(Value), QString(), lvColors);
    item->setData(Qt::UserRole, quint32(Value));
    item->setToolTip(GetColorName(Value, Application ? Application->LanguageManager().get() : nullptr));
}

void TColSymF::Prepare(bool LibraryFixed)
{
    lvColors->clear();
    for (TColor c : StandardColors())
        AddColorItem(c);
    if (Application) {
        const QList<TColor> user = Application->UserColors();
        for (auto it = user.crbegin(); it != user.crend(); ++it)
            AddColorItem(*it);
    }
    SelectColor(Color);
    cbLibs->clear();
    LastLibrary = -1;
    const qint32 kind = BaseKind(Kind);
    if (Application && kind >= 1 && kind <= 3) {
        const QSignalBlocker block(cbLibs);
        for (int i = 0; i < Application->LibraryCount(); ++i)
            cbLibs->addItem(Application->LibraryName(i));
        int index = -1;
        for (int i = 0; i < Application->LibraryCount() && index < 0; ++i)
            if (Application->LibraryFile(i).compare(LibraryFile, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0 && Application->LibraryCount() > 0)
            index = 0;
        cbLibs->setCurrentIndex(index);
        SelectLibrary(index);
    }
    cbLibs->setEnabled(!LibraryFixed);
    laLibs->setEnabled(!LibraryFixed);
    seSymbol->setValue(Symbol);
    SelectSymbol(Symbol);
    // Single-page modes show only their page and no preview.
    const bool onlyColor = ColorMode && !SymbolMode && Kind == 0;
    pcColSym->setTabVisible(1, !onlyColor);
    imPreview->setVisible(!onlyColor);
    UpdatePreview();
}

void TColSymF::SelectColor(TColor Value)
{
    for (int i = 0; i < lvColors->count(); ++i)
        if (TColor(lvColors->item(i)->data(Qt::UserRole).toUInt()) == Value) {
            lvColors->setCurrentRow(i);
            return;
        }
    AddColorItem(Value);
    lvColors->setCurrentRow(lvColors->count() - 1);
}

void TColSymF::SelectLibrary(int Index)
{
    if (Index == LastLibrary)
        return;
    LastLibrary = Index;
    lbSymbols->clear();
    if (!Application || Index < 0)
        return;
    QList<qint32> numbers;
    QList<QImage> images;
    Application->LibrarySymbols(Index, BaseKind(Kind), numbers, images);
    for (int i = 0; i < numbers.size(); ++i) {
        auto *item = new QListWidgetItem(QString::number(numbers.at(i)), lbSymbols);
        if (i < images.size())
            item->setIcon(QIcon(QPixmap::fromImage(images.at(i))));
        item->setData(Qt::UserRole, numbers.at(i));
    }
    SelectSymbol(seSymbol->value());
}

void TColSymF::SelectSymbol(qint32 Number)
{
    for (int i = 0; i < lbSymbols->count(); ++i)
        if (lbSymbols->item(i)->data(Qt::UserRole).toInt() == Number) {
            lbSymbols->setCurrentRow(i);
            return;
        }
}

qint32 TColSymF::SelectedLibrary() const
{
    return cbLibs->count() > 0 ? cbLibs->currentIndex() : -1;
}

void TColSymF::UpdatePreview()
{
    if (!imPreview->isVisibleTo(this) || !Application)
        return;
    const qint32 kind = BaseKind(Kind);
    if (kind < 1 || kind > 3 || SelectedLibrary() < 0) {
        QImage image(imPreview->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ColorToQColor(Color));
        imPreview->setPixmap(QPixmap::fromImage(image));
        return;
    }
    imPreview->setPixmap(
        QPixmap::fromImage(Application->DrawSymbol(SelectedLibrary(), kind, Symbol, Color, imPreview->size())));
}

// ---------------------------------------------------------------------------------------------------------------
// Entry functions

namespace {
// Builds the dialog with the hourglass shown while it is prepared.
std::unique_ptr<TColSymF> BuildColSym(QWidget *Owner, IColSymApplication *Application, bool ColorMode,
                                      bool SymbolMode, qint32 Kind, TColor Color, const QString &LibraryFile,
                                      qint32 Symbol, bool LibraryFixed)
{
    if (Application)
        Application->PushCursor(-11);
    auto form = std::make_unique<TColSymF>(Owner, Application);
    form->ColorMode = ColorMode;
    form->SymbolMode = SymbolMode;
    form->Kind = Kind;
    form->Color = Color;
    form->LibraryFile = LibraryFile;
    form->Symbol = Symbol;
    form->Prepare(LibraryFixed);
    if (Application)
        Application->PopCursor();
    return form;
}
} // namespace

qint32 PickColorByDialog(QWidget *Owner, IColSymApplication *Application, TColor Color)
{
    auto form = BuildColSym(Owner, Application, true, false, 0, Color, QString(), 0, false);
    if (ShowModal(form.get()) != mrOk)
        return -1;
    return qint32(form->Color);
}

bool PickColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, QString &LibraryFile,
                             qint32 &Symbol, qint32 Geometry)
{
    auto form = BuildColSym(Owner, Application, true, true, Geometry, TColor(Color), LibraryFile, Symbol, false);
    if (ShowModal(form.get()) != mrOk)
        return false;
    Color = qint32(form->Color);
    LibraryFile = form->LibraryFile;
    Symbol = form->Symbol;
    return true;
}

bool PickStdLibColorSymbolByDialog(QWidget *Owner, IColSymApplication *Application, qint32 &Color, qint32 &Symbol,
                                   qint32 Geometry)
{
    auto form = BuildColSym(Owner, Application, true, true, Geometry, TColor(Color), QStringLiteral("STDLIB"), Symbol,
                            true);
    if (ShowModal(form.get()) != mrOk)
        return false;
    Color = qint32(form->Color);
    Symbol = form->Symbol;
    return true;
}

bool EditDefaultColorSymbolByDialog(QWidget *Owner, qint32 Kind, IColSymApplication *Application)
{
    TColor color = 0;
    int library = -1;
    qint32 symbol = 0;
    const qint32 kind = BaseKind(Kind);
    const bool known = Application && kind >= 1 && kind <= 3 && Application->GetDefault(kind, color, library, symbol);
    const QString file = known && library >= 0 ? Application->LibraryFile(library) : QString();
    auto form = BuildColSym(Owner, Application, false, false, known ? kind : 0, color, file, symbol, false);
    if (ShowModal(form.get()) != mrOk)
        return false;
    if (known)
        Application->SetDefault(kind, form->Color, form->SelectedLibrary(), form->Symbol);
    return true;
}

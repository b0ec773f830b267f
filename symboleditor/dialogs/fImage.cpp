/*
 * Shows, loads, exports and clears the picture of one of three kinds of object through a single
 * form. RunImageDialog puts a copy of the caller's object into the matching pointer of the form,
 * and Data and Kind find the bytes and the picture kind there, so the actions need not know which
 * object they serve. Actions that change the picture end in RefreshPreview, which updates the size
 * label and schedules PaintPreview. OK assigns the copy back to the caller's object.
 */
#include "symboleditor/dialogs/fImage.h"

#include "foundation/uSysColors.h"
#include "platform/uModalRunner.h"
#include "platform/uSysUtils.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symbolmodel/uFileStreamEx.h"
#include "symbolmodel/uSymObjects8Data.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymObjects8Symbols.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <cmath>

// The early return also keeps zero sizes out of the divisions below. A 100 x 50 picture in a 352 x
// 355 box is not enlarged and lands at (126, 152).
QRect PicturePlacement(int W, int H, int BW, int BH)
{
    if (W <= 0 || H <= 0 || BW <= 0 || BH <= 0)
        return QRect();
    if (W <= BW && H <= BH)
        return QRect((BW - W) / 2, (BH - H) / 2, W, H);
    // A tall picture takes its scale from the box height: 400 x 1000 in 352 x 355 gives a factor
    // of 0.355, a size of 142 x 355 and a left edge at 105.
    if (H > W) {
        const double factor = double(BH) / H;
        const int w = int(std::lround(W * factor)), h = int(std::lround(H * factor));
        return QRect((BW - w) / 2, 0, w, h);
    }
    // A wide or square picture takes its scale from the box width: 1000 x 500 in 352 x 355 becomes
    // 352 x 176 with its top at 89.
    const double factor = double(BW) / W;
    const int w = int(std::lround(W * factor)), h = int(std::lround(H * factor));
    return QRect(0, (BH - h) / 2, w, h);
}

// The layout is in fixed pixels. The paint box measures 352 x 355, which is the panel less its
// frame line of 1 on every side. The actions and buttons stay without text until LoadTexts.
TImageF::TImageF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr)
{
    setObjectName(QStringLiteral("ImageF"));
    setFixedSize(372, 430);
    TBXToolbar1 = new QToolBar(this);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TBXToolbar1->setGeometry(0, 0, 372, 28);
    auto addAction = [this](const char *Name, QStyle::StandardPixmap Image) {
        auto *a = new QAction(style()->standardIcon(Image), QString(), this);
        a->setObjectName(QString::fromLatin1(Name));
        TBXToolbar1->addAction(a);
        // The toolbar makes its own button widget for an action; giving it the action's name lets
        // it be found by that name as well.
        if (QWidget *b = TBXToolbar1->widgetForAction(a))
            b->setObjectName(a->objectName());
        return a;
    };
    acExportImg = addAction("acExportImg", QStyle::SP_DialogSaveButton);
    acOpenImg = addAction("acOpenImg", QStyle::SP_DialogOpenButton);
    acClearImg = addAction("acClearImg", QStyle::SP_TrashIcon);

    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(8, 32, 354, 357);
    Panel1 = panel;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    imPrew = new TPaintBox(Panel1);
    imPrew->setObjectName(QStringLiteral("imPrew"));
    imPrew->setGeometry(1, 1, 352, 355);
    imPrew->OnPaint = [this](QPainter &Canvas) { PaintPreview(Canvas); };
    laSize = new QLabel(this);
    laSize->setObjectName(QStringLiteral("laSize"));
    laSize->setGeometry(8, 391, 180, 16);
    btOK = new QPushButton(this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btOK->setGeometry(206, 398, 75, 25);
    btCancel = new QPushButton(this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    btCancel->setGeometry(287, 398, 75, 25);

    connect(acOpenImg, &QAction::triggered, this, [this] { acOpenImgExecute(); });
    connect(acExportImg, &QAction::triggered, this, [this] { acExportImgExecute(); });
    connect(acClearImg, &QAction::triggered, this, [this] { acClearImgExecute(); });
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });
}

// Defined here and not in the header, because the unique_ptr members need the complete element
// types to delete them, and the header only declares those types.
TImageF::~TImageF() = default;

// RunImageDialog fills just one of the three pointers. Kind tests them in the same order, so both
// refer to the same object, and a non-null result here means that Kind is non-null too.
TDataElement_ *TImageF::Data() const
{
    if (FPointCell)
        return FPointCell->Data.get();
    if (FPicture)
        return FPicture->Data.get();
    return FTexture.get();
}

qint32 *TImageF::Kind() const
{
    if (FPointCell)
        return &FPointCell->Kind;
    if (FPicture)
        return &FPicture->ImageKind;
    if (FTexture)
        return &FTexture->Kind;
    return nullptr;
}

void TImageF::LoadTexts()
{
    ApplyCaption(FLanguage, this, QStringLiteral("caSymGetImageCaption"));
    ApplyText(FLanguage, btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage, btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage, acOpenImg, QStringLiteral("caGlyEditPointOpenImage"));
    ApplyText(FLanguage, acExportImg, QStringLiteral("miSLPoEditExport"));
    ApplyText(FLanguage, acClearImg, QStringLiteral("caSymGetImageClear"));
}

// Changes only the working copy, and only after the file has been chosen, read and checked against
// the kind its name implies. Each earlier exit leaves the bytes and the kind alone.
void TImageF::acOpenImgExecute()
{
    TDataElement_ *data = Data();
    if (!data)
        return;
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Open;
    call.Filter = LangText(FLanguage, QStringLiteral("caSLPoEditFileExt"));
    call.FileMustExist = true;
    if (!ExecuteFileDialog(call))
        return;
    // Read into a block of its own: a file that cannot be read leaves the picture and its kind as they were.
    TDataElement_ loaded;
    if (loaded.LoadFromFile(call.FileName) != S_OK)
        return;
    // A file that holds no picture of the kind its name says is refused: the picture stays as it was.
    const qint32 kind = ImageKindFromFileName(call.FileName);
    if (!IsPictureOfKind(kind, loaded.Bytes())) {
        TMessageCall message;
        message.Text = LangText(FLanguage, QStringLiteral("msGLRNotAPicture")).replace(QStringLiteral("%s"), call.FileName);
        message.Icon = MB_ICONERROR;
        message.Buttons = mbOK;
        ShowMessageCall(message);
        return;
    }
    // Bytes and kind belong together and are both replaced before the refresh, which decodes the
    // one according to the other.
    data->SetBytes(loaded.Bytes());
    *Kind() = kind;
    RefreshPreview();
}

// Offers only the extension of the current kind, since the stored bytes are saved without
// conversion. For .bmp the filter reads *.bmp|*.bmp, a label followed by its pattern.
void TImageF::acExportImgExecute()
{
    TDataElement_ *data = Data();
    if (!data)
        return;
    const QString ext = ImageKindToExtension(*Kind());
    TFileDialogCall call;
    call.Kind = TFileDialogCall::Save;
    call.Filter = QStringLiteral("*") + ext + QStringLiteral("|*") + ext;
    call.OverwritePrompt = true;
    if (!ExecuteFileDialog(call))
        return;
    QString name = call.FileName;
    // A name typed without a suffix gets the extension of the kind, so photo becomes photo.bmp; a
    // suffix the user typed is kept.
    if (QFileInfo(name).suffix().isEmpty())
        name += ext;
    data->SaveToFile(name);
}

void TImageF::acClearImgExecute()
{
    if (TDataElement_ *data = Data())
        data->Clear();
    RefreshPreview();
}

// Returns a null image and an empty SizeText when there are no bytes, the kind is out of range or
// decoding fails. Otherwise the text gives width and height with grouped thousands, such as
// 1,200x800 where the separator is a comma.
QImage TImageF::Decoded(QString &SizeText) const
{
    SizeText.clear();
    TDataElement_ *data = Data();
    if (!data || data->Length() == 0)
        return QImage();
    const qint32 kind = *Kind();
    QImage image;
    if (kind >= IMAGE_KIND_WMF && kind <= IMAGE_KIND_GIF)
        image = DecodePicture(kind, data->Bytes()); // metafiles decode to nothing here
    if (image.isNull())
        return image;
    SizeText = FormatFloat(QStringLiteral("#,##0"), image.width()) + QStringLiteral("x") +
               FormatFloat(QStringLiteral("#,##0"), image.height());
    return image;
}

// Has three outcomes: the no-image text when there are no bytes, a bare background when the bytes
// do not decode, and otherwise the placed picture. The label is cleared first, so no old size
// remains in the first two cases. The picture is decoded anew on each paint.
void TImageF::PaintPreview(QPainter &Canvas)
{
    const int BW = imPrew->width(), BH = imPrew->height();
    laSize->clear();
    Canvas.fillRect(QRect(0, 0, BW, BH), ColorToQColor(clWindow));
    TDataElement_ *data = Data();
    if (!data || data->Length() == 0) {
        Canvas.setPen(ColorToQColor(clWindowText));
        Canvas.drawText(QRect(0, 0, BW, BH), Qt::AlignCenter | Qt::TextSingleLine,
                        LangText(FLanguage, QStringLiteral("caGlyEditPointNoImage")));
        return;
    }
    QString sizeText;
    const QImage image = Decoded(sizeText);
    if (image.isNull())
        return;
    laSize->setText(sizeText);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    Canvas.drawImage(PicturePlacement(image.width(), image.height(), BW, BH), image);
}

// Sets the label at once, because update() only schedules the paint.
void TImageF::RefreshPreview()
{
    QString sizeText;
    Decoded(sizeText);
    laSize->setText(sizeText);
    imPrew->update();
}

namespace {
// Copy is a pointer to member that selects which of the form's three pointers receives the working
// copy. A null Object returns false before any form is made.
template<class T>
bool RunImageDialog(QWidget *Owner, IMRLanguageManager *Language, T *Object, std::unique_ptr<T> TImageF::*Copy,
                    std::unique_ptr<T> WorkingCopy)
{
    if (!Object)
        return false;
    TImageF form(Owner);
    form.FLanguage = Language;
    // The copy must be filled and in place before RefreshPreview, which reads the picture through
    // Data and Kind.
    WorkingCopy->Assign(*Object);
    form.*Copy = std::move(WorkingCopy);
    form.LoadTexts();
    form.RefreshPreview();
    if (ShowModal(&form) != mrOk)
        return false;
    // Assigning into the existing object keeps the caller's pointer valid. The result is true on
    // every OK, even if the picture was not changed.
    Object->Assign(*(form.*Copy));
    return true;
}
} // namespace

// The three entry functions differ only in the element type and the form pointer they name; the
// shared template parameter makes a mismatch between the two fail to compile.
bool EditPointPicture(QWidget *Owner, IMRLanguageManager *Language, TPointCell_ *Cell)
{
    return RunImageDialog(Owner, Language, Cell, &TImageF::FPointCell, std::make_unique<TPointCell_>(nullptr));
}

bool EditTextureImage(QWidget *Owner, IMRLanguageManager *Language, TTextureElement_ *Texture)
{
    return RunImageDialog(Owner, Language, Texture, &TImageF::FTexture, std::make_unique<TTextureElement_>());
}

bool EditShapePicture(QWidget *Owner, IMRLanguageManager *Language, TShapePictureElement_ *Element)
{
    return RunImageDialog(Owner, Language, Element, &TImageF::FPicture,
                          std::make_unique<TShapePictureElement_>(nullptr));
}

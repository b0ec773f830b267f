// The picture dialog: the picture of a point cell, a texture or a shape picture element shown, loaded from a file,
// saved to a file or cleared, on a working copy that goes back to the caller's object only on OK.
#pragma once

#include "foundation/uClassesEx.h"

#include <QRect>
#include <memory>

class IMRLanguageManager;
class QAction;
class QLabel;
class QPainter;
class QPushButton;
class QToolBar;
class TDataElement_;
class TPaintBox;
class TPointCell_;
class TShapePictureElement_;
class TTextureElement_;

// Where a picture of W x H pixels is drawn in a box of BW x BH: centred at its own size when it fits, else scaled
// to fit with its proportions kept. Empty for a picture without pixels.
QRect PicturePlacement(int W, int H, int BW, int BH);

class TImageF : public TFormEx {
public:
    explicit TImageF(QWidget *Owner);
    ~TImageF() override;

    QToolBar *TBXToolbar1;
    QAction *acOpenImg, *acExportImg, *acClearImg;
    QWidget *Panel1;
    TPaintBox *imPrew;
    QLabel *laSize;
    QPushButton *btOK, *btCancel;

    IMRLanguageManager *FLanguage = nullptr;
    std::unique_ptr<TPointCell_> FPointCell;
    std::unique_ptr<TShapePictureElement_> FPicture;
    std::unique_ptr<TTextureElement_> FTexture;

    void LoadTexts();
    void acOpenImgExecute();
    void acExportImgExecute();
    void acClearImgExecute();
    void PaintPreview(QPainter &Canvas);
    // Repaints the preview and brings the size label up to date.
    void RefreshPreview();

private:
    // The working copy's picture bytes and kind.
    TDataElement_ *Data() const;
    qint32 *Kind() const;
    // The decoded picture and the size label's text.
    QImage Decoded(QString &SizeText) const;
};

bool EditPointPicture(QWidget *Owner, IMRLanguageManager *Language, TPointCell_ *Cell);
bool EditTextureImage(QWidget *Owner, IMRLanguageManager *Language, TTextureElement_ *Texture);
bool EditShapePicture(QWidget *Owner, IMRLanguageManager *Language, TShapePictureElement_ *Element);

#include "foundation/FocusLabel.h"
#include "foundation/HintShadow.h"
#include "foundation/uDrawText.h"
#include "foundation/uSysColors.h"

#include <QCoreApplication>
#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QImage>
#include <QPointer>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace {
QFont TestFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    return f;
}

// Whether a column of the image holds a pixel darker than the background.
bool ColumnInked(const QImage &img, int x)
{
    for (int y = 0; y < img.height(); ++y)
        if (qGray(img.pixel(x, y)) < 160)
            return true;
    return false;
}
} // namespace

TEST(TruncatedText, LayoutCutsTheTextBeforeTheSuffix)
{
    const QFontMetrics fm(TestFont());
    const QString text = QStringLiteral("Landuse categories of the region");
    const QString dots = QStringLiteral("...");
    const int full = fm.horizontalAdvance(text);
    const int s = fm.horizontalAdvance(dots);

    // Exactly as wide: the whole text, aligned, nothing filled.
    TTextFit fit = FitTextInRect(fm, QRect(10, 0, full, 20), text, dots, taRight);
    EXPECT_EQ(fit.Kind, TTextFit::tfWhole);
    EXPECT_FALSE(fit.FillRect);
    EXPECT_EQ(fit.TextAlign, int(Qt::AlignRight));

    // Too wide: the longest prefix that leaves room for the suffix, the suffix flush right.
    const QRect rect(10, 0, full / 2, 20);
    fit = FitTextInRect(fm, rect, text, dots, taLeft);
    ASSERT_EQ(fit.Kind, TTextFit::tfPrefixAndSuffix);
    EXPECT_TRUE(text.startsWith(fit.Text));
    EXPECT_LE(fm.horizontalAdvance(fit.Text) + s, rect.width());
    EXPECT_GT(fm.horizontalAdvance(text.left(fit.Text.size() + 1)) + s, rect.width());
    EXPECT_EQ(fit.SuffixRect.right(), rect.right());
    EXPECT_EQ(fit.SuffixRect.left(), rect.right() + 1 - s);
    EXPECT_EQ(fit.SuffixRect.top(), rect.top() + 1);
    EXPECT_LE(fit.TextRect.right(), fit.SuffixRect.left() - 1);

    // Narrower than the first character: that character alone. Room for it but not for the suffix too: both.
    const int c = fm.horizontalAdvance(QStringLiteral("L"));
    fit = FitTextFitted(fm, QRect(0, 0, c - 1, 20), text, dots);
    EXPECT_EQ(fit.Kind, TTextFit::tfFirstChar);
    EXPECT_EQ(fit.Text, "L");
    fit = FitTextFitted(fm, QRect(0, 0, c + s - 1, 20), text, dots);
    EXPECT_EQ(fit.Kind, TTextFit::tfFirstAndSuffix);
    EXPECT_EQ(fit.SuffixRect.left(), c - 1);
    // Nothing for an empty text or no room.
    EXPECT_EQ(FitTextFitted(fm, QRect(0, 0, 0, 20), text, dots).Kind, TTextFit::tfNothing);
    EXPECT_EQ(FitTextInRect(fm, QRect(0, 0, 50, 20), QString(), dots, taLeft).Kind, TTextFit::tfNothing);
    // A character is never split: a combining accent stays with its letter.
    const QString accented = QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301");
    fit = FitTextFitted(fm, QRect(0, 0, s + fm.horizontalAdvance(accented.left(4)) + 1, 20), accented, dots);
    EXPECT_EQ(fit.Text.size() % 2, 0);
}

TEST(TruncatedText, DrawsTheSuffixFlushRightInsideTheRectangle)
{
    QImage img(300, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QString text = QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    const QRect rect(0, 0, 120, 20);
    {
        QPainter p(&img);
        p.setFont(TestFont());
        p.setPen(Qt::black);
        p.setBrush(QColor(Qt::yellow));
        DrawTextTruncated(p, rect, text, QStringLiteral("..."));
    }
    // The rectangle was filled (yellow between the glyphs), nothing right of it touched, ink near its right end.
    EXPECT_EQ(img.pixelColor(rect.right(), 0), QColor(Qt::yellow));
    for (int x = rect.right() + 1; x < 300; ++x)
        ASSERT_FALSE(ColumnInked(img, x)) << x;
    const QFontMetrics fm(TestFont());
    const int suffixLeft = rect.right() + 1 - fm.horizontalAdvance(QStringLiteral("..."));
    bool suffixInked = false;
    for (int x = suffixLeft; x <= rect.right(); ++x)
        suffixInked = suffixInked || ColumnInked(img, x);
    EXPECT_TRUE(suffixInked);

    // A text that fits is drawn right-aligned without filling.
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setFont(TestFont());
        p.setPen(Qt::black);
        p.setBrush(QColor(Qt::yellow));
        DrawTextTruncatedRight(p, QRect(0, 0, 200, 20), QStringLiteral("M"), QStringLiteral("..."));
    }
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_FALSE(ColumnInked(img, 5));
    EXPECT_TRUE(ColumnInked(img, 195) || ColumnInked(img, 196) || ColumnInked(img, 197));
}

TEST(FocusControls, LabelAndImageLightUpTogether)
{
    QWidget form;
    auto *label = new TFocusLabel(&form);
    auto *image = new TFocusImage(&form);
    image->SetFocusLabel(label);
    QStringList events;
    label->OnMouseEnter = [&](QObject *) { events << "label enter"; };
    image->OnMouseEnter = [&](QObject *) { events << "image enter"; };
    image->OnMouseLeave = [&](QObject *) { events << "image leave"; };

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(image, &enter);
    EXPECT_TRUE(image->MouseInside());
    EXPECT_TRUE(label->Hot());
    EXPECT_TRUE(label->font().underline());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), ColorToQColor(clActiveCaption));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(image, &leave);
    EXPECT_FALSE(label->Hot());
    EXPECT_FALSE(label->font().underline());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), ColorToQColor(clWindowText));
    QCoreApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->Hot());
    EXPECT_EQ(events, QStringList({"image enter", "image leave", "label enter"}));

    // The linked label is freed: the image goes on without it.
    delete label;
    EXPECT_EQ(image->FocusLabel(), nullptr);
    QCoreApplication::sendEvent(image, &enter);
    QCoreApplication::sendEvent(image, &leave);
    EXPECT_FALSE(image->MouseInside());
}

TEST(HintWindows, ShadowedWindowGrowsByItsShadow)
{
    THintWindow plain;
    TShadowedHintWindow shadowed;
    plain.setFont(TestFont());
    shadowed.setFont(TestFont());
    const QString text = QStringLiteral("A hint of some length");
    const QRect a = plain.CalcHintRect(500, text);
    const QRect b = shadowed.CalcHintRect(500, text);
    ASSERT_TRUE(shadowed.DropShadow()); // the offscreen platform composes
    EXPECT_EQ(b.size(), a.size() + QSize(TShadowedHintWindow::ShadowSize, TShadowedHintWindow::ShadowSize));
    // A long text wraps at the maximum width.
    const QRect wrapped = plain.CalcHintRect(80, text + text + text);
    EXPECT_LE(wrapped.width(), 81);
    EXPECT_GT(wrapped.height(), a.height());

    // The program's class makes the windows of controls that show hints.
    SetHintWindowClass([](QWidget *owner) { return new TShadowedHintWindow(owner); });
    std::unique_ptr<THintWindow> made(CreateHintWindow(nullptr));
    EXPECT_NE(dynamic_cast<TShadowedHintWindow *>(made.get()), nullptr);
    SetHintWindowClass(nullptr);
    made.reset(CreateHintWindow(nullptr));
    EXPECT_EQ(dynamic_cast<TShadowedHintWindow *>(made.get()), nullptr);

    // Painted: the body in the info colour, the shadow darker than nothing at the lower right.
    shadowed.ActivateHint(QRect(QPoint(0, 0), b.size()), text);
    QImage img(b.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    shadowed.render(&img);
    EXPECT_EQ(img.pixelColor(1, b.height() / 2).name(), ColorToQColor(clInfoBk).name());
    EXPECT_GT(qAlpha(img.pixel(b.width() - 2, b.height() - 2)), 0);
    EXPECT_EQ(qAlpha(img.pixel(b.width() - 1, 0)), 0);
    shadowed.ReleaseHint();
    EXPECT_FALSE(shadowed.isVisible());
}

TEST(HintWindows, ToolTipsOfAllWidgetsUseTheShadowedWindow)
{
    InstallShadowedHintWindow();
    struct TRemove {
        ~TRemove() { RemoveShadowedHintWindow(); }
    } remove;
    QWidget w;
    w.setToolTip(QStringLiteral("Zoom to the whole map"));
    w.resize(50, 50);
    w.show();
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&w, &help);
    QPointer<TShadowedHintWindow> shown;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *h = qobject_cast<TShadowedHintWindow *>(top); h && h->isVisible())
            shown = h;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Text(), "Zoom to the whole map");
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &leave);
    EXPECT_FALSE(shown->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()); // freed once hidden
    // A widget without tool tip shows none.
    QWidget plain;
    QHelpEvent again(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(&plain, &again);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<THintWindow *>(top) && top->isVisible());
}

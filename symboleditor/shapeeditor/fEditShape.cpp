/*
 * Runs the modal window in which the elements of one shape are drawn, ordered and coloured.
 * EditShapeDef sets language, size type and scales, then LoadShape copies the caller's shape into
 * FShape and builds the paper's items and the element tree from that copy. Editing works on the
 * copy, and StoreShape writes it back only after OK, so a cancelled window leaves the caller's
 * shape as it was. FZoom is shared by two modes: per cent when FSizeType is 0, otherwise the
 * denominator of a scale. Window and toolbar positions are kept in the registry between runs.
 */
#include "symboleditor/shapeeditor/fEditShape.h"

#include "foundation/ColorTable.h"
#include "foundation/UniList.h"
#include "foundation/uNodes.h"
#include "outside/uMRCoClasses.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"
#include "symboleditor/dialogs/uDialogTools.h"
#include "symboleditor/mainwindow/uGLRImages.h"
#include "symboleditor/mainwindow/uPropRows.h"
#include "symboleditor/shapeeditor/uDrawObjects.h"
#include "symboleditor/shapeeditor/uPropEditor.h"
#include "symbolmodel/uSymObjects8Shapes.h"
#include "symbolmodel/uSymRender.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <cmath>
#include <limits>

// Holds the window's place and size; the arrangement of toolbars and docks lies in its "Toolbars"
// subkey.
const QString ShapeEditKey = QStringLiteral("Software\\Mirel Software\\Glyphor\\Options\\ShapeEdit");

namespace {

// Limits for what the zoom commands and the combo boxes may set: the zoom in per cent, and the
// denominators of both the scale and the relative scale.
constexpr qint32 ZoomLow = 5, ZoomHigh = 2000, ScaleLow = 10, ScaleHigh = 1000000;

// Ten significant digits cover every qint32, so zooms and scales are written in full and never in
// scientific notation.
QString IntText(qint64 Value)
{
    return PropNumberText(double(Value), 10, 0);
}

qint32 Clamp(qint32 Value, qint32 Low, qint32 High)
{
    return std::max(Low, std::min(High, Value));
}

// The plain area that centres the paper in the scroll box.
class TPaperHost : public QWidget {
public:
    using QWidget::QWidget;
    // Empty until CreateLayout sets it, which is why resizeEvent tests it: the host can be resized
    // before there is a paper to centre.
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QWidget::resizeEvent(Event);
        if (OnResize) OnResize();
    }
};

} // namespace

// Gives 113 colours: 16 greys, then 8 shades and 8 tints for each of six hues, then a closing
// white. The order matters, because the colour table treats the last entry as its "no colour"
// cell.
QList<TColor> ShapeEditorPalette()
{
    QList<TColor> list;
    // TColor keeps red in the lowest byte: rgb(0xFF, 0x80, 0) is 0x0080FF.
    auto rgb = [](int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); };
    // Steps of 0x11 run evenly from 0x00 to 0xFF, so black and a pickable white are both among the
    // greys.
    for (int i = 0; i < 16; ++i)
        list << rgb(i * 0x11, i * 0x11, i * 0x11);
    // A shade sets the hue's own channels to the step and the others to 0, going from dark to the
    // full colour. A tint keeps the own channels at 0xFF and raises the others towards white. For
    // yellow, shade 0x33 is (0x33, 0x33, 0) and tint 0x19 is (0xFF, 0xFF, 0x19).
    const int shades[8] = {0x33, 0x4C, 0x66, 0x80, 0x99, 0xB3, 0xCD, 0xFF};
    const int tints[8] = {0x19, 0x33, 0x4C, 0x66, 0x80, 0x99, 0xB3, 0xCD};
    // Channels of each hue: red, yellow, green, cyan, blue, magenta.
    const bool hues[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
    for (const auto &h : hues) {
        for (int v : shades)
            list << rgb(h[0] ? v : 0, h[1] ? v : 0, h[2] ? v : 0);
        for (int v : tints)
            list << rgb(h[0] ? 0xFF : v, h[1] ? 0xFF : v, h[2] ? 0xFF : v);
    }
    // White is already the last grey, so this entry only gives the "no colour" cell its place; its
    // colour is neither painted nor applied.
    list << rgb(0xFF, 0xFF, 0xFF);
    return list;
}

TEditShapeF::TEditShapeF(QWidget *Owner)
    : TFormEx(Owner ? Owner->window() : nullptr,
              Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , imTree(20, 20)
{
    setObjectName(QStringLiteral("EditShapeF"));
    resize(740, 566);
    setSizeGripEnabled(true);
    // The window's own copy, filled by LoadShape. The items on the paper refer to its elements, so
    // it has to outlive them.
    FShape = std::make_unique<TShapeDef_>();
    // The order of these calls matters: the layout puts the actions into menus and toolbars, and
    // the colour table and the paper exist only after the layout.
    CreateActions();
    CreateLayout();
    FillColorTable();
    // The window still opens without the converter; ComboItemClick and ComboAccept test the
    // pointer before they use it.
    try {
        FDataConvert = CoDataConvertMR::Create();
    } catch (...) {
        FDataConvert = ComPtr<IDataConvertMR>(); // the checks then refuse every typed number
    }
    FSelectColor = SelectRowColor();
    // Read after CreateLayout, which creates the tree and sets its colour. The element images are
    // made with this value.
    FTreeColor = ColorToArgb(tvElements->Color(), 255);
    BindPaper();
    // The filter sits on the application, so eventFilter also sees events meant for objects
    // outside this window.
    qApp->installEventFilter(this);
    // Comes last because restoring the toolbar state needs the bars and docks to exist with their
    // object names.
    LoadSettings();
}

// Child widgets are deleted by the base class, after this body and after the members of this class
// are gone. Whatever a child could still call or read in the window is therefore cut here first.
TEditShapeF::~TEditShapeF()
{
    qApp->removeEventFilter(this);
    if (FPropEditor) {
        FPropEditor->OnValueChange = nullptr;
        FPropEditor->OnButtonClick = nullptr;
        FPropEditor->BeginUpdate();
    }
    tvElements->OnBeforeSetLine = nullptr;
    tvElements->OnLinearChange = nullptr;
    // imTree is a member and dies before the tree widget does, so the tree must not keep pointing
    // at it.
    tvElements->SetImages(nullptr);
    // The paper's events point at the window: cut them before the children go.
    FPaper->OnSelectionChange = nullptr;
    FPaper->OnElementAdd = nullptr;
    FPaper->OnActionEnd = nullptr;
    FPaper->OnStateChange = nullptr;
    FPaper->OnResize = nullptr;
    FPaper->OnCursorMove = nullptr;
    FPaper->OnContextMenu = nullptr;
    FPaper->OnMouseEnter = nullptr;
    FPaper->OnMouseLeave = nullptr;
    // Emptied while FShape still exists, since the items point at its elements, and after the
    // events are cut, so that nothing raised by the clearing reaches the window.
    FPaper->Items->Clear();
}

// The paper owns the list; callers only borrow the pointer.
TEditShapeList_ *TEditShapeF::Items() const
{
    return FPaper->Items.get();
}

QString TEditShapeF::Text(const QString &Key) const
{
    return PropText(FLanguage.get(), Key);
}

// Builds the widgets without captions; ApplyLanguage fills those in later. Object names given to
// toolbars and docks are part of the stored settings: QMainWindow finds a bar by its name when it
// restores a state, so a renamed one loses its saved place.
void TEditShapeF::CreateLayout()
{
    // The QMainWindow constructor makes a top-level window. Setting the parent again with
    // Qt::Widget turns it into an ordinary child, which gives the dialog docks and toolbars.
    FHost = new QMainWindow(nullptr);
    FHost->setParent(this, Qt::Widget);
    FHost->setObjectName(QStringLiteral("TBXDock1"));
    FHost->setDockOptions(QMainWindow::AnimatedDocks);

    tbMenu = new QToolBar(FHost);
    tbMenu->setObjectName(QStringLiteral("tbMenu"));
    auto *menuBar = new QMenuBar(tbMenu);
    tbMenu->addWidget(menuBar);
    meTools = menuBar->addMenu(QString());
    meTools->setObjectName(QStringLiteral("meTools"));
    // Menus, toolbars and pop-ups share the same action objects, so enabling or renaming an action
    // shows in all of them.
    meTools->addAction(acESelect);
    meTools->addSeparator();
    meTools->addActions({acELine, acERect, acEEllipse});
    meElement = menuBar->addMenu(QString());
    meElement->setObjectName(QStringLiteral("meElement"));
    meElement->addActions({acEBringToFront, acEMoveUp, acEMoveDown, acESendToBack});
    meElement->addSeparator();
    meElement->addAction(acEDelete);
    meZoom = menuBar->addMenu(QString());
    meZoom->setObjectName(QStringLiteral("meZoom"));
    meZoom->addActions({acZoomIn, acZoomOut});
    FHost->addToolBar(tbMenu);
    FHost->addToolBarBreak();

    tbElement = new QToolBar(FHost);
    tbElement->setObjectName(QStringLiteral("tbElement"));
    tbElement->addAction(acESelect);
    tbElement->addSeparator();
    tbElement->addActions({acELine, acEArc, acERect, acEEllipse, acEPicture});
    tbElement->addSeparator();
    tbElement->addAction(acEDelete);
    FHost->addToolBar(tbElement);
    for (QToolBar *bar : {tbElement})
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbOrder = new QToolBar(FHost);
    tbOrder->setObjectName(QStringLiteral("tbOrder"));
    tbOrder->addActions({acEBringToFront, acEMoveUp, acEMoveDown, acESendToBack});
    tbOrder->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FHost->addToolBar(tbOrder);
    tbZoom = new QToolBar(FHost);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbZoom->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbZoom->addActions({acZoomIn, acZoomOut});
    tbZoom->addSeparator();
    auto combo = [this](const char *Name) {
        auto *c = new QComboBox(tbZoom);
        c->setObjectName(QLatin1String(Name));
        c->setEditable(true);
        // Typed values are applied but not added to the list of presets.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumContentsLength(8);
        return c;
    };
    teZoom = combo("teZoom");
    teZoom->addItems({IntText(25), IntText(50), IntText(100), IntText(200), IntText(300), IntText(400), IntText(800),
                      IntText(1600)});
    laZoom = new QLabel(QStringLiteral("%"), tbZoom);
    laZoom->setObjectName(QStringLiteral("laZoom"));
    tbScale = new QLabel(tbZoom);
    tbScale->setObjectName(QStringLiteral("tbScale"));
    teScale = combo("teScale");
    teScale->addItems({IntText(100), IntText(500), IntText(1000), IntText(2000), IntText(5000), IntText(10000),
                       IntText(25000), IntText(50000), IntText(100000)});
    laRelScale = new QLabel(tbZoom);
    laRelScale->setObjectName(QStringLiteral("laRelScale"));
    teRelScale = combo("teRelScale");
    teRelScale->addItems(teScale->itemText(0) == QString()
                             ? QStringList()
                             : QStringList {IntText(100), IntText(500), IntText(1000), IntText(2000), IntText(5000),
                                            IntText(10000), IntText(25000), IntText(50000), IntText(100000)});
    teRelScale->setEditText(IntText(1000));
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget itself, so these actions are kept.
    teZoomAct = tbZoom->addWidget(teZoom);
    laZoomAct = tbZoom->addWidget(laZoom);
    tbScaleAct = tbZoom->addWidget(tbScale);
    teScaleAct = tbZoom->addWidget(teScale);
    laRelScaleAct = tbZoom->addWidget(laRelScale);
    teRelScaleAct = tbZoom->addWidget(teRelScale);
    // All stay hidden until ShowScaleControls picks the ones that fit the size type.
    for (QAction *a : {teZoomAct, laZoomAct, tbScaleAct, teScaleAct, laRelScaleAct, teRelScaleAct})
        a->setVisible(false);
    FHost->addToolBar(tbZoom);

    // Enter in a combo's text applies it through the window's key filter (eventFilter), which keeps the key from
    // the dialog's default button.
    auto bindCombo = [this](QComboBox *Combo, void (TEditShapeF::*Click)()) {
        // The activated signal comes from a user's choice and not from setEditText, so code can
        // change the text of a box without applying it.
        connect(Combo, qOverload<int>(&QComboBox::activated), this,
                [this, Click](int) { Guard([&] { (this->*Click)(); }); });
    };
    bindCombo(teZoom, &TEditShapeF::teZoomItemClick);
    bindCombo(teScale, &TEditShapeF::teScaleItemClick);
    bindCombo(teRelScale, &TEditShapeF::teRelScaleItemClick);

    // Right multi-dock: the element tree and the property grid.
    tbElements = new QDockWidget(FHost);
    tbElements->setObjectName(QStringLiteral("tbElements"));
    // Without the closable feature the panel has no close button: it can be moved or floated but
    // not dismissed.
    tbElements->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    tvElements = new TUniTreeView(tbElements);
    tvElements->setObjectName(QStringLiteral("tvElements"));
    tvElements->SetShowLines(false);
    tvElements->SetShowRoot(false);
    tvElements->SetMultiSelect(true);
    tvElements->SetColor(RGB(0xFD, 0xFD, 0xFD));
    // Leaves two pixels above and below the 20 pixel images, a row height of 24.
    tvElements->SetItemHeight(imTree.Height() + 4);
    tbElements->setWidget(tvElements);
    tbElements->setMinimumWidth(232);
    FHost->addDockWidget(Qt::RightDockWidgetArea, tbElements);

    tbProperties = new QDockWidget(FHost);
    tbProperties->setObjectName(QStringLiteral("tbProperties"));
    tbProperties->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto *propPanel = new QWidget(tbProperties);
    auto *propLayout = new QVBoxLayout(propPanel);
    propLayout->setContentsMargins(0, 0, 0, 0);
    propLayout->setSpacing(0);
    paSelectedObject = new QLabel(propPanel);
    paSelectedObject->setObjectName(QStringLiteral("paSelectedObject"));
    paSelectedObject->setFixedHeight(24);
    QFont bold = paSelectedObject->font();
    bold.setBold(true);
    paSelectedObject->setFont(bold);
    paSelectedObject->setAutoFillBackground(true);
    FPropEditor = new TPropertyEditor(propPanel);
    FPropEditor->setObjectName(QStringLiteral("FPropEditor"));
    {
        // The header line takes the colour of the grid's gutter; it shows only because
        // autoFillBackground is switched on above.
        QPalette pal = paSelectedObject->palette();
        pal.setColor(QPalette::Window, ColorToQColor(FPropEditor->GutterColor()));
        paSelectedObject->setPalette(pal);
    }
    propLayout->addWidget(paSelectedObject);
    propLayout->addWidget(FPropEditor, 1);
    tbProperties->setWidget(propPanel);
    FHost->addDockWidget(Qt::RightDockWidgetArea, tbProperties);
    // NewText and Accept are references, so the handler can rewrite the typed text or refuse it.
    FPropEditor->OnValueChange = [this](QObject *, int Index, const QString &OldText, QString &NewText, bool &Accept) {
        PropValueChange(Index, OldText, NewText, Accept);
    };
    FPropEditor->OnButtonClick = [this](QObject *, int Index) { PropButtonClick(Index); };

    // Client area: the paper in its scroll box, the colour table at the right edge.
    auto *client = new QWidget(FHost);
    client->setObjectName(QStringLiteral("Panel1"));
    auto *clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    sbPaper = new QScrollArea(client);
    sbPaper->setObjectName(QStringLiteral("sbPaper"));
    sbPaper->setFrameShape(QFrame::NoFrame);
    sbPaper->setBackgroundRole(QPalette::Dark);
    // Created without a parent because the scroll area takes ownership in setWidget; the same
    // holds for the colour table below.
    auto *paperHost = new TPaperHost;
    paperHost->setObjectName(QStringLiteral("paPaper"));
    sbPaper->setWidget(paperHost);
    // The host fills the viewport when there is room, and its minimum size, set in CenterPaper,
    // brings the scroll bars when there is not.
    sbPaper->setWidgetResizable(true);
    FPaper = new TPaper_(paperHost);
    FPaper->setObjectName(QStringLiteral("FPaper"));
    FPaper->SetMargin(30);
    FPaper->setFocusPolicy(Qt::StrongFocus);
    // Bound only after FPaper is set, since CenterPaper uses it without a test.
    paperHost->OnResize = [this] { CenterPaper(); };
    clientLayout->addWidget(sbPaper, 1);
    auto *scroller = new QScrollArea(client);
    scroller->setObjectName(QStringLiteral("TBXPageScroller1"));
    scroller->setFixedWidth(38);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clrTable = new TColorTable;
    clrTable->setObjectName(QStringLiteral("clrTable"));
    clrTable->SetColCount(2);
    clrTable->SetColSpace(2);
    clrTable->SetFlat(true);
    clrTable->SetBorderStyle(bsNone);
    scroller->setWidget(clrTable);
    clientLayout->addWidget(scroller);
    FHost->setCentralWidget(client);

    // Bottom panel: the coordinates and the buttons.
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    bottom->setFixedHeight(34);
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 2, 8, 2);
    auto *lx = new QLabel(QStringLiteral("X:"), bottom);
    laX = new QLabel(QStringLiteral("-"), bottom);
    laX->setObjectName(QStringLiteral("laX"));
    laX->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    laX->setMinimumWidth(70);
    auto *ly = new QLabel(QStringLiteral("Y:"), bottom);
    laY = new QLabel(QStringLiteral("-"), bottom);
    laY->setObjectName(QStringLiteral("laY"));
    laY->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    laY->setMinimumWidth(70);
    btOK = new QPushButton(bottom);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(bottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // A focused auto-default button would take the Enter key; with this off, here and on the help
    // button, Enter stays with OK.
    btCancel->setAutoDefault(false);
    btHelp = new QPushButton(bottom);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    bl->addWidget(lx);
    bl->addWidget(laX);
    bl->addSpacing(12);
    bl->addWidget(ly);
    bl->addWidget(laY);
    bl->addStretch(1);
    bl->addWidget(btOK);
    bl->addWidget(btCancel);
    bl->addWidget(btHelp);
    connect(btOK, &QPushButton::clicked, this, [this] { SetModalResult(this, mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(this, mrCancel); });

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(FHost, 1);
    main->addWidget(bottom);

    // Pop-up menus.
    tbObjectPopup = new QMenu(this);
    tbObjectPopup->setObjectName(QStringLiteral("tbObjectPopup"));
    // These names are further pointers to the same actions, not copies.
    tbELineClose = acELineClose;
    tbELineOpen = acELineOpen;
    tbEFill = acEFill;
    tbEPictEdit = acEPictEdit;
    tbObjectPopup->addActions({acELineClose, acELineOpen});
    tbObjectPopup->addSeparator();
    meOrder = tbObjectPopup->addMenu(QString());
    meOrder->setObjectName(QStringLiteral("meOrder"));
    meOrder->addActions({acEBringToFront, acEMoveUp, acEMoveDown, acESendToBack});
    tbObjectPopup->addSeparator();
    tbObjectPopup->addActions({acEFill, acEBorder, acEPictEdit});
    tbObjectPopup->addSeparator();
    tbObjectPopup->addAction(acEDelete);

    tbLinePopup = new QMenu(this);
    tbLinePopup->setObjectName(QStringLiteral("tbLinePopup"));
    tbLLineOpen = new QAction(this);
    tbLLineOpen->setObjectName(QStringLiteral("tbLLineOpen"));
    // The line menu has its own two actions, which only pass the click on, so the work stays in
    // acELineOpen and acELineClose. Their captions are copied in ApplyLanguage.
    connect(tbLLineOpen, &QAction::triggered, acELineOpen, &QAction::trigger);
    tbLLineClose = new QAction(this);
    tbLLineClose->setObjectName(QStringLiteral("tbLLineClose"));
    connect(tbLLineClose, &QAction::triggered, acELineClose, &QAction::trigger);
    tbLinePopup->addActions({tbLLineOpen, tbLLineClose});
    tbLinePopup->addSeparator();
    tbLinePopup->addAction(acELCoordDlg);
    tbLinePopup->addSeparator();
    tbLinePopup->addActions({acELInsertB, acELInsertA});
    tbLinePopup->addSeparator();
    tbLinePopup->addAction(acELDelete);

    tbBorderPopup = new QMenu(this);
    tbBorderPopup->setObjectName(QStringLiteral("tbBorderPopup"));
    tbBasePoint = tbBorderPopup->addMenu(QString());
    tbBasePoint->setObjectName(QStringLiteral("tbBasePoint"));
    TBXToolPalette1 = new QWidget(tbBasePoint);
    TBXToolPalette1->setObjectName(QStringLiteral("TBXToolPalette1"));
    auto *grid = new QGridLayout(TBXToolPalette1);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(1);
    TImageList basePoints(16, 16);
    BuildBasePointImages(basePoints);
    // Cells are numbered row by row: row 2, column 1 is image 7 and "imBasePoint7".
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            auto *b = new QToolButton(TBXToolPalette1);
            b->setObjectName(QStringLiteral("imBasePoint%1").arg(r * 3 + c));
            b->setFixedSize(22, 22);
            b->setAutoRaise(true);
            b->setIcon(basePoints.Icon(r * 3 + c));
            grid->addWidget(b, r, c);
            // A plain button inside a menu does not close it, so the pop-up is closed by hand
            // before the base point is applied. The handler takes the column first, then the row;
            // both are captured by value because the loop variables are gone by then.
            connect(b, &QToolButton::clicked, this, [this, c, r] {
                tbBorderPopup->close();
                Guard([&] { TBXToolPalette1CellClick(c, r); });
            });
        }
    auto *paletteAction = new QWidgetAction(tbBasePoint);
    paletteAction->setDefaultWidget(TBXToolPalette1);
    tbBasePoint->addAction(paletteAction);
}

void TEditShapeF::FillColorTable()
{
    TColorItems *items = clrTable->Items();
    items->BeginUpdate();
    items->Clear();
    for (TColor c : ShapeEditorPalette())
        items->AddColor(c);
    items->EndUpdate();
    clrTable->setFixedHeight((items->Count() / 2) * (clrTable->ItemHeight() + 1));
    // The last cell stands for "no colour" and is drawn as a crossed window-coloured field instead
    // of its palette entry. A selected or focused cell gets a two pixel frame, the others a
    // hairline.
    clrTable->OnDrawColorItem = [this](QPainter *Canvas, const QRect &R, bool Selected, bool Focused, int Index) {
        const bool last = Index == clrTable->Items()->Count() - 1;
        Canvas->save();
        if (last) {
            Canvas->fillRect(R, ColorToQColor(clWindow));
            Canvas->setPen(QPen(ColorToQColor(cl3DDkShadow), 1));
            Canvas->drawLine(R.topLeft(), R.bottomRight());
            Canvas->drawLine(QPoint(R.right() - 1, R.top()), QPoint(R.left() - 1, R.bottom()));
        } else {
            Canvas->fillRect(R, ColorToQColor(clrTable->Items()->GetItem(Index)->Color()));
        }
        if (Selected || Focused)
            Canvas->setPen(QPen(ColorToQColor(clHotLight), 2));
        else
            Canvas->setPen(QPen(ColorToQColor(cl3DDkShadow), 0));
        Canvas->setBrush(Qt::NoBrush);
        // A one pixel outline reaches one pixel past the rectangle's width and height, so it is
        // drawn that much smaller to stay within the cell.
        Canvas->drawRect(R.adjusted(0, 0, -1, -1));
        Canvas->restore();
    };
    clrTable->OnMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        Guard([&] { clrTableMouseDown(Button, X, Y); });
    };
}

// The left button sets the fill and the right one the border; on the last cell they clear it
// instead. Nothing happens without a selected item or between cells, and the refresh runs only
// when the item list reports a change.
void TEditShapeF::clrTableMouseDown(Qt::MouseButton Button, int X, int Y)
{
    TColorItem *cell = clrTable->ItemAtPos(X, Y);
    TEditShapeItem_ *item = SelectedItem();
    if (!cell || !item) return;
    const bool last = clrTable->Items()->IndexOf(cell) == clrTable->Items()->Count() - 1;
    bool changed = false;
    if (Button == Qt::LeftButton)
        changed = last ? Items()->ClearFill() : Items()->SetFillColor(ColorToArgb(cell->Color(), 255));
    else if (Button == Qt::RightButton)
        changed = last ? Items()->ClearBorder() : Items()->SetBorderColor(ColorToArgb(cell->Color(), 255));
    else
        return;
    if (changed) ElementChangedRefresh(item);
}

// Needs FLanguage to be set; without a language manager the texts fetched through Text are the
// keys themselves. It must run before LoadShape, so that the window is already captioned when the
// tree nodes get their names.
void TEditShapeF::ApplyLanguage()
{
    ApplyCaption(FLanguage.get(), this, QStringLiteral("caGlyEditShapeCaption"));
    ApplyText(FLanguage.get(), btOK, QStringLiteral("btOK"));
    ApplyText(FLanguage.get(), btCancel, QStringLiteral("btCancel"));
    ApplyText(FLanguage.get(), btHelp, QStringLiteral("btHelp"));
    tbScale->setText(Text(QStringLiteral("caSLPoEditScale")));
    laRelScale->setText(Text(QStringLiteral("caSLPoEditRelScale")));
    tbProperties->setWindowTitle(Text(QStringLiteral("caGLRProperties")));
    tbElements->setWindowTitle(Text(QStringLiteral("caGlyEditShapeElements")));
    meTools->setTitle(Text(QStringLiteral("meGlyEditShapeTools")));
    meElement->setTitle(Text(QStringLiteral("meGlyEditShapeElement")));
    meZoom->setTitle(Text(QStringLiteral("meGlyEditShapeView")));
    meOrder->setTitle(Text(QStringLiteral("meGlyEditShapeOrder")));
    tbBasePoint->setTitle(Text(QStringLiteral("caSLPoEditBasePoint")));
    struct TActText {
        QAction *Action;
        const char *Caption;
        const char *Hint;
    };
    // Rows with a null hint leave the action's tool tip and status tip alone.
    const TActText texts[] = {
        {acESelect, "miGlyEditShapeSelect", "shGlyEditShapeSelect"},
        {acERect, "miGlyEditShapeRect", "shGlyEditShapeRect"},
        {acELine, "miGlyEditShapeLine", "shGlyEditShapeLine"},
        {acEEllipse, "miGlyEditShapeEllipse", "shGlyEditShapeEllipse"},
        {acEDelete, "miGlyEditShapeDelete", "shGlyEditShapeDelete"},
        {acEArc, "miGlyEditShapeArc", "miGlyEditShapeArc"},
        {acZoomIn, "miSLPoEditZoomIn", "shSLPoEditZoomIn"},
        {acZoomOut, "miSLPoEditZoomOut", "shSLPoEditZoomOut"},
        {acEMoveUp, "miGlyEditShapeMoveUp", "shGlyEditShapeMoveUp"},
        {acEMoveDown, "miGlyEditShapeMoveDown", "shGlyEditShapeMoveDown"},
        {acEBringToFront, "miGlyEditShapeBringToFront", "shGlyEditShapeBringToFront"},
        {acESendToBack, "miGlyEditShapeSendToBack", "shGlyEditShapeSendToBack"},
        {acEBorder, "miGlyEditShapeBorder", "shGlyEditShapeBorder"},
        {acEFill, "miGlyEditShapeFill", "shGlyEditShapeFill"},
        {acEPictEdit, "miGlyEditShapePictureEdit", "shGlyEditShapePictureEdit"},
        {acELineClose, "miGlyEditShapeLineClose", nullptr},
        {acELineOpen, "miGlyEditShapeLineOpen", nullptr},
        {acELCoordDlg, "miGlyEditShapeLineCoorByDlg", nullptr},
        {acELInsertA, "miGlyEditShapeLineInsertAfter", nullptr},
        {acELInsertB, "miGlyEditShapeLineInsertBefore", nullptr},
        {acELDelete, "miGlyEditShapeLineDelVertext", nullptr},
    };
    for (const TActText &t : texts) {
        t.Action->setText(Text(QLatin1String(t.Caption)));
        if (t.Hint) {
            t.Action->setToolTip(Text(QLatin1String(t.Hint)));
            t.Action->setStatusTip(t.Action->toolTip());
        }
    }
    // After the loop, because these two copy captions that the loop has just set.
    tbLLineOpen->setText(acELineOpen->text());
    tbLLineClose->setText(acELineClose->text());
}

// Replaces everything the window shows by a copy of Shape: the tree, the element images, the
// paper's items and the view scales. FSizeType, FZoom and FRelScale are only handed on here, so
// they must be set beforehand.
void TEditShapeF::LoadShape(const TShapeDef_ &Shape)
{
    // Moving through the tree asks this event for permission. It is off during the rebuild, when
    // the nodes and the property panel do not match yet, and is set again at the end.
    tvElements->OnBeforeSetLine = nullptr;
    tvElements->BeginUpdate();
    tvElements->Root()->Clear();
    TNodePoint *back = tvElements->Root()->AddChild(Text(QStringLiteral("caSymLibShapeElementBcg")));
    // The background node carries the item list itself, while the nodes below carry single items;
    // code that reads Data has to tell the two apart.
    back->Data = Items();
    FShape->Assign(Shape);
    // The map is keyed by item pointers and holds image numbers, so it and the images must be
    // emptied together.
    FImageIndex.clear();
    imTree.Clear();
    // Loaded from the copy and not from Shape, so that edits stay in the window until StoreShape.
    Items()->LoadShape(FShape.get());
    FPaper->SetScaleKind(FSizeType);
    FPaper->SetZoom(FZoom);
    FPaper->SetRelScale(FRelScale);
    for (qint32 i = 0; i < Items()->Count(); ++i) {
        TEditShapeItem_ *item = Items()->GetItem(i);
        const int image = AddShapeElementImage(*item->Element, FTreeColor, imTree, -1);
        FImageIndex.insert(item, image);
        // Each node goes in at the top, so the tree lists the elements in reverse: A, B, C in the
        // shape appear as C, B, A.
        TNodePoint *node = back->InsertChild(0, Text(item->GetKindKey()));
        node->Data = item;
    }
    back->ExpandAll();
    tvElements->EndUpdate();
    // The panel's former object may belong to the items just replaced, so it is forgotten before
    // the new selection is handled.
    FPropObject = nullptr;
    tvElements->GoToNode(back);
    tvElementsNodeSelect();
    tvElements->OnBeforeSetLine
        = [this](TCustomUniTreeView *, int Index, bool &Accept) { TreeBeforeSetLine(Index, Accept); };
}

// Copies the whole working shape over the caller's; EditShapeDef calls it only when the window
// closed with OK.
void TEditShapeF::StoreShape(TShapeDef_ &Shape) const
{
    Shape.Assign(*FShape);
}

// Size type 0 shows the zoom in per cent and any other type a scale; type 2 adds the relative
// scale. The closing ShapeChanged reads the paper size again and centres it.
void TEditShapeF::ShowScaleControls()
{
    teZoomAct->setVisible(FSizeType == 0);
    laZoomAct->setVisible(FSizeType == 0);
    tbScaleAct->setVisible(FSizeType != 0);
    teScaleAct->setVisible(FSizeType != 0);
    laRelScaleAct->setVisible(FSizeType == 2);
    teRelScaleAct->setVisible(FSizeType == 2);
    ShapeChanged();
}

// A value of zero or less leaves that setting alone, so callers pass 0 for what they do not mean.
// Zoom and Scale share FZoom; if both were positive, Scale would win.
void TEditShapeF::SetViewScales(qint32 Zoom, qint32 Scale, qint32 RelScale)
{
    if (Zoom > 0) {
        FZoom = Zoom;
        FPaper->SetZoom(Zoom);
    }
    if (Scale > 0) {
        FZoom = Scale;
        FPaper->SetZoom(Scale);
    }
    if (RelScale > 0) {
        FRelScale = RelScale;
        FPaper->SetRelScale(RelScale);
    }
}

// Doubles the percentage or halves the scale denominator, so 1:1000 becomes 1:500. A pending
// property edit must be finished first; if it is refused, its row is selected again and the view
// stays unchanged.
void TEditShapeF::acZoomInExecute()
{
    if (!EndPropEdit()) {
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        return;
    }
    // Doubling in 64 bits cannot overflow before the limit is applied: 1500 gives 3000 and is cut
    // to 2000.
    qint32 value = FSizeType == 0 ? Clamp(qint32(std::min<qint64>(qint64(FZoom) * 2, ZoomHigh)), ZoomLow, ZoomHigh)
                                  : Clamp(FZoom / 2, ScaleLow, ScaleHigh);
    if (value == FZoom) return;
    QComboBox *combo = FSizeType == 0 ? teZoom : teScale;
    // The new value travels through the box: its text is set and then read back by the click
    // handler, so the box and FZoom show the same number.
    combo->setEditText(IntText(value));
    FSizeType == 0 ? teZoomItemClick() : teScaleItemClick();
}

// The reverse of acZoomInExecute, with the same check for a pending edit. Halving drops the
// fraction and stops at the lower limit: 25, 12, 6, then 5, since 3 is too small.
void TEditShapeF::acZoomOutExecute()
{
    if (!EndPropEdit()) {
        FPropEditor->SelectItem(FPropEditor->ItemIndex());
        return;
    }
    qint32 value = FSizeType == 0 ? Clamp(FZoom / 2, ZoomLow, ZoomHigh)
                                  : Clamp(qint32(std::min<qint64>(qint64(FZoom) * 2, ScaleHigh)), ScaleLow, ScaleHigh);
    if (value == FZoom) return;
    QComboBox *combo = FSizeType == 0 ? teZoom : teScale;
    combo->setEditText(IntText(value));
    FSizeType == 0 ? teZoomItemClick() : teScaleItemClick();
}

// Which tells SetViewScales what the number means: 0 zoom, 1 scale, 2 relative scale. Text that is
// no integer is ignored and the view stays as it is.
void TEditShapeF::ComboItemClick(QComboBox *Combo, qint32 Low, qint32 High, int Which)
{
    qint32 v = 0;
    if (!FDataConvert || FDataConvert->TextToInteger(Combo->currentText(), v) != DC_OK) return;
    v = Clamp(v, Low, High);
    SetViewScales(Which == 0 ? v : 0, Which == 1 ? v : 0, Which == 2 ? v : 0);
}

// Works like ComboItemClick but takes the text from Value, reports a refusal by returning false,
// and writes the limited number back into Value. A zoom of 9000 is applied as 2000, and Value then
// holds 2000.
bool TEditShapeF::ComboAccept(QComboBox *Combo, QString &Value, qint32 Low, qint32 High, int Which)
{
    (void)Combo;
    qint32 v = 0;
    if (!FDataConvert || FDataConvert->TextToInteger(Value, v) != DC_OK) return false;
    v = Clamp(v, Low, High);
    Value = PropNumberText(v, 10, 3);
    SetViewScales(Which == 0 ? v : 0, Which == 1 ? v : 0, Which == 2 ? v : 0);
    return true;
}

void TEditShapeF::teZoomItemClick()
{
    ComboItemClick(teZoom, ZoomLow, ZoomHigh, 0);
}
void TEditShapeF::teScaleItemClick()
{
    ComboItemClick(teScale, ScaleLow, ScaleHigh, 1);
}
void TEditShapeF::teRelScaleItemClick()
{
    ComboItemClick(teRelScale, ScaleLow, ScaleHigh, 2);
}
bool TEditShapeF::teZoomAcceptText(QString &T)
{
    return ComboAccept(teZoom, T, ZoomLow, ZoomHigh, 0);
}
bool TEditShapeF::teScaleAcceptText(QString &T)
{
    return ComboAccept(teScale, T, ScaleLow, ScaleHigh, 1);
}
bool TEditShapeF::teRelScaleAcceptText(QString &T)
{
    return ComboAccept(teRelScale, T, ScaleLow, ScaleHigh, 2);
}

// Giving the host the paper's size as its minimum lets the scroll area notice a paper larger than
// the viewport.
void TEditShapeF::CenterPaper()
{
    QWidget *host = FPaper->parentWidget();
    const int w = sbPaper->viewport()->width(), h = sbPaper->viewport()->height();
    host->setMinimumSize(FPaper->width(), FPaper->height());
    // A 600 pixel paper in an 800 pixel viewport starts at 100. For a 1000 pixel paper the result
    // would be -100; it is held at 0, because scrolling cannot reach negative positions.
    const int left = std::max(0, int(std::lround(w / 2.0 - FPaper->width() / 2.0)));
    const int top = std::max(0, int(std::lround(h / 2.0 - FPaper->height() / 2.0)));
    FPaper->move(left, top);
}

// The size is read first, since CenterPaper works from the paper's current width and height.
void TEditShapeF::ShapeChanged()
{
    FPaper->ReadShapeSize();
    CenterPaper();
    UpdateActions();
    FPaper->update();
}

void TEditShapeF::RepaintPaper()
{
    FPaper->update();
}

// Looks for the first line element with fewer than two vertices, selects it so the user sees which
// one is meant, and reports it. Further short lines come up only at the next attempt.
bool TEditShapeF::CheckLines()
{
    for (qint32 i = 0; i < FShape->Elements->Count(); ++i) {
        auto *line = dynamic_cast<TShapeLineElement_ *>(FShape->Elements->GetElement(i));
        if (!line || line->Kind != SHAPE_KIND_LINE || line->GetVertexCount() >= 2) continue;
        // Selection works on the paper's items and not on shape elements, so the item that wraps
        // this element has to be found first.
        for (qint32 k = 0; k < Items()->Count(); ++k)
            if (Items()->GetItem(k)->Element == line) {
                Items()->Select(k);
                break;
            }
        MessageBox(this, Text(QStringLiteral("msgGLRIncorrectLine")), QString(), MB_ICONERROR | MB_OK);
        return false;
    }
    return true;
}

// The last gate before the window closes. Returning without calling the base class keeps it open,
// which is how an unfinished property edit or a line that is too short holds back OK. Any other
// result skips both checks, and the settings are saved in either case.
void TEditShapeF::done(int Result)
{
    if (Result == mrOk) {
        if (!EndPropEdit()) {
            FPropEditor->SelectItem(FPropEditor->ItemIndex());
            return;
        }
        if (!CheckLines()) return;
    }
    SaveSettings();
    TFormEx::done(Result);
}

void TEditShapeF::closeEvent(QCloseEvent *Event)
{
    TFormEx::closeEvent(Event);
}

// The resize in the constructor does not arrive here too early: Qt holds back the resize event of
// a hidden widget until it is shown, and by then the paper exists.
void TEditShapeF::resizeEvent(QResizeEvent *Event)
{
    TFormEx::resizeEvent(Event);
    CenterPaper();
}

// Each value is optional, so a missing key or a partly filled one keeps the design values for the
// rest. When the window was maximized, the stored rectangle is not read at all.
void TEditShapeF::LoadSettings()
{
    try {
        TRegistry reg(true);
        if (!reg.OpenKey(ShapeEditKey, false)) return;
        if (reg.ValueExists(QStringLiteral("Maximize")) && reg.ReadBool(QStringLiteral("Maximize"))) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            QRect g = geometry();
            // The corner is moved before the size is set: moving keeps the size, and setting
            // height or width keeps the corner. Sizes below 100 are raised so that the window
            // stays usable.
            if (reg.ValueExists(QStringLiteral("Left"))) g.moveLeft(reg.ReadInteger(QStringLiteral("Left")));
            if (reg.ValueExists(QStringLiteral("Top"))) g.moveTop(reg.ReadInteger(QStringLiteral("Top")));
            if (reg.ValueExists(QStringLiteral("Height")))
                g.setHeight(std::max(100, reg.ReadInteger(QStringLiteral("Height"))));
            if (reg.ValueExists(QStringLiteral("Width")))
                g.setWidth(std::max(100, reg.ReadInteger(QStringLiteral("Width"))));
            setGeometry(g);
        }
        reg.CloseKey();
        // The subkey is opened by its full path, after the first key has been closed.
        if (reg.OpenKey(ShapeEditKey + QStringLiteral("\\Toolbars"), false) && reg.ValueExists(QStringLiteral("State")))
            FHost->restoreState(reg.ReadBinary(QStringLiteral("State")));
    } catch (const std::exception &) {
        // A damaged store leaves the design values.
        DebugLogException(QStringLiteral("TEditShapeF.LoadSettings"));
    }
}

void TEditShapeF::SaveSettings()
{
    try {
        TRegistry reg;
        if (!reg.OpenKey(ShapeEditKey, true)) return;
        const bool max = isMaximized();
        reg.WriteBool(QStringLiteral("Maximize"), max);
        // The rectangle of a maximized window is not written, so the last normal one stays in the
        // registry.
        if (!max) {
            const QRect g = geometry();
            reg.WriteInteger(QStringLiteral("Left"), g.left());
            reg.WriteInteger(QStringLiteral("Top"), g.top());
            reg.WriteInteger(QStringLiteral("Width"), g.width());
            reg.WriteInteger(QStringLiteral("Height"), g.height());
        }
        reg.CloseKey();
        if (reg.OpenKey(ShapeEditKey + QStringLiteral("\\Toolbars"), true))
            reg.WriteBinary(QStringLiteral("State"), FHost->saveState());
    } catch (const std::exception &) {
        // Settings are a convenience: a failed write never stops the close.
        DebugLogException(QStringLiteral("TEditShapeF.SaveSettings"));
    }
}

// Returns true only when the window closed with OK and Shape received the edited copy. On false,
// whether from a null Shape or a cancelled window, Shape is untouched. The form lives on the stack
// and is gone when the function returns.
bool EditShapeDef(QWidget *Owner, TShapeDef_ *Shape, qint32 SizeType, qint32 ZoomOrScale, qint32 RelScale,
                  IMRLanguageManager *Language, bool PointShape)
{
    if (!Shape) return false;
    TEditShapeF form(Owner);
    form.FPointShape = PointShape;
    form.FLanguage = ComPtr<IMRLanguageManager>(Language);
    form.FPaper->Language = form.FLanguage;
    form.FSizeType = SizeType;
    // The shape opens three times larger than in the caller's view: a zoom of 100 becomes 300,
    // while 1:1000 becomes 1:333, because a smaller denominator enlarges. The product is formed in
    // 64 bits and cut to the qint32 range.
    if (SizeType == 0) {
        form.FZoom = qint32(std::min<qint64>(qint64(ZoomOrScale) * 3, std::numeric_limits<qint32>::max()));
        form.teZoom->setEditText(IntText(form.FZoom));
    } else {
        form.FZoom = qint32(std::lround(ZoomOrScale / 3.0));
        form.teScale->setEditText(IntText(form.FZoom));
    }
    form.FRelScale = RelScale;
    form.teRelScale->setEditText(IntText(RelScale));
    // Language and scales are in place by now, as LoadShape names the tree nodes with the one and
    // hands the others to the paper. ShowScaleControls follows because it measures the loaded
    // shape.
    form.ApplyLanguage();
    form.LoadShape(*Shape);
    form.ShowScaleControls();
    form.UpdateActions();
    if (ShowModal(&form) != mrOk) return false;
    form.StoreShape(*Shape);
    return true;
}

/*
 * Holds the program's commands as action objects read from XML and keeps the menu items, toolbar
 * items and buttons linked to them in step. Loading builds an action from its element, filters it
 * by version and language, and registers it by name and group; separate passes fill in images,
 * language texts and command ids. A control carries its action's address, hint, shortcut and image
 * index as dynamic properties, and the address counts only while the action is in the live set.
 * Shortcuts are integers of key code plus modifier bits. An application event filter offers
 * matching keys to the kernel first.
 */
#include "foundation/uActions.h"

#include "foundation/uConvertTools.h"
#include "foundation/uDOMUtils.h"
#include "foundation/uImages.h"
#include "outside/uMRCoClasses.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {
// Names of the dynamic properties in which a control carries its action's data. A property that
// was not set reads as an invalid variant, which the getters turn into 0, empty text or, for the
// image index, -1.
const char PropTag[] = "Tag";
const char PropImageIndex[] = "ImageIndex";
const char PropHelpContext[] = "HelpContext";
const char PropHint[] = "Hint";
const char PropShortCut[] = "ShortCut";
const char PropDisplayMode[] = "DisplayMode";
const char PropToolbarItem[] = "ToolbarItem";

constexpr int ModifierBits = scShift | scCtrl | scAlt;

// The actions that exist, so that a control's Tag is trusted only while its action lives.
QSet<const TAction_ *> &LiveActions()
{
    // Built on the first call and maintained by the constructor and destructor of TAction_; the
    // pointers in it are compared, not followed.
    static QSet<const TAction_ *> live;
    return live;
}

// The data converter of the running load (shared by nested loads), absent outside loads or when it cannot be made.
ComPtr<IDataConvertMR> LoadConverter;

// Keeps LoadConverter set for the time of one load. An inner scope finds the converter of the
// outer one and puts the same one back, so a load that pulls in the standard actions shares it.
// The outermost scope leaves it empty again at its end, also when an exception ends the load.
class TConverterScope {
public:
    TConverterScope()
        : FSaved(LoadConverter)
    {
        if (!LoadConverter) {
            try {
                // A failure is swallowed: the load goes on, numbers are then read plainly and
                // OwnerDrawImage elements are passed over.
                LoadConverter = CoDataConvertMR::Create();
            } catch (...) {
                LoadConverter = ComPtr<IDataConvertMR>();
            }
        }
    }
    ~TConverterScope() { LoadConverter = FSaved; }
    TConverterScope(const TConverterScope &) = delete;
    TConverterScope &operator=(const TConverterScope &) = delete;

private:
    ComPtr<IDataConvertMR> FSaved;
};

// The run time's integer conversion; Ok false for a text that is no number.
qint32 PlainInteger(const QString &Text, bool &Ok)
{
    qint32 v = 0;
    Ok = TryStrToInt(Text, v);
    return Ok ? v : 0;
}

// Through the data converter when there is one and it converts the text, else plainly.
bool ConvertInteger(const QString &Text, qint32 &Value)
{
    // Value is written only when one of the two ways succeeds. A text the converter refuses gets a
    // second chance with the plain conversion.
    if (LoadConverter) {
        qint32 v = 0;
        if (LoadConverter->TextToInteger(Text, v) == DC_OK) {
            Value = v;
            return true;
        }
    }
    bool ok = false;
    const qint32 v = PlainInteger(Text, ok);
    if (ok)
        Value = v;
    return ok;
}

QString Attr(const QDomNode &Node, const char *Name, const QString &Default = QString())
{
    return GetAttributeText(Node, QLatin1String(Name), Default);
}

bool IsItem(TLinkedKind Kind)
{
    return Kind == TLinkedKind::lkMenuItem || Kind == TLinkedKind::lkToolbarItem;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Shortcut values

int MakeShortCut(int Key, Qt::KeyboardModifiers Modifiers)
{
    // Returns 0, which stands for no shortcut, for a key code outside 1 to 255. QtKeyToKeyCode
    // gives 0 for a key it does not know, and that passes through here as no shortcut. Ctrl+S, key
    // 83, gives 83 | scCtrl.
    if (Key <= 0 || Key > 255)
        return 0;
    int sc = Key;
    if (Modifiers & Qt::ShiftModifier)
        sc |= scShift;
    if (Modifiers & Qt::ControlModifier)
        sc |= scCtrl;
    if (Modifiers & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}

bool IsValidShortCut(int ShortCut)
{
    return IsValidShortCutKey(ShortCut, true);
}

bool IsPlainShortCut(int ShortCut)
{
    return IsPlainKeyShortCut(ShortCut);
}

QString KeyCodeName(int Key)
{
    // These names are both shown and read back, since TextToShortCut finds a key by comparing with
    // them. Changing one changes which saved texts can still be read.
    switch (Key) {
    case 8: return QStringLiteral("BkSp");
    case 9: return QStringLiteral("Tab");
    case 13: return QStringLiteral("Enter");
    case 27: return QStringLiteral("Esc");
    case 32: return QStringLiteral("Space");
    case 33: return QStringLiteral("PgUp");
    case 34: return QStringLiteral("PgDn");
    case 35: return QStringLiteral("End");
    case 36: return QStringLiteral("Home");
    case 37: return QStringLiteral("Left");
    case 38: return QStringLiteral("Up");
    case 39: return QStringLiteral("Right");
    case 40: return QStringLiteral("Down");
    case 45: return QStringLiteral("Ins");
    case 46: return QStringLiteral("Del");
    default: break;
    }
    if ((Key >= 48 && Key <= 57) || (Key >= 65 && Key <= 90))
        return QString(QChar(Key));
    // The number pad digits share the names of the main digits, 101 giving "5" like 53. When the
    // text is read back, TextToShortCut meets 53 first, so it yields the main key.
    if (Key >= 96 && Key <= 105)
        return QString(QChar('0' + Key - 96));
    // 112 is F1 and 135 is F24.
    if (Key >= 112 && Key <= 135)
        return QStringLiteral("F%1").arg(Key - 111);
    // The other keys of a standard keyboard, as the keyboard names them.
    switch (Key) {
    case 16: return QStringLiteral("Shift");
    case 17: return QStringLiteral("Ctrl");
    case 18: return QStringLiteral("Alt");
    case 19: return QStringLiteral("Pause");
    case 20: return QStringLiteral("Caps Lock");
    case 44: return QStringLiteral("Print");
    case 47: return QStringLiteral("Help");
    case 91: return QStringLiteral("Meta");
    case 93: return QStringLiteral("Application");
    case 106: return QStringLiteral("Num *");
    case 107: return QStringLiteral("Num +");
    case 109: return QStringLiteral("Num -");
    case 110: return QStringLiteral("Num Del");
    case 111: return QStringLiteral("Num /");
    case 144: return QStringLiteral("Num Lock");
    case 145: return QStringLiteral("Scroll Lock");
    case 186: return QStringLiteral(";");
    case 187: return QStringLiteral("=");
    case 188: return QStringLiteral(",");
    case 189: return QStringLiteral("-");
    case 190: return QStringLiteral(".");
    case 191: return QStringLiteral("/");
    case 192: return QStringLiteral("`");
    case 219: return QStringLiteral("[");
    case 220: return QStringLiteral("\\");
    case 221: return QStringLiteral("]");
    case 222: return QStringLiteral("'");
    default: return QString();
    }
}

QString ShortCutToText(int ShortCut)
{
    // A key without a name gives an empty text even when modifiers are set. The prefixes come out
    // in the fixed order Shift, Ctrl, Alt, so 83 with scShift and scCtrl becomes "Shift+Ctrl+S".
    const QString name = KeyCodeName(ShortCut & ~ModifierBits & 0xFFFF);
    if (name.isEmpty())
        return QString();
    QString text;
    if (ShortCut & scShift)
        text += QStringLiteral("Shift+");
    if (ShortCut & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (ShortCut & scAlt)
        text += QStringLiteral("Alt+");
    return text + name;
}

int TextToShortCut(const QString &Text)
{
    int modifiers = 0;
    QString rest = Text;
    // Prefixes are taken off the front until none fits, so they may come in any order and case,
    // and '^' is a short form of "Ctrl+": "^S" and "ctrl+s" both give 83 | scCtrl.
    for (;;) {
        if (rest.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive)) {
            modifiers |= scShift;
            rest.remove(0, 6);
        } else if (rest.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive)) {
            modifiers |= scCtrl;
            rest.remove(0, 5);
        } else if (rest.startsWith(QLatin1Char('^'))) {
            modifiers |= scCtrl;
            rest.remove(0, 1);
        } else if (rest.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive)) {
            modifiers |= scAlt;
            rest.remove(0, 4);
        } else {
            break;
        }
    }
    if (rest.isEmpty())
        return 0;
    // Tries the codes upwards and takes the first whose name matches without regard to case; 8 is
    // the lowest code with a name. An unknown name gives 0, and the modifiers read so far are
    // dropped.
    for (int key = 8; key <= 255; ++key) {
        const QString name = KeyCodeName(key);
        if (!name.isEmpty() && name.compare(rest, Qt::CaseInsensitive) == 0)
            return key | modifiers;
    }
    return 0;
}

namespace {
struct TKeyMap {
    int Code;
    int QtKey;
};
// Key codes and Qt keys in both directions (first match wins when reading a Qt key).
const TKeyMap KeyMap[] = {
    {8, Qt::Key_Backspace}, {9, Qt::Key_Tab}, {12, Qt::Key_Clear}, {13, Qt::Key_Return}, {16, Qt::Key_Shift},
    {17, Qt::Key_Control}, {18, Qt::Key_Alt}, {19, Qt::Key_Pause}, {20, Qt::Key_CapsLock}, {27, Qt::Key_Escape},
    {32, Qt::Key_Space}, {33, Qt::Key_PageUp}, {34, Qt::Key_PageDown}, {35, Qt::Key_End}, {36, Qt::Key_Home},
    {37, Qt::Key_Left}, {38, Qt::Key_Up}, {39, Qt::Key_Right}, {40, Qt::Key_Down}, {44, Qt::Key_Print},
    {45, Qt::Key_Insert}, {46, Qt::Key_Delete}, {47, Qt::Key_Help}, {91, Qt::Key_Meta}, {93, Qt::Key_Menu},
    {144, Qt::Key_NumLock}, {145, Qt::Key_ScrollLock}, {186, Qt::Key_Semicolon}, {187, Qt::Key_Equal},
    {188, Qt::Key_Comma}, {189, Qt::Key_Minus}, {190, Qt::Key_Period}, {191, Qt::Key_Slash},
    {192, Qt::Key_QuoteLeft}, {219, Qt::Key_BracketLeft}, {220, Qt::Key_Backslash}, {221, Qt::Key_BracketRight},
    {222, Qt::Key_Apostrophe},
    // Qt keys of the same keys with Shift held (standard layout), read only.
    {13, Qt::Key_Enter}, {9, Qt::Key_Backtab}, {49, Qt::Key_Exclam}, {50, Qt::Key_At}, {51, Qt::Key_NumberSign},
    {52, Qt::Key_Dollar}, {53, Qt::Key_Percent}, {54, Qt::Key_AsciiCircum}, {55, Qt::Key_Ampersand},
    {56, Qt::Key_Asterisk}, {57, Qt::Key_ParenLeft}, {48, Qt::Key_ParenRight}, {186, Qt::Key_Colon},
    {187, Qt::Key_Plus}, {188, Qt::Key_Less}, {189, Qt::Key_Underscore}, {190, Qt::Key_Greater},
    {191, Qt::Key_Question}, {192, Qt::Key_AsciiTilde}, {219, Qt::Key_BraceLeft}, {220, Qt::Key_Bar},
    {221, Qt::Key_BraceRight}, {222, Qt::Key_QuoteDbl},
};
} // namespace

// Gives the key code for a Qt key, or 0 when there is none. The modifiers matter only for the
// number pad: Key_5 is 101 with KeypadModifier and 53 without it.
int QtKeyToKeyCode(int QtKey, Qt::KeyboardModifiers Modifiers)
{
    if (Modifiers & Qt::KeypadModifier) {
        if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
            return 96 + (QtKey - Qt::Key_0);
        switch (QtKey) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma: return 110;
        case Qt::Key_Slash: return 111;
        // With Num Lock off the pad sends keys such as Key_Left; they fall through to the table
        // and get the code of the ordinary key.
        default: break;
        }
    }
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return 48 + (QtKey - Qt::Key_0);
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return 65 + (QtKey - Qt::Key_A);
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return 112 + (QtKey - Qt::Key_F1);
    // The rows with shifted characters let Shift+1, when Qt reports it as Key_Exclam, be read as
    // key 49.
    for (const TKeyMap &m : KeyMap)
        if (m.QtKey == QtKey)
            return m.Code;
    return 0;
}

// The way back from QtKeyToKeyCode. Main digits and pad digits give the same Qt key, 53 and 101
// both Key_5, so ShortCutToKeySequence adds KeypadModifier to keep them apart.
int KeyCodeToQtKey(int Key)
{
    if (Key >= 48 && Key <= 57)
        return Qt::Key_0 + (Key - 48);
    if (Key >= 65 && Key <= 90)
        return Qt::Key_A + (Key - 65);
    if (Key >= 96 && Key <= 105)
        return Qt::Key_0 + (Key - 96);
    if (Key >= 112 && Key <= 135)
        return Qt::Key_F1 + (Key - 112);
    switch (Key) {
    case 106: return Qt::Key_Asterisk;
    case 107: return Qt::Key_Plus;
    case 109: return Qt::Key_Minus;
    case 110: return Qt::Key_Period;
    case 111: return Qt::Key_Slash;
    default: break;
    }
    // The first row with the code counts, so the plain keys have to stand before the rows for
    // shifted characters: 13 must give Key_Return, not Key_Enter, and 187 Key_Equal, not Key_Plus.
    for (const TKeyMap &m : KeyMap)
        if (m.Code == Key)
            return m.QtKey;
    return 0;
}

int KeyEventToShortCut(const QKeyEvent *Event)
{
    if (!Event)
        return 0;
    return MakeShortCut(QtKeyToKeyCode(Event->key(), Event->modifiers()), Event->modifiers());
}

QKeySequence ShortCutToKeySequence(int ShortCut)
{
    // An empty sequence means no shortcut. It comes back for 0, for a value that IsValidShortCut
    // refuses and for a key code without a Qt key.
    if (ShortCut == 0 || !IsValidShortCut(ShortCut))
        return QKeySequence();
    const int key = ShortCut & ~ModifierBits & 0xFFFF;
    const int qtKey = KeyCodeToQtKey(key);
    if (qtKey == 0)
        return QKeySequence();
    Qt::KeyboardModifiers mods;
    if (ShortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        mods |= Qt::AltModifier;
    // The codes 96 to 111 belong to the number pad; without this flag 101 would stand for the main
    // 5.
    if (key >= 96 && key <= 111)
        mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(qtKey)));
}

// ---------------------------------------------------------------------------------------------------------------
// Linked controls

TLinkedKind LinkedKind(const QObject *Control)
{
    if (!Control)
        return TLinkedKind::lkNone;
    // Buttons are recognised by their class alone. A QAction counts as a toolbar item when it is
    // marked or lies on a QToolBar, even if a menu shows it too; otherwise it is a menu item.
    if (qobject_cast<const QAbstractButton *>(Control))
        return TLinkedKind::lkToolButton;
    const auto *item = qobject_cast<const QAction *>(Control);
    if (!item)
        return TLinkedKind::lkNone;
    if (item->property(PropToolbarItem).toBool())
        return TLinkedKind::lkToolbarItem;
    for (QObject *o : item->associatedObjects())
        if (qobject_cast<QToolBar *>(o))
            return TLinkedKind::lkToolbarItem;
    return TLinkedKind::lkMenuItem;
}

void MarkToolbarItem(QAction *Item)
{
    // Lets an action count as a toolbar item before it is put on a tool bar, so that LinkControl
    // picks the toolbar image for it.
    if (Item)
        Item->setProperty(PropToolbarItem, true);
}

bool HasSubItems(const QObject *Control)
{
    const auto *item = qobject_cast<const QAction *>(Control);
    return item && QMenu::menuInAction(item) != nullptr;
}

QString GetShortHint(const QString &Hint)
{
    // A hint is stored as "short|long": "Open|Opens a project" gives "Open" here and "Opens a
    // project" from GetLongHint. Without the bar the whole text serves as both.
    const qsizetype p = Hint.indexOf(QLatin1Char('|'));
    return p < 0 ? Hint : Hint.left(p);
}

QString GetLongHint(const QString &Hint)
{
    const qsizetype p = Hint.indexOf(QLatin1Char('|'));
    return p < 0 ? Hint : Hint.mid(p + 1);
}

void SetControlCaption(QObject *Control, const QString &Caption)
{
    if (auto *item = qobject_cast<QAction *>(Control))
        item->setText(Caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(Control))
        button->setText(Caption);
}

void SetControlHint(QObject *Control, const QString &Hint)
{
    if (!Control)
        return;
    // The whole hint is kept as a property, because tool tip and status tip hold one half each and
    // ControlHint has to return both.
    Control->setProperty(PropHint, Hint);
    if (auto *item = qobject_cast<QAction *>(Control)) {
        item->setToolTip(GetShortHint(Hint));
        item->setStatusTip(GetLongHint(Hint));
    } else if (auto *widget = qobject_cast<QWidget *>(Control)) {
        widget->setToolTip(GetShortHint(Hint));
        widget->setStatusTip(GetLongHint(Hint));
    }
}

QString ControlHint(const QObject *Control)
{
    return Control ? Control->property(PropHint).toString() : QString();
}

void SetControlChecked(QObject *Control, bool Checked)
{
    // A control is made checkable when it first has to show a check; clearing the check of a plain
    // item does not turn it into a check item.
    if (auto *item = qobject_cast<QAction *>(Control)) {
        if (Checked && !item->isCheckable())
            item->setCheckable(true);
        item->setChecked(Checked);
    } else if (auto *button = qobject_cast<QAbstractButton *>(Control)) {
        if (Checked && !button->isCheckable())
            button->setCheckable(true);
        button->setChecked(Checked);
    }
}

void SetControlEnabled(QObject *Control, bool Enabled)
{
    if (auto *item = qobject_cast<QAction *>(Control))
        item->setEnabled(Enabled);
    else if (auto *widget = qobject_cast<QWidget *>(Control))
        widget->setEnabled(Enabled);
}

void SetControlVisible(QObject *Control, bool Visible)
{
    if (auto *item = qobject_cast<QAction *>(Control))
        item->setVisible(Visible);
    else if (auto *widget = qobject_cast<QWidget *>(Control))
        widget->setVisible(Visible);
}

void SetControlShortCut(QObject *Control, int ShortCut)
{
    auto *item = qobject_cast<QAction *>(Control);
    if (!item)
        return;
    // An item that holds this shortcut already is left alone: every window's activation applies the shortcuts of
    // all actions again, and each change of an item sends it and its menus events.
    const QKeySequence keys = ShortCutToKeySequence(ShortCut);
    if (item->shortcut() == keys) {
        // The number is compared as well as the sequence, because different values can give the
        // same empty sequence. An item that was not given a shortcut yet has no such property, so
        // a first 0 is still recorded.
        const QVariant held = item->property(PropShortCut);
        if (held.isValid() && held.toInt() == ShortCut)
            return;
    }
    item->setProperty(PropShortCut, ShortCut);
    item->setShortcut(keys);
}

int ControlShortCut(const QObject *Control)
{
    return Control ? Control->property(PropShortCut).toInt() : 0;
}

void SetControlImageIndex(QObject *Control, int Index, const TImageList *Images)
{
    if (!Control)
        return;
    // The index is stored even without an image list, so ControlImageIndex still knows it; the
    // icon is then empty, as it is for a negative index.
    Control->setProperty(PropImageIndex, Index);
    const QIcon icon = Images && Index >= 0 ? Images->Icon(Index) : QIcon();
    if (auto *item = qobject_cast<QAction *>(Control))
        item->setIcon(icon);
    else if (auto *button = qobject_cast<QAbstractButton *>(Control))
        button->setIcon(icon);
}

int ControlImageIndex(const QObject *Control)
{
    if (!Control)
        return -1;
    const QVariant v = Control->property(PropImageIndex);
    return v.isValid() ? v.toInt() : -1;
}

void SetControlTag(QObject *Control, qintptr Tag)
{
    if (Control)
        Control->setProperty(PropTag, qlonglong(Tag));
}

qintptr ControlTag(const QObject *Control)
{
    return Control ? qintptr(Control->property(PropTag).toLongLong()) : 0;
}

void SetControlHelpContext(QObject *Control, qint32 Context)
{
    if (Control)
        Control->setProperty(PropHelpContext, Context);
}

qint32 ControlHelpContext(const QObject *Control)
{
    return Control ? Control->property(PropHelpContext).toInt() : 0;
}

void SetControlDisplayMode(QObject *Control, int Mode)
{
    auto *item = qobject_cast<QAction *>(Control);
    if (!item)
        return;
    // The mode is kept on the item, but the style belongs to the buttons the tool bars made for
    // it. It reaches the buttons that exist at this moment, so it has to be set again after the
    // item is put on another bar. A mode other than 1 to 3 follows the bar's own style.
    item->setProperty(PropDisplayMode, Mode);
    for (QObject *o : item->associatedObjects()) {
        auto *bar = qobject_cast<QToolBar *>(o);
        if (!bar)
            continue;
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(item));
        if (!button)
            continue;
        switch (Mode) {
        case 1: button->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
        case 2: button->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
        case 3: button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon); break;
        default: button->setToolButtonStyle(bar->toolButtonStyle()); break;
        }
    }
}

int ControlDisplayMode(const QObject *Control)
{
    return Control ? Control->property(PropDisplayMode).toInt() : 0;
}

TAction_ *ActionOfControl(const QObject *Control)
{
    // The tag may be the address of an action that is gone, so it is looked up in the live set
    // before the pointer is handed out.
    auto *action = reinterpret_cast<TAction_ *>(ControlTag(Control));
    return action && LiveActions().contains(action) ? action : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// TOwnerDrawInfo_

TOwnerDrawInfo_::TOwnerDrawInfo_(const QString &ID, int Width, int Height)
    : ID(ID)
    , Images(Width, Height)
{
    // Two transparent pictures are put in at once, so two entries exist before anything is drawn.
    // A new QImage holds undefined pixels, hence the fill.
    QImage blank(Width, Height, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    Images.Add(blank);
    Images.Add(blank);
}

// ---------------------------------------------------------------------------------------------------------------
// TAction_

TAction_::TAction_(const QDomElement &Element)
{
    LiveActions().insert(this);

    // The texts are taken as they stand: captions and hints may still be language keys for
    // Localize, and Image is a name that AssignImages turns into an object later.
    Caption = GetNodeText(Element, true);
    CheckBox = TextToBool(Attr(Element, "CheckBox"));
    Checked = TextToBool(Attr(Element, "Checked"));
    Command = Attr(Element, "Command");
    Group = Attr(Element, "Group");
    Name = Attr(Element, "Name");
    Image = Attr(Element, "Image");
    List = Attr(Element, "List");

    qint32 helpId = 0;
    // A number that cannot be read leaves the action with help context 0 instead of failing the
    // load.
    HelpID = ConvertInteger(Attr(Element, "HelpID", QStringLiteral("0")), helpId) ? helpId : 0;

    Languages = Attr(Element, "Languages", QStringLiteral("all"));
    Version = VersionTextToInt(Attr(Element, "Version"));
    bool ok = false;
    // A missing attribute gives 0 and an unreadable one 65. Both mean no upper limit, since
    // AddAction applies only a MaxVersion above 65.
    const qint32 maxVersion = PlainInteger(Attr(Element, "MaxVersion", QStringLiteral("0")), ok);
    MaxVersion = ok ? maxVersion : 65;

    Category = Attr(Element, "Category");
    const QDomNode parent = Element.parentNode();
    // The action's own Category wins; otherwise the Name of an enclosing Category element is used.
    if (Category.isEmpty() && parent.isElement() && parent.nodeName() == QLatin1String("Category"))
        Category = Attr(parent, "Name");

    for (QDomNode c = Element.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.nodeName() != QLatin1String("OwnerChangeImage"))
            continue;
        const QString id = Attr(c, "ID");
        if (!id.isEmpty()) {
            OwnerChangeImage = std::make_unique<TOwnerChangeImageInfo_>(id);
            break;
        }
    }
    // Width and Height go through the converter with no plain fallback, so without a converter the
    // action gets no OwnerDrawImage. The first child with two positive sizes and an ID is taken.
    if (LoadConverter) {
        for (QDomNode c = Element.firstChild(); !c.isNull(); c = c.nextSibling()) {
            if (c.nodeName() != QLatin1String("OwnerDrawImage"))
                continue;
            qint32 width = 0;
            qint32 height = 0;
            if (LoadConverter->TextToInteger(Attr(c, "Width", QStringLiteral("0")), width) != DC_OK ||
                LoadConverter->TextToInteger(Attr(c, "Height", QStringLiteral("0")), height) != DC_OK)
                continue;
            const QString id = Attr(c, "ID");
            if (width > 0 && height > 0 && !id.isEmpty()) {
                OwnerDrawImage = std::make_unique<TOwnerDrawInfo_>(id, width, height);
                break;
            }
        }
    }

    ShortCut = TextToShortCut(Attr(Element, "ShortCut"));
    if (!IsValidShortCut(ShortCut))
        ShortCut = 0;

    const qint32 style = PlainInteger(Attr(Element, "Style", QStringLiteral("0")), ok);
    // Unreadable styles and those outside 0 to 3 become 0, for which SetControlDisplayMode lets
    // the tool bar decide.
    Style = ok && style >= 0 && style <= 3 ? style : 0;

    if (Element.hasChildNodes()) {
        for (QDomNode c = Element.firstChild(); !c.isNull(); c = c.nextSibling()) {
            if (c.nodeName() == QLatin1String("ShortHint"))
                ShortHint = GetNodeText(c, true);
            else if (c.nodeName() == QLatin1String("LongHint"))
                LongHint = GetNodeText(c, true);
        }
    }
}

TAction_::~TAction_()
{
    LiveActions().remove(this);
}

void TAction_::DoChange()
{
    if (OnChange)
        OnChange(this);
}

QString TAction_::GetHint() const
{
    return ShortHint + QLatin1Char('|') + LongHint;
}

QList<QObject *> TAction_::LinkedControls() const
{
    // Linked holds guarded pointers that turn null when a control is destroyed. The result is a
    // separate list of the live ones, so loops over it are not disturbed when Linked itself
    // changes.
    QList<QObject *> controls;
    for (const QPointer<QObject> &c : Linked)
        if (c)
            controls.append(c.data());
    return controls;
}

void TAction_::PushImage(QObject *Control) const
{
    const TImageList_ *catalogue = ImageObject ? ImageObject->Owner : nullptr;
    const TImageList *images = nullptr;
    // Toolbar items take their picture from ToolbarImages, the others from SmallImages, under the
    // same index. Without an ImageObject the index is -1, which clears the icon.
    if (catalogue)
        images = LinkedKind(Control) == TLinkedKind::lkToolbarItem ? &catalogue->ToolbarImages : &catalogue->SmallImages;
    SetControlImageIndex(Control, ImageObject ? ImageObject->ImageIndex : -1, images);
}

// Puts the action's state on a control and remembers it for later changes. The tag set here is
// what leads ActionOfControl back to the action. Linking does not look for an earlier entry, so a
// control linked twice is stored twice until UnlinkControl removes both.
void TAction_::LinkControl(QObject *Control)
{
    if (!Control)
        return;
    Linked.append(Control);
    const TLinkedKind kind = LinkedKind(Control);
    const qintptr tag = reinterpret_cast<qintptr>(this);
    const int shortCut = IsValidShortCut(ShortCut) ? ShortCut : 0;
    switch (kind) {
    case TLinkedKind::lkMenuItem:
    case TLinkedKind::lkToolbarItem:
        SetControlCaption(Control, Caption);
        if (!HasSubItems(Control)) // a submenu or a drop-down button is never checked by its action
            SetControlChecked(Control, Checked);
        SetControlEnabled(Control, Enabled);
        SetControlHint(Control, GetHint());
        // Without an image the control keeps the icon it already has; SetImage with null, in
        // contrast, clears it.
        if (ImageObject)
            PushImage(Control);
        SetControlShortCut(Control, shortCut);
        SetControlTag(Control, tag);
        SetControlHelpContext(Control, HelpID);
        if (kind == TLinkedKind::lkToolbarItem)
            SetControlDisplayMode(Control, Style);
        SetControlVisible(Control, Visible);
        break;
    case TLinkedKind::lkToolButton:
        SetControlCaption(Control, Caption);
        // A button becomes checkable only for a CheckBox action, while an item also becomes so
        // when it has to show a check. LinkedKind has established that the control is a
        // QAbstractButton, so the static cast holds.
        if (CheckBox) {
            auto *button = static_cast<QAbstractButton *>(Control);
            button->setCheckable(true);
            button->setChecked(Checked);
        }
        SetControlEnabled(Control, Enabled);
        SetControlHint(Control, GetHint());
        if (ImageObject)
            PushImage(Control);
        SetControlTag(Control, tag);
        SetControlHelpContext(Control, HelpID);
        SetControlVisible(Control, Visible);
        break;
    case TLinkedKind::lkNone:
        break;
    }
}

void TAction_::AppendLinked(QObject *Control)
{
    if (Control)
        Linked.append(Control);
}

void TAction_::UnlinkControl(QObject *Control)
{
    // Goes backwards because removeAt moves the later entries down. Entries of destroyed controls
    // are dropped on the way.
    for (qsizetype i = Linked.size() - 1; i >= 0; --i)
        if (!Linked.at(i) || Linked.at(i).data() == Control)
            Linked.removeAt(i);
}

void TAction_::CopyToItem(QObject *Item) const
{
    // A one-time copy: the item is not linked, gets no tag and does not follow later changes. Its
    // enabled and checked states are left alone.
    if (!qobject_cast<QAction *>(Item))
        return;
    SetControlCaption(Item, Caption);
    SetControlHint(Item, GetHint());
    SetControlShortCut(Item, IsValidShortCut(ShortCut) ? ShortCut : 0);
    SetControlVisible(Item, Visible);
}

void TAction_::SetChecked(bool Value)
{
    // An unchanged value stops here, so no control is touched and OnChange is not called.
    if (Value == Checked)
        return;
    Checked = Value;
    for (QObject *c : LinkedControls()) {
        switch (LinkedKind(c)) {
        case TLinkedKind::lkMenuItem:
        case TLinkedKind::lkToolbarItem:
            if (!HasSubItems(c))
                SetControlChecked(c, Value);
            break;
        case TLinkedKind::lkToolButton:
            if (auto *button = static_cast<QAbstractButton *>(c); button->isCheckable())
                button->setChecked(Value);
            break;
        case TLinkedKind::lkNone:
            break;
        }
    }
    DoChange();
}

void TAction_::SetEnabled(bool Value)
{
    if (Value == Enabled)
        return;
    ForceEnabled(Value);
}

// Pushes the state to the controls even when it equals the stored one, which SetEnabled would
// skip, and calls OnChange in either case.
void TAction_::ForceEnabled(bool Value)
{
    Enabled = Value;
    for (QObject *c : LinkedControls())
        SetControlEnabled(c, Value);
    DoChange();
}

void TAction_::SetImage(TImage_ *Value)
{
    // The name is kept in step with the object, because AssignImages looks the object up again by
    // that name. A null Value clears both and removes the icons.
    ImageObject = Value;
    Image = Value ? Value->Name : QString();
    for (QObject *c : LinkedControls())
        PushImage(c);
    DoChange();
}

void TAction_::RefreshVisible()
{
    for (QObject *c : LinkedControls())
        SetControlVisible(c, Visible);
    DoChange();
}

void TAction_::RefreshLinkedHints()
{
    const QString hint = GetHint();
    for (QObject *c : LinkedControls())
        SetControlHint(c, hint);
}

void TAction_::RefreshLinkedImages()
{
    for (QObject *c : LinkedControls())
        PushImage(c);
}

void TAction_::SetShortCut(int Value)
{
    // Keeps 16 bits; a number read from the registry can be wider.
    ShortCut = Value & 0xFFFF;
    // A value that is no valid shortcut stays with the action; its items show none.
    const int onItems = IsValidShortCut(ShortCut) ? ShortCut : 0;
    for (QObject *c : LinkedControls())
        if (IsItem(LinkedKind(c)))
            SetControlShortCut(c, onItems);
    RefreshLinkedHints();
    DoChange();
}

// Changes what the items hold, not the action's own ShortCut. 0 takes the shortcut away and a
// negative Value puts the action's own one back; SuspendPlainShortCuts and RestoreShortCuts use
// these two.
void TAction_::ApplyShortCutToLinked(int Value)
{
    int v = Value < 0 ? ShortCut : Value;
    if (!IsValidShortCut(v))
        v = 0;
    // Menu and toolbar items take it (a control of another kind is passed over).
    for (const QPointer<QObject> &c : Linked)
        if (c)
            SetControlShortCut(c.data(), v);
}

void TAction_::ApplyStandardShortCut(const QDomElement &Element)
{
    // A missing or invalid ShortCut clears the one the action has. Flag and UserChanged stay as
    // they are, so the value set here is not marked as the user's.
    int v = TextToShortCut(Attr(Element, "ShortCut"));
    if (!IsValidShortCut(v))
        v = 0;
    SetShortCut(v);
}

void TAction_::SaveUserChangeToRegistry(const QString &BaseKey) const
{
    // Flag 0 means there is no change to keep. The name becomes the last part of the key path, so
    // one that IsSafeKeyName refuses is not written.
    if (Flag == 0 || !IsSafeKeyName(Name))
        return;
    try {
        TRegistry reg;
        if (!reg.OpenKey(BaseKey + QLatin1Char('\\') + Name, true))
            return;
        reg.WriteInteger(QStringLiteral("Flag"), Flag);
        // The lowest bit of Flag says that the shortcut was changed. It is stored as a number here
        // and as text in the project.
        if (Flag & 1)
            reg.WriteInteger(QStringLiteral("ShortCut"), ShortCut);
        reg.CloseKey();
    } catch (const Exception &) {
        // A key that cannot be written is skipped silently: the user's change stays in this session only.
    }
}

void TAction_::SaveUserChangeToXML(QDomElement ParentNode) const
{
    // ParentNode is passed by value, but a QDomElement is a handle to its node, so the new child
    // lands in the caller's document.
    if (ParentNode.isNull() || Flag == 0)
        return;
    QDomElement e = ParentNode.ownerDocument().createElement(QStringLiteral("Action"));
    e.setAttribute(QStringLiteral("Name"), Name);
    e.setAttribute(QStringLiteral("Flag"), QString::number(Flag));
    if (Flag & 1)
        e.setAttribute(QStringLiteral("ShortCut"), ShortCutToText(ShortCut));
    ParentNode.appendChild(e);
}

// ---------------------------------------------------------------------------------------------------------------
// Groups and categories

TGroupList_::TGroupList_()
{
    // The list is kept sorted by name, and names that differ in case are different groups. A new
    // group can move the others, so an index holds only until the next one is added.
    SetCaseSensitive(true);
    SetDuplicates(TDuplicates::dupAccept);
    SetSorted(true);
}

TGroupList_::~TGroupList_()
{
    TGroupList_::Clear();
}

// Puts the action into its group and makes the group on first use. An action without a group gives
// -1 and is not entered.
int TGroupList_::AddAction(TAction_ *Action)
{
    if (!Action || Action->Group.isEmpty())
        return -1;
    int i = IndexOfGroup(Action->Group);
    if (i < 0)
        i = AddObject(Action->Group, new TGroup_(Action->Group));
    GetGroup(i)->Actions.append(Action);
    return i;
}

int TGroupList_::IndexOfGroup(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) == Name)
            return i;
    return -1;
}

TGroup_ *TGroupList_::FindGroup(const QString &Name) const
{
    const int i = IndexOfGroup(Name);
    return i < 0 ? nullptr : GetGroup(i);
}

void TGroupList_::Clear()
{
    // The groups are deleted while the list still has their pointers; clearing the strings first
    // would lose them. The actions in them belong to the registry and are not freed here.
    for (int i = 0; i < Count(); ++i)
        delete GetGroup(i);
    TStringList::Clear();
}

void TGroupList_::RemoveAction(TAction_ *Action)
{
    for (int i = 0; i < Count(); ++i)
        GetGroup(i)->Actions.removeAll(Action);
}

void TAcCategory::SortByCaption()
{
    // Accelerator marks are taken out before comparing, so "&Open" sorts under O. Equal captions
    // keep their order.
    std::stable_sort(Actions.begin(), Actions.end(), [](const TAction_ *a, const TAction_ *b) {
        return AnsiCompareText(RemoveAccelChar(a->Caption), RemoveAccelChar(b->Caption)) < 0;
    });
}

int TAcCategories::Add(std::unique_ptr<TAcCategory> Category)
{
    FItems.push_back(std::move(Category));
    return Count() - 1;
}

TAcCategory *TAcCategories::Find(const QString &Name) const
{
    // Category names are matched without regard to case, unlike group names.
    for (const auto &c : FItems)
        if (AnsiSameText(c->Name, Name))
            return c.get();
    return nullptr;
}

TAcCategory *TAcCategories::FindOrAdd(const QString &Name)
{
    if (TAcCategory *c = Find(Name))
        return c;
    return GetItem(Add(std::make_unique<TAcCategory>(Name)));
}

void TAcCategories::Delete(int Index)
{
    // A bad index raises the list index error rather than being ignored.
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
    FItems.erase(FItems.begin() + Index);
}

void TAcCategories::SortAll()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) {
        return AnsiCompareText(a->Name, b->Name) < 0;
    });
    for (const auto &c : FItems)
        c->SortByCaption();
}

// ---------------------------------------------------------------------------------------------------------------
// The keyboard hook

namespace {
TActions_ *CurrentRegistry = nullptr;

// Offers the keys that are some action's shortcut to the kernel before Qt runs them. It looks at a key while Qt
// asks whether the focus object wants the key before the shortcuts (the shortcut-override event), once per key;
// a key the kernel took is kept from the shortcuts and from the focus object.
class TShortcutHook : public QObject {
public:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::ShortcutOverride) {
            // The event travels from the focus object up to its window: the first delivery only.
            QObject *focus = QGuiApplication::focusObject();
            if (focus && Watched != focus)
                return false;
            auto *key = static_cast<QKeyEvent *>(Event);
            // A mark left by an earlier key whose press did not arrive must not swallow a later
            // one.
            FSwallowPending = false;
            if (!KernelTakesKey(*key))
                return false;
            key->accept(); // no shortcut runs
            // Qt still sends the key press after an accepted override, so key and modifiers are
            // noted to catch it below.
            FSwallowPending = true;
            FSwallowKey = key->key();
            FSwallowModifiers = key->modifiers();
            return true;
        }
        if (Event->type() == QEvent::KeyPress && FSwallowPending) {
            auto *key = static_cast<QKeyEvent *>(Event);
            if (key->key() == FSwallowKey && key->modifiers() == FSwallowModifiers) {
                FSwallowPending = false;
                return true; // the key was used by the kernel
            }
        }
        return false;
    }

private:
    bool FSwallowPending = false;
    int FSwallowKey = 0;
    Qt::KeyboardModifiers FSwallowModifiers;

    // True when the kernel used the key. It is asked only when the key is some action's shortcut
    // and the registry has an application with a kernel; otherwise the key goes its usual way.
    static bool KernelTakesKey(const QKeyEvent &Key)
    {
        TActions_ *registry = TActions_::Current();
        if (!registry)
            return false;
        const int keyCode = QtKeyToKeyCode(Key.key(), Key.modifiers());
        const int shortCut = MakeShortCut(keyCode, Key.modifiers());
        if (shortCut == 0 || !registry->FindByShortCut(shortCut))
            return false;
        IActionsApplication *application = registry->Application;
        if (!application)
            return false;
        try {
            const ComPtr<IMirelKernel> kernel = application->Kernel();
            if (!kernel)
                return false;
            // The mask has 1 for Ctrl, 2 for Shift and 4 for Alt, the same bits that
            // ModifiersFromFlags reads: Ctrl+Shift+S is offered as mask 3 and key 83.
            qint32 mask = 0;
            if (Key.modifiers() & Qt::ControlModifier)
                mask |= 1;
            if (Key.modifiers() & Qt::ShiftModifier)
                mask |= 2;
            if (Key.modifiers() & Qt::AltModifier)
                mask |= 4;
            // Starts as 1 so that a kernel which succeeds without setting it lets the key pass.
            qint32 passOn = 1;
            const HRESULT hr =
                kernel->offerKey(OleVariant(qint32(application->ApplicationHandle())), mask, keyCode, passOn);
            return SUCCEEDED(hr) && passOn == 0;
        } catch (...) {
            return false; // a failing kernel lets the key pass
        }
    }
};

TShortcutHook *Hook = nullptr;
} // namespace

bool ShortcutHookActive()
{
    return Hook != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// TActions_

TActions_::TActions_(IActionsApplication *Application)
    : Application(Application)
{
    Names.CaseSensitive = true;
    // The registry constructed last is the one the shortcut hook asks.
    CurrentRegistry = this;
}

TActions_::~TActions_()
{
    Clear();
    // A newer registry may have taken the place meanwhile; it must stay.
    if (CurrentRegistry == this)
        CurrentRegistry = nullptr;
}

TActions_ *TActions_::Current()
{
    return CurrentRegistry;
}

// The lookups refer to the actions without owning them, so they are emptied before the actions are
// destroyed. Linked controls keep their tags, but the destructor of TAction_ takes the address out
// of the live set.
void TActions_::Clear()
{
    Names.ClearData();
    FLeftOut.clear();
    Groups.Clear();
    while (!FActions.empty())
        FActions.pop_back();
}

TAction_ *TActions_::FindAction(const QString &Name) const
{
    return static_cast<TAction_ *>(Names.Find(Name));
}

TAction_ *TActions_::FindByCommand(const QString &Command) const
{
    // Without this an empty command would find the first action that has none.
    if (Command.isEmpty())
        return nullptr;
    for (const auto &a : FActions)
        if (a->Command == Command)
            return a.get();
    return nullptr;
}

bool TActions_::LanguageAllows(const QString &Languages) const
{
    // Decides by a list such as "en,de" or "-de", searching the language as text without regard to
    // case. For "de" the first list allows it and the second, with '-' before the match, refuses.
    // When the language is not found, a list starting with '-' allows it and another refuses, so
    // "-en" allows "de" and "en" does not.
    if (Languages.isEmpty() || Languages == QLatin1String("all"))
        return true;
    const QString list = Languages.toLower();
    const qsizetype p = list.indexOf(Language.toLower());
    if (p == 0)
        return true;
    if (p > 0)
        return list.at(p - 1) != QLatin1Char('-');
    return Languages.startsWith(QLatin1Char('-'));
}

// Takes the element into the registry, or gives null and notes the name in FLeftOut when version
// or language rule it out.
TAction_ *TActions_::AddAction(const QDomElement &Element)
{
    auto action = std::make_unique<TAction_>(Element);
    // With ProgramVersion 80, a MaxVersion of 70 leaves the action out while 60 does not, as
    // limits up to 65 are not applied.
    if (action->Version > ProgramVersion || (action->MaxVersion > 65 && action->MaxVersion < ProgramVersion)
        || !LanguageAllows(action->Languages)) {
        FLeftOut.insert(action->Name);
        return nullptr;
    }
    TAction_ *a = action.get();
    FActions.push_back(std::move(action));
    Names.AddKey(a->Name, a);
    if (!a->Group.isEmpty())
        Groups.AddAction(a);
    // Set last, so reading the element reports no change. The registry captured here owns the
    // action, so the pointer holds as long as the action does.
    a->OnChange = [this](TAction_ *Sender) { DoActionChange(Sender); };
    return a;
}

// A pointer that is not in FActions is ignored. The tags are cleared and the lookups updated while
// the action still exists, because erasing it from FActions destroys it.
void TActions_::RemoveAction(TAction_ *Action)
{
    const auto it = std::find_if(FActions.begin(), FActions.end(),
                                 [Action](const std::unique_ptr<TAction_> &A) { return A.get() == Action; });
    if (it == FActions.end())
        return;
    for (QObject *control : Action->LinkedControls())
        SetControlTag(control, 0);
    Names.DoDeleted(nullptr, Action);
    Groups.RemoveAction(Action);
    FActions.erase(it);
}

void TActions_::DoActionChange(TAction_ *Action)
{
    if (OnChange)
        OnChange(Action);
}

bool TActions_::LoadFromNodeList(const QList<QDomNode> &Nodes)
{
    TConverterScope converter;
    for (const QDomNode &node : Nodes)
        if (node.nodeName() == QLatin1String("Action") && !node.parentNode().isNull())
            AddAction(node.toElement());
    // Tells whether there were nodes, not whether an action came out of them.
    return !Nodes.isEmpty();
}

bool TActions_::LoadFromNodeList(const QDomNodeList &Nodes)
{
    return LoadFromNodeList(NodeListItems(Nodes));
}

// Loads in document order: a Standard child brings in the standard nodes at its place among the
// project's own actions. Changes of the user are applied in a second pass because they find their
// action by name, and it may be defined later in the project than the change.
bool TActions_::LoadFromXML(const QList<QDomNode> &ProjectNodes, const QList<QDomNode> &StandardNodes)
{
    TConverterScope converter;
    for (const QDomNode &actions : ProjectNodes) {
        for (QDomNode child = actions.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() == QLatin1String("Standard"))
                LoadFromNodeList(StandardNodes);
            else if (child.nodeName() == QLatin1String("Action") && actions.nodeName() == QLatin1String("Actions"))
                AddAction(child.toElement());
        }
    }
    // The user's changes kept in the project, once every action exists.
    for (const QDomNode &actions : ProjectNodes) {
        if (actions.nodeName() != QLatin1String("Actions"))
            continue;
        for (QDomNode child = actions.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.nodeName() != QLatin1String("UserChanged"))
                continue;
            for (QDomNode change = child.firstChild(); !change.isNull(); change = change.nextSibling()) {
                if (change.nodeName() != QLatin1String("Action"))
                    continue;
                ApplyUserChange(change.toElement());
                // Changes read from the project are written back into it, so that saving keeps them.
                SaveUserChangesInProject = true;
            }
        }
    }
    return !ProjectNodes.isEmpty();
}

bool TActions_::LoadFromXML(const QDomNodeList &ProjectNodes, const QDomNodeList &StandardNodes)
{
    return LoadFromXML(NodeListItems(ProjectNodes), NodeListItems(StandardNodes));
}

void TActions_::AssignImages(const TImageList_ *Images)
{
    if (!Images)
        return;
    // Looks the image objects up by name. The controls are not touched, so ones already linked
    // need RefreshLinkedImages.
    for (const auto &a : FActions)
        a->ImageObject = a->Image.isEmpty() ? nullptr : Images->FindImage(a->Image);
}

void TActions_::Localize(IMRLanguageManager *LanguageManager)
{
    if (!LanguageManager)
        return;
    // Texts that are not in the form of a language key stay as they are. The results go into the
    // fields alone; controls linked before keep their old texts.
    auto localize = [LanguageManager](QString &Text) {
        if (IsLangKeyText(Text))
            Text = LanguageManager->getText(UnwrapLangKey(Text));
    };
    for (const auto &a : FActions) {
        localize(a->Caption);
        localize(a->LongHint);
        localize(a->ShortHint);
    }
}

// Fills in the command index and id for commands the list knows; for the others the old values
// stay. Every action is disabled at the end, found or not, and has to be enabled afterwards.
void TActions_::ResolveCommands(IMRCommandList *CommandList)
{
    if (!CommandList)
        return;
    for (const auto &a : FActions) {
        const qint32 index = CommandList->indexOf(a->Command);
        if (index >= 0) {
            qint32 id = -1;
            if (SUCCEEDED(CommandList->getCommandId(index, id))) {
                a->CommandIndex = index;
                a->CommandID = id;
            }
        }
        a->ForceEnabled(false);
    }
}

// Shows the given action as the checked one of its group and clears the others. Just the items
// change: the Checked fields stay, OnChange is not called, and buttons and items with a submenu
// are passed over.
void TActions_::SelectGroupAction(TAction_ *Action)
{
    if (!Action || Action->Group.isEmpty())
        return;
    const TGroup_ *group = Groups.FindGroup(Action->Group);
    if (!group)
        return;
    for (TAction_ *member : group->Actions) {
        for (QObject *c : member->LinkedControls()) {
            if (IsItem(LinkedKind(c)) && !HasSubItems(c))
                SetControlChecked(c, member == Action);
        }
    }
}

void TActions_::UnlinkControl(QObject *Control)
{
    for (const auto &a : FActions)
        a->UnlinkControl(Control);
}

void TActions_::CopyToItem(QObject *Item, const QString &Name) const
{
    TAction_ *action = FindAction(Name);
    if (!action || !Item)
        return;
    action->CopyToItem(Item);
}

void TActions_::RefreshVisible()
{
    for (const auto &a : FActions)
        a->RefreshVisible();
}

// ---------------------------------------------------------------------------------------------------------------
// Shortcut lookups

namespace {
// Flags chooses how Shift is coded. With its lowest bit set, 1, 2 and 4 are Ctrl, Shift and Alt,
// so 5 is Ctrl+Alt. Otherwise Shift goes through KeyFlagsToShiftState, and the mouse buttons it
// reports are not used.
Qt::KeyboardModifiers ModifiersFromFlags(qint32 Flags, qint32 Shift)
{
    Qt::KeyboardModifiers mods;
    if (Flags & 1) {
        if (Shift & 1)
            mods |= Qt::ControlModifier;
        if (Shift & 2)
            mods |= Qt::ShiftModifier;
        if (Shift & 4)
            mods |= Qt::AltModifier;
    } else {
        Qt::MouseButtons buttons;
        KeyFlagsToShiftState(Shift, mods, buttons);
    }
    return mods;
}
} // namespace

TAction_ *TActions_::FindByShortCut(int ShortCut) const
{
    // 0 is what actions without a shortcut hold, so it must not match. Of several actions with the
    // same shortcut the one loaded first is found.
    if (ShortCut == 0)
        return nullptr;
    for (const auto &a : FActions)
        if (a->ShortCut == ShortCut)
            return a.get();
    return nullptr;
}

HRESULT TActions_::CommandNameByShortcut(qint32 Flags, qint32 Shift, qint32 Key, QString &Command) const
{
    // A key outside 1 to 255 becomes shortcut 0 and ends as E_INVALIDARG like an unused one, with
    // Command unchanged. Flags 1, Shift 3 and Key 83 look for Ctrl+Shift+S.
    const TAction_ *action = FindByShortCut(MakeShortCut(Key, ModifiersFromFlags(Flags, Shift)));
    if (!action)
        return E_INVALIDARG;
    Command = action->Command;
    return S_OK;
}

HRESULT TActions_::ShortcutForCommand(qint32 Flags, const QString &Command, qint32 &Shift, qint32 &Key) const
{
    const TAction_ *action = FindByCommand(Command);
    if (!action)
        return E_INVALIDARG;
    // From here on the command is known. One without a shortcut succeeds with Shift and Key at 0,
    // while an unknown command has left both as they were.
    Shift = 0;
    Key = 0;
    if (action->ShortCut == 0)
        return S_OK;
    Key = action->ShortCut & ~ModifierBits & 0xFFFF;
    if (Flags & 1) {
        if (action->ShortCut & scCtrl)
            Shift |= 1;
        if (action->ShortCut & scShift)
            Shift |= 2;
        if (action->ShortCut & scAlt)
            Shift |= 4;
    } else {
        Qt::KeyboardModifiers mods;
        if (action->ShortCut & scShift)
            mods |= Qt::ShiftModifier;
        if (action->ShortCut & scCtrl)
            mods |= Qt::ControlModifier;
        Shift = ShiftStateToKeyFlags(mods);
    }
    return S_OK;
}

void TActions_::SuspendPlainShortCuts()
{
    // The actions keep their ShortCut, so FindByShortCut still finds them and RestoreShortCuts can
    // put the keys back on the items.
    for (const auto &a : FActions)
        if (IsPlainShortCut(a->ShortCut))
            a->ApplyShortCutToLinked(0);
}

void TActions_::RestoreShortCuts()
{
    for (const auto &a : FActions)
        a->ApplyShortCutToLinked(-1);
}

// ---------------------------------------------------------------------------------------------------------------
// User changes

void TActions_::ApplyUserChange(const QDomElement &Element)
{
    const QString name = Attr(Element, "Name");
    if (name.isEmpty())
        return;
    TAction_ *action = FindAction(name);
    // A change for an action that is not loaded is passed over, which is why LoadFromXML applies
    // changes after the actions.
    if (!action)
        return;
    bool ok = false;
    const qint32 flag = PlainInteger(Attr(Element, "Flag", QStringLiteral("0")), ok);
    action->Flag = ok ? flag : 0;
    // Marked as changed so that the next save of the project keeps the change.
    action->UserChanged = action->Flag != 0;
    // Goes through SetShortCut rather than the field, so the linked items follow and OnChange is
    // called.
    if (action->Flag & 1)
        action->SetShortCut(TextToShortCut(Attr(Element, "ShortCut", QStringLiteral("0"))));
}

// Gives known actions the shortcuts of the listed elements. Flag and UserChanged are not set, so
// this alone does not make them changes to be saved.
void TActions_::LoadUserChangesFromXML(const QList<QDomNode> &Nodes)
{
    for (const QDomNode &node : Nodes) {
        if (node.nodeName() != QLatin1String("Action") || node.parentNode().isNull())
            continue;
        if (TAction_ *action = FindAction(Attr(node, "Name")))
            action->ApplyStandardShortCut(node.toElement());
    }
}

void TActions_::LoadUserChangesFromXML(const QDomNodeList &Nodes)
{
    LoadUserChangesFromXML(NodeListItems(Nodes));
}

void TActions_::LoadUserChangesFromRegistry()
{
    QStringList names;
    {
        // The names are read in a block of their own, so this registry object is gone before the
        // keys of the actions are opened one by one.
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(USERCHANGEDACTIONS_KEY))
            return;
        names = reg.GetKeyNames();
    }
    for (const QString &name : names) {
        TAction_ *action = FindAction(name);
        if (!action)
            continue; // left in place for a project that has the action
        TRegistry reg(true);
        if (!reg.OpenKeyReadOnly(USERCHANGEDACTIONS_KEY + QLatin1Char('\\') + name))
            continue;
        qint32 flag = 0;
        try {
            if (reg.ValueExists(QStringLiteral("Flag")))
                flag = reg.ReadInteger(QStringLiteral("Flag"));
        } catch (const ERegistryException &) {
            flag = 0; // a value of another type counts as none
        }
        // Taken over even when the shortcut below is missing or unreadable; the action then keeps
        // the shortcut it has.
        action->Flag = flag;
        action->UserChanged = flag != 0;
        if ((flag & 1) && reg.ValueExists(QStringLiteral("ShortCut"))) {
            try {
                action->SetShortCut(reg.ReadInteger(QStringLiteral("ShortCut")));
            } catch (const ERegistryException &) {
                DebugLogException(QStringLiteral("TActions_.LoadUserChangesFromRegistry - ShortCut"));
            }
        }
    }
}

void TActions_::SaveUserChangesToRegistry() const
{
    // Unchanged actions are skipped, and keys already stored for them are not removed here.
    for (const auto &a : FActions)
        if (a->UserChanged)
            a->SaveUserChangeToRegistry(USERCHANGEDACTIONS_KEY);
}

void TActions_::SaveUserChangesToXML(QDomElement UserChangedNode) const
{
    for (const auto &a : FActions)
        if (a->UserChanged)
            a->SaveUserChangeToXML(UserChangedNode);
}

qint32 TActions_::StartHookShortcuts()
{
    // The result is 0 when the hook was switched on and 1 when this registry had it on already.
    if (HookInstalled)
        return 1;
    // One hook for the process: a registry made later takes over the one that is already there.
    if (!Hook && QCoreApplication::instance()) {
        Hook = new TShortcutHook;
        // A filter on the application object sees events before the windows and widgets they are
        // meant for.
        QCoreApplication::instance()->installEventFilter(Hook);
    }
    HookInstalled = true;
    return 0;
}

qint32 TActions_::StopHookShortcuts()
{
    // Mirrors the start: 1 when this registry had no hook on, else 0. Once the hook is gone, keys
    // reach Qt's shortcuts without the kernel being asked.
    if (!HookInstalled)
        return 1;
    if (Hook) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(Hook);
        delete Hook;
        Hook = nullptr;
    }
    HookInstalled = false;
    return 0;
}

// The three editing panels of the main form: snap, line creation and edit parameters. The application object
// owns their values; the snap and line-creation values travel to and from the kernel as 36-byte records, the edit
// parameters through the kernel's property container under "EditSettings".
#include "app/uMirel32.h"

#include "app/fMain.h"
#include "foundation/uDockObjects.h"
#include "platform/uSysUtils.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QtEndian>
#include <cmath>

namespace {

// Both records fill this size exactly. Line creation has three doubles at 0, 8 and 16 and three
// integers from 24 on; snap has one double at 0 and seven integers from 8 on, the last one at 32.
constexpr qint32 RecordSize = 36;
const QString CrLf = QStringLiteral("\r\n");
constexpr double Pi = 3.14159265358979323846;

// ReadEditParams opens these nodes without creating them and SaveEditParams creates them when
// needed. Both sides share the constants, so a changed path moves reading and writing together.
const QString NodeConstLength = QStringLiteral("EditSettings\\EditLine\\ConstLength");
const QString NodeConstAngle = QStringLiteral("EditSettings\\EditLine\\ConstAngle");
const QString NodeNewPoints = QStringLiteral("EditSettings\\NewPoints");
const QString NodeEditPoints = QStringLiteral("EditSettings\\EditPoints");
const QString NodeEditLine = QStringLiteral("EditSettings\\EditLine");

// The byte order is fixed to little endian whatever the machine uses. There is no bounds check: in
// a record of 36 bytes a double may start at 28 at the latest.
void PutDouble(QByteArray &Bytes, int Offset, double Value)
{
    qToLittleEndian(Value, Bytes.data() + Offset);
}
void PutInt(QByteArray &Bytes, int Offset, qint32 Value)
{
    qToLittleEndian(Value, Bytes.data() + Offset);
}
// The caller must have checked the length of the array first; the record readers below do so
// before their first access.
double GetDouble(const QByteArray &Bytes, int Offset)
{
    return qFromLittleEndian<double>(Bytes.constData() + Offset);
}
qint32 GetInt(const QByteArray &Bytes, int Offset)
{
    return qFromLittleEndian<qint32>(Bytes.constData() + Offset);
}

// The bytes of a record from a client: only a byte array (VT_ARRAY | VT_UI1) counts.
bool RecordBytes(const OleVariant &Record, QByteArray &Bytes)
{
    if (Record.VType() != (VT_ARRAY | VT_UI1))
        return false;
    // A failing conversion is reported as false, so the record readers ignore such a record just
    // as they ignore one of the wrong type.
    try {
        Bytes = Record.ToBytes();
        return true;
    } catch (...) {
        return false;
    }
}

// Rounds to the even neighbour at halves (the record's integer snap distance).
qint32 RoundEven(double Value)
{
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. Values outside the 32-bit
    // range give 0, since converting them would be undefined; NaN needs its own test because both
    // comparisons are false for it.
    const double r = std::nearbyint(Value);
    if (r > 2147483647.0 || r < -2147483648.0 || std::isnan(r))
        return 0;
    return qint32(r);
}

// A number with thousands separators and Decimals decimals, rounded to Precision significant digits first.
QString NumberText(IDataConvertMR *Converter, double Value, qint32 Decimals, qint32 Precision)
{
    double v = Value;
    // Zero is left out because its logarithm is not finite, and infinity and NaN cannot be scaled
    // either.
    if (v != 0 && std::isfinite(v)) {
        // The number of digits before the decimal point. 1234.5678 gives 4, so with Precision 10
        // the scale is 10 to the power 6 and six decimals survive; for 0.05 it is -1.
        const double magnitude = std::floor(std::log10(std::fabs(v))) + 1;
        const double scale = std::pow(10.0, Precision - magnitude);
        // For very small numbers the scale overflows: 1e-300 with Precision 10 would need 10 to
        // the power 309. The value then stays unrounded, because infinity divided by infinity
        // would turn it into NaN.
        if (std::isfinite(scale) && scale > 0)
            v = std::round(v * scale) / scale;
    }
    QString text;
    // The converter has the first say; the formatting below serves when there is none or when it
    // refuses the number.
    if (Converter && Converter->NumberToText(v, Decimals, text) == DC_OK)
        return text;
    // Negative Decimals mean no fixed number of decimals, 0 means whole numbers with thousands
    // separators, and 3 gives the pattern "#,##0.000".
    if (Decimals <= 0)
        return Decimals < 0 ? FloatToStr(v) : FormatFloat(QStringLiteral("#,##0"), v);
    return FormatFloat(QStringLiteral("#,##0.") + QString(Decimals, QLatin1Char('0')), v);
}

// Value is written on success alone. When a converter exists its verdict is final, and
// TryStrToFloat is not asked as a second opinion.
bool ToDouble(IDataConvertMR *Converter, const QString &Text, double &Value)
{
    double v = 0;
    if (Converter) {
        if (Converter->TextToDouble(Text, v) != DC_OK)
            return false;
    } else if (!TryStrToFloat(Text, v)) {
        return false;
    }
    Value = v;
    return true;
}

// Enter, Esc and leaving a field of a panel.
class TPanelFieldFilter : public QObject {
public:
    // The two callbacks decide what a field does: Save runs on Enter and on leaving, Restore on
    // Esc. The parent given here deletes the filter.
    TPanelFieldFilter(QObject *Parent, std::function<void()> Save, std::function<void()> Restore)
        : QObject(Parent), FSave(std::move(Save)), FRestore(std::move(Restore))
    {
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FSave();
                // Returning true consumes the key, so neither the field nor the window around it
                // reacts to Enter as well. Esc is consumed in the same way.
                return true;
            }
            if (key == Qt::Key_Escape) {
                FRestore();
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(Event)->reason();
            // A popup such as the field's context menu, or a switch to another window, also takes
            // the focus, but the user has not left the field. Saving then could complain about a
            // number that is still half typed.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                FSave();
        }
        // Loss of focus is passed on even after saving, since the field needs the event for its
        // own state.
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FSave, FRestore;
};

// cbLinP04's items: the text up to the first blank on the first line, the rest below it, word-wrapped, one text
// height lower.
class TLinP04Delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // "2 from the end", for example, gives "2" and "from the end". Text without a blank goes
    // entirely into First, and an empty Rest tells paint and sizeHint that there is no second
    // part.
    static void Split(const QString &Text, QString &First, QString &Rest)
    {
        const int blank = Text.indexOf(QLatin1Char(' '));
        First = blank < 0 ? Text : Text.left(blank);
        Rest = blank < 0 ? QString() : Text.mid(blank + 1);
    }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem option = Option;
        initStyleOption(&option, Index);
        const QString text = option.text;
        option.text.clear();
        QStyledItemDelegate::paint(Painter, option, Index);
        QString first, rest;
        Split(text, first, rest);
        // The ring above the capital and the tail of the y make the box cover the full height of a
        // line. sizeHint measures the same two letters; if they differed, the rest could be cut
        // off.
        const int lineHeight = Painter->fontMetrics().boundingRect(QStringLiteral("Ůy")).height();
        Painter->save();
        Painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                    : QPalette::Text));
        const QRect r = option.rect.adjusted(2, 0, -2, 0);
        Painter->drawText(QRect(r.left(), r.top(), r.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!rest.isEmpty())
            Painter->drawText(QRect(r.left(), r.top() + lineHeight, r.width(), r.height() - lineHeight),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, rest);
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        // Must reserve what paint uses: one line for the first part and the wrapped rest under it.
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        const QFontMetrics metrics(Option.font);
        const int lineHeight = metrics.boundingRect(QStringLiteral("Ůy")).height();
        QString first, rest;
        Split(Index.data().toString(), first, rest);
        // With a line height of 16 the first part takes 18; if the wrapped rest needs 32, the item
        // becomes 50 high. The 160 below keeps a narrow item from being measured as a tall column.
        int height = lineHeight + 2;
        if (!rest.isEmpty())
            height += metrics.boundingRect(QRect(0, 0, qMax(size.width(), 160), 1000), Qt::TextWordWrap, rest)
                          .height();
        // The base class's height is the lower limit, so short items keep the usual size.
        size.setHeight(qMax(size.height(), height));
        return size;
    }
};

// The open node of the property container, given back at the end of the scope.
class TPropNode {
public:
    // A missing container and a failed openKey both leave the node closed, with FKey at -1, which
    // keeps the destructor from releasing a key that was not obtained.
    TPropNode(IPropCon *Container, const QString &Path, bool Create) : FContainer(Container)
    {
        if (FContainer && FContainer->openKey(Path, Create, FKey) != PC_OK)
            FKey = -1;
    }
    ~TPropNode()
    {
        if (FContainer && FKey >= 0)
            FContainer->releaseKey(FKey);
    }
    // A copy would hold the same key and release it a second time.
    TPropNode(const TPropNode &) = delete;
    TPropNode &operator=(const TPropNode &) = delete;
    // Must be asked before reading or writing: the methods below use the container without testing
    // it for null.
    bool Open() const { return FContainer && FKey >= 0; }
    double ReadDouble(const QString &Name, double Def)
    {
        double v = Def;
        // The default is set again after a failure, so the result does not depend on what the
        // failed call left in v.
        if (FContainer->readDouble(FKey, Name, Def, v) != PC_OK)
            v = Def;
        return v;
    }
    qint32 ReadInteger(const QString &Name, qint32 Def)
    {
        qint32 v = Def;
        if (FContainer->readInteger(FKey, Name, Def, v) != PC_OK)
            v = Def;
        return v;
    }
    void WriteDouble(const QString &Name, double Value) { FContainer->writeDouble(FKey, Name, Value, {}); }
    void WriteInteger(const QString &Name, qint32 Value) { FContainer->writeInteger(FKey, Name, Value, {}); }

private:
    IPropCon *FContainer = nullptr;
    qint32 FKey = -1;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Records

OleVariant TMirel32_::CreateLineParams()
{
    // The zeros are the answer when there is no main form: a client gets a record of the usual
    // length in either case.
    QByteArray bytes(RecordSize, '\0');
    TMainF *form = MainForm();
    if (form) {
        QLineEdit *edits[] = {form->eLinP01, form->eLinP02, form->eLinP03};
        for (int i = 0; i < 3; ++i) {
            double value = 0;
            // A field that does not hold a number counts as 0 in the record. The value also goes
            // into LineParams, from which Esc refills the field.
            if (!ToDouble(Converter.get(), edits[i]->text(), value))
                value = 0;
            LineParams[size_t(i)] = value;
            PutDouble(bytes, i * 8, value);
        }
        PutInt(bytes, 24, form->cbLinP04->currentIndex());
        // One bit for each box: the first and the third ticked together give 1 + 4 = 5.
        // ReadCreateLineParams takes the same bits apart.
        qint32 flags = 0;
        if (form->cbLinP1->isChecked())
            flags |= 1;
        if (form->cbLinP2->isChecked())
            flags |= 2;
        if (form->cbLinP3->isChecked())
            flags |= 4;
        PutInt(bytes, 28, flags);
        PutInt(bytes, 32, form->seLinP05->value());
    }
    return OleVariant::FromBytes(bytes);
}

OleVariant TMirel32_::SnapParams()
{
    QByteArray bytes(RecordSize, '\0');
    TMainF *form = MainForm();
    if (!form)
        return OleVariant::FromBytes(bytes);
    double value = 0;
    // The field shows half of the distance in the record: 5 in the field is sent as 10, and so is
    // -5. Text that is not a number gives 6, which the panel would show as 3.
    const double distance = ToDouble(Converter.get(), form->eSnap->text(), value) ? 2 * std::fabs(value) : 6;
    // Holds the doubled distance, so code that refills the field must halve it, as ReadSnapParams
    // and the Esc handler do.
    SnapRadius = distance;
    PutDouble(bytes, 0, distance);
    // The bits do not follow the numbering of the boxes, and ReadSnapParams repeats the same pairs
    // by hand, so a change has to be made in both places. 0x20 is absent because it depends on two
    // boxes.
    const struct {
        QCheckBox *Box;
        qint32 Bit;
    } targets[] = {{form->cbSnap03, 0x01}, {form->cbSnap04, 0x02}, {form->cbSnap05, 0x04}, {form->cbSnap02, 0x08},
                   {form->cbSnap01, 0x10}, {form->cbSnap07, 0x40}, {form->cbSnap08, 0x80}, {form->cbSnap09, 0x100},
                   {form->cbSnap10, 0x200}, {form->cbSnap11, 0x400}, {form->cbSnap12, 0x800},
                   {form->cbSnap15, 0x8000}};
    qint32 flags = 0;
    for (const auto &t : targets)
        if (t.Box->isChecked())
            flags |= t.Bit;
    // Perpendicular only together with line bodies.
    if (form->cbSnap06->isChecked() && form->cbSnap05->isChecked())
        flags |= 0x20;
    PutInt(bytes, 8, flags);
    PutInt(bytes, 12, form->seSnapCount->value());
    PutInt(bytes, 16, form->seSnapDraw->value());
    // Bits 1 and 2 are independent boxes, while 4 says which button of the pair rbSnap1 and
    // rbSnap2 is pressed.
    qint32 draw = 0;
    if (form->cbSnap13->isChecked())
        draw |= 1;
    if (form->cbSnap14->isChecked())
        draw |= 2;
    if (form->rbSnap2->isChecked())
        draw |= 4;
    PutInt(bytes, 20, draw);
    // The distance is in the record twice, exactly at 0 and as an integer here. 1.25 in the field
    // gives 2.5 at offset 0 and 2 at offset 24.
    PutInt(bytes, 24, RoundEven(distance));
    PutInt(bytes, 28, form->cbSnap->isChecked() ? 1 : 0);
    // rbSnap4 has no test of its own: it is the 0 that remains when neither of the other two is
    // pressed.
    PutInt(bytes, 32, form->rbSnap3->isChecked() ? 1 : form->rbSnap5->isChecked() ? 2 : 0);
    return OleVariant::FromBytes(bytes);
}

void TMirel32_::ReadCreateLineParams(qint32 Flags, const OleVariant &Record)
{
    Q_UNUSED(Flags);
    TMainF *form = MainForm();
    QByteArray bytes;
    // A record shorter than the 36 bytes read below is ignored.
    if (!form || !RecordBytes(Record, bytes) || bytes.size() < RecordSize)
        return;
    // Setting a spin box fires valueChanged, which would save the half-filled panel back. The
    // handlers return while this flag is set, and the rollback restores it however the method is
    // left.
    const QScopedValueRollback<bool> reading(EditPanelsReading, true);
    QLineEdit *edits[] = {form->eLinP01, form->eLinP02, form->eLinP03};
    for (int i = 0; i < 3; ++i) {
        const double value = GetDouble(bytes, i * 8);
        edits[i]->setText(NumberText(Converter.get(), value, 6, 10));
        // The field shows a rounded text, but the unrounded value is kept here.
        LineParams[size_t(i)] = value;
    }
    const qint32 method = GetInt(bytes, 24);
    // An index the list does not have falls back to 2, the third entry.
    form->cbLinP04->setCurrentIndex(method >= 0 && method < form->cbLinP04->count() ? method : 2);
    const qint32 flags = GetInt(bytes, 28);
    form->cbLinP1->setChecked(flags & 1);
    form->cbLinP2->setChecked(flags & 2);
    form->cbLinP3->setChecked(flags & 4);
    form->seLinP05->setValue(GetInt(bytes, 32));
}

void TMirel32_::ReadSnapParams(qint32 Flags, const OleVariant &Record)
{
    Q_UNUSED(Flags);
    TMainF *form = MainForm();
    QByteArray bytes;
    // 32 bytes are enough here: the mode at offset 32 is optional and is read further down when
    // the record has room for it.
    if (!form || !RecordBytes(Record, bytes) || bytes.size() < 32)
        return;
    const QScopedValueRollback<bool> reading(EditPanelsReading, true);
    const double distance = GetDouble(bytes, 0);
    // The record holds the doubled distance, so 10 is shown as 5; SnapParams doubles it again.
    form->eSnap->setText(NumberText(Converter.get(), distance / 2, 3, 10));
    SnapRadius = distance;
    form->seSnapCount->setValue(GetInt(bytes, 12));
    form->seSnapDraw->setValue(GetInt(bytes, 16));
    form->cbSnap->setChecked(GetInt(bytes, 28) == 1);
    // One bit picks a button from a pair, so one of the two is pressed in either case.
    const qint32 draw = GetInt(bytes, 20);
    (draw & 4 ? form->rbSnap2 : form->rbSnap1)->setChecked(true);
    form->cbSnap13->setChecked(draw & 1);
    form->cbSnap14->setChecked(draw & 2);
    const qint32 targets = GetInt(bytes, 8);
    form->cbSnap03->setChecked(targets & 0x01);
    form->cbSnap04->setChecked(targets & 0x02);
    form->cbSnap05->setChecked(targets & 0x04);
    form->cbSnap02->setChecked(targets & 0x08);
    form->cbSnap01->setChecked(targets & 0x10);
    form->cbSnap07->setChecked(targets & 0x40);
    form->cbSnap08->setChecked(targets & 0x80);
    form->cbSnap09->setChecked(targets & 0x100);
    form->cbSnap10->setChecked(targets & 0x200);
    form->cbSnap11->setChecked(targets & 0x400);
    form->cbSnap12->setChecked(targets & 0x800);
    form->cbSnap15->setChecked(targets & 0x8000);
    const bool bodies = form->cbSnap05->isChecked();
    // 0x20 counts together with 0x04 alone: targets 0x24 tick both boxes, while 0x20 without 0x04
    // ticks neither. SnapParams applies the same rule when it writes.
    form->cbSnap06->setChecked(bodies && (targets & 0x20));
    form->cbSnap06->setEnabled(bodies);
    form->cbSnap12->setEnabled(bodies);
    // A record without the last integer is treated as mode 0. A number other than 0, 1 or 2 leaves
    // the buttons as they are.
    const qint32 mode = bytes.size() >= RecordSize ? GetInt(bytes, 32) : 0;
    if (mode == 1)
        form->rbSnap3->setChecked(true);
    else if (mode == 0)
        form->rbSnap4->setChecked(true);
    else if (mode == 2)
        form->rbSnap5->setChecked(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Edit parameters

namespace {

// The angle in the unit the option chooses: the text and the unit button (0 degrees, 1 radians, 2 grads).
QString AngleText(IDataConvertMR *Converter, double Radians, qint32 Unit)
{
    // An eighth of a circle, 0.785398 radians, comes out as 45 degrees, 0.78540 radians or 50
    // grads. Radians get five decimals because one unit is a much larger angle.
    switch (Unit) {
    case 0:
        return NumberText(Converter, Radians * 180 / Pi, 2, 15);
    case 1:
        return NumberText(Converter, Radians, 5, 15);
    default:
        return NumberText(Converter, Radians * 200 / Pi, 2, 15);
    }
}

} // namespace

void TMirel32_::ReadEditParams(qint32 Flags)
{
    Q_UNUSED(Flags);
    TMainF *form = MainForm();
    if (!form)
        return;
    const QScopedValueRollback<bool> reading(EditPanelsReading, true);
    const ComPtr<IPropCon> container = PropertyContainer();
    IPropCon *pc = container.get();
    // The option decides the unit in which both angles are shown; 0 also stands in when there are
    // no options, and values other than 0 and 1 mean grads.
    const qint32 unit = Options ? Options->Common()->AngleUnit() : 0;
    QRadioButton *lineUnit = unit == 0 ? form->rbb1 : unit == 1 ? form->rbb2 : form->rbb3;
    QRadioButton *pointUnit = unit == 0 ? form->rbb4 : unit == 1 ? form->rbb5 : form->rbb6;

    {
        // Opened without creating, so merely showing the panel adds nothing to the container. The
        // braces around each node release it before the next one is opened.
        TPropNode node(pc, NodeConstLength, false);
        if (!node.Open()) {
            form->ed1->setText(QStringLiteral("1000"));
            for (QCheckBox *c : {form->ch1, form->ch2, form->ch10, form->ch3})
                c->setChecked(false);
            form->rb1->setChecked(true);
            form->rb3->setChecked(true);
        } else {
            ConstLength = node.ReadDouble(QStringLiteral("Length"), 1000);
            form->ed1->setText(NumberText(Converter.get(), ConstLength, -1, 15).left(1023));
            // The bits SaveEditParams writes. 0x25, for example, is 1 + 4 + 0x20 and means ch1
            // ticked, ch2 ticked with rb1, and ch10 ticked.
            const qint32 set = node.ReadInteger(QStringLiteral("Set"), 0);
            form->ch1->setChecked(set & 1);
            // ch2 has no bit of its own: it is ticked when one of the bits of its dependent
            // controls is set.
            form->ch2->setChecked(set & (2 | 4 | 0x20));
            if (form->ch2->isChecked()) {
                (set & 4 ? form->rb1 : form->rb2)->setChecked(true);
                form->ch10->setChecked(set & 0x20);
            }
            form->ch3->setChecked(set & (8 | 16));
            if (form->ch3->isChecked())
                (set & 16 ? form->rb3 : form->rb4)->setChecked(true);
        }
    }
    {
        TPropNode node(pc, NodeConstAngle, false);
        if (!node.Open()) {
            form->ed2->setText(QStringLiteral("0"));
            form->rbb1->setChecked(true);
            for (QCheckBox *c : {form->ch4, form->ch5, form->ch6, form->ch12})
                c->setChecked(false);
            form->rb5->setChecked(true);
            form->rb7->setChecked(true);
        } else {
            // The same pattern as for the length, except that 0x20 belongs to ch12 here and does
            // not depend on ch5.
            const qint32 set = node.ReadInteger(QStringLiteral("Set"), 0);
            form->ch4->setChecked(set & 1);
            form->ch5->setChecked(set & (2 | 4));
            if (form->ch5->isChecked())
                (set & 4 ? form->rb5 : form->rb6)->setChecked(true);
            form->ch6->setChecked(set & (8 | 16));
            if (form->ch6->isChecked())
                (set & 16 ? form->rb7 : form->rb8)->setChecked(true);
            form->ch12->setChecked(set & 0x20);
            ConstAngle = node.ReadDouble(QStringLiteral("Angle"), 0);
            // The stored angle is in radians. Text and unit button are set from the same unit,
            // because SaveEditParams interprets the number by the button that is pressed.
            form->ed2->setText(AngleText(Converter.get(), ConstAngle, unit));
            lineUnit->setChecked(true);
        }
    }
    {
        TPropNode node(pc, NodeNewPoints, false);
        if (!node.Open()) {
            form->ed3->setText(QStringLiteral("0"));
            form->rbb4->setChecked(true);
            form->ch7->setChecked(false);
        } else {
            // The new-point angle has its own unit buttons rbb4 to rbb6.
            NewPointAngle = node.ReadDouble(QStringLiteral("AnglePoint"), 0);
            form->ed3->setText(AngleText(Converter.get(), NewPointAngle, unit));
            pointUnit->setChecked(true);
            form->ch7->setChecked(node.ReadInteger(QStringLiteral("AngleByLine"), 0) != 0);
        }
    }
    {
        TPropNode node(pc, NodeEditPoints, false);
        // The && keeps ReadInteger away from a node that did not open; the box is then cleared.
        form->ch8->setChecked(node.Open() && node.ReadInteger(QStringLiteral("AngleByLine"), 0) != 0);
    }
    {
        TPropNode node(pc, NodeEditLine, false);
        // The current value serves as the default, so a missing entry or node leaves BodyMode
        // unchanged.
        if (node.Open())
            BodyMode = node.ReadInteger(QStringLiteral("BodyMode"), BodyMode ? 1 : 0) != 0;
    }
}

namespace {

// Radians from a value in the unit of three buttons (degrees, radians, grads).
double ToRadians(double Value, QRadioButton *Degrees, QRadioButton *Grads)
{
    // The unit comes from the pressed button, not from the option. 180 with Degrees and 200 with
    // Grads both give Pi; with neither pressed the value is taken as radians.
    if (Degrees->isChecked())
        return Value * Pi / 180;
    if (Grads->isChecked())
        return Value * Pi / 200;
    return Value;
}

// The inverse of ToRadians, used when Esc refills an angle field. The two must keep the same
// factors, or Esc would show a different angle from the one saved.
double FromRadians(double Value, QRadioButton *Degrees, QRadioButton *Grads)
{
    if (Degrees->isChecked())
        return Value * 180 / Pi;
    if (Grads->isChecked())
        return Value * 200 / Pi;
    return Value;
}

} // namespace

void TMirel32_::ApplySubcategoryLineOptions(bool FirstBox, bool ThirdBox)
{
    TMainF *form = MainForm();
    if (!form || !form->cbLinP1 || !form->cbLinP3)
        return;
    // setChecked does not emit clicked, so the handlers of these boxes do not run. Their rule and
    // the saving therefore follow here explicitly.
    form->cbLinP1->setChecked(FirstBox);
    form->cbLinP3->setChecked(ThirdBox);
    // As a click on the first box: without it the other two are off.
    if (!form->cbLinP1->isChecked()) {
        form->cbLinP2->setChecked(false);
        form->cbLinP3->setChecked(false);
    }
    SaveCreateLineParams();
}

// Checks the three fields and then issues a command without handing over the values;
// CreateLineParams is the method that packs them into a record.
void TMirel32_::SaveCreateLineParams()
{
    TMainF *form = MainForm();
    if (!form)
        return;
    for (QLineEdit *edit : {form->eLinP01, form->eLinP02, form->eLinP03}) {
        double value = 0;
        if (ToDouble(Converter.get(), edit->text(), value))
            continue;
        // The panel may be closed or hidden, so it is opened before its field gets the focus.
        if (DockManager)
            DockManager->OpenPanel(form->tbLinParams);
        edit->selectAll();
        try {
            edit->setFocus();
        } catch (...) {
            // Focusing the field is a courtesy: an exception is ignored and the error line follows all the same.
        }
        ShowMsg(16, 1,
                FormatMessage(GetLangText(QStringLiteral("msBadNumberValue")),
                              {QLatin1Char('"') + edit->text() + QLatin1Char('"')}),
                GetLangText(QStringLiteral("txError")), QString());
        // The first unreadable field ends the check: one message appears and the command is not
        // issued.
        return;
    }
    RunCommand(QStringLiteral("saveCreateLineParams"));
}

void TMirel32_::SaveSnapParams()
{
    TMainF *form = MainForm();
    if (!form)
        return;
    double value = 0;
    // The number itself is not used here. Parsing is the test that the field is readable, and
    // SnapParams parses it again for the record.
    if (ToDouble(Converter.get(), form->eSnap->text(), value)) {
        RunCommand(QStringLiteral("saveSnapParams"));
        return;
    }
    if (DockManager)
        DockManager->OpenPanel(form->tbSnap);
    form->eSnap->selectAll();
    try {
        form->eSnap->setFocus();
    } catch (...) {
        // Focusing the field is a courtesy: an exception is ignored and the error line follows all the same.
    }
    ShowMsg(16, 1,
            FormatMessage(GetLangText(QStringLiteral("msBadNumberValue")),
                          {QLatin1Char('"') + form->eSnap->text() + QLatin1Char('"')}),
            GetLangText(QStringLiteral("txError")), QString());
}

// Works in three stages: parse the three numbers, refuse contradictory sides, then write. A return
// in the first two stages leaves both the container and the stored values as they were.
void TMirel32_::SaveEditParams()
{
    TMainF *form = MainForm();
    if (!form)
        return;
    const auto openPanel = [this, form] {
        if (DockManager)
            DockManager->OpenPanel(form->tbEditParams);
    };
    double values[3] = {0, 0, 0};
    QLineEdit *edits[] = {form->ed1, form->ed2, form->ed3};
    // Runs parallel to edits: entry i is the tab page that holds field i, so the two arrays must
    // stay in the same order.
    QWidget *pages[] = {form->tsLLength, form->tsLAngle, form->tsPAngle};
    for (int i = 0; i < 3; ++i) {
        if (ToDouble(Converter.get(), edits[i]->text(), values[i]))
            continue;
        openPanel();
        edits[i]->selectAll();
        try {
            // The page comes to the front first, because the field sits on a tab that may be
            // covered by another one.
            form->pcEditParams->setCurrentWidget(pages[i]);
            edits[i]->setFocus();
        } catch (...) {
            // Showing the page and focusing the field is a courtesy: an exception is ignored and the error line
            // follows all the same.
        }
        ShowMsg(16, 1,
                FormatMessage(GetLangText(QStringLiteral("msBadNumberValue")),
                              {QLatin1Char('"') + edits[i]->text() + QLatin1Char('"')}),
                GetLangText(QStringLiteral("txError")), QString());
        return;
    }
    // Constant length and constant angle measured from opposite sides contradict each other.
    const struct {
        // Holds when length and angle are both in use and their buttons stand for different bits.
        // rb1 and rb5 both write 4 and go together, but rb1 with rb6 is 4 against 2. For ch3 and
        // ch6 the bits are 16 and 8.
        bool Applies;
        bool OpenFirst;
        const char *Key;
    } refusals[] = {
        {form->ch2->isChecked() && form->ch5->isChecked() && form->rb1->isChecked() && form->rb6->isChecked(), false,
         "msEDTPRPEditRL"},
        {form->ch2->isChecked() && form->ch5->isChecked() && form->rb2->isChecked() && form->rb5->isChecked(), true,
         "msEDTPRPEditLR"},
        {form->ch3->isChecked() && form->ch6->isChecked() && form->rb3->isChecked() && form->rb8->isChecked(), true,
         "msEDTPRPInsRL"},
        {form->ch3->isChecked() && form->ch6->isChecked() && form->rb4->isChecked() && form->rb7->isChecked(), true,
         "msEDTPRPInsLR"},
    };
    // The first row that applies ends the method, so when two contradictions exist at once the
    // user sees one message.
    for (const auto &refusal : refusals) {
        if (!refusal.Applies)
            continue;
        if (refusal.OpenFirst)
            openPanel();
        ShowMsg(16, 1,
                GetLangText(QStringLiteral("msEDTPRPFailLenAng")) + CrLf
                    + GetLangText(QString::fromLatin1(refusal.Key)),
                GetLangText(QStringLiteral("txError")), QString());
        return;
    }
    const ComPtr<IPropCon> container = PropertyContainer();
    // Without a container the values are not stored, but the command at the end is still issued.
    if (container) {
        {
            TPropNode node(container.get(), NodeConstLength, true);
            if (node.Open()) {
                // Taken over after the node has opened, so the number Esc brings back is one that
                // was handed to the container.
                ConstLength = values[0];
                node.WriteDouble(QStringLiteral("Length"), ConstLength);
                qint32 set = form->ch1->isChecked() ? 1 : 0;
                if (form->ch2->isChecked()) {
                    // The bits are those ReadEditParams tests. ch2 with rb2 and ch10 gives 2 +
                    // 0x20 = 0x22; without ch2 neither the side nor ch10 is stored.
                    set |= form->rb1->isChecked() ? 4 : 2;
                    if (form->ch10->isChecked())
                        set |= 0x20;
                }
                if (form->ch3->isChecked())
                    set |= form->rb3->isChecked() ? 16 : 8;
                node.WriteInteger(QStringLiteral("Set"), set);
            }
        }
        {
            TPropNode node(container.get(), NodeConstAngle, true);
            if (node.Open()) {
                // The node holds radians whatever the unit: 90 with rbb1 pressed is stored as
                // about 1.5708. The radians button is not passed, since it is what remains when
                // the other two are off.
                ConstAngle = ToRadians(values[1], form->rbb1, form->rbb3);
                node.WriteDouble(QStringLiteral("Angle"), ConstAngle);
                qint32 set = form->ch4->isChecked() ? 1 : 0;
                if (form->ch5->isChecked())
                    set |= form->rb5->isChecked() ? 4 : 2;
                if (form->ch6->isChecked())
                    set |= form->rb7->isChecked() ? 16 : 8;
                if (form->ch12->isChecked())
                    set |= 0x20;
                node.WriteInteger(QStringLiteral("Set"), set);
            }
        }
        {
            TPropNode node(container.get(), NodeNewPoints, true);
            if (node.Open()) {
                NewPointAngle = ToRadians(values[2], form->rbb4, form->rbb6);
                node.WriteDouble(QStringLiteral("AnglePoint"), NewPointAngle);
                node.WriteInteger(QStringLiteral("AngleByLine"), form->ch7->isChecked() ? 1 : 0);
            }
        }
        {
            TPropNode node(container.get(), NodeEditPoints, true);
            if (node.Open())
                node.WriteInteger(QStringLiteral("AngleByLine"), form->ch8->isChecked() ? 1 : 0);
        }
        {
            TPropNode node(container.get(), NodeEditLine, true);
            // Written from the member, not from a control of the panel; ReadEditParams fills that
            // member.
            if (node.Open())
                node.WriteInteger(QStringLiteral("BodyMode"), BodyMode ? 1 : 0);
        }
    }
    // Issued after the blocks above have closed their nodes, so whatever runs on this command
    // finds the values written and the keys released.
    RunCommand(QStringLiteral("writeEditParams"));
}

// ---------------------------------------------------------------------------------------------------------------
// Panel handlers

void TMirel32_::InstallEditPanelHandlers()
{
    TMainF *form = MainForm();
    if (!form)
        return;
    // Wraps a handler in two protections: it does nothing while a panel is being filled, and it
    // logs a standard exception, because Qt does not support exceptions leaving a slot.
    const auto guarded = [this](std::function<void()> Run) {
        return [this, Run] {
            if (EditPanelsReading)
                return;
            try {
                Run();
            } catch (const std::exception &e) {
                Log(16, 0, QStringLiteral("EditPanels - error: ") + QString::fromUtf8(e.what()));
            }
        };
    };

    // Snap panel.
    const auto saveSnap = guarded([this] { SaveSnapParams(); });
    // cbSnap05, cbSnap06 and cbSnap12 are left out because they depend on each other and get their
    // own handlers. clicked is used since setChecked does not emit it, so filling the panel saves
    // nothing.
    for (QCheckBox *box : {form->cbSnap, form->cbSnap01, form->cbSnap02, form->cbSnap03, form->cbSnap04,
                           form->cbSnap07, form->cbSnap08, form->cbSnap09, form->cbSnap10, form->cbSnap11,
                           form->cbSnap13, form->cbSnap14, form->cbSnap15})
        QObject::connect(box, &QAbstractButton::clicked, this, saveSnap);
    for (QRadioButton *radio : {form->rbSnap1, form->rbSnap2, form->rbSnap3, form->rbSnap4, form->rbSnap5})
        QObject::connect(radio, &QAbstractButton::clicked, this, saveSnap);
    QObject::connect(form->cbSnap05, &QAbstractButton::clicked, this, guarded([this, form] {
        const bool on = form->cbSnap05->isChecked();
        // The dependent boxes are cleared before saving, so that the values read from the panel
        // match what the user sees.
        if (!on) {
            form->cbSnap06->setChecked(false);
            form->cbSnap12->setChecked(false);
        }
        form->cbSnap06->setEnabled(on);
        form->cbSnap12->setEnabled(on);
        SaveSnapParams();
    }));
    QObject::connect(form->cbSnap06, &QAbstractButton::clicked, this, guarded([this, form] {
        // cbSnap06 and cbSnap12 exclude each other: ticking one clears the other. Clearing emits
        // no clicked signal, so the two handlers do not call each other.
        if (form->cbSnap06->isChecked())
            form->cbSnap12->setChecked(false);
        SaveSnapParams();
    }));
    QObject::connect(form->cbSnap12, &QAbstractButton::clicked, this, guarded([this, form] {
        if (form->cbSnap12->isChecked())
            form->cbSnap06->setChecked(false);
        SaveSnapParams();
    }));
    // Brings the two dependent boxes into line at the start, before the first click or record has
    // set them.
    form->cbSnap06->setEnabled(form->cbSnap05->isChecked());
    form->cbSnap12->setEnabled(form->cbSnap05->isChecked());
    form->eSnap->installEventFilter(new TPanelFieldFilter(this, saveSnap, [this, form] {
        form->eSnap->setText(NumberText(Converter.get(), SnapRadius / 2, 3, 10));
    }));
    for (QSpinBox *spin : {form->seSnapCount, form->seSnapDraw})
        QObject::connect(spin, &QSpinBox::valueChanged, this, [this, saveSnap](int Value) {
            // valueChanged also fires when code sets the value, so the flag tested inside saveSnap
            // matters here. Zero and negative values are not saved.
            if (Value > 0)
                saveSnap();
        });

    // Line-creation panel.
    const auto saveLine = guarded([this] { SaveCreateLineParams(); });
    QLineEdit *lineEdits[] = {form->eLinP01, form->eLinP02, form->eLinP03};
    for (int i = 0; i < 3; ++i) {
        QLineEdit *edit = lineEdits[i];
        // edit and i are captured by value because the function runs long after the loop has
        // ended. Esc shows up to 15 significant digits, whereas ReadCreateLineParams shows 10.
        edit->installEventFilter(new TPanelFieldFilter(this, saveLine, [this, edit, i] {
            edit->setText(NumberText(Converter.get(), LineParams[size_t(i)], -1, 15));
        }));
    }
    // activated comes from the user's choice and not from setCurrentIndex, so filling the panel
    // does not trigger a save.
    QObject::connect(form->cbLinP04, &QComboBox::activated, this, saveLine);
    QObject::connect(form->cbLinP1, &QAbstractButton::clicked, this, guarded([this, form] {
        // The other two boxes have no meaning without the first; ApplySubcategoryLineOptions
        // enforces the same rule for values set by code.
        if (!form->cbLinP1->isChecked()) {
            form->cbLinP2->setChecked(false);
            form->cbLinP3->setChecked(false);
        }
        SaveCreateLineParams();
    }));
    for (QCheckBox *box : {form->cbLinP2, form->cbLinP3})
        QObject::connect(box, &QAbstractButton::clicked, this, saveLine);
    QObject::connect(form->seLinP05, &QSpinBox::valueChanged, this, [saveLine](int Value) {
        if (Value > 0)
            saveLine();
    });
    auto *delegate = new TLinP04Delegate(form->cbLinP04);
    form->cbLinP04->setItemDelegate(delegate);

    // Edit-parameter panel.
    const auto saveEdit = guarded([this] { SaveEditParams(); });
    form->ed1->installEventFilter(new TPanelFieldFilter(this, saveEdit, [this, form] {
        form->ed1->setText(NumberText(Converter.get(), ConstLength, -1, 15));
    }));
    // The text follows the unit button pressed now, not the option, so Esc after a change of unit
    // shows the stored angle in the new unit. The decimals match AngleText: 5 for radians,
    // otherwise 2.
    form->ed2->installEventFilter(new TPanelFieldFilter(this, saveEdit, [this, form] {
        form->ed2->setText(NumberText(Converter.get(), FromRadians(ConstAngle, form->rbb1, form->rbb3),
                                      form->rbb2->isChecked() ? 5 : 2, 15));
    }));
    form->ed3->installEventFilter(new TPanelFieldFilter(this, saveEdit, [this, form] {
        form->ed3->setText(NumberText(Converter.get(), FromRadians(NewPointAngle, form->rbb4, form->rbb6),
                                      form->rbb5->isChecked() ? 5 : 2, 15));
    }));
    // The controls are searched for instead of listed, so a check box or radio button added to the
    // panel saves without further code; other kinds of button are skipped.
    for (QAbstractButton *button : form->tbEditParams->findChildren<QAbstractButton *>())
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
            QObject::connect(button, &QAbstractButton::clicked, this, saveEdit);
    // The edit parameters start from what the property container holds (its defaults while it holds nothing).
    ReadEditParams();
}

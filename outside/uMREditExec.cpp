/*
 * Runs the editing commands of the map kernel: it turns clicks, moves and keys in a map window
 * into new points, lines, areas and texts of the edited database, and keeps a list of selected
 * records. One core per kernel does the work. It is found or made in the kernel's named-object
 * store, and its attach registers the commands and the listener. A command sets the mode, window
 * notifications then collect snapped vertices, and the finished object goes as WKT through Write
 * into the edit journal until SaveData commits it. Feature readers are cached per table and shared
 * by snapping, connecting and selecting, so a caller sets or clears the spatial filter before
 * reading, and a write drops them. The server class at the end only forwards to the core and needs
 * attach first.
 */
#include "outside/uMREditExec.h"

#include "outside/uComFactory.h"
#include "outside/uFormixProgram.h"
#include "outside/uMRDataMgr.h"
#include "outside/uMREditExecStore.h"
#include "outside/uMRFormixIntf.h"
#include "outside/uMirOcxIntf.h"
#include "outside/uMirelBlock.h"
#include "platform/uModalRunner.h"
#include "platform/uPlatformLog.h"
#include "platform/uRegistry.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include <ogr_geometry.h>

namespace {

// The core is stored under the same text as the ProgID of the server class, so Of must be ready to
// find either kind of object under this name.
const QString EDITSTORE_NAME = PROGID_MIRELEDITEXEC;
const QString EDIT_OPTIONS_KEY = QStringLiteral("Software\\Mirel Software\\Mirel 2001\\Options\\Edit");
// FMode holds either an EDITGEOM_ group or this value, and 0 means no mode is running. The value
// must therefore differ from the group codes.
constexpr qint32 MODE_RECTANGLE = 100;
// Key codes as they arrive in the third argument of the key-down notification.
constexpr qint32 VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27;

// Seventeen significant digits are enough for a double to be read back bit for bit, so a stored
// vertex equals the snapped one. QString::number ignores the user's locale, which keeps the
// decimal separator a point, as WKT needs.
QString Wkt(double v)
{
    return QString::number(v, 'g', 17);
}

// Joins the vertices into the inner part of a WKT text, with a height of 0 when z is set: (1, 2)
// and (3, 4.5) give "1 2 0, 3 4.5 0". The caller adds the brackets and, for z, the matching " Z"
// after the type name; the two must agree.
QString PointList(const QList<QPointF> &points, bool z)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << (z ? QStringLiteral("%1 %2 0") : QStringLiteral("%1 %2")).arg(Wkt(p.x()), Wkt(p.y()));
    return parts.join(QStringLiteral(", "));
}

// Maps a table to the editing group it takes objects of. Single and multi types share a group, and
// a point table that holds texts counts as text, not as point. Other types (none, atlas) give 0,
// which matches no creation mode.
qint32 GroupOf(ITSimpleFeatureTable *t)
{
    switch (t->geometryType()) {
    case GEOMTYPE_POINT:
    case GEOMTYPE_MULTIPOINT:
        return t->isTextTable() ? EDITGEOM_TEXT : EDITGEOM_POINT;
    case GEOMTYPE_LINE:
    case GEOMTYPE_MULTILINE:
        return EDITGEOM_LINE;
    case GEOMTYPE_AREA:
    case GEOMTYPE_MULTIAREA:
        return EDITGEOM_AREA;
    default:
        return 0;
    }
}

// Language key of the word put in place of "%s" in the message that no table of this kind is
// edited. A group other than point, line or area gets the word for texts.
QString KindTextKey(qint32 group)
{
    switch (group) {
    case EDITGEOM_POINT:
        return QStringLiteral("txPoints");
    case EDITGEOM_LINE:
        return QStringLiteral("txLines");
    case EDITGEOM_AREA:
        return QStringLiteral("txAreas");
    default:
        return QStringLiteral("txTexts");
    }
}

// Lets callers pass one value or an array: an array gives its elements from its own low bound, a
// single value a list of one, Empty or Null an empty list.
QList<OleVariant> ArrayItems(const OleVariant &v)
{
    QList<OleVariant> items;
    if (v.IsArray()) {
        for (qint32 i = v.LowBound(); i <= v.HighBound(); ++i)
            items << v.GetElement(i);
    } else if (!v.IsEmpty() && !v.IsNull()) {
        items << v;
    }
    return items;
}

// Also serves as the test for equal points: a distance of 0 means the two vertices are the same.
double Distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The vertices without a vertex that repeats the one before it.
QList<QPointF> WithoutRepeats(const QList<QPointF> &points)
{
    // Only neighbours are compared: A, A, B, A becomes A, B, A. The closing vertex of a ring thus
    // survives, and addArea takes it off itself.
    QList<QPointF> result;
    for (const QPointF &p : points)
        if (result.isEmpty() || Distance(result.last(), p) > 0) result << p;
    return result;
}

// Projects p on the line through a and b and holds the foot inside the segment. With a = (0, 0)
// and b = (10, 0), p = (3, 4) gives t = 30 / 100 = 0.3 and the point (3, 0), while p = (-5, 2)
// gives t = -0.5, held at 0, so a itself.
QPointF NearestOnSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // A segment of no length has no direction; its start is the answer, and the division below is
    // avoided.
    if (len2 <= 0) return a;
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2, 0.0, 1.0);
    return a + d * t;
}

// The vertex rings of a geometry: lines and the rings of areas, with whether they are area rings.
void Rings(const OGRGeometry *g, QList<QPair<QList<QPointF>, bool>> &rings, QList<QPointF> &points)
{
    // A feature without geometry adds nothing, so callers can pass the reader's geometry
    // unchecked.
    if (!g) return;
    const auto lineOf = [](const OGRSimpleCurve *c) {
        QList<QPointF> l;
        for (int i = 0; i < c->getNumPoints(); ++i)
            l << QPointF(c->getX(i), c->getY(i));
        return l;
    };
    // Flattening takes the Z and M marks off the type, so that 3D geometries reach the same cases
    // as 2D ones. Heights are dropped.
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
        const auto *p = g->toPoint();
        points << QPointF(p->getX(), p->getY());
        break;
    }
    case wkbLineString:
        rings << qMakePair(lineOf(g->toLineString()), false);
        break;
    case wkbPolygon: {
        const auto *poly = g->toPolygon();
        if (poly->getExteriorRing()) rings << qMakePair(lineOf(poly->getExteriorRing()), true);
        for (int i = 0; i < poly->getNumInteriorRings(); ++i)
            rings << qMakePair(lineOf(poly->getInteriorRing(i)), true);
        break;
    }
    // Collections are taken apart by recursion, down to the simple parts. Their points and rings
    // all land in the same two lists, so the caller can't tell which part a vertex came from.
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection: {
        const auto *c = g->toGeometryCollection();
        for (int i = 0; i < c->getNumGeometries(); ++i)
            Rings(c->getGeometryRef(i), rings, points);
        break;
    }
    // Other types, such as curves, add nothing; they are neither snapped to nor connected to.
    default:
        break;
    }
}

// The text of a new text object (a dialog through the modal runner); false when cancelled.
bool AskText(const QString &caption, const QString &label, QString &text)
{
    QDialog form;
    form.setObjectName(QStringLiteral("fEditText"));
    form.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&form);
    auto *la = new QLabel(label, &form);
    auto *edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("eText"));
    la->setBuddy(edit);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), &form);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &form);
    cancel->setObjectName(QStringLiteral("btCancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(la);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &form, [&form] { SetModalResult(&form, mrOk); });
    QObject::connect(cancel, &QPushButton::clicked, &form, [&form] { SetModalResult(&form, mrCancel); });
    // The form lives on the stack and owns its widgets, so the text must be copied out before the
    // return.
    if (ShowModal(&form) != mrOk) return false;
    text = edit->text();
    // An empty text counts as cancelled, since addText refuses one.
    return !text.isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

bool TSnapParams::Read(const OleVariant &record)
{
    // Takes the settings from a packed little-endian byte record of at least 36 bytes. Any other
    // variant type or a shorter record gives false and leaves the present settings as they are.
    // The four bytes from offset 24 are passed over.
    if (record.VType() != (VT_ARRAY | VT_UI1)) return false;
    const QByteArray b = record.ToBytes();
    if (b.size() < 36) return false;
    const char *d = b.constData();
    Distance = qFromLittleEndian<double>(d);
    Targets = qFromLittleEndian<qint32>(d + 8);
    Count = qFromLittleEndian<qint32>(d + 12);
    DrawCount = qFromLittleEndian<qint32>(d + 16);
    DrawFlags = qFromLittleEndian<qint32>(d + 20);
    On = qFromLittleEndian<qint32>(d + 28);
    CoordMode = qFromLittleEndian<qint32>(d + 32);
    // A distance that is no number or is negative falls back to 6 pixels. Zero is kept: the snap
    // square then has no size and SnapAt returns the bare cursor.
    if (!std::isfinite(Distance) || Distance < 0) Distance = 6;
    return true;
}

bool TLineParams::Read(const OleVariant &record)
{
    // Same form of record as for snapping: a byte array of at least 36 bytes, little-endian. On
    // false nothing has been changed.
    if (record.VType() != (VT_ARRAY | VT_UI1)) return false;
    const QByteArray b = record.ToBytes();
    if (b.size() < 36) return false;
    const char *d = b.constData();
    // Limits lose their sign, and one that isn't finite becomes 0. The users of these limits test
    // for "> 0", so 0 switches the limit off.
    const auto finite = [](double v) { return std::isfinite(v) ? std::fabs(v) : 0.0; };
    GeneralisationLimit = finite(qFromLittleEndian<double>(d));
    ConnectionLimit = finite(qFromLittleEndian<double>(d + 8));
    MinimumLength = finite(qFromLittleEndian<double>(d + 16));
    Method = qFromLittleEndian<qint32>(d + 24);
    Flags = qFromLittleEndian<qint32>(d + 28);
    MaxVertices = qFromLittleEndian<qint32>(d + 32);
    // A line is finished by itself once it has this many vertices. With less than 2 the very first
    // click would try to finish a line of one vertex and bring up the warning every time.
    if (MaxVertices < 2) MaxVertices = 2;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

TMirelEditCore::TMirelEditCore(IMirelKernel *kernel) : FKernel(kernel) {}

TMirelEditCore::~TMirelEditCore() = default;

// Returns the one core of the kernel, making and storing it on the first call. Edited state,
// selection and cached readers are therefore shared by all server objects of that kernel. The core
// is not attached here; commands and listener come with attach.
ComPtr<TMirelEditCore> TMirelEditCore::Of(IMirelKernel *kernel)
{
    const ComPtr<IMRObjects> objects = kernel->objects();
    // Without the store the core could not be found again, and each caller would get one of its
    // own, so this is an error.
    if (!objects) throw EOleError(QStringLiteral("The kernel has no named-object store."), E_UNEXPECTED);
    const qint32 index = objects->indexOf(EDITSTORE_NAME, QString());
    if (index >= 0) {
        OleVariant value;
        if (SUCCEEDED(objects->getValue(index, value)) && value.IsInterface()) {
            if (auto *core = dynamic_cast<TMirelEditCore *>(value.AsUnknown().get()))
                return ComPtr<TMirelEditCore>(core);
            // A server object that the application put there (made by its class name and attached) shares its core.
            if (auto *server = dynamic_cast<TMirelEditExec *>(value.AsUnknown().get()); server && server->Core())
                return server->Core();
        }
    }
    // Reached when the name is not stored yet or its value holds no usable core. In the second
    // case the value is replaced at its index instead of adding the name a second time.
    ComPtr<TMirelEditCore> core(new TMirelEditCore(kernel));
    const OleVariant value(ComPtr<IUnknown>(static_cast<IMirelEditExec *>(core.get())));
    if (index >= 0)
        objects->setValue(index, value);
    else
        objects->add(EDITSTORE_NAME, QString(), value);
    return core;
}

// Keeps the text for lastErrorText and hands the code back, so a method can leave with "return
// Fail(...)". Nothing here clears the text after a later success; it is meaningful only right
// after a failure.
HRESULT TMirelEditCore::Fail(const QString &text, HRESULT code)
{
    FLastError = text;
    return code;
}

// Without a language manager the key itself is shown, so a message is never blank for that reason.
QString TMirelEditCore::Text(const QString &key)
{
    const ComPtr<IMRLanguageManager> lm = FKernel->languageManager();
    return lm ? lm->getText(key) : key;
}

HRESULT TMirelEditCore::attach(const ComPtr<IMirelKernel> &kernel)
{
    // The core works for the kernel it was made with and keeps a plain pointer to it; another
    // kernel is refused.
    if (!kernel || kernel.get() != FKernel) return E_INVALIDARG;
    // Several server objects may attach to the same core. The commands and the listener are
    // registered by the first call, and later calls just succeed; otherwise one notification would
    // be handled twice.
    if (!FRegistered) {
        FRegistered = true;
        RegisterCommands();
        FListenerCookie = FKernel->addListener(this);
        ReadParamsFromClient();
        ReadEditParams();
        ReadRegistryOptions();
    }
    return S_OK;
}

HRESULT TMirelEditCore::lastErrorText(QString &text)
{
    text = FLastError;
    return S_OK;
}

void TMirelEditCore::RegisterCommands()
{
    const ComPtr<IMRCommandManager> commands = FKernel->commandManager();
    if (!commands) return;
    // Builds a creation command. StartMode answers 0 for started or 1 with an error text, and
    // StaysActive goes with a mode that goes on taking clicks until it is cancelled or ended with
    // Escape.
    const auto mode = [this](const QString &name, qint32 group) {
        TKernelCommand c;
        c.Name = name;
        c.StaysActive = true;
        c.Execute = [this, group](qint32, QString &error) { return StartMode(group, error); };
        c.Cancel = [this] { EndMode(); };
        return c;
    };
    commands->registerCommand(mode(QStringLiteral("newPoint"), EDITGEOM_POINT));
    commands->registerCommand(mode(QStringLiteral("newLine"), EDITGEOM_LINE));
    commands->registerCommand(mode(QStringLiteral("newArea"), EDITGEOM_AREA));
    commands->registerCommand(mode(QStringLiteral("newText"), EDITGEOM_TEXT));
    TKernelCommand rect;
    rect.Name = QStringLiteral("vyberParcelObdelnikem");
    rect.StaysActive = true;
    // Needs no edited table, unlike the creation modes: the rectangle is only handed to the sink.
    // FMode is set after EndMode, which would reset it.
    rect.Execute = [this](qint32, QString &) {
        EndMode();
        FMode = MODE_RECTANGLE;
        FRectStarted = false;
        return 0;
    };
    rect.Cancel = [this] {
        // Must be read before EndMode sets FMode to 0. The sink hears of a cancel only when a
        // rectangle was still awaited, so that one already delivered by FinishRectangle is not
        // followed by a cancel.
        const bool waiting = FMode == MODE_RECTANGLE;
        EndMode();
        if (waiting && FRectSink) FRectSink->endRectangleSelect(0, OleVariant());
    };
    commands->registerCommand(rect);
    // Builds a command that does its work in one call and leaves no mode behind.
    const auto plain = [](const QString &name, std::function<qint32(QString &)> run) {
        TKernelCommand c;
        c.Name = name;
        c.Execute = [run](qint32, QString &error) { return run(error); };
        return c;
    };
    commands->registerCommand(plain(QStringLiteral("saveEditDataEx"), [this](QString &error) {
        qint32 result = 0;
        // The command answers 1 with the text that SaveData left in FLastError; on success it
        // passes on SaveData's result, which is 0.
        if (FAILED(SaveData(EDITSAVE_SAVE, result))) {
            error = FLastError;
            return 1;
        }
        return result;
    }));
    commands->registerCommand(plain(QStringLiteral("setEditDataEx"), [this](QString &) {
        const ComPtr<IMRKernelClient> client = FKernel->kernelClient();
        // Stays 0 when there is no client or the client's call fails, and that is what the command
        // then answers.
        qint32 result = 0;
        if (client && SUCCEEDED(client->editSelectedInList(result))) return result;
        return 0;
    }));
    // The application's dialogs around editing: the data manager and the categories editor.
    const auto service = [this](qint32 which) {
        // The dialogs belong to the application, so the command only raises the kernel's general
        // event, with the number of the request in the third argument. The number is captured by
        // value because the returned function outlives this call.
        return [this, which](QString &) {
            QList<OleVariant> args{OleVariant(0), OleVariant(0), OleVariant(which), OleVariant(0)};
            FKernel->raiseEvent(MRKERNEL_EVENT_GENERAL, args);
            return 0;
        };
    };
    commands->registerCommand(plain(QStringLiteral("showDataManager"), service(3)));
    commands->registerCommand(plain(QStringLiteral("editCategories"), service(16)));
    commands->registerCommand(plain(QStringLiteral("saveCreateLineParams"), [this](QString &) {
        if (const ComPtr<IMRKernelClient> client = FKernel->kernelClient()) {
            OleVariant record;
            // When the client cannot give the record, or Read refuses it, the settings in use
            // stay.
            if (SUCCEEDED(client->createLineParams(record))) FLine.Read(record);
        }
        return 0;
    }));
    commands->registerCommand(plain(QStringLiteral("saveSnapParams"), [this](QString &) {
        if (const ComPtr<IMRKernelClient> client = FKernel->kernelClient()) {
            OleVariant record;
            if (SUCCEEDED(client->snapParams(record))) FSnap.Read(record);
        }
        return 0;
    }));
    // The container is the source here: the command takes the editing parameters from it into
    // FEdit.
    commands->registerCommand(plain(QStringLiteral("writeEditParams"), [this](QString &) {
        ReadEditParams();
        return 0;
    }));
}

void TMirelEditCore::ReadParamsFromClient()
{
    const ComPtr<IMRKernelClient> client = FKernel->kernelClient();
    if (!client) return;
    OleVariant record;
    if (SUCCEEDED(client->snapParams(record))) FSnap.Read(record);
    // Emptied before the second request, so that the snap record cannot be read as line parameters
    // if the client succeeds without filling the variant.
    record = OleVariant();
    if (SUCCEEDED(client->createLineParams(record))) FLine.Read(record);
}

void TMirelEditCore::ReadEditParams()
{
    // Without a property container the parameters keep their present values.
    const ComPtr<IPropCon> pc = FKernel->propertyContainer();
    if (!pc) return;
    // Values are gathered in a fresh record and put into FEdit in one step at the end. A node that
    // is missing leaves the defaults of TEditParams, not the values read the time before.
    TEditParams e;
    // Opens one node without creating it, lets the callback read, and releases the key. A node
    // that cannot be opened is skipped.
    const auto node = [&](const QString &path, const std::function<void(qint32)> &read) {
        qint32 key = 0;
        if (pc->openKey(path, false, key) != PC_OK) return;
        read(key);
        pc->releaseKey(key);
    };
    node(QStringLiteral("EditSettings\\EditLine\\ConstLength"), [&](qint32 k) {
        pc->readDouble(k, QStringLiteral("Length"), 1000, e.ConstLength);
        pc->readInteger(k, QStringLiteral("Set"), 0, e.ConstLengthFlags);
    });
    node(QStringLiteral("EditSettings\\EditLine\\ConstAngle"), [&](qint32 k) {
        pc->readDouble(k, QStringLiteral("Angle"), 0, e.ConstAngle);
        pc->readInteger(k, QStringLiteral("Set"), 0, e.ConstAngleFlags);
    });
    node(QStringLiteral("EditSettings\\NewPoints"), [&](qint32 k) {
        pc->readDouble(k, QStringLiteral("AnglePoint"), 0, e.AnglePoint);
        // The container gives integers while the fields are bool, so each switch goes through a
        // local; any value but 0 means on.
        qint32 b = 0;
        pc->readInteger(k, QStringLiteral("AngleByLine"), 0, b);
        e.AngleByLine = b != 0;
    });
    node(QStringLiteral("EditSettings\\EditPoints"), [&](qint32 k) {
        qint32 b = 0;
        pc->readInteger(k, QStringLiteral("AngleByLine"), 0, b);
        e.EditAngleByLine = b != 0;
    });
    node(QStringLiteral("EditSettings\\EditLine"), [&](qint32 k) {
        qint32 b = 0;
        pc->readInteger(k, QStringLiteral("BodyMode"), 0, b);
        e.BodyMode = b != 0;
    });
    // AddVertex scales a segment to this length. Zero would put the vertex on the one before, and
    // a negative length would turn it backwards, so both become 1000.
    if (!std::isfinite(e.ConstLength) || e.ConstLength <= 0) e.ConstLength = 1000;
    FEdit = e;
}

// Reads the colour and width of the drawn outline. It runs at attach, at the start of each
// creation mode and on the event for changed options; values that are not stored keep what was
// there.
void TMirelEditCore::ReadRegistryOptions()
{
    TRegistry reg(true);
    if (!reg.OpenKeyReadOnly(EDIT_OPTIONS_KEY)) return;
    try {
        if (reg.ValueExists(QStringLiteral("ObjectsColor"))) FObjectsColor = reg.ReadInteger(QStringLiteral("ObjectsColor"));
        if (reg.ValueExists(QStringLiteral("ObjectsWidth"))) {
            const qint32 w = reg.ReadInteger(QStringLiteral("ObjectsWidth"));
            // Holds the width between 1 and 10: a stored 0 draws with 1, a stored 25 with 10.
            FObjectsWidth = std::clamp(w, 1, 10);
        }
    } catch (const Exception &) {
        // An unreadable value keeps the one before.
        DebugLogException(QStringLiteral("TMirelEditCore.ReadRegistryOptions"));
    }
}

void TMirelEditCore::namedEvent(const QString &name)
{
    // Event names are compared without regard to case; others are ignored.
    if (name.compare(QLatin1String("onChangeEditOptions"), Qt::CaseInsensitive) == 0) ReadRegistryOptions();
}

// ---------------------------------------------------------------------------------------------------------------
// The edited data.

ComPtr<ITSimpleFeatureEntry> TMirelEditCore::EditedDatabase()
{
    // The kernel's own answer comes first, and the entry flags are looked at only when it gives no
    // feature database. Callers must expect an empty result when nothing is edited.
    const OleVariant v = FKernel->editedDatabase();
    if (v.IsInterface())
        if (auto db = v.AsUnknown().query<ITSimpleFeatureEntry>()) return db;
    // The data tree marks the edited database's entry with bit 0 as well.
    if (const ComPtr<ITDataCollection> data = FKernel->dataCollection())
        for (qint32 i = 0; i < data->count(); ++i)
            if (const auto e = data->item(i))
                if (e->entryType() == DATAENTRY_DATABASE && (e->flags() & DATAFLAG_1))
                    if (auto db = e.query<ITSimpleFeatureEntry>()) return db;
    return {};
}

ComPtr<ITSimpleFeatureTable> TMirelEditCore::EditedTable(qint32 group)
{
    const ComPtr<ITSimpleFeatureEntry> db = EditedDatabase();
    // A database that isn't connected counts as having no edited table, so starting a mode or
    // writing then fails with the message instead of touching the source.
    if (!db || !db->connected()) return {};
    const ComPtr<ITSimpleFeatureTables> tables = db->tables();
    for (qint32 i = 0; tables && i < tables->count(); ++i)
        if (const auto t = tables->item(i))
            if ((t->flags() & DATAFLAG_1) && GroupOf(t.get()) == group) return t;
    return {};
}

ComPtr<ITSimpleFeatureTable> TMirelEditCore::TableByID(qint32 tableId)
{
    // Searches the databases of the collection in order. As table numbers are unique and not
    // reused in a run, a number kept in the selection cannot come to mean another table; a table
    // that is gone gives an empty result.
    const ComPtr<ITDataCollection> data = FKernel->dataCollection();
    for (qint32 i = 0; data && i < data->count(); ++i)
        if (const auto db = data->item(i).query<ITSimpleFeatureEntry>())
            if (auto t = db->findTableByID(tableId)) return t;
    return {};
}

// Gives the cached reader of a table, opening it on first use. The same object goes to every
// caller with whatever filter and position the last one left, so set or clear the filter before
// reading, and don't read one table inside a loop over the same table.
ComPtr<IMRFeatureReader> TMirelEditCore::ReaderOf(ITSimpleFeatureTable *table)
{
    if (!table) return {};
    const ComPtr<ITSimpleFeatureEntry> db = table->database();
    // A reader of a database that was disconnected must not be used again; it is taken out of the
    // cache, and a later connect leads to a new one.
    if (!db || !db->connected()) {
        FReaders.remove(table->tableID());
        return {};
    }
    if (auto r = FReaders.value(table->tableID())) return r;
    const auto source = db->dataSource().query<IMRFeatureSource>();
    if (!source) return {};
    ComPtr<IMRFeatureReader> reader;
    try {
        reader = source->openReader(table->tableID());
    } catch (const Exception &) {
        return {};
    }
    FReaders.insert(table->tableID(), reader);
    return reader;
}

void TMirelEditCore::AfterWrite(ITSimpleFeatureEntry *db)
{
    // Open readers may still show the state before the write; the next use opens new ones.
    DropReaders();
    // The event for the changed state goes out only when the database turns from unmodified to
    // modified, not after each further object. SaveData raises the same event when it clears the
    // state.
    if (!db->modified()) {
        db->setModified(true);
        QList<OleVariant> args{OleVariant(0), OleVariant(7), OleVariant(0), OleVariant(0)};
        FKernel->raiseEvent(MRKERNEL_EVENT_GENERAL, args);
    }
    // All map windows are redrawn, not just the one clicked in, since others may show the same
    // table.
    if (const ComPtr<IMRWindowRegistry> windows = FKernel->mapWindows())
        for (qint32 i = 0; i < windows->count(); ++i)
            if (const auto w = windows->item(i)) windows->raiseWindowEvent(MRWIN_EVENT_REDRAW, w->key());
}

// Gathers the attributes a new object gets by default: colour and symbol from the client's current
// settings, and the angle for points. Only columns the table really has are filled. Write lets the
// caller's own values replace these.
QMap<QString, QVariant> TMirelEditCore::NewObjectValues(ITSimpleFeatureTable *table, qint32 group, const QPointF &at)
{
    QMap<QString, QVariant> values;
    QStringList columns;
    // The column list is known only for the data manager's own table class. For another one the
    // list stays empty, and so no defaults are given.
    if (auto *impl = dynamic_cast<TSimpleFeatureTable *>(table))
        for (const TDataField &f : impl->Found().Fields)
            columns << f.Name.toUpper();
    // Position of the group in the client's arrays: 0 points, 1 lines, 2 areas. Texts have none
    // and get their colour in addText.
    const qint32 slot = group == EDITGEOM_POINT ? 0 : group == EDITGEOM_LINE ? 1 : group == EDITGEOM_AREA ? 2 : -1;
    if (slot >= 0) {
        const ComPtr<IMRKernelClient> client = FKernel->kernelClient();
        OleVariant colors, symbols;
        if (client && SUCCEEDED(client->objectsColors(colors)) && colors.IsArray()
            && columns.contains(QStringLiteral("_COLOR")) && colors.ElementCount() > slot)
            values.insert(QStringLiteral("_COLOR"), colors.GetElement(colors.LowBound() + slot).AsInteger());
        if (client && SUCCEEDED(client->objectsSymbols(symbols)) && symbols.IsArray()
            && columns.contains(QStringLiteral("_SYMBOL")) && symbols.ElementCount() > slot)
            values.insert(QStringLiteral("_SYMBOL"), symbols.GetElement(symbols.LowBound() + slot).AsInteger());
    }
    // Points either stand across the nearest line or take the fixed angle of the editing
    // parameters.
    if (group == EDITGEOM_POINT && columns.contains(QStringLiteral("_ANGLE")))
        values.insert(QStringLiteral("_ANGLE"), FEdit.AngleByLine ? AngleByLine(at) : FEdit.AnglePoint);
    return values;
}

// Returns the angle, in radians, at right angles to the line segment nearest to the point. It
// reads the line tables in full, so its cost grows with them. Without any segment the fixed point
// angle is returned.
double TMirelEditCore::AngleByLine(const QPointF &at)
{
    // The nearest line body among the edited line table and the shown tables of the active window.
    QList<ComPtr<ITSimpleFeatureTable>> tables;
    if (const auto t = EditedTable(EDITGEOM_LINE)) tables << t;
    if (const auto ctl = ActiveControl()) tables += ShownTables(ctl.get());
    // A negative best means no segment has been met yet.
    double best = -1, angle = FEdit.AnglePoint;
    for (const auto &t : tables) {
        if (GroupOf(t.get()) != EDITGEOM_LINE) continue;
        const auto reader = ReaderOf(t.get());
        if (!reader) continue;
        // Snapping leaves its small square set on the shared reader; without clearing it only
        // lines near the last cursor position would be found.
        reader->clearSpatialFilter();
        while (reader->next()) {
            QList<QPair<QList<QPointF>, bool>> rings;
            QList<QPointF> points;
            Rings(reader->geometry(), rings, points);
            for (const auto &ring : rings)
                for (qsizetype i = 1; i < ring.first.size(); ++i) {
                    const QPointF a = ring.first.at(i - 1), b = ring.first.at(i);
                    const double d = Distance(at, NearestOnSegment(at, a, b));
                    // Only a smaller distance replaces the one found, so the first of equal
                    // segments wins, and reading the edited table again among the shown ones
                    // changes nothing.
                    if (best < 0 || d < best) {
                        best = d;
                        // Direction of the segment plus a quarter turn: from (0, 0) to (10, 0)
                        // gives 0 + 1.5708. The order of the two ends matters: drawn the other
                        // way, the segment gives an angle half a turn further on.
                        angle = std::atan2(b.y() - a.y(), b.x() - a.x()) + M_PI / 2;
                    }
                }
        }
    }
    return angle;
}

// The common way of the add methods into the edited table of a group. It finds database and table,
// fills the defaults, inserts through the edit journal and then refreshes readers and windows.
// Failures leave as EOleError, which EDIT_GUARD turns into a result code; AfterWrite runs only
// after a successful insert.
qint64 TMirelEditCore::Write(qint32 group, const QString &wkt, const QPointF &at, const QMap<QString, QVariant> &extra)
{
    const ComPtr<ITSimpleFeatureEntry> db = EditedDatabase();
    const ComPtr<ITSimpleFeatureTable> table = EditedTable(group);
    if (!db || !table) {
        QString text = Text(QStringLiteral("msNoEditTable"));
        text.replace(QLatin1String("%s"), Text(KindTextKey(group)));
        throw EOleError(text, E_FAIL);
    }
    // Defaults go in first, so that a value the caller gives for the same column wins.
    QMap<QString, QVariant> values = NewObjectValues(table.get(), group, at);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        values.insert(it.key(), it.value());
    qint64 fid = -1;
    try {
        fid = EditInsertFeature(db.get(), EDITJOURNAL_EDIT, table->name(), wkt, values);
    } catch (const ESourceError &e) {
        throw EOleError(e.Message(), E_FAIL);
    }
    AfterWrite(db.get());
    return fid;
}

// Wraps the body of an interface method so that no exception leaves it: the message goes to
// FLastError and a failure code is returned. An error code that isn't negative would look like
// success to FAILED, so E_FAIL takes its place. The macro is variadic because commas in the body
// that stand outside round brackets would otherwise split it into several arguments.
#define EDIT_GUARD(...)                                                                                               \
    try {                                                                                                            \
        __VA_ARGS__                                                                                                  \
    } catch (const EOleError &e) {                                                                                   \
        return Fail(e.Message(), e.ErrorCode() < 0 ? e.ErrorCode() : E_FAIL);                                       \
    } catch (const Exception &e) {                                                                                   \
        return Fail(e.Message());                                                                                    \
    }

// New geometries get a Z of 0 when the kernel's cache reports 3D data; without a cache they are
// 2D.
static bool Is3D(IMirelKernel *kernel)
{
    const ComPtr<IMRCache> cache = kernel->cache();
    return cache && cache->data3D(1) != 0;
}

HRESULT TMirelEditCore::addPoint(double h, double v, qint64 &record)
{
    // The WKT type and its coordinates must change together: "POINT Z" takes three numbers,
    // "POINT" two.
    EDIT_GUARD({
        const bool z = Is3D(FKernel);
        const QString wkt = z ? QStringLiteral("POINT Z (%1 %2 0)").arg(Wkt(h), Wkt(v))
                              : QStringLiteral("POINT (%1 %2)").arg(Wkt(h), Wkt(v));
        record = Write(EDITGEOM_POINT, wkt, QPointF(h, v), {});
        return S_OK;
    })
}

HRESULT TMirelEditCore::addLine(const QList<QPointF> &points, qint64 &record)
{
    // Repeated vertices are dropped before counting, so two clicks on one spot are refused as too
    // few. The first vertex serves as the place of the object for its default values.
    EDIT_GUARD({
        const QList<QPointF> line = WithoutRepeats(points);
        if (line.size() < 2) return Fail(Text(QStringLiteral("msEditLineTooFewVertices")), E_INVALIDARG);
        const bool z = Is3D(FKernel);
        record = Write(EDITGEOM_LINE,
                       QStringLiteral("LINESTRING%1 (%2)").arg(z ? QStringLiteral(" Z") : QString(), PointList(line, z)),
                       line.first(), {});
        return S_OK;
    })
}

HRESULT TMirelEditCore::addArea(const QList<QPointF> &points, qint64 &record)
{
    // Accepts the ring open or closed: an equal last vertex is taken off, at least three vertices
    // must remain, and the ring is then closed once, as WKT polygons need. (0,0) (4,0) (4,3) (0,0)
    // is cut to three vertices and written with four.
    EDIT_GUARD({
        QList<QPointF> ring = WithoutRepeats(points);
        if (ring.size() >= 2 && Distance(ring.first(), ring.last()) <= 0) ring.removeLast();
        if (ring.size() < 3) return Fail(Text(QStringLiteral("msEditAreaTooFewVertices")), E_INVALIDARG);
        ring << ring.first();
        const bool z = Is3D(FKernel);
        record = Write(EDITGEOM_AREA,
                       QStringLiteral("POLYGON%1 ((%2))").arg(z ? QStringLiteral(" Z") : QString(), PointList(ring, z)),
                       points.first(), {});
        return S_OK;
    })
}

HRESULT TMirelEditCore::addText(double h, double v, const QString &text, double angle, qint64 &record)
{
    // A text goes to the edited text table when there is one, otherwise to the edited annotation
    // layer of the database. An empty text is refused before either is looked for.
    EDIT_GUARD({
        if (text.isEmpty()) return Fail(QStringLiteral("A text object needs a text."), E_INVALIDARG);
        const bool z = Is3D(FKernel);
        const QString wkt = z ? QStringLiteral("POINT Z (%1 %2 0)").arg(Wkt(h), Wkt(v))
                              : QStringLiteral("POINT (%1 %2)").arg(Wkt(h), Wkt(v));
        if (EditedTable(EDITGEOM_TEXT)) {
            // NewObjectValues has no slot for texts, so the colour is chosen here: the first of
            // the client's colours, or 0 when there are none.
            qint32 color = 0;
            if (const ComPtr<IMRKernelClient> client = FKernel->kernelClient()) {
                OleVariant colors;
                if (SUCCEEDED(client->objectsColors(colors)) && colors.IsArray() && colors.ElementCount() > 0)
                    color = colors.GetElement(colors.LowBound()).AsInteger();
            }
            record = Write(EDITGEOM_TEXT, wkt, QPointF(h, v),
                           {{QStringLiteral("_TEXT"), text},
                            {QStringLiteral("_ANGLE"), angle},
                            {QStringLiteral("_COLOR"), color},
                            {QStringLiteral("_TXTSTYLE"), 1},
                            {QStringLiteral("_JUST"), 0}});
            // The annotation layer below is only for the case without a text table; one text is
            // never written to both.
            return S_OK;
        }
        // Without an edited text table: the edited annotation layer of the edited block.
        const ComPtr<ITSimpleFeatureEntry> db = EditedDatabase();
        ComPtr<ITAnnotationDatabase> anot;
        if (db)
            if (const auto owner = db.query<ITAnnotationOwner>()) anot = owner->annotationDatabase();
        ComPtr<ITAnnotationLayer> layer;
        for (qint32 i = 0; anot && i < anot->layerCount() && !layer; ++i)
            if (const auto l = anot->layer(i); l && (l->flags() & DATAFLAG_1)) layer = l;
        if (!layer) {
            // Neither a text table nor an annotation layer is being edited; the message is the one
            // Write and StartMode use.
            QString msg = Text(QStringLiteral("msNoEditTable"));
            msg.replace(QLatin1String("%s"), Text(KindTextKey(EDITGEOM_TEXT)));
            return Fail(msg);
        }
        try {
            // This insert bypasses Write, which would look for an edited table, so the source's
            // error is turned into a failure here and the refresh is called separately.
            record = EditInsertFeature(db.get(), EDITJOURNAL_EDIT, layer->name(), wkt,
                                       {{QStringLiteral("_TEXT"), text},
                                        {QStringLiteral("_ANGLE"), angle},
                                        {QStringLiteral("_TXTSTYLE"), 1}});
        } catch (const ESourceError &e) {
            return Fail(e.Message());
        }
        AfterWrite(db.get());
        return S_OK;
    })
}

HRESULT TMirelEditCore::createBlockTable(qint32 geometryCode, qint32 number, const OleVariant &names,
                                         const OleVariant &types, const OleVariant &sizes, qint32 &result)
{
    // Stays 1 on every failure path and becomes 0 only once the table exists.
    result = 1;
    EDIT_GUARD({
        const ComPtr<ITSimpleFeatureEntry> db = EditedDatabase();
        if (!db) return Fail(Text(QStringLiteral("msNoEditedData")));
        const QList<OleVariant> n = ArrayItems(names), t = ArrayItems(types), s = ArrayItems(sizes);
        if (t.size() < n.size())
            return Fail(QStringLiteral("Every column needs its type."), E_INVALIDARG);
        QList<TDataField> columns;
        for (qsizetype i = 0; i < n.size(); ++i) {
            // Names, types and sizes are parallel lists. There must be at least as many types as
            // names, while a missing size reads as 0 and surplus types or sizes are ignored.
            TDataField f;
            f.Name = n.at(i).AsString();
            f.Type = t.at(i).AsInteger();
            f.Size = i < s.size() ? s.at(i).AsInteger() : 0;
            columns << f;
        }
        try {
            EditCreateBlockTable(db.get(), geometryCode, number, columns);
        } catch (const ESourceError &e) {
            return Fail(e.Message());
        }
        DropReaders();
        result = 0;
        return S_OK;
    })
}

HRESULT TMirelEditCore::createTable(qint32 geometryCode, const QString &name, qint32 &result)
{
    // As in createBlockTable, 1 stands until the table has been created.
    result = 1;
    EDIT_GUARD({
        const ComPtr<ITSimpleFeatureEntry> db = EditedDatabase();
        if (!db) return Fail(Text(QStringLiteral("msNoEditedData")));
        try {
            // The path alone does not decide: the provider must be the block provider as well. All
            // other databases get a plain table under the name as given.
            if (IsBlockPath(db->itemPath()) && db->provider().compare(PROVIDER_MIREL, Qt::CaseInsensitive) == 0) {
                // A block's table name is its number, or a letter and the number.
                QString digits = name.trimmed();
                // One leading letter is cut off: "P12" and "12" both give 12, while "AB3" leaves
                // "B3" and is refused, as is a letter alone. The letter has no say in the
                // geometry, which comes from the code passed in.
                if (!digits.isEmpty() && digits.at(0).isLetter()) digits = digits.mid(1);
                bool ok = false;
                const qint32 number = digits.toInt(&ok);
                if (!ok) return Fail(QStringLiteral("\"%1\" is no table name of a block").arg(name), E_INVALIDARG);
                // Created without extra columns; createBlockTable is the way to give some.
                EditCreateBlockTable(db.get(), geometryCode, number, {});
            } else {
                EditCreatePlainTable(db.get(), geometryCode, name);
            }
        } catch (const ESourceError &e) {
            return Fail(e.Message());
        }
        DropReaders();
        result = 0;
        return S_OK;
    })
}

// Commits the edit journal of the edited database. Flags that ask for neither saving nor
// disconnecting do nothing, and neither does a call without an edited database; both succeed.
HRESULT TMirelEditCore::SaveData(qint32 flags, qint32 &result)
{
    result = 0;
    EDIT_GUARD({
        if (!(flags & (EDITSAVE_SAVE | EDITSAVE_DISCONNECT))) return S_OK;
        const ComPtr<ITSimpleFeatureEntry> db = EditedDatabase();
        if (!db) return S_OK;
        const bool pending = EditJournalCount(db->cacheID(), EDITJOURNAL_EDIT) > 0;
        // Before a disconnect the writer is let go as well.
        struct TRelease {
            // Plain pointer: the guard is declared after the database reference and so is
            // destroyed before it, while the entry is still held.
            ITSimpleFeatureEntry *Db;
            bool On;
            ~TRelease()
            {
                // Works from the destructor so that the writer is let go on every way out: nothing
                // to save, a finished commit, or a commit that throws. In the good case it runs
                // after the commit, which still needs the writer.
                if (On) EditReleaseWriter(Db);
            }
        } release{db.get(), (flags & EDITSAVE_DISCONNECT) != 0};
        if (!pending && !db->modified()) return S_OK; // nothing to save
        const bool compact = (flags & EDITSAVE_COMPACT) || (db->saveOption() & EDITSAVE_COMPACT);
        EditCommit(db.get(), EDITJOURNAL_EDIT, compact);
        if (EditJournalCount(db->cacheID(), EDITJOURNAL_ANNOTATION) == 0) {
            // The modified state is cleared only when the annotation journal is empty too;
            // annotation changes still waiting keep the database marked. The event tells the
            // application of the new state.
            db->setModified(false);
            QList<OleVariant> args{OleVariant(0), OleVariant(7), OleVariant(0), OleVariant(0)};
            FKernel->raiseEvent(MRKERNEL_EVENT_GENERAL, args);
        }
        DropReaders();
        return S_OK;
    })
}

// ---------------------------------------------------------------------------------------------------------------
// Windows.

ComPtr<IMirOcxCtr> TMirelEditCore::ControlOf(HWND key)
{
    const ComPtr<IMRWindowRegistry> windows = FKernel->mapWindows();
    // Key 0 is what FModeWindow holds between modes, so an overlay update without a window ends
    // here.
    if (!windows || key == 0) return {};
    // The direct lookup by key comes first because it is cheap; the search below asks each control
    // for its window handle.
    const qint32 i = windows->indexOf(key);
    if (i >= 0) {
        const auto entry = windows->item(i);
        return entry ? entry->control().query<IMirOcxCtr>() : ComPtr<IMirOcxCtr>();
    }
    // A map window is registered under its own key, while the events of its map control name the control's
    // window: that key finds the window whose control it is.
    for (qint32 j = 0; j < windows->count(); ++j) {
        const auto entry = windows->item(j);
        const auto control = entry ? entry->control().query<IMirOcxCtr>() : ComPtr<IMirOcxCtr>();
        OleVariant handle;
        if (control && SUCCEEDED(control->GetProperty(MIRDISPID_HWND, handle)) && handle.IsNumeric()
            && HWND(handle.AsInt64()) == key)
            return control;
    }
    return {};
}

ComPtr<IMirOcxCtr> TMirelEditCore::ActiveControl(HWND *key)
{
    // The key of the window is written only when a window is active; otherwise the caller's
    // variable keeps its value.
    const ComPtr<IMRWindowRegistry> windows = FKernel->mapWindows();
    const auto entry = windows ? windows->activeWindow() : ComPtr<IMRWindowEntry>();
    if (!entry) return {};
    if (key) *key = entry->key();
    return entry->control().query<IMirOcxCtr>();
}

// Lists the vector tables the control shows, in the order of its view collection. A table shown by
// several views comes once, so that snapping and selecting don't read it twice. An empty control
// gives an empty list.
QList<ComPtr<ITSimpleFeatureTable>> TMirelEditCore::ShownTables(IMirOcxCtr *control)
{
    QList<ComPtr<ITSimpleFeatureTable>> tables;
    const auto coll = control ? control->SubObject(QStringLiteral("ViewColl")).query<IViewColl>() : ComPtr<IViewColl>();
    for (qint32 i = 0; coll && i < coll->Count(); ++i) {
        const auto e = coll->Item(OleVariant(i));
        if (!e) continue;
        const OleVariant kind = e->getProperty(QStringLiteral("Kind"));
        if (!kind.IsNumeric() || kind.AsInteger() != VIEWKIND_VECTOR) continue;
        const OleVariant shown = e->getProperty(QStringLiteral("Shown"));
        // A view is left out only when it says 0; one without a numeric "Shown" property counts as
        // shown.
        if (shown.IsNumeric() && shown.AsInteger() == 0) continue;
        const OleVariant data = e->getProperty(QStringLiteral("DataEntry"));
        if (!data.IsInterface()) continue;
        if (auto t = data.AsUnknown().query<ITSimpleFeatureTable>())
            if (std::none_of(tables.begin(), tables.end(), [&](const auto &o) { return o->tableID() == t->tableID(); }))
                tables << t;
    }
    return tables;
}

// Takes a point from the map's coordinate system to the database's. The point comes back unchanged
// when either system is unknown (id 0 or less), both are the same, or no transformation can be
// had.
QPointF TMirelEditCore::ToDatabase(IMirOcxCtr *control, ITSimpleFeatureEntry *db, QPointF p)
{
    if (!control || !db) return p;
    const OleVariant code = control->CSCode();
    const qint32 from = code.IsNumeric() ? code.AsInteger() : 0, to = db->csID();
    if (from <= 0 || to <= 0 || from == to) return p;
    const ComPtr<IMRCSManager> cs = FKernel->csManager();
    if (!cs) return p;
    try {
        if (const auto trf = cs->transformation(from, to).AsUnknown().query<IMRPointTransformation>()) {
            double h = p.x(), v = p.y();
            // The transformation answers 0 for success; with any other answer the changed h and v
            // are dropped and the original point is used.
            if (trf->transform(h, v) == 0) return QPointF(h, v);
        }
    } catch (const Exception &) {
        DebugLogException(QStringLiteral("TMirelEditCore.ToDatabase"));
    }
    return p;
}

// Finds the map position for a pixel: the snap point nearest to the cursor, or the cursor itself
// when snapping is off or finds nothing. The candidates are left in FChoices, nearest first, for
// Tab to step through. A table that cannot be read on makes it throw, and windowNotification deals
// with that.
QPointF TMirelEditCore::SnapAt(IMirOcxCtr *control, double x, double y)
{
    double v = 0, h = 0;
    // PixelToMap gives the vertical value first, while points here hold the horizontal one in x;
    // the swap happens in the next line.
    control->PixelToMap(x, y, v, h);
    const QPointF cursor(h, v);
    FChoices.clear();
    if (!FSnap.On) return cursor;
    // The square of the snap distance about the cursor, in map units.
    double v2 = 0, h2 = 0;
    // Half the distance to either side makes a square as wide as the distance. With 6 pixels and
    // 0.5 map units a pixel, the second position lies 3 pixels off and half becomes 1.5.
    control->PixelToMap(x + FSnap.Distance / 2, y, v2, h2);
    const double half = std::fabs(h2 - h);
    // Written as a negated comparison so that a value that is no number ends here too, not just 0.
    if (!(half > 0)) return cursor;
    const auto inSquare = [&](const QPointF &p) {
        return std::fabs(p.x() - cursor.x()) <= half && std::fabs(p.y() - cursor.y()) <= half;
    };
    QList<ComPtr<ITSimpleFeatureTable>> tables = ShownTables(control);
    const ComPtr<ITSimpleFeatureEntry> edited = EditedDatabase();
    // Bit 0x8000 limits snapping to tables of the edited database, recognised by its cache number.
    // Without an edited database no table is left.
    if (FSnap.Targets & 0x8000) {
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [&](const auto &t) {
                                        const auto db = t->database();
                                        return !edited || !db || db->cacheID() != edited->cacheID();
                                    }),
                     tables.end());
    }
    QList<QPointF> found;
    const qint32 targets = FSnap.Targets;
    for (const auto &t : tables) {
        const auto reader = ReaderOf(t.get());
        if (!reader) continue;
        // Keeps the reading small, as this runs on each mouse move. The filter stays on the shared
        // reader, which is why code that reads a whole table clears it first.
        reader->setSpatialFilter(cursor.x() - half, cursor.y() - half, cursor.x() + half, cursor.y() + half);
        const bool text = t->isTextTable();
        while (reader->next()) {
            QList<QPair<QList<QPointF>, bool>> rings;
            QList<QPointF> points;
            Rings(reader->geometry(), rings, points);
            // Point features count under bit 0x08, texts under 0x40.
            if ((targets & (text ? 0x40 : 0x08))) found += points;
            for (const auto &[ring, area] : rings) {
                if (ring.isEmpty()) continue;
                // Bit 0x01 offers the two ends of a line. Area rings have no ends and are left
                // out.
                if (!area && (targets & 0x01)) found << ring.first() << ring.last();
                // All vertices: bit 0x02 for lines, 0x80 for area rings.
                if ((targets & (area ? 0x80 : 0x02))) found += ring;
                for (qsizetype i = 1; i < ring.size(); ++i) {
                    // Bit 0x400 offers the middle of each segment, of lines and area rings alike.
                    if (targets & 0x400) found << (ring.at(i - 1) + ring.at(i)) / 2;
                    // The point on the segment nearest to the cursor: bit 0x04 for lines, 0x100
                    // for area borders.
                    if (targets & (area ? 0x100 : 0x04)) found << NearestOnSegment(cursor, ring.at(i - 1), ring.at(i));
                }
            }
        }
    }
    // The filter chooses whole features: a long line that crosses the square also brings its far
    // vertices, and those are removed here.
    found.erase(std::remove_if(found.begin(), found.end(), [&](const QPointF &p) { return !inSquare(p); }), found.end());
    if (found.isEmpty()) return cursor;
    // A stable sort keeps candidates at equal distance in reading order, so that the same choice
    // number means the same point while the cursor rests.
    std::stable_sort(found.begin(), found.end(),
                     [&](const QPointF &a, const QPointF &b) { return Distance(a, cursor) < Distance(b, cursor); });
    // A count of 0 or less sets no limit.
    if (found.size() > FSnap.Count && FSnap.Count > 0) found = found.mid(0, FSnap.Count);
    FChoices = found;
    // Bit 4 lets the user choose among the candidates. The number may come from an earlier
    // position with more of them, so it is held within the present list.
    if (FSnap.DrawFlags & 4) return found.at(std::clamp(FChoice, 0, qint32(found.size()) - 1));
    return found.first();
}

// ---------------------------------------------------------------------------------------------------------------
// The creation modes.

qint32 TMirelEditCore::StartMode(qint32 group, QString &errorText)
{
    // An earlier mode and its drawing are ended first, even when the new mode then cannot start.
    EndMode();
    // A text may also go to an annotation layer, so for texts a database holding annotations is
    // enough; whether one of its layers is edited is found out in addText.
    if (!EditedTable(group)
        && !(group == EDITGEOM_TEXT && EditedDatabase() && EditedDatabase().query<ITAnnotationOwner>()
             && EditedDatabase().query<ITAnnotationOwner>()->annotationDatabase())) {
        errorText = Text(QStringLiteral("msNoEditTable"));
        errorText.replace(QLatin1String("%s"), Text(KindTextKey(group)));
        FLastError = errorText;
        return 1;
    }
    FMode = group;
    // Takes in the outline colour and width as they are now, before anything is drawn.
    ReadRegistryOptions();
    return 0;
}

void TMirelEditCore::EndMode()
{
    // Remembered because the members are reset first, while the overlay of that window still has
    // to be cleared.
    const HWND window = FModeWindow;
    FMode = 0;
    FModeWindow = 0;
    FVertices.clear();
    FChoices.clear();
    FChoice = 0;
    FRectStarted = false;
    if (window)
        if (const auto overlay = ControlOf(window).query<IMirOcxOverlay>()) overlay->ClearOverlay();
}

// Drops the object being drawn but stays in the mode, so the next click begins a new one.
void TMirelEditCore::CancelObject()
{
    FVertices.clear();
    FRectStarted = false;
    UpdateOverlay();
}

void TMirelEditCore::UpdateOverlay()
{
    // Redraws the outline of the unfinished object in the window last used. It is called after
    // each change of vertices, cursor or mode state.
    const auto control = ControlOf(FModeWindow);
    const auto overlay = control.query<IMirOcxOverlay>();
    if (!overlay) return;
    QList<QPointF> mapLine;
    if (FMode == MODE_RECTANGLE) {
        if (!FRectStarted) {
            overlay->ClearOverlay();
            return;
        }
        // The four corners and the first again, from the pressed point round to the cursor.
        mapLine = {FRectStart, QPointF(FCursor.x(), FRectStart.y()), FCursor, QPointF(FRectStart.x(), FCursor.y()),
                   FRectStart};
    } else {
        if (FVertices.isEmpty()) {
            overlay->ClearOverlay();
            return;
        }
        mapLine = FVertices;
        // The outline runs on to the cursor, showing the segment a click would add. With two or
        // more vertices an area is also drawn closed.
        mapLine << FCursor;
        if (FMode == EDITGEOM_AREA && FVertices.size() >= 2) mapLine << FVertices.first();
    }
    const auto trf = control->SubObject(QStringLiteral("ViewTrf")).query<IViewTrf>();
    QList<QPointF> pixels;
    for (const QPointF &p : mapLine) {
        double x = 0, y = 0;
        // This transformation takes the vertical value first, hence y before x.
        if (trf && SUCCEEDED(trf->TrfGeoScr(p.y(), p.x(), x, y))) {
            pixels << QPointF(x, y);
        } else {
            // Without a view transformation: back through the control's pixel-to-map mapping.
            double ov = 0, oh = 0, ov2 = 0, oh2 = 0;
            control->PixelToMap(0, 0, ov, oh);
            control->PixelToMap(1, 1, ov2, oh2);
            // Map units per pixel along each axis, measured between pixels (0, 0) and (1, 1). With
            // oh = 100 and ux = 0.5, a point at 110 lies at pixel 20. An axis without scale gives
            // 0 instead of a division by zero.
            const double ux = oh2 - oh, uy = ov2 - ov;
            pixels << QPointF(ux ? (p.x() - oh) / ux : 0, uy ? (p.y() - ov) / uy : 0);
        }
    }
    overlay->SetOverlay({pixels}, FObjectsColor, FObjectsWidth);
}

// Adds a clicked point after bending it to the constant angle and length, if set. The angle comes
// first because it keeps the length, and the length step then keeps the direction. The limits are
// tested on the adjusted point. Points and texts skip all this, and so does the first vertex.
void TMirelEditCore::AddVertex(const QPointF &point)
{
    QPointF p = point;
    if (!FVertices.isEmpty() && FMode != EDITGEOM_POINT && FMode != EDITGEOM_TEXT) {
        const QPointF q = FVertices.last();
        // A constant angle turns each segment by the angle from the previous one.
        if ((FEdit.ConstAngleFlags & 1) && FVertices.size() >= 2) {
            const QPointF r = FVertices.at(FVertices.size() - 2);
            // Direction of the last segment plus the constant angle, in radians; this needs two
            // vertices. After (0, 0) and (10, 0) with a quarter turn, a click at (13, 4) is 5 away
            // from the last vertex and becomes (10, 5).
            const double dir = std::atan2(q.y() - r.y(), q.x() - r.x()) + FEdit.ConstAngle;
            const double len = Distance(p, q);
            p = q + QPointF(std::cos(dir), std::sin(dir)) * len;
        }
        // A constant length puts the vertex at that length from the previous one towards the cursor.
        if (FEdit.ConstLengthFlags & 1) {
            const double len = Distance(p, q);
            // Scales the segment: from (0, 0) towards (3, 4), length 5, a constant length of 1000
            // gives (600, 800). A click on the last vertex has no direction, is left alone and
            // dropped below.
            if (len > 0) p = q + (p - q) * (FEdit.ConstLength / len);
        }
        // Vertices nearer than the generalisation limit are dropped, and so is a vertex on the one before (the
        // second click of a double click that ends the object).
        if (FMode == EDITGEOM_LINE && FLine.GeneralisationLimit > 0 && Distance(p, q) < FLine.GeneralisationLimit)
            return;
        if (Distance(p, q) <= 0) return;
    }
    FVertices << p;
}

// Ends the line or area being drawn and writes it; in other modes it does nothing. The vertices
// are taken out of FVertices first, and are put back when reading or writing fails so the user can
// try again.
void TMirelEditCore::FinishObject()
{
    // Too few different vertices: the user is told and the object goes on.
    if (FMode != EDITGEOM_LINE && FMode != EDITGEOM_AREA) return;
    // Counts different neighbouring vertices, as addLine does, so that the user is warned while
    // the drawing is still there.
    if (WithoutRepeats(FVertices).size() < (FMode == EDITGEOM_AREA ? 3 : 2)) {
        MessageDlg(Text(FMode == EDITGEOM_AREA ? QStringLiteral("msEditAreaTooFewVertices")
                                               : QStringLiteral("msEditLineTooFewVertices")),
                   TMsgDlgType::mtWarning, mbOK);
        return;
    }
    // A copy is needed: the member is emptied now and refilled from the copy on failure.
    const QList<QPointF> vertices = FVertices;
    FVertices.clear();
    UpdateOverlay();
    HRESULT hr = S_OK;
    qint64 record = -1;
    if (FMode == EDITGEOM_LINE) {
        if (vertices.size() < 2) return;
        QList<QPointF> line = vertices;
        // Ends near another line's end move onto it.
        if (FLine.ConnectionLimit > 0)
            if (const auto t = EditedTable(EDITGEOM_LINE)) {
                QList<QPointF> ends;
                // The edited table comes first, then the other line tables shown in the window;
                // the number test keeps the edited one from being read twice.
                QList<ComPtr<ITSimpleFeatureTable>> tables{t};
                if (const auto ctl = ControlOf(FModeWindow))
                    for (const auto &s : ShownTables(ctl.get()))
                        if (GroupOf(s.get()) == EDITGEOM_LINE && s->tableID() != t->tableID()) tables << s;
                try {
                    for (const auto &table : tables)
                        if (const auto reader = ReaderOf(table.get())) {
                            // All ends are wanted, not just those in the square the last snapping
                            // left on the reader.
                            reader->clearSpatialFilter();
                            while (reader->next()) {
                                QList<QPair<QList<QPointF>, bool>> rings;
                                QList<QPointF> points;
                                Rings(reader->geometry(), rings, points);
                                for (const auto &r : rings)
                                    if (!r.second && !r.first.isEmpty()) ends << r.first.first() << r.first.last();
                            }
                        }
                } catch (const Exception &) {
                    // Nothing is written from the ends of a part of a table: the object waits to be finished again.
                    FVertices = vertices;
                    UpdateOverlay();
                    // Goes up to windowNotification, which keeps the message and shows it.
                    throw;
                }
                for (QPointF *end : {&line.first(), &line.last()}) {
                    double best = FLine.ConnectionLimit;
                    for (const QPointF &e : ends)
                        if (const double d = Distance(*end, e); d <= best) {
                            best = d;
                            *end = e;
                        }
                }
            }
        // Measured after the ends were moved, so the limit applies to the line as it would be
        // written.
        double length = 0;
        for (qsizetype i = 1; i < line.size(); ++i)
            length += Distance(line.at(i - 1), line.at(i));
        if (FLine.MinimumLength > 0 && length < FLine.MinimumLength) {
            QString text = Text(QStringLiteral("msEditLineTooShort"));
            text.replace(QLatin1String("%s"), QString::number(FLine.MinimumLength, 'g', 10));
            MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
            return;
        }
        hr = addLine(line, record);
    } else if (FMode == EDITGEOM_AREA) {
        if (vertices.size() < 3) return;
        hr = addArea(vertices, record);
    }
    if (FAILED(hr)) {
        // Not written (the data read-only or held by another program): the object stays drawn, to be finished
        // again (Enter or a double click) or dropped (Escape).
        FVertices = vertices;
        UpdateOverlay();
        MessageDlg(FLastError, TMsgDlgType::mtError, mbOK);
    }
}

void TMirelEditCore::FinishRectangle(const QPointF &end)
{
    // Hands over the finished rectangle. Start and sink are taken into locals, and the mode is
    // ended before the kernel is told: should the kernel run the command's Cancel now, it finds no
    // mode waiting and sends the sink no cancel.
    const QPointF start = FRectStart;
    const ComPtr<IMirelEditRectSink> sink = FRectSink;
    EndMode();
    FKernel->endActiveCommand();
    // Order is least h, least v, greatest h, greatest v, whichever way the user dragged: from (10,
    // 5) to (2, 8) gives 2, 5, 10, 8. selectByRect reads the same order.
    OleVariant rect = OleVariant::CreateArray(0, 3, VT_R8);
    rect.PutElement(0, OleVariant(qMin(start.x(), end.x())));
    rect.PutElement(1, OleVariant(qMin(start.y(), end.y())));
    rect.PutElement(2, OleVariant(qMax(start.x(), end.x())));
    rect.PutElement(3, OleVariant(qMax(start.y(), end.y())));
    if (sink) sink->endRectangleSelect(1, rect);
}

// Receives the mouse and key events of the map windows and drives the running mode. Argument 0
// names the window; for the mouse, 1 holds the key flags and 3 and 4 the pixel position; for a
// key, 2 holds its code. Exceptions from reading or writing end here, not in the caller.
void TMirelEditCore::windowNotification(qint32 code, QList<OleVariant> &args)
{
    // Without a mode, events pass untouched.
    if (FMode == 0 || args.isEmpty()) return;
    const HWND key = HWND(args.first().IsNumeric() ? args.first().AsInt64() : 0);
    const auto control = ControlOf(key);
    if (!control) return;
    try {
        switch (code) {
        case MRNOTIFY_MOUSEDOWN:
        case MRNOTIFY_DBLCLICK: {
            if (args.size() < 5 || ButtonOfKeyFlags(args.at(1).AsInteger()) != Qt::LeftButton) return;
            // The mode follows the window in which the mouse is used; the overlay is drawn there.
            FModeWindow = key;
            // Snapping works in the map's system, and the result is then taken to the database's,
            // in which the vertices are kept.
            const QPointF p = ToDatabase(control.get(), EditedDatabase().get(),
                                         SnapAt(control.get(), args.at(3).AsDouble(), args.at(4).AsDouble()));
            FCursor = p;
            // Reset after SnapAt has used the choice for this click, so the next position starts
            // again with its nearest candidate.
            FChoice = 0;
            if (FMode == MODE_RECTANGLE) {
                // A press starts the rectangle and the release ends it. The double-click event and
                // a second press leave the start where it is.
                if (code == MRNOTIFY_MOUSEDOWN && !FRectStarted) {
                    FRectStarted = true;
                    FRectStart = p;
                    UpdateOverlay();
                }
                break;
            }
            if (code == MRNOTIFY_DBLCLICK) {
                // The presses of the double click have already come as single clicks, so it adds
                // no vertex itself.
                if (FMode == EDITGEOM_LINE || FMode == EDITGEOM_AREA) FinishObject();
                break;
            }
            qint64 record = -1;
            if (FMode == EDITGEOM_POINT) {
                if (FAILED(addPoint(p.x(), p.y(), record))) MessageDlg(FLastError, TMsgDlgType::mtError, mbOK);
            } else if (FMode == EDITGEOM_TEXT) {
                QString text;
                // A cancelled or empty text writes nothing and shows no message. The text gets the
                // fixed point angle.
                if (AskText(Text(QStringLiteral("txText")), Text(QStringLiteral("txText")), text)
                    && FAILED(addText(p.x(), p.y(), text, FEdit.AnglePoint, record)))
                    MessageDlg(FLastError, TMsgDlgType::mtError, mbOK);
            } else {
                AddVertex(p);
                // Reaching the largest number of vertices ends the line by itself, and the next
                // click begins a new one.
                if (FMode == EDITGEOM_LINE && FVertices.size() >= FLine.MaxVertices)
                    FinishObject();
                else
                    UpdateOverlay();
            }
            break;
        }
        case MRNOTIFY_MOUSEUP:
            // Only a rectangle that was begun ends here. The end is the bare position of the
            // release, without snapping.
            if (FMode == MODE_RECTANGLE && FRectStarted && args.size() >= 5) {
                double v = 0, h = 0;
                control->PixelToMap(args.at(3).AsDouble(), args.at(4).AsDouble(), v, h);
                FinishRectangle(ToDatabase(control.get(), EditedDatabase().get(), QPointF(h, v)));
            }
            break;
        case MRNOTIFY_MOUSEMOVE:
            if (args.size() >= 5) {
                FModeWindow = key;
                FCursor = ToDatabase(control.get(), EditedDatabase().get(),
                                     SnapAt(control.get(), args.at(3).AsDouble(), args.at(4).AsDouble()));
                UpdateOverlay();
            }
            break;
        case MRNOTIFY_KEYDOWN: {
            // Left before the last argument is touched, so the key stays unused.
            if (args.size() < 3) return;
            const qint32 vk = args.at(2).AsInteger();
            if (vk == VK_ESCAPE) {
                if (FMode == MODE_RECTANGLE) {
                    // Same order as in FinishRectangle: mode off, command ended, then the sink is
                    // told, with 0 for cancelled.
                    const ComPtr<IMirelEditRectSink> sink = FRectSink;
                    EndMode();
                    FKernel->endActiveCommand();
                    // Escape works in two steps when creating: with vertices drawn it drops only
                    // those, and with none it ends the mode and the command.
                    if (sink) sink->endRectangleSelect(0, OleVariant());
                } else if (FVertices.isEmpty()) {
                    EndMode();
                    FKernel->endActiveCommand();
                } else {
                    CancelObject();
                }
            } else if (vk == VK_BACK) {
                // Takes back the last vertex; with none left the key is still counted as used.
                if (!FVertices.isEmpty()) FVertices.removeLast();
                UpdateOverlay();
            } else if (vk == VK_RETURN) {
                FinishObject();
            } else if (vk == VK_TAB && (FSnap.DrawFlags & 4) && !FChoices.isEmpty()) {
                // Steps on to the next candidate and from the last back to the first: with three,
                // 0, 1, 2, 0.
                FChoice = (FChoice + 1) % qint32(FChoices.size());
                FCursor = FChoices.at(FChoice);
                UpdateOverlay();
            } else {
                // A key the mode has no use for leaves the last argument alone, so that others can
                // still handle it.
                return;
            }
            args.last() = OleVariant(0); // the key was used
            break;
        }
        default:
            break;
        }
    } catch (const Exception &e) {
        FLastError = e.Message();
        // A click or key that was to place or finish an object tells why nothing was written (a table read for
        // snapping or connecting that cannot be read on); a move only keeps the reason.
        if (code != MRNOTIFY_MOUSEMOVE) MessageDlg(FLastError, TMsgDlgType::mtError, mbOK);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Selection.

HRESULT TMirelEditCore::clearSelection()
{
    // The walk position is an index into the list, so it must go with it.
    FSelection.clear();
    FWalk = -1;
    return S_OK;
}

HRESULT TMirelEditCore::selectionCount(qint32 &count)
{
    count = qint32(FSelection.size());
    return S_OK;
}

HRESULT TMirelEditCore::selectByFilter(const QString &filter, qint32, qint32, qint32, qint32, qint32 tableId,
                                       qint32 &count)
{
    // Set first, so that a call failing early still reports the size of the selection as it is.
    count = qint32(FSelection.size());
    EDIT_GUARD({
        const ComPtr<ITSimpleFeatureTable> table = TableByID(tableId);
        if (!table) return Fail(QStringLiteral("There is no table %1.").arg(tableId), E_INVALIDARG);
        // The filter is an expression of the expression handler, evaluated here record by record.
        const ComPtr<IFormixHandler> handler = CoFormixHandler::Create();
        handler->setContext(ComPtr<IDispatch>(static_cast<IDispatch *>(FKernel)));
        OleCheck(handler->setTable(ComPtr<IDispatch>(static_cast<IDispatch *>(table.get()))));
        OleCheck(handler->setExpression(filter));
        if (FAILED(handler->beginEvaluation())) {
            // The expression could not be prepared; the handler's own reason is passed on behind
            // the filter text.
            QString text;
            handler->lastErrorText(text);
            return Fail(QStringLiteral("%1: %2").arg(filter, text), E_INVALIDARG);
        }
        const auto reader = ReaderOf(table.get());
        if (!reader) {
            // From a successful beginEvaluation on, a way out has to end the evaluation as well.
            handler->endEvaluation();
            return Fail(QStringLiteral("The table %1 cannot be read.").arg(table->name()));
        }
        reader->clearSpatialFilter();
        QList<qint64> records;
        while (reader->next())
            records << reader->recordNumber();
        for (qint64 fid : records) {
            const HRESULT evaluated = handler->evaluate(fid);
            if (evaluated == FORMIX_E_NOTREADY) {
                // The table cannot be read on: no selection of a part of it.
                QString text;
                handler->lastErrorText(text);
                handler->endEvaluation();
                return Fail(text);
            }
            // A record for which the expression cannot be worked out is passed over, not taken as
            // an error.
            if (FAILED(evaluated)) continue;
            qint32 n = 0;
            qint64 accepted = 0;
            if (SUCCEEDED(handler->resultCount(n)) && n > 0 && SUCCEEDED(handler->resultAsInteger(0, accepted))
                && accepted != 0) {
                // Accepted means that the first result, read as an integer, isn't 0. Records
                // selected already are not entered twice, so repeated filters add up.
                const QPair<qint32, qint64> item(tableId, fid);
                if (!FSelection.contains(item)) FSelection << item;
            }
        }
        handler->endEvaluation();
        count = qint32(FSelection.size());
        return S_OK;
    })
}

HRESULT TMirelEditCore::selectByRect(const OleVariant &rect, qint32 flag1, qint32 flag2, qint32, qint32)
{
    // Adds the records of the shown tables that lie in the rectangle, given by two opposite
    // corners in any order. With flag1 the record's envelope must lie wholly inside, otherwise
    // touching is enough; flag2 keeps to the edited database. When nothing new was added, even
    // because all were selected already, the answer is MREDIT_E_NOTHINGSELECTED.
    EDIT_GUARD({
        const QList<OleVariant> r = ArrayItems(rect);
        if (r.size() < 4) return Fail(QStringLiteral("A rectangle is four numbers."), E_INVALIDARG);
        const double hMin = qMin(r[0].AsDouble(), r[2].AsDouble()), hMax = qMax(r[0].AsDouble(), r[2].AsDouble());
        const double vMin = qMin(r[1].AsDouble(), r[3].AsDouble()), vMax = qMax(r[1].AsDouble(), r[3].AsDouble());
        const auto control = ActiveControl();
        const ComPtr<ITSimpleFeatureEntry> edited = EditedDatabase();
        // Taken into the selection once every table was read (a table that cannot be read fails the call).
        QList<QPair<qint32, qint64>> found;
        for (const auto &t : ShownTables(control.get())) {
            if (flag2) {
                const auto db = t->database();
                if (!edited || !db || db->cacheID() != edited->cacheID()) continue;
            }
            const auto reader = ReaderOf(t.get());
            // A table without a reader is skipped; one whose reading breaks off part-way throws
            // and fails the whole call.
            if (!reader) continue;
            reader->setSpatialFilter(hMin, vMin, hMax, vMax);
            while (reader->next()) {
                const OGRGeometry *g = reader->geometry();
                if (!g) continue;
                OGREnvelope env;
                g->getEnvelope(&env);
                const bool meets = env.MaxX >= hMin && env.MinX <= hMax && env.MaxY >= vMin && env.MinY <= vMax;
                const bool inside = env.MinX >= hMin && env.MaxX <= hMax && env.MinY >= vMin && env.MaxY <= vMax;
                // For a rectangle from 0 to 10 on both axes, an envelope from 8 to 12 meets it but
                // is not inside, so it is taken only without flag1.
                if (!(flag1 ? inside : meets)) continue;
                found << QPair<qint32, qint64>(t->tableID(), reader->recordNumber());
            }
        }
        qint32 added = 0;
        for (const auto &item : std::as_const(found))
            if (!FSelection.contains(item)) {
                // Appending leaves the positions of earlier items as they were, so a walk in
                // progress goes on.
                FSelection << item;
                ++added;
            }
        return added ? S_OK : MREDIT_E_NOTHINGSELECTED;
    })
}

HRESULT TMirelEditCore::selectionFirst(bool &found)
{
    // FWalk is the index of the current item, or -1 for none. An empty selection is no error:
    // found is false and the call succeeds.
    FWalk = FSelection.isEmpty() ? -1 : 0;
    found = FWalk >= 0;
    return S_OK;
}

HRESULT TMirelEditCore::selectionNext(bool &found)
{
    // Past the last item the walk ends at -1 and stays there until selectionFirst is called again.
    if (FWalk >= 0 && FWalk + 1 < FSelection.size())
        ++FWalk;
    else
        FWalk = -1;
    found = FWalk >= 0;
    return S_OK;
}

HRESULT TMirelEditCore::selectionTableId(qint32 &tableId)
{
    // Guards against reading an item without a walk: before selectionFirst, after the end, or
    // after clearSelection.
    if (FWalk < 0 || FWalk >= FSelection.size()) return Fail(QStringLiteral("No record is current."), E_UNEXPECTED);
    tableId = FSelection.at(FWalk).first;
    return S_OK;
}

HRESULT TMirelEditCore::selectionRecord(qint64 &record)
{
    if (FWalk < 0 || FWalk >= FSelection.size()) return Fail(QStringLiteral("No record is current."), E_UNEXPECTED);
    record = FSelection.at(FWalk).second;
    return S_OK;
}

HRESULT TMirelEditCore::selectionNames(QStringList &names)
{
    QList<OleVariant> values;
    QList<qint32> types;
    if (FWalk < 0 || FWalk >= FSelection.size()) return Fail(QStringLiteral("No record is current."), E_UNEXPECTED);
    const auto table = TableByID(FSelection.at(FWalk).first);
    const auto reader = ReaderOf(table.get());
    if (!reader) return Fail(QStringLiteral("The table cannot be read."));
    // Names, values and types all follow the order of the reader's columns, so a caller may match
    // them by index.
    names = reader->columns();
    return S_OK;
}

HRESULT TMirelEditCore::selectionValues(QList<OleVariant> &values)
{
    // Emptied first, so that a failed call leaves no values of the record before.
    values.clear();
    if (FWalk < 0 || FWalk >= FSelection.size()) return Fail(QStringLiteral("No record is current."), E_UNEXPECTED);
    EDIT_GUARD({
        const auto table = TableByID(FSelection.at(FWalk).first);
        const auto reader = ReaderOf(table.get());
        const auto seek = reader.query<IMRFeatureSeek>();
        if (!seek || !seek->seek(FSelection.at(FWalk).second))
            return Fail(QStringLiteral("The record cannot be read."));
        for (const QString &c : reader->columns())
            values << reader->value(c);
        return S_OK;
    })
}

// Gives the OLE DB type of each column of the current record's table. The types come from the data
// manager's own table class; for another class, or for a column it doesn't list, text is assumed.
HRESULT TMirelEditCore::selectionTypes(QList<qint32> &types)
{
    types.clear();
    if (FWalk < 0 || FWalk >= FSelection.size()) return Fail(QStringLiteral("No record is current."), E_UNEXPECTED);
    const auto table = TableByID(FSelection.at(FWalk).first);
    const auto reader = ReaderOf(table.get());
    if (!reader) return Fail(QStringLiteral("The table cannot be read."));
    auto *impl = dynamic_cast<TSimpleFeatureTable *>(table.get());
    for (const QString &c : reader->columns()) {
        qint32 type = -1;
        if (impl)
            for (const TDataField &f : impl->Found().Fields)
                if (f.Name.compare(c, Qt::CaseInsensitive) == 0) type = f.Type;
        types << (type >= 0 ? type : DBTYPE_STR);
    }
    return S_OK;
}

HRESULT TMirelEditCore::showSelection(qint32 action, qint32 param)
{
    EDIT_GUARD({
        const auto control = ActiveControl();
        if (!control) return Fail(QStringLiteral("There is no active map window."));
        if (FSelection.isEmpty()) return MREDIT_E_NOTHINGSELECTED;
        if (action == EDITSHOW_HIGHLIGHTALL || action == EDITSHOW_HIGHLIGHTCURRENT) {
            // Highlighting is an extra interface of the control, and a control without it gives
            // E_NOINTERFACE.
            const auto sel = control.query<IMirOcxSelection>();
            if (!sel) return Fail(QStringLiteral("The map control shows no selections."), E_NOINTERFACE);
            // Grouped by table because the control takes the records of one table in one call.
            QMap<qint32, QList<qint64>> byTable;
            if (action == EDITSHOW_HIGHLIGHTALL)
                for (const auto &[t, r] : FSelection)
                    byTable[t] << r;
            else if (FWalk >= 0 && FWalk < FSelection.size())
                byTable[FSelection.at(FWalk).first] << FSelection.at(FWalk).second;
            // Clears the earlier highlighting of all tables first. Showing the current record
            // while no walk is on therefore just takes the highlighting away.
            sel->ClearSelection(-1);
            for (auto it = byTable.cbegin(); it != byTable.cend(); ++it)
                sel->SetSelectedRecords(it.key(), it.value());
            return S_OK;
        }
        if (action != EDITSHOW_ZOOM && action != EDITSHOW_PAN)
            return Fail(QStringLiteral("%1 is no show action.").arg(action), E_INVALIDARG);
        // The extent of the selected records.
        OGREnvelope all;
        bool have = false;
        for (const auto &[t, r] : FSelection) {
            // Moves the shared reader of the table straight to the record. Records that are gone,
            // have no geometry, or belong to a table without direct access are left out of the
            // extent.
            const auto reader = ReaderOf(TableByID(t).get());
            const auto seek = reader.query<IMRFeatureSeek>();
            if (!seek || !seek->seek(r) || !reader->geometry()) continue;
            OGREnvelope env;
            reader->geometry()->getEnvelope(&env);
            all.Merge(env);
            have = true;
        }
        if (!have) return MREDIT_E_NOTHINGSELECTED;
        const double hc = (all.MinX + all.MaxX) / 2, vc = (all.MinY + all.MaxY) / 2;
        if (action == EDITSHOW_PAN) return control->Center(0, vc, hc);
        const double grow = 1.0 + qMax(0, param) / 100.0;
        double hSize = (all.MaxX - all.MinX) * grow, vSize = (all.MaxY - all.MinY) * grow;
        if (hSize <= 0 && vSize <= 0) return control->Center(0, vc, hc);
        // Keep the control's proportions.
        double v0, h0, vs, hs;
        control->GetExtent(v0, h0, vs, hs);
        if (vs > 0 && hs > 0) {
            // The shorter side is widened so that the whole selection fits. For a control of 200
            // by 100 units the ratio is 0.5: a selection 100 wide and 80 high needs more than 50
            // in height, so its width becomes 80 / 0.5 = 160.
            const double ratio = vs / hs;
            if (vSize < hSize * ratio)
                vSize = hSize * ratio;
            else
                hSize = vSize / ratio;
        }
        return control->SetExtent(vc - vSize / 2, hc - hSize / 2, vSize, hSize, 1);
    })
}

HRESULT TMirelEditCore::setRectangleSink(const ComPtr<IMirelEditRectSink> &sink)
{
    // One sink at a time: a new one replaces the last, and an empty one means that no one is told
    // of rectangles.
    FRectSink = sink;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------

HRESULT TMirelEditExec::attach(const ComPtr<IMirelKernel> &kernel)
{
    // Connects this server object to the kernel's shared core, which is made if there is none. It
    // must succeed before the other methods are of use. A core that cannot be had gives
    // E_UNEXPECTED.
    if (!kernel) return E_INVALIDARG;
    try {
        FCore = TMirelEditCore::Of(kernel.get());
    } catch (const Exception &) {
        return E_UNEXPECTED;
    }
    FKernel = kernel;
    return FCore->attach(kernel);
}

// Holds the whole body of a forwarding method, both returns included, so nothing may follow it.
// Without a core, as before attach, the method gives E_UNEXPECTED and leaves its out parameters
// untouched.
#define EDIT_FORWARD(call)                                                                                            \
    if (!FCore) return E_UNEXPECTED;                                                                                 \
    return FCore->call;

// Before attach there is no core to ask, so this call then fails as well and gives no text.
HRESULT TMirelEditExec::lastErrorText(QString &text) { EDIT_FORWARD(lastErrorText(text)) }
HRESULT TMirelEditExec::createBlockTable(qint32 geometryCode, qint32 number, const OleVariant &names,
                                         const OleVariant &types, const OleVariant &sizes, qint32 &result)
{
    EDIT_FORWARD(createBlockTable(geometryCode, number, names, types, sizes, result))
}
HRESULT TMirelEditExec::createTable(qint32 geometryCode, const QString &name, qint32 &result)
{
    EDIT_FORWARD(createTable(geometryCode, name, result))
}
HRESULT TMirelEditExec::addPoint(double h, double v, qint64 &record) { EDIT_FORWARD(addPoint(h, v, record)) }
HRESULT TMirelEditExec::addLine(const QList<QPointF> &points, qint64 &record) { EDIT_FORWARD(addLine(points, record)) }
HRESULT TMirelEditExec::addArea(const QList<QPointF> &points, qint64 &record) { EDIT_FORWARD(addArea(points, record)) }
HRESULT TMirelEditExec::addText(double h, double v, const QString &text, double angle, qint64 &record)
{
    EDIT_FORWARD(addText(h, v, text, angle, record))
}
// The journal and the edited database are those of the kernel, so this also saves objects that
// were added through another server object of the same kernel.
HRESULT TMirelEditExec::SaveData(qint32 flags, qint32 &result) { EDIT_FORWARD(SaveData(flags, result)) }
// The selection belongs to the shared core: clearing it, like moving the walk, is seen by every
// server object attached to that kernel.
HRESULT TMirelEditExec::clearSelection() { EDIT_FORWARD(clearSelection()) }
HRESULT TMirelEditExec::selectionCount(qint32 &count) { EDIT_FORWARD(selectionCount(count)) }
HRESULT TMirelEditExec::selectByFilter(const QString &filter, qint32 mode1, qint32 mode2, qint32 mode3, qint32 mode4,
                                       qint32 tableId, qint32 &count)
{
    EDIT_FORWARD(selectByFilter(filter, mode1, mode2, mode3, mode4, tableId, count))
}
HRESULT TMirelEditExec::selectByRect(const OleVariant &rect, qint32 flag1, qint32 flag2, qint32 value1, qint32 value2)
{
    EDIT_FORWARD(selectByRect(rect, flag1, flag2, value1, value2))
}
HRESULT TMirelEditExec::selectionFirst(bool &found) { EDIT_FORWARD(selectionFirst(found)) }
HRESULT TMirelEditExec::selectionNext(bool &found) { EDIT_FORWARD(selectionNext(found)) }
HRESULT TMirelEditExec::selectionTableId(qint32 &tableId) { EDIT_FORWARD(selectionTableId(tableId)) }
HRESULT TMirelEditExec::selectionRecord(qint64 &record) { EDIT_FORWARD(selectionRecord(record)) }
HRESULT TMirelEditExec::selectionNames(QStringList &names) { EDIT_FORWARD(selectionNames(names)) }
HRESULT TMirelEditExec::selectionValues(QList<OleVariant> &values) { EDIT_FORWARD(selectionValues(values)) }
HRESULT TMirelEditExec::selectionTypes(QList<qint32> &types) { EDIT_FORWARD(selectionTypes(types)) }
HRESULT TMirelEditExec::showSelection(qint32 action, qint32 param) { EDIT_FORWARD(showSelection(action, param)) }
HRESULT TMirelEditExec::setRectangleSink(const ComPtr<IMirelEditRectSink> &sink)
{
    EDIT_FORWARD(setRectangleSink(sink))
}

// Makes the server object through the class factory by its ProgID. The object has no core yet; the
// caller attaches it to a kernel before using it.
ComPtr<IMirelEditExec> CoMirelEditExec::Create()
{
    return CreateComObjectAs<IMirelEditExec>(PROGID_MIRELEDITEXEC);
}
